// Player entity: a dynamic body pushed by W/A/S/D, an animated sprite facing
// the way it walks, and one fireball cast per left press. Polls SDL's keyboard
// itself; the level hands it the left presses the UI did not take.
#include "entities/player.hpp"

#include "audio.hpp"
#include "entities/fireball.hpp"
#include "graphics.hpp"
#include "graphics_scene.hpp"
#include "physics.hpp"

#include <SDL.h>

#include <cmath>

namespace {

const player_input* test_input = nullptr;  // set by tests; SDL is polled when null
ent_player_del_fn on_del = nullptr;        // the owner of the handle (the level), told at deletion
vec4 area{};                               // min x, min y, max x, max y the player stays in
bool area_set = false;                     // false: anywhere

player_input player_poll_input() {
    if (test_input) return *test_input;
    player_input in{};
    in.keys = SDL_GetKeyboardState(nullptr);
    return in;
}

player_data* player_of(uint32_t h) {
    return static_cast<player_data*>(ent_data(h));
}

// Held keys (W, A, S, D or the arrows) give the walking direction; A and D
// also turn the sprite, tested in that order, so with both held it faces
// right. The push is the same whichever way: two keys at once walk diagonally
// at the speed of one, not 1.41 times it.
void player_apply_keys(const player_data* p, const uint8_t* keys) {
    phx_body* body = phx_data(p->body.handle);
    scene_animspr* spr = gfx_scene_animspr(p->gfx_obj);
    vec2 dir{0.0f, 0.0f};
    if (keys[SDL_SCANCODE_W] || keys[SDL_SCANCODE_UP]) dir.y -= 1.0f;
    if (keys[SDL_SCANCODE_S] || keys[SDL_SCANCODE_DOWN]) dir.y += 1.0f;
    if (keys[SDL_SCANCODE_A] || keys[SDL_SCANCODE_LEFT]) {
        spr->size.x = -1.0f;
        dir.x -= 1.0f;
    }
    if (keys[SDL_SCANCODE_D] || keys[SDL_SCANCODE_RIGHT]) {
        spr->size.x = 1.0f;
        dir.x += 1.0f;
    }
    const float scale = dir.x != 0.0f && dir.y != 0.0f ? PLAYER_WALK_FORCE / std::sqrt(2.0f) : PLAYER_WALK_FORCE;
    body->force.x += dir.x * scale;
    body->force.y += dir.y * scale;
}

// The map's border holds the player as a wall would: the body is put back
// inside it and its speed across the border dropped. Runs after the physics
// step, so no frame shows him past the edge.
void player_keep_inside(const player_data* p) {
    if (!area_set) return;
    phx_body* body = phx_data(p->body.handle);
    const float axes_min[2] = {area.x + body->half_size.x, area.y + body->half_size.y};
    const float axes_max[2] = {area.z - body->half_size.x, area.w - body->half_size.y};
    float* pos[2] = {&body->pos.x, &body->pos.y};
    float* vel[2] = {&body->vel.x, &body->vel.y};
    for (int axis = 0; axis < 2; axis++) {
        if (axes_min[axis] > axes_max[axis]) {
            *pos[axis] = 0.5f * (axes_min[axis] + axes_max[axis]);  // a map narrower than the player: its middle
            *vel[axis] = 0.0f;
        } else if (*pos[axis] < axes_min[axis]) {
            *pos[axis] = axes_min[axis];
            if (*vel[axis] < 0.0f) *vel[axis] = 0.0f;
        } else if (*pos[axis] > axes_max[axis]) {
            *pos[axis] = axes_max[axis];
            if (*vel[axis] > 0.0f) *vel[axis] = 0.0f;
        }
    }
}

// Walking starts the cycle once and lets it run. Below the idle speed the
// player stands: the pose goes back to idle and the leftover glide is zeroed,
// so damping's endless tail does not keep the walk cycle on (a NaN component
// counts as moving).
void player_animate(player_data* p) {
    phx_body* body = phx_data(p->body.handle);
    scene_animspr* spr = gfx_scene_animspr(p->gfx_obj);
    const float speed_squared = body->vel.x * body->vel.x + body->vel.y * body->vel.y;
    bool moving = !(speed_squared < PLAYER_IDLE_SPEED * PLAYER_IDLE_SPEED);
    if (moving) {
        if (p->walking) return;
        spr->animation = PLAYER_ANIM_WALK;
        spr->frame_rate = PLAYER_WALK_FRAME_RATE;
        spr->time = 0.0f;
        p->walking = true;
    } else {
        body->vel = {0.0f, 0.0f};
        spr->animation = PLAYER_ANIM_IDLE;
        spr->frame_rate = 0.0f;
        spr->time = 0.0f;
        p->walking = false;
    }
}

// Velocity of a fireball from `from` towards the pointer's world point.
// A pointer exactly on the player's centre has no direction: rather than drop
// the click, the fireball goes the way the sprite faces, as a player would
// expect from a press on their own character. Any other non-finite result
// (a degenerate camera) takes the same way, so no NaN reaches the physics.
vec2 player_cast_velocity(const vec2& from, const vec2& target, float facing) {
    vec2 d{target.x - from.x, target.y - from.y};
    float inv = 1.0f / std::sqrt(d.x * d.x + d.y * d.y);
    vec2 v{d.x * inv * PLAYER_CAST_SPEED, d.y * inv * PLAYER_CAST_SPEED};
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) v = {facing < 0.0f ? -PLAYER_CAST_SPEED : PLAYER_CAST_SPEED, 0.0f};
    return v;
}

