// Particle entity: a tiny bouncing body with a spinning square sprite that
// lives a fraction of a second; bursts spray them with the C generator rand.
#include "entities/particle.hpp"

#include "graphics_scene.hpp"
#include "physics.hpp"

#include <cmath>
#include <cstdlib>

namespace {

particle_data* particle_of(uint32_t h) {
    return static_cast<particle_data*>(ent_data(h));
}

// glibc's rand reaches 2^31 - 1; keeping its low 15 bits gives the 0 to 32767
// range the burst's scaling expects, so both factors stay within [0, 1].
constexpr int PARTICLE_RAND_RANGE = 32768;
float particle_unit_random() {
    return (float)(std::rand() % PARTICLE_RAND_RANGE) / 32767.0f;
}

}  // namespace

uint32_t ent_particle_new(const vec2* position, const vec2* velocity, const vec4* color, float life) {
    uint32_t h = ent_new(ENTITY_PARTICLE);
    uint32_t body_handle = phx_new();
    uint32_t gfx_obj = gfx_scene_new_obj(ent_layer(), GFX_SCENE_SPR);

    phx_body* body = phx_data(body_handle);
    body->force = {0.0f, 0.0f};
    body->pos = *position;
    body->half_size = {0.1f, 0.1f};
    body->vel = *velocity;
    body->is_static = false;
    body->category = PHX_CATEGORY_BODY;
    body->mask = PHX_CATEGORY_MAP | PHX_CATEGORY_BODY;
    body->tag = phx_tag_entity(h);
    body->mass = 1.0e-7f;  // bounces off everything without pushing it
    body->restitution = 1.0f;
    body->damping = 5.0f;

    scene_spr* spr = gfx_scene_spr(gfx_obj);
    spr->sprite_type = SPRITE_UI;
    spr->col = 0;
    spr->row = 0;
    spr->rotation = 0.0f;
    spr->position = *position;
    spr->size = {0.05f, 0.05f};
    spr->color = *color;

    particle_data* p = particle_of(h);
    p->gfx_obj = gfx_obj;
    p->life = life;
    p->body = {body_handle, nullptr};
    return h;
}

void ent_shot_particles(const vec2* position, const vec2* velocity, const vec4* color, float life, int32_t count) {
    // Copies: the caller's values may live in a pool that the creations move.
    const vec2 origin = *position;
    const vec4 tint = *color;
    const float speed = std::sqrt(velocity->x * velocity->x + velocity->y * velocity->y);
    for (int32_t i = 0; i < count; i++) {
        float u1 = particle_unit_random();
        float u2 = particle_unit_random();
        float angle = (float)(u1 * 3.1415926535 * 2);
        vec2 v{std::cos(angle) * speed * u2, std::sin(angle) * speed * u2};
        vec2 p{origin.x + v.x * 0.01f, origin.y + v.y * 0.01f};
        ent_particle_new(&p, &v, &tint, life);
    }
}

void ENTITY_PARTICLE_update(uint32_t h, float dt) {
    particle_data* p = particle_of(h);
    p->life -= dt;
    scene_spr* spr = gfx_scene_spr(p->gfx_obj);
    spr->rotation = (float)((double)spr->rotation + (double)dt * PARTICLE_SPIN);
    spr->position = phx_data(p->body.handle)->pos;
    if (p->life < 0.0f) ent_del(h);
}

void ENTITY_PARTICLE_render(uint32_t h) {
    (void)h;
}

void ENTITY_PARTICLE_del(uint32_t h) {
    const particle_data* p = particle_of(h);
    gfx_scene_del_obj(p->gfx_obj);
    phx_del(p->body.handle);
}
