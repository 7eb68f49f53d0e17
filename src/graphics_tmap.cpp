// Tile map layers: grids cut into chunks, each a texture of tile records (and
// of its cells, for views that look cells up); a batch's tile map and the
// editor's layer stack drawn chunk by chunk in view, hidden chunks skipped,
// and the editor's grid drawn at once. The stack's retained copy is in
// graphics_tmap_cache.cpp.
// Sections: chunks, visible cells, chunk draws, building and editing, grid, layer stack.
#include "graphics_tmap.hpp"

#include "graphics_internal.hpp"
#include "map.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gfx_internal;

// --- chunks ---

namespace {

// Room for one chunk's instances and cells while it is built.
tile_instance chunk_scratch[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];
uint16_t chunk_cells[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];

// A new texture, bound; an integer texture is complete only with nearest filtering.
GLuint new_integer_texture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

bool tile_is_empty(const gfx_tmap* tmap, int32_t value) {
    return tmap->negative_is_empty ? value <= 0 : value == 0;
}

// The chunk's non-empty cells, each with its record and its sheet (the run it
// goes in), from one pass over the grid.
uint8_t chunk_keys[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];  // sheet of each cell, CHUNK_EMPTY_KEY if none
tile_instance chunk_cell_records[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];
constexpr uint8_t CHUNK_EMPTY_KEY = 0xff;
constexpr int32_t CHUNK_KEYS = GFX_TILE_MISSING + 1;

void free_runs(gfx_tmap_chunk* chunk) {
    if (chunk->more_runs) efree(chunk->more_runs);
    chunk->more_runs = nullptr;
    chunk->more_count = 0;
}

// Scans the chunk's cells row by row, as the whole grid used to be, and puts
// the records in a texture of their own, one run of rows per sheet. A rebuild
// makes a new texture rather than rewriting the old one, so a draw still
// reading the old one never waits.
void chunk_build(gfx_tmap* tmap, int32_t cx, int32_t cy, const int32_t* tiles) {
    tile_pixels_generation++;
    gfx_tmap_chunk* chunk = &tmap->chunks[cy * tmap->chunks_x + cx];
    const int32_t x0 = cx * GFX_TMAP_CHUNK_CELLS, y0 = cy * GFX_TMAP_CHUNK_CELLS;
    const int32_t x1 = std::min(x0 + GFX_TMAP_CHUNK_CELLS, tmap->width);
    const int32_t y1 = std::min(y0 + GFX_TMAP_CHUNK_CELLS, tmap->height);
    int32_t count = 0;
    int32_t key_counts[CHUNK_KEYS] = {};
    bool opaque = true, solid_tiles = true, overhangs = false;
    // The cells for lookups: only terrain values on the terrain sheet, which
    // the lookup's arithmetic covers; other values wrap around the texture.
    bool on_sheet = tmap->sprite_type == SPRITE_TERRAIN && gfx_tile_sheets_are_terrain();
    memset(chunk_cells, 0, sizeof(chunk_cells));
    memset(chunk_keys, CHUNK_EMPTY_KEY, sizeof(chunk_keys));
    for (int32_t y = y0; y < y1; y++) {
        const int32_t* row = tiles + (int64_t)y * tmap->width;
        for (int32_t x = x0; x < x1; x++) {
            const int32_t value = row[x];
            if (tile_is_empty(tmap, value)) {
                opaque = false;
                continue;
            }
            solid_tiles = solid_tiles && gfx_tile_is_opaque(tmap->sprite_type, value);
            // Values come from map files: the index in 64 bits, so INT32_MIN cannot overflow.
            const int32_t id = map_tile_id(value);
            const uint32_t orientation = map_tile_orientation(value);
            int64_t index = 0;
            const int32_t key = gfx_tile_sheet_lookup(id, &index);
            const int32_t cell = (y - y0) * GFX_TMAP_CHUNK_CELLS + (x - x0);
            chunk_keys[cell] = (uint8_t)key;
            key_counts[key]++;
            count++;
            if (key == GFX_TILE_MISSING) {
                chunk_cell_records[cell] = {(float)x, (float)y, 0, gfx_tmap_record_bits(0, orientation)};
            } else {
                const gfx_tile_sheet* sheet = gfx_tile_sheet_get(key);
                overhangs = overhangs || sheet->tile.z > 1 || sheet->tile.w > 1 || sheet->offset.x != 0 ||
                            sheet->offset.y != 0;
                chunk_cell_records[cell] = {(float)x, (float)y, (float)(index % sheet->columns),
                                            gfx_tmap_record_bits(index / sheet->columns, orientation)};
            }
            if (id < 1 || id > TERRAIN_CELLS)
                on_sheet = false;
            else
                chunk_cells[cell] = (uint16_t)(id | orientation << 12);
        }
    }
    // The runs, in sheet order; each is row by row, so the rows in view are
    // one stretch of it.
    free_runs(chunk);
    int32_t runs = 0, written = 0;
    for (int32_t key = 0; key < CHUNK_KEYS; key++) {
        if (!key_counts[key]) continue;
        uint16_t* row_start = chunk->row_start;
        if (runs == 0) {
            chunk->sheet = key;
        } else {
            chunk->more_runs =
                static_cast<gfx_tmap_run*>(erealloc(chunk->more_runs, (size_t)runs * sizeof(gfx_tmap_run)));
            chunk->more_count = runs;
            chunk->more_runs[runs - 1].sheet = key;
            row_start = chunk->more_runs[runs - 1].row_start;
        }
        runs++;
        for (int32_t r = 0; r < GFX_TMAP_CHUNK_CELLS; r++) {
            row_start[r] = (uint16_t)written;
            for (int32_t c = 0; c < GFX_TMAP_CHUNK_CELLS; c++) {
                const int32_t cell = r * GFX_TMAP_CHUNK_CELLS + c;
                if (chunk_keys[cell] == key) chunk_scratch[written++] = chunk_cell_records[cell];
            }
        }
        row_start[GFX_TMAP_CHUNK_CELLS] = (uint16_t)written;
    }
    if (runs == 0) {
        chunk->sheet = 0;
        for (uint16_t& start : chunk->row_start) start = 0;
    }
    tmap->count += count - chunk->count;
    chunk->count = count;
    chunk->opaque = opaque && solid_tiles;
    chunk->solid_tiles = solid_tiles;
    chunk->overhangs = overhangs;
    chunk->dirty = false;
    if (chunk->texture) glDeleteTextures(1, &chunk->texture);
    if (chunk->cell_texture) glDeleteTextures(1, &chunk->cell_texture);
    chunk->texture = chunk->cell_texture = 0;
    if (count == 0) return;
    if (on_sheet) {
        chunk->cell_texture = new_integer_texture();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, GFX_TMAP_CHUNK_CELLS, GFX_TMAP_CHUNK_CELLS, 0, GL_RED_INTEGER,
                     GL_UNSIGNED_SHORT, chunk_cells);
    }
    chunk->texture = new_integer_texture();
    const int32_t rows = (count + GFX_TMAP_RECORDS_PER_ROW - 1) / GFX_TMAP_RECORDS_PER_ROW;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, GFX_TMAP_RECORDS_PER_ROW, rows, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                 chunk_scratch);
    glBindTexture(GL_TEXTURE_2D, 0);
}

