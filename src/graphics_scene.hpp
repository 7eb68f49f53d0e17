// Retained graphics scene of the play state: sprites, texts and animated
// sprites in 64 layers, each layer optionally carrying one tile map beneath
// its objects. Objects are pool ids; deletion takes effect at the next draw.
#pragma once

#include "graphics.hpp"
#include "graphics_tmap.hpp"
#include "util.hpp"

#include <cstdint>

constexpr int32_t GFX_SCENE_LAYERS = 64;

// Object kinds, stored in each object and chosen at creation.
constexpr int32_t GFX_SCENE_SPR = 0;
constexpr int32_t GFX_SCENE_TEXT = 1;
constexpr int32_t GFX_SCENE_ANIMSPR = 2;

struct scene_spr {
    int32_t sprite_type;  // sheet of sprite_atlas
    int32_t col;          // cell column
    int32_t row;          // cell row
    float rotation;       // radians
    vec2 position;        // centre
    vec2 size;            // half extents
    vec4 color;           // tint
};

// Draws the NUL-terminated text starting text_offset bytes after *text_base,
// read at every draw, so the text may live in storage that moves.
struct scene_text {
    char** text_base;     // where the base address is read
    int64_t text_offset;  // bytes from the base to the first character
    vec2 position;        // top-left of the text block
    float scale[2];       // glyph scale in [0]; callers store the same in both
    vec4 color;           // text colour
};

struct scene_animspr {
    vec2 position;      // centre
    vec2 size;          // half extents; a negative x mirrors (facing)
    vec4 color;         // tint
    float rotation;     // radians
    int32_t animation;  // index into the animation table, 0 to 2
    float time;         // seconds, advanced by gfx_scene_update
    float frame_rate;   // frames per second
};

struct anim_frame {
    int32_t sprite_type;
    int32_t col;
    int32_t row;
};

struct animation {
    int32_t frame_count;
    const anim_frame* frames;
};

// --- lifecycle ---
void gfx_scene_setup();  // once after gfx_init: the object pool and empty layers
void gfx_scene_reset();  // drops every object (no cleanup) and releases every tile map

// --- objects (ids name objects of the scene pool; 0 is none) ---
uint32_t gfx_scene_new_obj(int32_t layer, int32_t kind);  // new object at the head of its layer; payload NOT cleared
uint32_t gfx_scene_new_obj_over(int32_t layer,
                                int32_t kind);            // the same at the tail: drawn over the layer's objects so far
void gfx_scene_del_obj(uint32_t id);                      // marks dead; unlinked and recycled at the next draw
scene_spr* gfx_scene_spr(uint32_t id);                    // payload as sprite; valid until the next new_obj
scene_text* gfx_scene_text(uint32_t id);                  // payload as text; valid until the next new_obj
scene_animspr* gfx_scene_animspr(uint32_t id);            // payload as animated sprite; valid until the next new_obj

// --- tile maps ---
void gfx_scene_set_tilemap(int32_t layer, int32_t sprite_type, int32_t width, int32_t height,
                           const int32_t* tiles);  // replaces the layer's tile map (the old one is released)
const gfx_tmap* gfx_scene_tilemap(int32_t layer);  // the layer's tile map, or null when it has none

// --- per frame ---
void gfx_scene_update(float dt);  // advances every animated sprite's time by dt seconds
void gfx_scene_draw();            // recycles deleted objects, then one batch per layer, 0 first

// --- queries ---
const anim_frame* gfx_scene_anim_frame(const scene_animspr* anim);  // the frame the sprite shows at its time
