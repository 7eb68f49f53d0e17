// Renderer tile sheets: the images a map's tile layers draw from, decoded and
// uploaded once per set of sheets, their colour key applied, each tile's
// opacity found, and the lookup from a tile value to its sheet and tile. The
// terrain sheet stands in when a map names none. Part of the renderer.
#include "graphics_internal.hpp"
#include "graphics_tmap.hpp"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

using namespace gfx_internal;

namespace {

// What a set call asked for, to skip decoding the same sheets again (the
// level and the editor set the same map's sheets at every switch).
struct sheet_request {
    std::string path;
    int32_t first, tile_width, tile_height, margin, spacing, key, offset_x, offset_y;
    bool operator==(const sheet_request&) const = default;
};

sheet_request request_of(const gfx_tile_sheet_desc& desc) {
    return {desc.path,    desc.first, desc.tile_width, desc.tile_height, desc.margin,
            desc.spacing, desc.key,   desc.offset_x,   desc.offset_y};
}

struct sheet_table {
    gfx_tile_sheet sheets[GFX_TILE_SHEETS];
    sheet_request requests[GFX_TILE_SHEETS];
    int32_t count;  // 0: the terrain stand-in
    int32_t cell_width, cell_height;
};
sheet_table table;
gfx_tile_sheet terrain_stand_in;

void release_sheet(gfx_tile_sheet* sheet) {
    if (sheet->texture) glDeleteTextures(1, &sheet->texture);
    free(sheet->opaque);
    *sheet = {};
}

// The cut as Tiled makes it: margin pixels on the outside, spacing between
// tiles, whole tiles only.
void cut_sheet(gfx_tile_sheet* sheet, const gfx_tile_sheet_desc& desc, int32_t cell_width, int32_t cell_height) {
    const int64_t across = sheet->width - 2 * (int64_t)desc.margin + desc.spacing;
    const int64_t down = sheet->height - 2 * (int64_t)desc.margin + desc.spacing;
    const int64_t columns = across > 0 ? across / (desc.tile_width + desc.spacing) : 0;
    const int64_t rows = down > 0 ? down / (desc.tile_height + desc.spacing) : 0;
    sheet->columns = (int32_t)columns;
    sheet->count = (int32_t)std::min<int64_t>(columns * rows, INT32_MAX);
    const float w = (float)sheet->width, h = (float)sheet->height;
    sheet->cut = {(float)desc.margin / w, (float)desc.margin / h, (float)(desc.tile_width + desc.spacing) / w,
                  (float)(desc.tile_height + desc.spacing) / h};
    sheet->tile = {(float)desc.tile_width / w, (float)desc.tile_height / h, (float)desc.tile_width / (float)cell_width,
                   (float)desc.tile_height / (float)cell_height};
    sheet->offset = {(float)desc.offset_x / (float)cell_width, (float)desc.offset_y / (float)cell_height};
}

// A tile hides what lies beneath its cell when every texel is opaque and it
// spans the whole cell (a smaller one leaves part of the cell showing).
void find_opaque_tiles(gfx_tile_sheet* sheet, const gfx_tile_sheet_desc& desc, const stbi_uc* pixels,
                       int32_t cell_width, int32_t cell_height) {
    if (sheet->count <= 0) return;
    sheet->opaque = static_cast<bool*>(calloc((size_t)sheet->count, sizeof(bool)));
    if (!sheet->opaque) return;  // none counts as opaque: nothing is hidden
    if (desc.tile_width < cell_width || desc.tile_height < cell_height) return;
    for (int32_t index = 0; index < sheet->count; index++) {
        const int32_t x0 = desc.margin + (index % sheet->columns) * (desc.tile_width + desc.spacing);
        const int32_t y0 = desc.margin + (index / sheet->columns) * (desc.tile_height + desc.spacing);
        bool opaque = true;
        for (int32_t y = y0; y < y0 + desc.tile_height && opaque; y++)
            for (int32_t x = x0; x < x0 + desc.tile_width && opaque; x++)
                opaque = pixels[((size_t)y * sheet->width + x) * 4 + 3] == 255;
        sheet->opaque[index] = opaque;
    }
}

// One sheet from its file; a file that cannot be used leaves the sheet
// missing, with one line naming it.
void load_sheet(gfx_tile_sheet* sheet, const gfx_tile_sheet_desc& desc, int32_t cell_width, int32_t cell_height) {
    *sheet = {};
    sheet->first = desc.first;
    sheet->missing = true;
    int width = 0, height = 0, channels = 0;
    // Regular files only: a FIFO in a sheet's place would block the frame.
    struct stat info {};
    if (stat(desc.path, &info) != 0 || !S_ISREG(info.st_mode)) {
        printf("tile sheet %s: %s; its tiles show the missing-tile pattern\n", desc.path,
               stat(desc.path, &info) != 0 ? strerror(errno) : "not a regular file");
        return;
    }
    stbi_uc* pixels = stbi_load(desc.path, &width, &height, &channels, 4);
    if (!pixels) {
        printf("tile sheet %s: cannot be read (%s); its tiles show the missing-tile pattern\n", desc.path,
               stbi_failure_reason());
        return;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width > max_size || height > max_size) {
        printf("tile sheet %s: %d x %d pixels, past this GPU's %d; its tiles show the missing-tile pattern\n",
               desc.path, width, height, (int)max_size);
        stbi_image_free(pixels);
        return;
    }
    if (desc.key >= 0) {
        const stbi_uc r = (stbi_uc)(desc.key >> 16), g = (stbi_uc)(desc.key >> 8), b = (stbi_uc)desc.key;
        for (size_t i = 0; i < (size_t)width * height; i++) {
            stbi_uc* texel = pixels + i * 4;
            if (texel[0] == r && texel[1] == g && texel[2] == b) texel[3] = 0;
        }
    }
    sheet->width = width;
    sheet->height = height;
    cut_sheet(sheet, desc, cell_width, cell_height);
    if (sheet->count == 0)
        printf("tile sheet %s: %d x %d pixels hold no whole %d x %d tile; its tiles show the missing-tile pattern\n",
               desc.path, width, height, desc.tile_width, desc.tile_height);
    find_opaque_tiles(sheet, desc, pixels, cell_width, cell_height);
    glGenTextures(1, &sheet->texture);
    glBindTexture(GL_TEXTURE_2D, sheet->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    stbi_image_free(pixels);
    sheet->missing = sheet->count == 0;
}

// The terrain sheet as the one sheet of a map without any: values from 1,
// cut 16 x 16, the slot's texture as it is now (tests replace it).
const gfx_tile_sheet* terrain_sheet() {
    const sprite_sheet& atlas = sprite_atlas[SPRITE_TERRAIN];
    const texture_info& texture = texture_atlas[atlas.texture];
    terrain_stand_in.texture = texture.gl_name;
    terrain_stand_in.first = 1;
    terrain_stand_in.count = INT32_MAX;
    terrain_stand_in.columns = atlas.cols;
    terrain_stand_in.width = texture.width;
    terrain_stand_in.height = texture.height;
    const float col = (float)(1.0 / atlas.cols), row = (float)(1.0 / atlas.rows);
    terrain_stand_in.cut = {0, 0, col, row};
    terrain_stand_in.tile = {col, row, 1, 1};
    terrain_stand_in.missing = false;
    terrain_stand_in.opaque = nullptr;
    return &terrain_stand_in;
}

}  // namespace

void gfx_tile_sheets_set(const gfx_tile_sheet_desc* sheets, int32_t count, int32_t cell_width, int32_t cell_height) {
    count = std::clamp(count, 0, GFX_TILE_SHEETS);
    cell_width = std::max(cell_width, 1);
    cell_height = std::max(cell_height, 1);
    bool same = count == table.count && cell_width == table.cell_width && cell_height == table.cell_height;
    for (int32_t i = 0; i < count && same; i++) same = table.requests[i] == request_of(sheets[i]);
    if (same) return;
    gfx_internal::tile_sheets_release();
    for (int32_t i = 0; i < count; i++) {
        table.requests[i] = request_of(sheets[i]);
        load_sheet(&table.sheets[i], sheets[i], cell_width, cell_height);
    }
    table.count = count;
    table.cell_width = cell_width;
    table.cell_height = cell_height;
    tile_pixels_generation++;
}

int32_t gfx_tile_sheet_count() {
    return table.count ? table.count : 1;
}

const gfx_tile_sheet* gfx_tile_sheet_get(int32_t index) {
    return table.count ? &table.sheets[index] : terrain_sheet();
}

bool gfx_tile_sheets_are_terrain() {
    return table.count == 0;
}

int32_t gfx_tile_sheet_lookup(int32_t value, int64_t* index) {
    if (table.count == 0) {
        *index = (int64_t)value - 1;  // every value, as the terrain sheet always took them
        return 0;
    }
    int32_t found = GFX_TILE_MISSING;
    for (int32_t i = 0; i < table.count && table.sheets[i].first <= value; i++) found = i;
    if (found == GFX_TILE_MISSING) return GFX_TILE_MISSING;
    const gfx_tile_sheet& sheet = table.sheets[found];
    *index = (int64_t)value - sheet.first;
    return sheet.missing || *index >= sheet.count ? GFX_TILE_MISSING : found;
}

bool gfx_tile_sprite(int32_t id, sprite* out, vec4* place) {
    if (id <= 0) return false;
    int64_t index = 0;
    const int32_t found = gfx_tile_sheet_lookup(id, &index);
    if (found == GFX_TILE_MISSING) return false;
    if (table.count == 0) {
        // The terrain sheet keeps its own slot: its pictures share a draw with the UI's.
        const sprite_sheet& atlas = sprite_atlas[SPRITE_TERRAIN];
        get_sprite(out, SPRITE_TERRAIN, (int32_t)(index % atlas.cols), (int32_t)(index / atlas.cols));
        *place = {0, 0, 1, 1};
        return true;
    }
    const gfx_tile_sheet& sheet = table.sheets[found];
    const int64_t column = index % sheet.columns, row = index / sheet.columns;
    out->texture = GFX_TEXTURE_SHEET;
    out->sheet_texture = sheet.texture;
    out->tex_position = {sheet.cut.x + (float)column * sheet.cut.z, sheet.cut.y + (float)row * sheet.cut.w};
    out->tex_size = {sheet.tile.x, sheet.tile.y};
    *place = {sheet.offset.x, 1 - sheet.tile.w + sheet.offset.y, sheet.tile.z, sheet.tile.w};
    return true;
}

bool gfx_draw_tile(int32_t id, uint32_t orientation, const vec2* corner, const vec2* cell, const vec4* color) {
    sprite picture;
    vec4 place;
    if (!gfx_tile_sprite(id, &picture, &place)) return false;
    const vec2 half{place.z * cell->x / 2, place.w * cell->y / 2};
    const vec2 centre{corner->x + place.x * cell->x + half.x, corner->y + place.y * cell->y + half.y};
    gfx_draw_tile_rect(&picture, &centre, &half, orientation, color);
    return true;
}

void gfx_internal::tile_sheet_reach(cell_reach* out) {
    *out = {};
    for (int32_t i = 0; i < table.count; i++) {
        const gfx_tile_sheet& sheet = table.sheets[i];
        if (sheet.missing) continue;
        // A tile of cell (x, y) covers [x + dx, x + dx + w) x [y + 1 - h + dy, y + 1 + dy).
        const float dx = sheet.offset.x, dy = sheet.offset.y, w = sheet.tile.z, h = sheet.tile.w;
        out->left = std::max(out->left, (int32_t)std::ceil(w + dx) - 1);
        out->right = std::max(out->right, (int32_t)std::ceil(-dx));
        out->below = std::max(out->below, (int32_t)std::ceil(h - dy) - 1);
        out->above = std::max(out->above, (int32_t)std::ceil(dy));
    }
}

void gfx_internal::tile_sheets_release() {
    for (gfx_tile_sheet& sheet : table.sheets) release_sheet(&sheet);
    for (sheet_request& request : table.requests) request = {};
    table.count = 0;
    tile_pixels_generation++;
}
