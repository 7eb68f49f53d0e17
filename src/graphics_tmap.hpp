// Tile map layers: a grid of tiles cut into 32 x 32 chunks, each a texture of tile
// records (and of its cells, for views that look cells up), drawn in view only; the
// editor's layer stack and grid drawn at once. Part of the renderer (graphics.hpp).
#pragma once

#include "util.hpp"

#include <cstddef>
#include <cstdint>

// Cells per side of a tile map chunk: a frame draws only the chunks in view
// and an edit rebuilds only the chunks it touched.
constexpr int32_t GFX_TMAP_CHUNK_CELLS = 32;

// Tile records a row of a chunk's record texture (its width in texels).
constexpr int32_t GFX_TMAP_RECORDS_PER_ROW = 32;

// --- tile sheets (graphics_sheets.cpp) ---

struct sprite;  // graphics.hpp

// Sheets the tile layers draw from at once: one texture unit each is free
// beside the sprite samplers and the records' unit on every GL ES 3 device.
constexpr int32_t GFX_TILE_SHEETS = 8;
// The run of a chunk whose tiles belong to no readable sheet: drawn as the
// missing-tile pattern (a magenta and black check).
constexpr int32_t GFX_TILE_MISSING = GFX_TILE_SHEETS;

// What a map says of one sheet; the renderer decodes and keeps it.
struct gfx_tile_sheet_desc {
    const char* path;                 // PNG (any image stb_image reads)
    int32_t first;                    // tile value of its first tile
    int32_t tile_width, tile_height;  // pixels
    int32_t margin, spacing;          // pixels around and between the tiles
    int32_t key;                      // 0xRRGGBB drawn transparent, or -1
    int32_t offset_x, offset_y;       // pixels the tiles are drawn moved by, y down
};

// One sheet as drawn. The terrain sheet stands in when the map names none.
struct gfx_tile_sheet {
    uint32_t texture;       // GL name (the terrain slot's for the stand-in); 0 when missing
    int32_t first;          // its first value
    int32_t count;          // tiles it holds (the stand-in: no limit, as values were never clamped)
    int32_t columns;        // tiles a row
    int32_t width, height;  // image pixels
    vec4 cut;               // texture coordinates: first tile's corner (x, y) and the step to the next (z, w)
    vec4 tile;              // a tile's size in texture coordinates (x, y) and in map cells (z, w)
    vec2 offset;            // cells the tiles are drawn moved by
    bool missing;           // the file could not be used: its tiles draw the pattern
    bool* opaque;  // count flags: the tile has no texel below full alpha and covers its cell; null if none known
};

void gfx_tile_sheets_set(
    const gfx_tile_sheet_desc* sheets, int32_t count, int32_t cell_width,
    int32_t cell_height);        // the map's sheets (none: the terrain sheet); tile maps built after draw them
int32_t gfx_tile_sheet_count();  // 1 for the terrain stand-in
const gfx_tile_sheet* gfx_tile_sheet_get(int32_t index);  // 0 to count - 1
int32_t gfx_tile_sheet_lookup(int32_t value,
                              int64_t* index);  // sheet of a non-empty value and its tile there, or GFX_TILE_MISSING
bool gfx_tile_sheets_are_terrain();             // the stand-in is in force
// The picture of a tile id (orientation bits aside) from the sheets in force,
// for the sprite batch, and where it lies over its cell, in cells: x and y
// from the cell's top-left corner, then width and height (a larger tile
// overhangs up and right, as the tile layers draw it). False for 0 and for
// an id no readable sheet holds.
bool gfx_tile_sprite(int32_t id, sprite* out, vec4* place);
// That picture over the cell with top-left corner `corner` and side `cell`
// (world units or pixels), in one of the eight orientations; false (nothing drawn) as above.
bool gfx_draw_tile(int32_t id, uint32_t orientation, const vec2* corner, const vec2* cell, const vec4* color);

// One chunk's tiles on the GPU: a texture of tile_instance records, one an
// RGBA32UI texel (the floats' bits), row by row from texel (0, 0).
struct gfx_tmap_chunk {
    uint32_t texture;  // GL texture of the records; 0 while the chunk holds no tiles
    // GL texture of its 32 x 32 cells (0 empty, else sheet cell + 1, orientation << 12); 0 when a value is off the sheet
    uint32_t cell_texture;
    int32_t count;                                 // tile records in the texture
    uint16_t row_start[GFX_TMAP_CHUNK_CELLS + 1];  // first run: first record of each grid row; the last its end
    int32_t sheet;                                 // first run's sheet, or GFX_TILE_MISSING
    struct gfx_tmap_run* more_runs;  // the runs of the chunk's other sheets, after the first run's records; or null
    int32_t more_count;
    bool opaque;  // every cell of the chunk inside the grid holds a tile whose texels are all opaque
    bool
        solid_tiles;  // every tile it holds is opaque all over (cells may be empty): at full alpha it needs no blending
    bool covered;     // set by gfx_tmap_mark_covered: an opaque chunk of a higher layer hides this one
    bool dirty;       // cells changed since the buffer was built (gfx_tmap_touch)
    bool overhangs;   // some tile is larger than its cell: it draws over neighbours, so it is never hidden
};

