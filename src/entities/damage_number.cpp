// Damage-number entity: a scene text reading this entity's own text buffer
// through a relative pointer (the entity pool may move), moved along a
// hopping curve whose hops lose height until, after three seconds, the text
// rests at its spawn height one unit to the right. The text keeps its size.
#include "entities/damage_number.hpp"

#include "graphics_scene.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(ENT_LAYER_NUMBERS == GFX_SCENE_LAYERS - 1, "damage numbers sit on the scene's top layer");

namespace {

damage_number_data* damage_number_of(uint32_t h) {
    return static_cast<damage_number_data*>(ent_data(h));
}

// The live numbers' handles, to stack a new one over recent ones nearby.
uint32_t tracked[DAMAGE_NUMBER_TRACKED];
int32_t tracked_count = 0;

int32_t recent_numbers_near(vec2 origin) {
    int32_t count = 0;
    for (int32_t i = 0; i < tracked_count; i++) {
        const damage_number_data* d = damage_number_of(tracked[i]);
        const float dx = d->origin.x - origin.x, dy = d->origin.y - origin.y;
        if (d->elapsed < DAMAGE_NUMBER_STACK_SECONDS &&
            dx * dx + dy * dy < DAMAGE_NUMBER_STACK_RADIUS * DAMAGE_NUMBER_STACK_RADIUS)
            count++;
    }
    return count;
}

}  // namespace

// The precisions are mixed on purpose, so that every run traces the same
// curve: 14 hops of shrinking height while drifting one unit right.
vec2 ent_damage_number_offset(float elapsed, float duration) {
    double t = std::fmin((double)(elapsed / duration), 1.0);
    float a = (float)((1.7724453880162288 + t) * 3);
    float hop = std::fabs(std::sin(a * a));
    float fall = (float)(1.0 - t);
    double y = -(double)(hop * fall * fall) * (1.0 - t);
    return {(float)t, (float)y};
}

uint32_t ent_damage_number(const vec2* position, float value) {
    const vec2 origin = *position;  // the caller's value may live in a pool that ent_new moves
    const vec2 spawn{origin.x, origin.y - DAMAGE_NUMBER_STACK_STEP * (float)recent_numbers_near(origin)};
    uint32_t h = ent_new(ENTITY_DAMAGE_NUMBER);
    if (tracked_count < DAMAGE_NUMBER_TRACKED) tracked[tracked_count++] = h;
    uint32_t gfx_obj = gfx_scene_new_obj_over(ENT_LAYER_NUMBERS, GFX_SCENE_TEXT);

    damage_number_data* d = damage_number_of(h);
    d->origin = origin;
    d->spawn_pos = spawn;
    d->elapsed = 0.0f;
    d->duration = DAMAGE_NUMBER_DURATION;
    d->gfx_obj = gfx_obj;
    std::memset(d->text_buf, 0, sizeof d->text_buf);
    // Zero reads with a minus sign: only a gain shows '+'.
    std::snprintf(d->text_buf, sizeof d->text_buf, "%c%0.2f", value > 0.0f ? '+' : '-', std::fabs((double)value));

    relptr text{};
    ent_relptr(&text, d->text_buf);
    scene_text* st = gfx_scene_text(gfx_obj);
    st->text_base = text.base;
    st->text_offset = text.offset;
    st->position = spawn;
    st->scale[0] = DAMAGE_NUMBER_SCALE;
    st->scale[1] = DAMAGE_NUMBER_SCALE;
    st->color = {1.0f, 1.0f, 0.0f, 1.0f};
    return h;
}

void ENTITY_DAMAGE_NUMBER_update(uint32_t h, float dt) {
    damage_number_data* d = damage_number_of(h);
    d->elapsed += dt;
    if (d->elapsed > d->duration) {
        ent_del(h);
        return;
    }
    vec2 off = ent_damage_number_offset(d->elapsed, d->duration);
    gfx_scene_text(d->gfx_obj)->position = {d->spawn_pos.x + off.x, d->spawn_pos.y + off.y};
}

void ENTITY_DAMAGE_NUMBER_render(uint32_t h) {
    (void)h;
}

void ENTITY_DAMAGE_NUMBER_del(uint32_t h) {
    gfx_scene_del_obj(damage_number_of(h)->gfx_obj);
    for (int32_t i = 0; i < tracked_count; i++)
        if (tracked[i] == h) {
            tracked[i] = tracked[--tracked_count];
            break;
        }
}

void ent_damage_number_forget() {
    tracked_count = 0;
}
