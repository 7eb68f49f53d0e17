// Player entity: the character steered with W, A, S, D (or the arrows) who casts a fireball
// towards the pointer at every press of the left mouse button that reaches the level.
// Its payload record, creation function and the handlers of its row in the entity table.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct player_data {
    uint32_t gfx_obj;     // GFX_SCENE_ANIMSPR scene object id
    int32_t press_count;  // left presses waiting for the next update, each casting once
    vec2 press_pixel;     // window pixel of the newest waiting press
    bool walking;         // the walking animation is on
    float health;         // 10.0 at creation; not a component (nothing lowers it)
    float max_health;     // 10.0
    ent_body body;        // physics body; on_contact null
};

constexpr float PLAYER_HEALTH = 10.0f;      // health and max_health at creation
constexpr float PLAYER_WALK_FORCE = 50.0f;  // acceleration per held key; damping 5 gives 10 units/s
constexpr float PLAYER_CAST_SPEED = 40.0f;  // fireball speed in world units per second
constexpr int32_t PLAYER_ANIM_IDLE = 1;     // scene animation table rows
constexpr int32_t PLAYER_ANIM_WALK = 2;
constexpr float PLAYER_WALK_FRAME_RATE = 5.0f;  // walk cycle frames per second
// Below this speed (units per second) the player stands: idle pose, velocity zeroed.
// Damping alone only ever halves the speed towards zero, never reaching it.
constexpr float PLAYER_IDLE_SPEED = 0.05f;

// What the update handler polls: the keyboard by scancode. Casting comes from
// press events instead (ent_player_press), so no press is lost between polls.
struct player_input {
    const uint8_t* keys;  // indexed by SDL_Scancode, as SDL_GetKeyboardState gives it
};

// --- creation ---
uint32_t ent_player_new(const vec2* position);         // player entity with its body and animated sprite
void ent_player_press(uint32_t h, const vec2* pixel);  // a left press at a window pixel: one cast next update

// --- handlers (row ENTITY_PLAYER) ---
void ENTITY_PLAYER_update(uint32_t h, float dt);  // keys -> forces, animation, one cast per press, health
void ENTITY_PLAYER_render(uint32_t h);            // sprite follows the body
void ENTITY_PLAYER_del(uint32_t h);               // body and sprite go; the on_del function is told h

// --- the handle's owner ---
// The player does not know who holds its handle: the holder (the level) names
// a function here, and deleting the player calls it with the handle.
using ent_player_del_fn = void (*)(uint32_t h);
void ent_player_set_on_del(ent_player_del_fn fn);  // null: nobody is told

// --- where the player may walk ---
void ent_player_set_area(const vec4* bounds);  // min x, min y, max x, max y the body stays inside; null: anywhere

// --- test hook ---
void ent_player_test_set_input(const player_input* input);  // poll this instead of SDL; null restores SDL
