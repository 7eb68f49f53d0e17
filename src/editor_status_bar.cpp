// Status bar: composes its words from the mode's description and the view,
// shortens them to the room between the mode buttons and the menu, and draws
// them with the painted tile's picture on a dark strip.
#include "editor_status_bar.hpp"

#include "editor_core.hpp"
#include "editor_view.hpp"
#include "graphics.hpp"
#include "graphics_font.hpp"
#include "graphics_tmap.hpp"
#include "map.hpp"
#include "widgets/ui_style.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t BAR_FONT = 1;  // the status line's font
constexpr float BAR_TEXT_SCALE = UI_TEXT_SCALE;
constexpr float PAD_PIXELS = 4;
constexpr float PICTURE_PIXELS = 20;  // the tile's picture, a square
constexpr vec4 BACKGROUND{0, 0, 0, 0.7f}, TEXT_COLOR{1, 1, 1, 1};
constexpr vec4 ERASER_BACK{0.1f, 0.1f, 0.1f, 1}, ERASER_CROSS{0.9f, 0.25f, 0.2f, 1};
constexpr vec4 WHITE{1, 1, 1, 1};
constexpr vec4 PICTURE_FRAME{1, 1, 1, 0.6f};  // a grass tile on grass still stands out
constexpr const char* SEPARATOR = "  |  ";

float text_width(const char* text) {
    vec2 half;
    gfx_font_size(&half, BAR_FONT, BAR_TEXT_SCALE, "%s", text);
    return 2 * half.x;
}

void tile_picture(int32_t tile, const vec2* centre, const vec2* half) {
    // A tile larger than its cell is shown whole, shrunk into the square.
    sprite spr;
    vec4 place;
    if (!gfx_tile_sprite(map_tile_id(tile), &spr, &place)) return;
    const float scale = 1 / std::max(place.z, place.w);
    const vec2 fitted{half->x * place.z * scale, half->y * place.w * scale};
    gfx_draw_tile_rect(&spr, centre, &fitted, map_tile_orientation(tile), &WHITE);
}

// The eraser as the picker shows it: a dark square crossed out in red.
void eraser_picture(const vec2* centre, const vec2* half) {
    gfx_draw_texture_rect(gfx_white_texture(), centre, half, 0, &ERASER_BACK);
    const float inset = half->x / 2;
    const vec2 a{centre->x - inset, centre->y - inset}, b{centre->x + inset, centre->y + inset};
    const vec2 c{centre->x + inset, centre->y - inset}, d{centre->x - inset, centre->y + inset};
    gfx_draw_line(&a, &b, 1.5f, &ERASER_CROSS);
    gfx_draw_line(&c, &d, 1.5f, &ERASER_CROSS);
}

// A block scaled into the picture's square, its first layer that holds
// something (the layers above it would only hide it at this size).
void stamp_picture(const tile_block* stamp, const vec2* centre, float size) {
    const int32_t longest = std::max(stamp->width, stamp->height);
    const float cell = size / (float)longest;
    const vec2 half{cell / 2, cell / 2};
    const float left = centre->x - cell * (float)stamp->width / 2, top = centre->y - cell * (float)stamp->height / 2;
    const size_t plane = (size_t)stamp->width * (size_t)stamp->height;
    for (size_t layer = 0; layer * plane < stamp->cells.size(); layer++)
        for (int32_t row = 0; row < stamp->height; row++)
            for (int32_t column = 0; column < stamp->width; column++) {
                const int32_t tile = stamp->cells[layer * plane + (size_t)row * stamp->width + column];
                if (map_tile_id(tile) <= 0) continue;
                const vec2 c{left + cell * ((float)column + 0.5f), top + cell * ((float)row + 0.5f)};
                tile_picture(tile, &c, &half);
            }
}

