// The editor's status bar through the editor's real entry points: its words
// follow the tool, the layer, the zoom and the pointer as the user changes
// them, they shorten to the room there is, the picture is the painted tile's,
// and a new user starts with a tile that shows.
#include "edit_tiles.hpp"
#include "editor_fixture.hpp"
#include "editor_status_bar.hpp"
#include "graphics_tmap.hpp"
#include "tile_picker.hpp"

#include <string>

namespace {

struct StatusBarTest : EditorTest {
    static void tap(SDL_Scancode scancode, SDL_Keycode sym) {
        key(scancode, sym, true);
        key(scancode, sym, false);
    }
    static editor_status_bar_info describe() {
        editor_status_bar_info info;
        editor_mode_rows[editor.mode].describe(&info);
        return info;
    }
    static std::string words(float room = 10000) {
        const editor_status_bar_info info = describe();
        char out[256];
        editor_status_bar_text(&info, room, out, sizeof out);
        return out;
    }
    // As the main loop draws a frame: the map, the windows, then the overlay.
    static void render() {
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        ui_draw();
        editor_draw_overlay();
    }
};

TEST_F(StatusBarTest, TheWordsFollowTheToolTheLayerTheZoomAndThePointer) {
    int px, py;
    cell_pixel(3, 7, &px, &py);
    struct step {
        const char* name;
        void (*act)(int px, int py);
        const char* expected;
    } const steps[] = {
        {"at start", [](int, int) {}, "pencil  |  layer 0  |  16 px a cell  |  cell -"},
        {"the pointer over cell (3, 7)", [](int x, int y) { motion(x, y); },
         "pencil  |  layer 0  |  16 px a cell  |  cell 3, 7"},
        {"F: the fill", [](int, int) { tap(SDL_SCANCODE_F, SDLK_f); },
         "fill  |  layer 0  |  16 px a cell  |  cell 3, 7"},
        {"Page Up: the layer above", [](int, int) { tap(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP); },
         "fill  |  layer 1  |  16 px a cell  |  cell 3, 7"},
        {"zoomed in", [](int, int) { place_camera(MAP_LEFT, MAP_TOP, 32); },
         "fill  |  layer 1  |  32 px a cell  |  cell 1, 3"},
        {"off the map", [](int, int) { motion(5, 300); }, "fill  |  layer 1  |  32 px a cell  |  cell -"},
        {"collision mode", [](int, int) { click_at(MODE_COLLISION_X, MODE_Y); },
         "wall rectangle  |  32 px a cell  |  cell -"},
        {"objects mode", [](int, int) { click_at(MODE_OBJECTS_X, MODE_Y); },
         "place player start  |  32 px a cell  |  cell -"},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act(px, py);
        EXPECT_EQ(words(), s.expected);
    }
    click_at(MODE_TILES_X, MODE_Y);
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

// A narrow window keeps the pointer's cell and the tool: the zoom goes first, then the layer.
TEST_F(StatusBarTest, TheWordsShortenToTheRoomKeepingTheCell) {
    int px, py;
    cell_pixel(3, 7, &px, &py);
    motion(px, py);
    const std::string full = words();
    ASSERT_EQ(full, "pencil  |  layer 0  |  16 px a cell  |  cell 3, 7");
    const editor_status_bar_info info = describe();
    char out[256];
    const float width = editor_status_bar_text(&info, 10000, out, sizeof out);
    struct room_case {
        float room;
        const char* expected;
    } const cases[] = {
        {width, "pencil  |  layer 0  |  16 px a cell  |  cell 3, 7"},
        {width - 1, "pencil  |  layer 0  |  cell 3, 7"},
        {width / 2, "pencil  |  cell 3, 7"},
        {10, "cell 3, 7"},
    };
    for (const room_case& c : cases) {
        SCOPED_TRACE(c.room);
        const float used = editor_status_bar_text(&info, c.room, out, sizeof out);
        EXPECT_STREQ(out, c.expected);
        if (c.room > 10) {
            EXPECT_LE(used, c.room);
        }
    }
}

// The picture at the bar's left is the pencil's tile as the map draws it (the
// middle texel of both), the eraser's red cross for the empty tile, and a
// block says its size.
TEST_F(StatusBarTest, ThePictureIsThePaintedTile) {
    const int picture_x = (int)EDITOR_STATUS_BAR_LEFT_PIXELS + 4 + 10, picture_y = 14;
    int cx, cy;
    cell_pixel(4, 4, &cx, &cy);
    for (int32_t tile : {1, 49, 65}) {
        SCOPED_TRACE(tile);
        editor.map->tiles[4 * editor.map->width + 4] = tile;
        editor_view_touch(editor.map, 0, 4, 4, 4, 4);
        editor.current_tile = tile;
        motion(5, 300);  // off the map: no preview over the cell
        render();
        EXPECT_TRUE(gl_near(gl_read_pixel(picture_x, picture_y), gl_read_pixel(cx, cy), 6))
            << gl_read_pixel(picture_x, picture_y) << " against the map's " << gl_read_pixel(cx, cy);
    }
    editor.current_tile = 0;
    render();
    const rgba8 cross = gl_read_pixel(picture_x, picture_y);
    EXPECT_GT(cross.r, 180) << cross;
    EXPECT_LT(cross.g, 100) << cross;

    tile_block block;
    block.width = 3;
    block.height = 2;
    block.layers = 1;
    block.cells = {1, 2, 3, 17, 18, 19};
    edit_tiles_set_stamp(&block);
    EXPECT_EQ(words().substr(0, 22), "pencil, 3 x 2 block  |");
    tile_block none;
    edit_tiles_set_stamp(&none);
}

// A first start paints the sheet's first tile with a picture, not the empty tile.
TEST_F(StatusBarTest, ANewUserPaintsTheFirstRealTile) {
    EXPECT_GT(editor.current_tile, 0);
    EXPECT_EQ(editor.current_tile, tile_picker_first_tile());
    EXPECT_TRUE(gfx_tile_has_picture(SPRITE_TERRAIN, editor.current_tile));
    int px, py;
    cell_pixel(2, 2, &px, &py);
    click_at(px, py);
    EXPECT_EQ(tile(0, 2, 2), tile_picker_first_tile()) << "the first click paints it";
}

}  // namespace