gfx_tmap tmap_build(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles, bool negative_is_empty) {
    gfx_tmap tmap = {};
    tile_pixels_generation++;
    tmap.sprite_type = sprite_type;
    tmap.negative_is_empty = negative_is_empty;
    if (width <= 0 || height <= 0) return tmap;
    tmap.width = width;
    tmap.height = height;
    tmap.chunks_x = (width + GFX_TMAP_CHUNK_CELLS - 1) / GFX_TMAP_CHUNK_CELLS;
    tmap.chunks_y = (height + GFX_TMAP_CHUNK_CELLS - 1) / GFX_TMAP_CHUNK_CELLS;
    const size_t chunk_bytes = (size_t)tmap.chunks_x * tmap.chunks_y * sizeof(gfx_tmap_chunk);
    tmap.chunks = static_cast<gfx_tmap_chunk*>(emalloc(chunk_bytes));
    memset(tmap.chunks, 0, chunk_bytes);
    for (int32_t cy = 0; cy < tmap.chunks_y; cy++)
        for (int32_t cx = 0; cx < tmap.chunks_x; cx++) chunk_build(&tmap, cx, cy, tiles);
    return tmap;
}

// --- visible cells ---

// The cells a frame can see: the window rectangle taken to world cells with
// the view in force, one cell of margin, clamped to the grid. False when
// nothing is in view.
struct cell_range {
    int32_t x0, y0, x1, y1;  // inclusive
};