// The records of one sheet in a chunk, row by row; a chunk's runs follow each
// other in its record texture, in sheet order.
struct gfx_tmap_run {
    int32_t sheet;  // index in the sheet table, or GFX_TILE_MISSING
    uint16_t row_start[GFX_TMAP_CHUNK_CELLS + 1];
};

// A grid of tiles cut into chunks of static buffers of tile instances.
struct gfx_tmap {
    gfx_tmap_chunk* chunks;  // chunks_x * chunks_y, row by row; null for an empty grid
    int32_t count;           // tile instances over all chunks
    int32_t sprite_type;     // sheet the tile values refer to
    int32_t width, height;   // cells
    int32_t chunks_x, chunks_y;
    bool negative_is_empty;  // values below 0 are empty too (the editor's rule), else only 0 is
    bool has_dirty;          // some chunk is dirty
};

// One non-empty tile: grid cell, the cell of its sheet and its orientation.
struct tile_instance {
    float x, y;         // grid column and row
    float cell_col;     // sheet column
    uint32_t row_bits;  // sheet row (29-bit two's complement), the orientation (map.hpp, 0 to 7) above it
};
static_assert(sizeof(tile_instance) == 16 && offsetof(tile_instance, cell_col) == 8);
// Rows of any value fit under the orientation: ids are below 2^28, and the
// negative values older files hold reach -2^27 at most.
constexpr int32_t GFX_TMAP_ORIENTATION_SHIFT = 29;
constexpr uint32_t gfx_tmap_record_bits(int64_t row, uint32_t orientation) {
    return ((uint32_t)row & ((1u << GFX_TMAP_ORIENTATION_SHIFT) - 1)) | orientation << GFX_TMAP_ORIENTATION_SHIFT;
}
constexpr int32_t gfx_tmap_record_row(const tile_instance& t) {
    return (int32_t)(t.row_bits << 3) >> 3;
}
constexpr uint32_t gfx_tmap_record_orientation(const tile_instance& t) {
    return t.row_bits >> GFX_TMAP_ORIENTATION_SHIFT;
}

// --- building, editing, drawing ---
gfx_tmap gfx_tmap_new(int32_t sprite_type, int32_t width, int32_t height,
                      const int32_t* tiles);  // chunked static buffers of non-zero tiles
gfx_tmap gfx_tmap_new_editable(int32_t sprite_type, int32_t width, int32_t height,
                               const int32_t* tiles);  // the same, values <= 0 empty
void gfx_tmap_free(gfx_tmap* tmap);                    // deletes every chunk's buffer and vertex array
void gfx_tmap_touch(gfx_tmap* tmap, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1);                           // cells [x0, x1] x [y0, y1] changed (clipped); CPU only
void gfx_tmap_sync(gfx_tmap* tmap, const int32_t* tiles);  // rebuilds the touched chunks from the same-sized grid
void gfx_tmap_mark_covered(gfx_tmap* const* layers,
                           int32_t count);  // bottom-up stack drawn opaque: hide chunks under opaque ones
void gfx_tmap_draw_layers(const gfx_tmap* const* layers, const float* alphas,
                          int32_t count);  // bottom-up stack now, each at its alpha; retained while unchanged
void gfx_debug_tmap_records(const gfx_tmap_chunk* chunk,
                            tile_instance* out);  // tests: the chunk's count records read back
bool gfx_draw_grid_now(
    int32_t columns, int32_t rows, float shift, float thickness,
    const vec4*
        color);  // lines x = c - shift, y = r - shift (c, r whole, 0 to columns, rows) as gfx_draw_line draws each, at once beneath the batch; false (nothing drawn) where only recorded lines give those pixels
bool gfx_tile_is_opaque(int32_t sprite_type, int32_t value);    // the value's sheet cell has no texel below full alpha
bool gfx_tile_has_picture(int32_t sprite_type, int32_t value);  // the value's sheet cell has a texel above zero alpha
