// Graphics scene: the pool of retained drawables linked into 64 layer lists,
// the per-layer tile maps, the animation table, and the per-frame update and
// draw. Relies on the sprite renderer, the font drawing and tile map layers.
#include "graphics_font.hpp"
#include "graphics_scene.hpp"

#include <cassert>

// --- records ---

struct scene_obj {
    uint32_t next;  // id of the next (older) object of the layer, 0 at the end
    uint32_t prev;  // id of the previous (newer) object, 0 for the head
    int32_t kind;   // GFX_SCENE_SPR, GFX_SCENE_TEXT or GFX_SCENE_ANIMSPR
    int32_t layer;  // 0 to 63
    union {
        scene_spr spr;
        scene_text text;
        scene_animspr animspr;
    };
};

constexpr anim_frame ANIM_UI_FRAMES[] = {{SPRITE_UI, 0, 0}};
constexpr anim_frame ANIM_STAND_FRAMES[] = {{SPRITE_ENTITIES, 0, 0}};
constexpr anim_frame ANIM_WALK_FRAMES[] = {{SPRITE_ENTITIES, 0, 0}, {SPRITE_ENTITIES, 1, 0}};

constexpr animation animations[] = {
    {1, ANIM_UI_FRAMES},     // 0: unused placeholder
    {1, ANIM_STAND_FRAMES},  // 1: player standing
    {2, ANIM_WALK_FRAMES},   // 2: player walking, 5 frames per second
};
constexpr int32_t ANIMATION_COUNT = (int32_t)(sizeof(animations) / sizeof(animations[0]));

// --- module state ---

static objalloc objects;  // scene_obj records; ids are pool handles
static bool objects_ready;
static uint32_t layer_objects[GFX_SCENE_LAYERS];  // head id of each layer's list, 0 when empty
static gfx_tmap layer_tmaps[GFX_SCENE_LAYERS];
static uint64_t layer_tmap_set;   // bit i: layer_tmaps[i] holds a live tile map
static bool layer_tmaps_changed;  // which chunks hide which is worked out again at the next draw

static scene_obj* scene_obj_of(uint32_t id) {
    return static_cast<scene_obj*>(objalloc_data(&objects, id));
}

// The pool calls this for each dead id at the clean step, before recycling it.
static void cleanup_callback(objalloc* pool, uint32_t id) {
    (void)pool;
    scene_obj* obj = scene_obj_of(id);
    if (obj->next) scene_obj_of(obj->next)->prev = obj->prev;
    if (obj->prev) scene_obj_of(obj->prev)->next = obj->next;
    if (layer_objects[obj->layer] == id) layer_objects[obj->layer] = obj->next;
}

// --- lifecycle ---

void gfx_scene_setup() {
    // A second set-up (tests) starts over instead of leaking the first pool.
    if (objects_ready) {
        gfx_scene_reset();
        objalloc_end(&objects);
    }
    allocator alloc;
    objalloc_init_allocator(&objects, sizeof(scene_obj), cache_aligned_allocator(&alloc));
    objects.on_clean = cleanup_callback;
    objects_ready = true;
    for (uint32_t& head : layer_objects) head = 0;
    layer_tmap_set = 0;
}

void gfx_scene_reset() {
    for (int32_t layer = 0; layer < GFX_SCENE_LAYERS; layer++)
        if (layer_tmap_set & (1ull << layer)) gfx_tmap_free(&layer_tmaps[layer]);
    layer_tmap_set = 0;
    for (uint32_t& head : layer_objects) head = 0;
    objalloc_reset(&objects);
}

// --- objects ---

uint32_t gfx_scene_new_obj(int32_t layer, int32_t kind) {
    assert(layer >= 0 && layer < GFX_SCENE_LAYERS && "scene layer out of range");
    uint32_t id = objalloc_alloc(&objects);
    scene_obj* obj = scene_obj_of(id);
    obj->kind = kind;
    obj->layer = layer;
    obj->next = layer_objects[layer];
    obj->prev = 0;
    if (obj->next) scene_obj_of(obj->next)->prev = id;
    layer_objects[layer] = id;
    return id;
}

// The tail is found by walking the layer: the lists are short (a few
// characters and their particles) and this is called once per cast or hit.
uint32_t gfx_scene_new_obj_over(int32_t layer, int32_t kind) {
    assert(layer >= 0 && layer < GFX_SCENE_LAYERS && "scene layer out of range");
    uint32_t tail = layer_objects[layer];
    while (tail && scene_obj_of(tail)->next) tail = scene_obj_of(tail)->next;
    if (!tail) return gfx_scene_new_obj(layer, kind);
    uint32_t id = objalloc_alloc(&objects);
    scene_obj* obj = scene_obj_of(id);  // the pool may have moved: the tail is looked up again below
    obj->kind = kind;
    obj->layer = layer;
    obj->next = 0;
    obj->prev = tail;
    scene_obj_of(tail)->next = id;
    return id;
}