bool visible_cells(int32_t width, int32_t height, cell_range* out) {
    const gfx_camera* view = camera_in_force();
    const float zoom_x = view->zoom.x, zoom_y = view->zoom.y;
    *out = {0, 0, width - 1, height - 1};
    // A zero zoom squeezes the world to a line: keep every cell, as before.
    if (zoom_x == 0 || zoom_y == 0) return width > 0 && height > 0;
    const vec4 window = clip_stack[0];
    float ax = (window.x - window.z - view->offset.x) / zoom_x, bx = (window.x + window.z - view->offset.x) / zoom_x;
    float ay = (window.y - window.w - view->offset.y) / zoom_y, by = (window.y + window.w - view->offset.y) / zoom_y;
    const float left = std::min(ax, bx) - 1, right = std::max(ax, bx) + 1;
    const float top = std::min(ay, by) - 1, bottom = std::max(ay, by) + 1;
    // Clamped as floats first, so far-off views convert to integers safely.
    auto cell = [](float v, int32_t n) { return (int32_t)std::clamp(std::floor(v), -1.0f, (float)n); };
    out->x0 = std::max(cell(left, width), 0);
    out->x1 = std::min(cell(right, width), width - 1);
    out->y0 = std::max(cell(top, height), 0);
    out->y1 = std::min(cell(bottom, height), height - 1);
    // Tiles larger than their cell reach up and to the right from it (their
    // bottom-left corner is the cell's, as in Tiled): the cells to the left
    // and below the view may draw into it.
    cell_reach reach;
    tile_sheet_reach(&reach);
    if (reach.left || reach.right || reach.below || reach.above) {
        out->x0 = std::max(cell(left, width) - reach.left, 0);
        out->x1 = std::min(cell(right, width) + reach.right, width - 1);
        out->y0 = std::max(cell(top, height) - reach.above, 0);
        out->y1 = std::min(cell(bottom, height) + reach.below, height - 1);
    }
    return out->x0 <= out->x1 && out->y0 <= out->y1;
}

// The chunks holding the cells of a range.
cell_range chunks_of(const cell_range& cells) {
    const int32_t n = GFX_TMAP_CHUNK_CELLS;
    return {cells.x0 / n, cells.y0 / n, cells.x1 / n, cells.y1 / n};
}

// --- chunk draws ---

// Tile drawing state: the tile program, no vertex arrays (the records come
// from each chunk's texture by vertex number), the records' texture unit.
constexpr int32_t TILE_RECORDS_UNIT = GFX_SAMPLER_UNITS;    // past the sprite slots
constexpr int32_t TILE_SHEET_UNIT = TILE_RECORDS_UNIT + 1;  // the run's sheet
constexpr int32_t TILE_INDICES_PER_CHUNK = GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS * 6;
GLuint tile_vao;           // no arrays (the tile program reads none), only the index buffer
GLuint tile_index_buffer;  // two triangles a record, as 16-bit vertex numbers
GLint tile_cell_rect_uniform, tile_chunk_origin_uniform, tile_cell_texels_uniform;  // of tile_cells_program
GLint tile_sheet_cut_uniform, tile_sheet_tile_uniform, tile_sheet_offset_uniform,
    tile_missing_uniform;  // tile_map_program

// Room for draw_layers_now's mark of each chunk in view. Sized by the chunks
// in view rather than by a fixed limit, so any grid the map allows draws
// (65536 x 1 cells is 2048 chunks in a row) without the renderer knowing the
// map's limits; it grows to the largest view drawn and stays for the next frame.
int32_t* hidden_scratch;
int32_t hidden_scratch_chunks;

int32_t* hidden_scratch_for(int32_t chunks) {
    if (chunks > hidden_scratch_chunks) {
        hidden_scratch = static_cast<int32_t*>(erealloc(hidden_scratch, (size_t)chunks * sizeof(int32_t)));
        hidden_scratch_chunks = chunks;
    }
    return hidden_scratch;
}

}  // namespace

