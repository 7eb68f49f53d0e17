// The terrain tools in the editor: the set, the chosen terrain, and the brush
// and fill run by the terrain module straight on the layer's cells, each cell
// it changes recorded through editor_set_tile first, so undo takes the whole
// stroke back and the view redraws what changed.
#include "edit_terrain.hpp"

#include "assets.hpp"
#include "editor_core.hpp"
#include "editor_view.hpp"

#include <algorithm>

namespace {

terrain_set loaded = {};  // the shipped sheet's
// The map's own set, parsed from its definitions the first time they are
// asked for; a map's text that does not parse paints with the shipped set.
terrain_set own = {};
uint64_t own_serial = 0;  // the map's terrains_serial they were parsed from
bool own_ok = false;
const terrain_set* answered = nullptr;  // the set last answered, for the generation
uint32_t generation = 1;
uint8_t current = TERRAIN_NONE;
arrbuf fill_scratch;
bool scratch_ready = false;

struct change_box {
    int32_t layer;
    int32_t x0, y0, x1, y1;  // cells changed so far (x0 > x1: none)
};

// The history reads the old value from the map, so it is told before the
// terrain module writes the same new value into the cell.
void record_change(int32_t x, int32_t y, int32_t old_value, int32_t new_value, void* user_data) {
    (void)old_value;
    auto* box = static_cast<change_box*>(user_data);
    editor_set_tile(box->layer, x, y, new_value);
    box->x0 = std::min(box->x0, x);
    box->y0 = std::min(box->y0, y);
    box->x1 = std::max(box->x1, x);
    box->y1 = std::max(box->y1, y);
}

// The set for editor.map, parsed again only when the map or its text changes.
terrain_set* active_set() {
    const map* m = editor.map;
    terrain_set* set = &loaded;
    if (m && m->terrains) {
        if (m->terrains_serial != own_serial) {
            terrain_set_free(&own);
            strview view;
            to_strview(&view, m->terrains);
            own_ok = terrain_set_parse(&own, &view, "the map's terrains");
            own_serial = m->terrains_serial;
            answered = nullptr;  // another set even at the same address
        }
        if (own_ok) set = &own;
    }
    if (set != answered) {
        answered = set;
        generation++;
        if (current > set->terrain_count) current = set->terrain_count > 0 ? 1 : TERRAIN_NONE;
        if (current == TERRAIN_NONE && set->terrain_count > 0) current = 1;
    }
    return set;
}

// The terrain module writes into the cells itself, so a locked layer (which
// editor_set_tile would leave alone) must not reach it.
int32_t* open_layer(int32_t layer) {
    const map* m = editor.map;
    active_set();
    if (!m || layer < 0 || layer >= MAP_LAYERS || current == TERRAIN_NONE) return nullptr;
    if (m->layers[layer].flags & MAP_LAYER_LOCKED) return nullptr;
    return m->tiles + (int64_t)layer * m->width * m->height;
}

void touch(const change_box* box) {
    if (box->x0 <= box->x1) editor_view_touch(editor.map, box->layer, box->x0, box->y0, box->x1, box->y1);
}

}  // namespace

// The terrain chosen stays chosen across loads (Play and back) while the set
// has it; else the first (grass on the shipped sheet) is ready to paint.
bool edit_terrain_load() {
    const uint8_t chosen = current;
    edit_terrain_free();
    if (!terrain_set_load(&loaded, assets_path(TERRAIN_SHEET_PATH))) return false;
    current = chosen >= 1 && chosen <= loaded.terrain_count ? chosen : (loaded.terrain_count > 0 ? 1 : TERRAIN_NONE);
    return true;
}

void edit_terrain_free() {
    terrain_set_free(&loaded);
    terrain_set_free(&own);
    own_serial = 0;
    own_ok = false;
    answered = nullptr;
    current = TERRAIN_NONE;
    if (scratch_ready) arrbuf_free(&fill_scratch);
    scratch_ready = false;
}

terrain_set* edit_terrain_set() {
    return active_set();
}
uint32_t edit_terrain_generation() {
    active_set();
    return generation;
}
uint8_t edit_terrain_current() {
    active_set();
    return current;
}

void edit_terrain_choose(uint8_t terrain) {
    if (terrain >= 1 && terrain <= active_set()->terrain_count) current = terrain;
}

int32_t edit_terrain_paint(int32_t layer, int32_t x, int32_t y, int32_t half) {
    int32_t* cells = open_layer(layer);
    if (!cells) return 0;
    change_box box = {layer, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const int32_t changed = terrain_paint_rect(active_set(), cells, editor.map->width, editor.map->height, x - half,
                                               y - half, x + half, y + half, current, record_change, &box);
    touch(&box);
    return changed;
}

int32_t edit_terrain_fill(int32_t layer, int32_t x, int32_t y) {
    int32_t* cells = open_layer(layer);
    if (!cells) return 0;
    if (!scratch_ready) arrbuf_init(&fill_scratch);
    scratch_ready = true;
    change_box box = {layer, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const int32_t changed = terrain_fill(active_set(), cells, editor.map->width, editor.map->height, x, y, current,
                                         &fill_scratch, record_change, &box);
    touch(&box);
    return changed;
}