void gfx_scene_del_obj(uint32_t id) {
    objalloc_free(&objects, id);
}

scene_spr* gfx_scene_spr(uint32_t id) {
    return &scene_obj_of(id)->spr;
}

scene_text* gfx_scene_text(uint32_t id) {
    return &scene_obj_of(id)->text;
}

scene_animspr* gfx_scene_animspr(uint32_t id) {
    return &scene_obj_of(id)->animspr;
}

// --- tile maps ---

void gfx_scene_set_tilemap(int32_t layer, int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles) {
    assert(layer >= 0 && layer < GFX_SCENE_LAYERS && "scene layer out of range");
    uint64_t bit = 1ull << layer;
    if (layer_tmap_set & bit) gfx_tmap_free(&layer_tmaps[layer]);
    layer_tmaps[layer] = gfx_tmap_new(sprite_type, width, height, tiles);
    layer_tmap_set |= bit;
    layer_tmaps_changed = true;
}

// The layers are drawn bottom-up at full alpha, so an opaque chunk of a
// higher layer hides that chunk of the layers beneath, their objects included.
static void scene_mark_covered_chunks() {
    gfx_tmap* layers[GFX_SCENE_LAYERS];
    for (int32_t layer = 0; layer < GFX_SCENE_LAYERS; layer++)
        layers[layer] = (layer_tmap_set & (1ull << layer)) ? &layer_tmaps[layer] : nullptr;
    gfx_tmap_mark_covered(layers, GFX_SCENE_LAYERS);
    layer_tmaps_changed = false;
}

const gfx_tmap* gfx_scene_tilemap(int32_t layer) {
    assert(layer >= 0 && layer < GFX_SCENE_LAYERS && "scene layer out of range");
    return (layer_tmap_set & (1ull << layer)) ? &layer_tmaps[layer] : nullptr;
}

// --- per frame ---

void gfx_scene_update(float dt) {
    // Dead objects not yet cleaned are still linked and advance too; they are
    // never drawn again, so it does not matter, and it keeps the walk simple.
    for (int32_t layer = 0; layer < GFX_SCENE_LAYERS; layer++) {
        for (uint32_t id = layer_objects[layer]; id; id = scene_obj_of(id)->next) {
            scene_obj* obj = scene_obj_of(id);
            if (obj->kind == GFX_SCENE_ANIMSPR) obj->animspr.time += dt;
        }
    }
}

const anim_frame* gfx_scene_anim_frame(const scene_animspr* anim) {
    assert(anim->animation >= 0 && anim->animation < ANIMATION_COUNT && "animation index out of range");
    const animation& anim_row = animations[anim->animation];
    float frames_elapsed = anim->time * anim->frame_rate;
    // Truncation of a float outside the 64-bit range (or NaN) is undefined, and
    // a negative time or rate would index before the table: both show frame 0.
    int64_t frame = 0;
    if (frames_elapsed > 0.0f && frames_elapsed < 9.0e18f) frame = (int64_t)frames_elapsed % anim_row.frame_count;
    return &anim_row.frames[frame];
}

static void scene_draw_sprite(const scene_spr* spr) {
    sprite cell;
    get_sprite(&cell, spr->sprite_type, spr->col, spr->row);
    gfx_draw_texture_rect(&cell, &spr->position, &spr->size, spr->rotation, &spr->color);
}

static void scene_draw_animspr(const scene_animspr* anim) {
    const anim_frame* frame = gfx_scene_anim_frame(anim);
    sprite cell;
    get_sprite(&cell, frame->sprite_type, frame->col, frame->row);
    gfx_draw_texture_rect(&cell, &anim->position, &anim->size, anim->rotation, &anim->color);
}

// The base is read now, not at creation, because the owner's storage may have
// moved since; "%s" keeps a '%' in the text from being taken as a format.
static void scene_draw_text(const scene_text* text) {
    const char* chars = *text->text_base + text->text_offset;
    gfx_draw_font2(1, &text->position, text->scale[0], &text->color, "%s", chars);
}

static void scene_draw_object(const scene_obj* obj) {
    switch (obj->kind) {
        case GFX_SCENE_TEXT: scene_draw_text(&obj->text); break;
        case GFX_SCENE_ANIMSPR: scene_draw_animspr(&obj->animspr); break;
        case GFX_SCENE_SPR: scene_draw_sprite(&obj->spr); break;
        default: assert(0 && "invalid object type");
    }
}

void gfx_scene_draw() {
    objalloc_clean(&objects);
    if (layer_tmaps_changed) scene_mark_covered_chunks();
    for (int32_t layer = 0; layer < GFX_SCENE_LAYERS; layer++) {
        gfx_draw_begin(gfx_scene_tilemap(layer));
        // Newest first, so an older object is drawn over a newer one.
        for (uint32_t id = layer_objects[layer]; id; id = scene_obj_of(id)->next) scene_draw_object(scene_obj_of(id));
        gfx_draw_end();
    }
}