namespace gfx_internal {

void tile_draws_setup() {
    tile_vao = ugl_create_vao(0, nullptr);
    // Vertex 4 t + k is corner k of record t; shared by every chunk.
    static uint16_t indices[TILE_INDICES_PER_CHUNK];
    for (int32_t t = 0; t < GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS; t++) {
        constexpr uint16_t QUAD[6] = {0, 1, 2, 2, 3, 0};
        for (int32_t k = 0; k < 6; k++) indices[t * 6 + k] = (uint16_t)(t * 4 + QUAD[k]);
    }
    glBindVertexArray(tile_vao);
    glGenBuffers(1, &tile_index_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, tile_index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void tile_programs_setup() {
    glUseProgram(tile_map_program.program);
    glUniform1i(glGetUniformLocation(tile_map_program.program, "u_TileRecords"), TILE_RECORDS_UNIT);
    glUniform1i(glGetUniformLocation(tile_map_program.program, "u_Sheet"), TILE_SHEET_UNIT);
    tile_sheet_cut_uniform = glGetUniformLocation(tile_map_program.program, "u_SheetCut");
    tile_sheet_tile_uniform = glGetUniformLocation(tile_map_program.program, "u_SheetTile");
    tile_sheet_offset_uniform = glGetUniformLocation(tile_map_program.program, "u_SheetOffset");
    tile_missing_uniform = glGetUniformLocation(tile_map_program.program, "u_Missing");
    const GLuint cells = tile_cells_program.program;
    glUseProgram(cells);
    glUniform1i(glGetUniformLocation(cells, "u_TileCells"), TILE_RECORDS_UNIT);
    glUniform1i(glGetUniformLocation(cells, "u_Sheet"), sprite_atlas[SPRITE_TERRAIN].texture);
    tile_cell_rect_uniform = glGetUniformLocation(cells, "u_CellRect");
    tile_chunk_origin_uniform = glGetUniformLocation(cells, "u_ChunkOrigin");
    tile_cell_texels_uniform = glGetUniformLocation(cells, "u_CellTexels");
    glUseProgram(0);
}

void tile_draws_release() {
    if (tile_vao) glDeleteVertexArrays(1, &tile_vao);
    if (tile_index_buffer) glDeleteBuffers(1, &tile_index_buffer);
    tile_vao = tile_index_buffer = 0;
    if (hidden_scratch) efree(hidden_scratch);
    hidden_scratch = nullptr;
    hidden_scratch_chunks = 0;
}

}  // namespace gfx_internal

namespace {

bool tile_blending;        // GL_BLEND as the last tile draw left it
int32_t tile_sheet_bound;  // the sheet whose texture and cut the tile program has now, -1 for none
GLuint tile_program;       // the program in use
int32_t tile_cell_texels;  // texels a terrain cell spans, when the view allows cell lookups, else 0

// Looking a pixel's cell up gives the texel the tile's quad samples when no
// pixel centre comes near a texel edge (every cell edge is one): then no
// rounding, of the rasteriser's or the lookup's, can choose another texel or
// another cell. The phases of pixel centres against texel edges repeat every
// zoom pixels for a whole zoom, so those few are checked; other views draw quads.
constexpr int32_t TILE_CELLS_MAX_ZOOM = 256;  // pixels a cell; beyond, quads are few anyway
constexpr double TILE_CELLS_MARGIN_TEXELS = 1.0 / 64;
constexpr double TILE_CELLS_MARGIN_PIXELS = 1.0 / 32;  // well past the rasteriser's 1/256 pixel snapping

bool axis_allows_cell_lookup(float zoom, float offset, int32_t texels) {
    if (!(zoom >= 1 && zoom <= (float)TILE_CELLS_MAX_ZOOM) || zoom != std::floor(zoom)) return false;
    const double pixels_per_texel = (double)zoom / texels;
    const double phase = (double)offset - std::floor((double)offset);
    for (int32_t k = 0; k < (int32_t)zoom; k++) {
        const double texel = ((double)k + 0.5 - phase) / pixels_per_texel;  // from a cell edge
        const double apart = std::fabs(texel - std::round(texel));
        if (apart < TILE_CELLS_MARGIN_TEXELS || apart * pixels_per_texel < TILE_CELLS_MARGIN_PIXELS) return false;
    }
    return true;
}

int32_t view_cell_texels() {
    const texture_info* sheet = &texture_atlas[sprite_atlas[SPRITE_TERRAIN].texture];
    const int32_t cols = sprite_atlas[SPRITE_TERRAIN].cols, rows = sprite_atlas[SPRITE_TERRAIN].rows;
    if (sheet->width <= 0 || sheet->width % cols || sheet->height % rows || sheet->width / cols != sheet->height / rows)
        return 0;
    const int32_t texels = sheet->width / cols;
    const gfx_camera* view = camera_in_force();
    if (!axis_allows_cell_lookup(view->zoom.x, view->offset.x, texels)) return 0;
    if (!axis_allows_cell_lookup(view->zoom.y, view->offset.y, texels)) return 0;
    return texels;
}

void use_tile_program(GLuint program) {
    if (program == tile_program) return;
    glUseProgram(program);
    tile_program = program;
}

void tile_draws_begin() {
    programs_complete();
    tile_blending = true;  // both callers draw with blending on
    tile_program = 0;
    tile_sheet_bound = -1;
    use_tile_program(tile_map_program.program);
    tile_cell_texels = view_cell_texels();
    if (tile_cell_texels) {
        use_tile_program(tile_cells_program.program);
        glUniform2i(tile_cell_texels_uniform, tile_cell_texels, tile_cell_texels);
    }
    glBindVertexArray(tile_vao);
    glActiveTexture(GL_TEXTURE0 + TILE_RECORDS_UNIT);
}

void tile_draws_end() {
    if (!tile_blending) glEnable(GL_BLEND);
    if (tile_sheet_bound >= 0) {
        glActiveTexture(GL_TEXTURE0 + TILE_SHEET_UNIT);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0 + TILE_RECORDS_UNIT);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
}

// The sheet a run draws from: its texture on the sheet's unit and its cut.
void bind_tile_sheet(int32_t key) {
    if (key == tile_sheet_bound) return;
    tile_sheet_bound = key;
    const bool missing = key == GFX_TILE_MISSING;
    glUniform1i(tile_missing_uniform, missing ? 1 : 0);
    if (!missing) {
        const gfx_tile_sheet* sheet = gfx_tile_sheet_get(key);
        glUniform4f(tile_sheet_cut_uniform, sheet->cut.x, sheet->cut.y, sheet->cut.z, sheet->cut.w);
        glUniform4f(tile_sheet_tile_uniform, sheet->tile.x, sheet->tile.y, sheet->tile.z, sheet->tile.w);
        glUniform2f(tile_sheet_offset_uniform, sheet->offset.x, sheet->offset.y);
        glActiveTexture(GL_TEXTURE0 + TILE_SHEET_UNIT);
        glBindTexture(GL_TEXTURE_2D, sheet->texture);
        glActiveTexture(GL_TEXTURE0 + TILE_RECORDS_UNIT);
    } else {
        glUniform4f(tile_sheet_tile_uniform, 0, 0, 1, 1);  // the pattern fills the cell
        glUniform2f(tile_sheet_offset_uniform, 0, 0);
    }
}

// One run's records in the rows of view (the chunk's record texture bound).
void draw_run(int32_t key, const uint16_t* row_start, const cell_range& view, int32_t y0) {
    const int32_t first = row_start[std::max(view.y0 - y0, 0)];
    const int32_t end = row_start[std::min(view.y1 - y0, GFX_TMAP_CHUNK_CELLS - 1) + 1];
    if (end <= first) return;
    bind_tile_sheet(key);
    draw_count++;
    tile_quads_drawn += (uint32_t)(end - first);
    glDrawElements(GL_TRIANGLES, (end - first) * 6, GL_UNSIGNED_SHORT,
                   (const void*)(uintptr_t)(first * 6 * sizeof(uint16_t)));
}

// The chunk's tiles in the rows of view: records are row by row, so those
// rows are one run of them. The tile shader takes its tint from the constant
// value of v_Color, which no array feeds: one call per draw instead of a
// colour per tile.
void draw_chunk(const gfx_tmap_chunk* chunk, int32_t cx, int32_t cy, const cell_range& view, float alpha) {
    const int32_t x0 = cx * GFX_TMAP_CHUNK_CELLS, y0 = cy * GFX_TMAP_CHUNK_CELLS;
    const int32_t row_first = std::max(view.y0 - y0, 0);
    const int32_t row_end = std::min(view.y1 - y0, GFX_TMAP_CHUNK_CELLS - 1) + 1;
    bool in_view = chunk->row_start[row_end] > chunk->row_start[row_first];
    for (int32_t r = 0; r < chunk->more_count && !in_view; r++)
        in_view = chunk->more_runs[r].row_start[row_end] > chunk->more_runs[r].row_start[row_first];
    if (!in_view) return;
    const bool by_cells = tile_cell_texels && chunk->cell_texture;
    // Opaque texels at full alpha blend to themselves: a software rasteriser
    // writes them much faster with blending off, to the same pixels.
    const bool blend = !(chunk->solid_tiles && alpha >= 1.0f);
    if (blend != tile_blending) {
        if (blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        tile_blending = blend;
    }
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, alpha);
    frame_is_clear = false;
    if (by_cells) {
        draw_count++;
        // The cells of the chunk in view, as one rectangle over the same pixels.
        use_tile_program(tile_cells_program.program);
        glBindTexture(GL_TEXTURE_2D, chunk->cell_texture);
        const float left = (float)std::max(view.x0, x0), top = (float)std::max(view.y0, y0);
        const float right = (float)std::min(view.x1 + 1, x0 + GFX_TMAP_CHUNK_CELLS);
        const float bottom = (float)std::min(view.y1 + 1, y0 + GFX_TMAP_CHUNK_CELLS);
        glUniform4f(tile_cell_rect_uniform, left, top, right, bottom);
        glUniform2f(tile_chunk_origin_uniform, (float)x0, (float)y0);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        tile_cell_draws++;
        return;
    }
    use_tile_program(tile_map_program.program);
    glBindTexture(GL_TEXTURE_2D, chunk->texture);
    draw_run(chunk->sheet, chunk->row_start, view, y0);
    for (int32_t r = 0; r < chunk->more_count; r++)
        draw_run(chunk->more_runs[r].sheet, chunk->more_runs[r].row_start, view, y0);
}

bool same_grid(const gfx_tmap* a, const gfx_tmap* b) {
    return a->chunks_x == b->chunks_x && a->chunks_y == b->chunks_y && a->width == b->width && a->height == b->height;
}

}  // namespace

// The batch's tile map: its chunks in view that no higher layer hides.
bool gfx_internal::tmap_has_tiles(const gfx_tmap* tmap) {
    return tmap->count > 0;
}

void gfx_internal::draw_batch_tmap(const gfx_tmap* tmap) {
    cell_range view;
    if (!visible_cells(tmap->width, tmap->height, &view)) return;
    const cell_range range = chunks_of(view);
    tile_draws_begin();
    for (int32_t cy = range.y0; cy <= range.y1; cy++) {
        for (int32_t cx = range.x0; cx <= range.x1; cx++) {
            const gfx_tmap_chunk* chunk = &tmap->chunks[cy * tmap->chunks_x + cx];
            if (chunk->count > 0 && (!chunk->covered || chunk->overhangs)) draw_chunk(chunk, cx, cy, view, 1.0f);
        }
    }
    tile_draws_end();
}

// --- building and editing ---

bool gfx_tile_is_opaque(int32_t sprite_type, int32_t value) {
    // Only the terrain sheet's pixels are examined; values past its last cell
    // wrap around the texture, so they are not counted on.
    value = map_tile_id(value);  // turning a tile keeps its texels
    if (sprite_type != SPRITE_TERRAIN) return false;
    if (gfx_tile_sheets_are_terrain()) {
        if (value < 1 || value > TERRAIN_CELLS) return false;
        return terrain_cell_opaque[value - 1];
    }
    int64_t index = 0;
    const int32_t key = gfx_tile_sheet_lookup(value, &index);
    if (key == GFX_TILE_MISSING) return false;
    const gfx_tile_sheet* sheet = gfx_tile_sheet_get(key);
    return sheet->opaque && sheet->opaque[index];
}

bool gfx_tile_has_picture(int32_t sprite_type, int32_t value) {
    value = map_tile_id(value);
    if (sprite_type != SPRITE_TERRAIN || value < 1 || value > TERRAIN_CELLS) return false;
    return terrain_cell_drawn[value - 1];
}

gfx_tmap gfx_tmap_new(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles) {
    return tmap_build(sprite_type, width, height, tiles, false);
}

gfx_tmap gfx_tmap_new_editable(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles) {
    return tmap_build(sprite_type, width, height, tiles, true);
}

void gfx_tmap_free(gfx_tmap* tmap) {
    const int32_t chunks = tmap->chunks_x * tmap->chunks_y;
    for (int32_t i = 0; i < chunks; i++) {
        if (tmap->chunks[i].texture) glDeleteTextures(1, &tmap->chunks[i].texture);
        if (tmap->chunks[i].cell_texture) glDeleteTextures(1, &tmap->chunks[i].cell_texture);
        free_runs(&tmap->chunks[i]);
    }
    if (tmap->chunks) efree(tmap->chunks);
    *tmap = {};
    tile_pixels_generation++;
}

void gfx_tmap_touch(gfx_tmap* tmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, tmap->width - 1);
    y1 = std::min(y1, tmap->height - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int32_t cy = y0 / GFX_TMAP_CHUNK_CELLS; cy <= y1 / GFX_TMAP_CHUNK_CELLS; cy++)
        for (int32_t cx = x0 / GFX_TMAP_CHUNK_CELLS; cx <= x1 / GFX_TMAP_CHUNK_CELLS; cx++)
            tmap->chunks[cy * tmap->chunks_x + cx].dirty = true;
    tmap->has_dirty = true;
}

void gfx_tmap_sync(gfx_tmap* tmap, const int32_t* tiles) {
    if (!tmap->has_dirty) return;
    for (int32_t cy = 0; cy < tmap->chunks_y; cy++)
        for (int32_t cx = 0; cx < tmap->chunks_x; cx++)
            if (tmap->chunks[cy * tmap->chunks_x + cx].dirty) chunk_build(tmap, cx, cy, tiles);
    tmap->has_dirty = false;
}

void gfx_tmap_mark_covered(gfx_tmap* const* layers, int32_t count) {
    tile_pixels_generation++;
    const gfx_tmap* top = nullptr;  // the grid every layer of the stack shares, if any
    for (int32_t i = 0; i < count; i++)
        if (layers[i] && layers[i]->chunks) top = layers[i];
    for (int32_t i = 0; i < count; i++) {
        gfx_tmap* tmap = layers[i];
        if (!tmap || !tmap->chunks) continue;
        for (int32_t c = 0; c < tmap->chunks_x * tmap->chunks_y; c++) tmap->chunks[c].covered = false;
        if (!same_grid(tmap, top)) continue;  // a grid of another size shares no chunks: it hides nothing
        for (int32_t j = i + 1; j < count; j++) {
            const gfx_tmap* higher = layers[j];
            if (!higher || !higher->chunks || !same_grid(higher, top)) continue;
            for (int32_t c = 0; c < tmap->chunks_x * tmap->chunks_y; c++)
                tmap->chunks[c].covered = tmap->chunks[c].covered || higher->chunks[c].opaque;
        }
    }
}

// --- grid ---

namespace {

// Every edge of the grid's line quads on one axis clear of pixel centres: the
// lines of this axis at c - shift (c from 0 to count) give two edges each,
// the other kind's ends lie at -thickness and count + thickness.
// Lines per axis checked; a longer axis (a map may be 65536 cells long)
// records only its lines in view instead, which keeps the check cheap.
constexpr int32_t GRID_NOW_MAX_LINES = 4096;

bool grid_axis_is_clear(float zoom, float offset, int32_t count, float shift, float thickness) {
    if (!(zoom > 0) || count < 0 || count > GRID_NOW_MAX_LINES) return false;
    auto clear = [&](float world) {
        const double centre_distance = (double)zoom * world + offset - 0.5;  // from a pixel centre, in pixels
        return std::fabs(centre_distance - std::round(centre_distance)) >= TILE_CELLS_MARGIN_PIXELS;
    };
    if (!clear(-thickness) || !clear((float)count + thickness)) return false;
    for (int32_t c = 0; c <= count; c++) {
        const float line = (float)c - shift;
        if (!clear(line - thickness) || !clear(line + thickness)) return false;
    }
    return true;
}

}  // namespace

void gfx_debug_tmap_records(const gfx_tmap_chunk* chunk, tile_instance* out) {
    if (chunk->count == 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, chunk->texture, 0);
    const int32_t rows = (chunk->count + GFX_TMAP_RECORDS_PER_ROW - 1) / GFX_TMAP_RECORDS_PER_ROW;
    static tile_instance texels[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];
    glReadPixels(0, 0, GFX_TMAP_RECORDS_PER_ROW, rows, GL_RGBA_INTEGER, GL_UNSIGNED_INT, texels);
    memcpy(out, texels, (size_t)chunk->count * sizeof(tile_instance));
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    glDeleteFramebuffers(1, &framebuffer);
}

bool gfx_draw_grid_now(int32_t columns, int32_t rows, float shift, float thickness, const vec4* color) {
    // Waiting records would end up above the grid, a clip narrower than the
    // window would not cut it: either way the lines are recorded instead.
    if (sprite_count > 0 || clip_id != 1) return false;
    // The start-up frame records the lines too: they draw with the frame's
    // one sprite program instead of compiling the grid's (the same pixels).
    if (start_up_frame) return false;
    const gfx_camera* view = camera_in_force();
    if (!grid_axis_is_clear(view->zoom.x, view->offset.x, columns, shift, thickness)) return false;
    if (!grid_axis_is_clear(view->zoom.y, view->offset.y, rows, shift, thickness)) return false;
    programs_complete();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, matrix_buffer);
    const GLuint program = tile_grid_program.program;
    glUseProgram(program);
    glBindVertexArray(tile_vao);
    glUniform4f(glGetUniformLocation(program, "u_Grid"), (float)columns, (float)rows, shift, thickness);
    glUniform4f(glGetUniformLocation(program, "u_Color"), color->x, color->y, color->z, color->w);
    // A cell wider than the lines on every side: its own edges cut no line.
    const float margin = std::fabs(shift) + thickness + 1;
    glUniform4f(glGetUniformLocation(program, "u_Rect"), -margin, -margin, (float)columns + margin,
                (float)rows + margin);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    draw_count++;
    grid_draws_now++;
    frame_is_clear = false;
    glBindVertexArray(0);
    glUseProgram(0);
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, 0);
    return true;  // blending stays on, as the batch's records need it
}

