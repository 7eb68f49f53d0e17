// The map handed to the level's scene and physics world: tile layers to the
// graphics scene, rectangles to static bodies. Only the level binds a map;
// the editor draws its own layers.
#include "map.hpp"

#include "graphics_scene.hpp"
#include "graphics_tmap.hpp"
#include "physics.hpp"

void map_set_gfx_sheets(const map* m) {
    gfx_tile_sheet_desc sheets[MAP_MAX_SHEETS];
    static_assert(MAP_MAX_SHEETS <= GFX_TILE_SHEETS, "the renderer holds every sheet a map may name");
    for (int32_t i = 0; i < m->sheet_count; i++) {
        const map_sheet& sheet = m->sheets[i];
        sheets[i] = {sheet.image,   sheet.first, sheet.tile_width, sheet.tile_height, sheet.margin,
                     sheet.spacing, sheet.key,   sheet.offset_x,   sheet.offset_y};
    }
    gfx_tile_sheets_set(sheets, m->sheet_count, m->tile_width, m->tile_height);
}

// Layers are contiguous W x H runs of the tile block, handed over as they are.
void map_set_gfx_scene(const map* m) {
    map_set_gfx_sheets(m);
    int64_t layer_cells = (int64_t)m->width * m->height;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++)
        gfx_scene_set_tilemap(layer, SPRITE_TERRAIN, m->width, m->height, m->tiles + layer * layer_cells);
}

// Map geometry: PHX_CATEGORY_MAP and an empty mask, so it never seeks
// contacts itself but meets every body whose mask holds that category.
void map_set_phx_scene(const map* m) {
    for (const map_collision* rect = m->collisions; rect; rect = rect->next) {
        phx_body* body = phx_data(phx_new());
        body->pos = rect->pos;
        body->half_size = rect->half_size;
        body->category = PHX_CATEGORY_MAP;
        body->mask = 0;
        body->tag = PHX_TAG_NONE;
        body->is_static = true;
        body->mass = 0.0f;
        body->restitution = 0.0f;
    }
}