// Aims at the press's own pixel, not the pointer of this update: a quick tap
// followed by a move in the same frame still goes where the player clicked.
// The camera is the previous frame's, the one the player saw when pressing.
void player_cast(uint32_t h, vec2 pixel) {
    player_data* p = player_of(h);
    vec2 target{};
    gfx_pixel_to_world(&pixel, &target);
    vec2 pos = phx_data(p->body.handle)->pos;
    float facing = gfx_scene_animspr(p->gfx_obj)->size.x;
    vec2 vel = player_cast_velocity(pos, target, facing);
    ent_fireball_new(h, &pos, &vel);  // may move the pool: p is not used after this
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
}

// Every press since the last update casts once. All of them aim at the
// newest press's pixel: presses that share one frame are milliseconds apart,
// and one kept position leaves the payload (and so every entity) its size.
void player_cast_presses(uint32_t h) {
    int32_t presses = player_of(h)->press_count;
    player_of(h)->press_count = 0;
    for (int32_t i = 0; i < presses; i++) player_cast(h, player_of(h)->press_pixel);
}

}  // namespace

uint32_t ent_player_new(const vec2* position) {
    uint32_t h = ent_new(ENTITY_PLAYER);
    uint32_t body_handle = phx_new();
    uint32_t gfx_obj = gfx_scene_new_obj(ent_layer(), GFX_SCENE_ANIMSPR);

    phx_body* body = phx_data(body_handle);
    body->force = {0.0f, 0.0f};
    body->pos = *position;
    body->half_size = {1.0f, 1.0f};
    body->vel = {0.0f, 0.0f};
    body->is_static = false;
    body->category = PHX_CATEGORY_BODY;
    body->mask = PHX_CATEGORY_MAP | PHX_CATEGORY_BODY;
    body->tag = phx_tag_entity(h);
    body->mass = 10.0f;
    body->restitution = 0.01f;
    body->damping = 5.0f;

    scene_animspr* spr = gfx_scene_animspr(gfx_obj);
    spr->position = *position;
    spr->size = {1.0f, 1.0f};
    spr->color = {1.0f, 1.0f, 1.0f, 1.0f};
    spr->rotation = 0.0f;
    spr->animation = PLAYER_ANIM_IDLE;
    spr->time = 0.0f;
    spr->frame_rate = 0.0f;

    player_data* p = player_of(h);
    p->gfx_obj = gfx_obj;
    p->press_count = 0;
    p->press_pixel = {0.0f, 0.0f};
    p->walking = false;
    p->health = PLAYER_HEALTH;
    p->max_health = PLAYER_HEALTH;
    p->body = {body_handle, nullptr};
    return h;
}

void ENTITY_PLAYER_update(uint32_t h, float dt) {
    (void)dt;
    player_input in = player_poll_input();
    player_keep_inside(player_of(h));
    player_apply_keys(player_of(h), in.keys);
    player_animate(player_of(h));
    player_cast_presses(h);

    player_data* p = player_of(h);
    if (p->health <= 0.0f) {
        ent_del(h);
        return;
    }
    if (p->health > p->max_health) p->health = p->max_health;
}

void ent_player_press(uint32_t h, const vec2* pixel) {
    player_data* p = player_of(h);
    p->press_pixel = *pixel;
    p->press_count += 1;
}

void ENTITY_PLAYER_render(uint32_t h) {
    const player_data* p = player_of(h);
    gfx_scene_animspr(p->gfx_obj)->position = phx_data(p->body.handle)->pos;
}

void ENTITY_PLAYER_del(uint32_t h) {
    const player_data* p = player_of(h);
    phx_del(p->body.handle);
    gfx_scene_del_obj(p->gfx_obj);
    if (on_del) on_del(h);
}

void ent_player_set_on_del(ent_player_del_fn fn) {
    on_del = fn;
}

void ent_player_set_area(const vec4* bounds) {
    area_set = bounds != nullptr;
    if (bounds) area = *bounds;
}

void ent_player_test_set_input(const player_input* input) {
    test_input = input;
}