// --- layer stack ---

// The stack drawn cell by cell into the framebuffer bound.
void gfx_internal::draw_layers_now(const gfx_tmap* const* layers, const float* alphas, int32_t count) {
    const gfx_tmap* grid = nullptr;
    for (int32_t i = 0; i < count; i++)
        if (layers[i] && layers[i]->chunks) grid = layers[i];
    cell_range view;
    if (!grid) return;
    if (!visible_cells(grid->width, grid->height, &view)) return;
    const cell_range range = chunks_of(view);
    // From the top down: a chunk drawn at full alpha whose cells are all
    // opaque hides that chunk of every layer beneath it.
    const int32_t span_x = range.x1 - range.x0 + 1, span_y = range.y1 - range.y0 + 1;
    int32_t* hidden_below =
        hidden_scratch_for(span_x * span_y);  // per chunk in view: the layer that hides what is under it
    for (int32_t c = 0; c < span_x * span_y; c++) hidden_below[c] = -1;
    for (int32_t i = count - 1; i >= 0; i--) {
        const gfx_tmap* tmap = layers[i];
        if (!tmap || alphas[i] < 1.0f || !same_grid(tmap, grid)) continue;
        for (int32_t c = 0; c < span_x * span_y; c++) {
            if (hidden_below[c] >= 0) continue;
            const int32_t cx = range.x0 + c % span_x, cy = range.y0 + c / span_x;
            if (tmap->chunks[cy * tmap->chunks_x + cx].opaque) hidden_below[c] = i;
        }
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bind_flush_state();
    tile_draws_begin();
    for (int32_t i = 0; i < count; i++) {
        const gfx_tmap* tmap = layers[i];
        // A layer at alpha 0 adds nothing to the frame: it costs no draw.
        if (!tmap || !tmap->chunks || alphas[i] <= 0.0f) continue;
        cell_range own_view = view;
        if (!same_grid(tmap, grid) && !visible_cells(tmap->width, tmap->height, &own_view)) continue;
        const cell_range own = chunks_of(own_view);
        for (int32_t cy = own.y0; cy <= own.y1; cy++) {
            for (int32_t cx = own.x0; cx <= own.x1; cx++) {
                const gfx_tmap_chunk* chunk = &tmap->chunks[cy * tmap->chunks_x + cx];
                if (chunk->count == 0) continue;
                // A tile larger than its cell reaches into chunks no one hides.
                if (same_grid(tmap, grid) && !chunk->overhangs &&
                    hidden_below[(cy - range.y0) * span_x + (cx - range.x0)] > i)
                    continue;
                draw_chunk(chunk, cx, cy, own_view, alphas[i]);
            }
        }
    }
    tile_draws_end();
    unbind_flush_state();
}