// The map cell under the pointer: "cell 12, 8", or "cell -" off the map.
void cell_words(char* out, size_t size) {
    const vec2 pointer = ui_get_mouse_pos();
    const vec2 world = editor_view_world_of((int32_t)pointer.x, (int32_t)pointer.y);
    const int32_t x = (int32_t)std::floor(world.x), y = (int32_t)std::floor(world.y);
    if (editor.map && x >= 0 && y >= 0 && x < editor.map->width && y < editor.map->height)
        snprintf(out, size, "cell %d, %d", x, y);
    else
        snprintf(out, size, "cell -");
}

}  // namespace

float editor_status_bar_text(const editor_status_bar_info* info, float max_pixels, char* out, size_t size) {
    char tool[96], layer[24] = "", zoom[32], cell[40];
    if (info->stamp && info->stamp->width > 0)
        snprintf(tool, sizeof tool, "%s, %d x %d block", info->tool, info->stamp->width, info->stamp->height);
    else
        snprintf(tool, sizeof tool, "%s", info->tool);
    if (info->layer >= 0) snprintf(layer, sizeof layer, "%slayer %d", SEPARATOR, info->layer);
    snprintf(zoom, sizeof zoom, "%s%g px a cell", SEPARATOR, (double)(std::round(editor_get_zoom() * 10) / 10));
    cell_words(cell, sizeof cell);
    // Longest first; the pointer's cell is what a user looks here for most.
    const char* const forms[][3] = {{layer, zoom, SEPARATOR}, {layer, "", SEPARATOR}, {"", "", SEPARATOR}};
    for (const auto& form : forms) {
        snprintf(out, size, "%s%s%s%s%s", tool, form[0], form[1], form[2], cell);
        const float width = text_width(out);
        if (width <= max_pixels) return width;
    }
    snprintf(out, size, "%s", cell);
    return text_width(out);
}

void editor_status_bar_draw(const editor_status_bar_info* info) {
    vec4 window;
    gfx_window_rectangle(&window);
    const float left = window.x - window.z + EDITOR_STATUS_BAR_LEFT_PIXELS;
    const float right = window.x + window.z - EDITOR_STATUS_BAR_RIGHT_PIXELS;
    const bool picture = info->tile >= 0 || info->stamp;
    const float text_left = left + PAD_PIXELS + (picture ? PICTURE_PIXELS + PAD_PIXELS : 0);
    if (right - text_left < 40) return;  // a window too narrow for it: the read-out still shows the position
    char words[256];
    const float width = editor_status_bar_text(info, right - text_left - PAD_PIXELS, words, sizeof words);
    const float top = window.y - window.w, height = EDITOR_STATUS_BAR_HEIGHT_PIXELS;
    const float bar_right = std::min(text_left + width + PAD_PIXELS, right);
    const vec2 centre{(left + bar_right) / 2, top + height / 2}, half{(bar_right - left) / 2, height / 2};

    gfx_camera_set_enabled(false);
    gfx_draw_begin(nullptr);
    gfx_draw_texture_rect(gfx_white_texture(), &centre, &half, 0, &BACKGROUND);
    if (picture) {
        const vec2 at{left + PAD_PIXELS + PICTURE_PIXELS / 2, centre.y}, size{PICTURE_PIXELS / 2, PICTURE_PIXELS / 2};
        if (info->stamp && info->stamp->width > 0)
            stamp_picture(info->stamp, &at, PICTURE_PIXELS);
        else if (map_tile_id(info->tile) > 0)
            tile_picture(info->tile, &at, &size);
        else
            eraser_picture(&at, &size);
        const vec2 frame{size.x + 1, size.y + 1};
        gfx_draw_rect(&at, &frame, 0.5f, &PICTURE_FRAME);
    }
    vec2 text_half;
    gfx_font_size(&text_half, BAR_FONT, BAR_TEXT_SCALE, "%s", words);
    const vec2 origin{text_left, centre.y - text_half.y};
    gfx_draw_font2(BAR_FONT, &origin, BAR_TEXT_SCALE, &TEXT_COLOR, "%s", words);
    gfx_draw_end();
}
