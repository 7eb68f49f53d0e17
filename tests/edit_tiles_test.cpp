// Tile painting mode through the editor's handlers and UI: pencil sizes, flood
// fill, layers, the tool selector, the tileset window, pan and zoom, module
// settings kept across mode switches, and what the mode draws.
#include "edit_tiles.hpp"
#include "editor_fixture.hpp"
#include "graphics_scene.hpp"
#include "graphics_tmap.hpp"
#include "map.hpp"
#include "map_fixtures.hpp"
#include "sheet_fixtures.hpp"
#include "tile_picker.hpp"

#include <vector>

#include <cmath>
#include <vector>

namespace {

// Tool bar along the bottom-left edge: checkbox, image, checkbox, image.
constexpr int PENCIL_CHECKBOX_X = 22, FILL_CHECKBOX_X = 112, TOOLBAR_Y = 585;
// The "Tiles" button, bottom-right; it stays there while the picker is open.
constexpr int TILES_X = 770, TILES_CLOSED_Y = 590;

struct EditTilesTest : EditorTest {
    void SetUp() override {
        EditorTest::SetUp();
        set_size(1);
        set_layer(0);
        click_at(PENCIL_CHECKBOX_X, TOOLBAR_Y);
        editor.current_tile = 5;
    }
    // The sliders live in the pop-up panels; move them as a drag would, step by step.
    static void set_size(int size) { ui_slider_set_value_raw(editor_find(editor.context_window, UI_SLIDER), size - 1); }
    static void set_layer(int layer) {
        ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 0), layer);
    }
    static void paint_cell(int x, int y) {
        int px, py;
        cell_pixel((float)x, (float)y, &px, &py);
        click_at(px, py);
    }
    static void world_pixel(float x, float y, int* px, int* py) {
        const vec2 world{x, y};
        vec2 pixel;
        gfx_world_to_pixel(&world, &pixel);
        *px = (int)std::lround(pixel.x);
        *py = (int)std::lround(pixel.y);
    }
    static vec2 world_of(int px, int py) {
        const vec2 pixel{(float)px, (float)py};
        vec2 world;
        gfx_pixel_to_world(&pixel, &world);
        return world;
    }
    static int painted(int layer, int value) {
        int count = 0;
        for (int y = 0; y < editor.map->height; y++)
            for (int x = 0; x < editor.map->width; x++) count += tile(layer, x, y) == value;
        return count;
    }
};

}  // namespace

TEST_F(EditTilesTest, PencilSizesPaintOddSquaresClippedAtTheEdges) {
    struct pencil_case {
        int size, x, y, expect_cells;
    };
    const pencil_case cases[] = {
        {1, 5, 5, 1}, {2, 5, 5, 9},   {3, 5, 5, 9},    {4, 5, 5, 25},
        {2, 0, 0, 4}, {4, 15, 15, 9}, {32, 8, 8, 256},  // 33 by 33 covers the whole map
    };
    for (const pencil_case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        new_map("16", "16");
        editor.current_tile = 5;
        set_size(c.size);
        if (c.size > 1) {
            EXPECT_FLOAT_EQ(edit_tiles_get_cursor_size(), (float)c.size);
        }
        paint_cell(c.x, c.y);
        EXPECT_EQ(painted(0, 5), c.expect_cells);
        EXPECT_EQ(tile(0, c.x, c.y), 5);
    }
}

TEST_F(EditTilesTest, ANeverMovedSizeSliderPaintsOneCell) {
    // The size slider's value 0 is only reachable before its first move; pencil_apply takes it as 1.
    pencil_apply(3, 3);
    EXPECT_EQ(painted(0, 5), 1);
}

TEST_F(EditTilesTest, TheEmptyTileErasesWithEitherTool) {
    set_size(2);
    paint_cell(5, 5);
    ASSERT_EQ(painted(0, 5), 9);
    editor.current_tile = 0;
    set_size(1);
    paint_cell(5, 5);
    EXPECT_EQ(painted(0, 5), 8);
    EXPECT_EQ(tile(0, 5, 5), 0);
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    paint_cell(4, 4);
    EXPECT_EQ(painted(0, 5), 0) << "the fill erases the whole ring of 5s around the hole";
}

TEST_F(EditTilesTest, AFastStrokeLeavesNoGapsAtAnySize) {
    struct stroke_case {
        int size;
        float x0, y0, x1, y1;  // world positions of the press and of the one motion event
    };
    const stroke_case cases[] = {
        {1, 1.5f, 3.5f, 14.5f, 3.5f},    // 14 cells in one motion event
        {1, 14.5f, 3.5f, 1.5f, 3.5f},    // the same backwards
        {1, 1.2f, 1.7f, 12.8f, 9.1f},    // a shallow diagonal
        {1, 3.5f, 0.5f, 4.5f, 15.5f},    // a steep one
        {3, 2.5f, 5.5f, 13.5f, 5.5f},    // a 3 by 3 pencil
        {5, 0.3f, 15.6f, 15.4f, 0.7f},   // a 5 by 5 pencil corner to corner
        {1, -6.5f, -2.5f, 20.5f, 8.5f},  // from beyond the map to beyond it
    };
    for (const stroke_case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " from " + std::to_string(c.x0) + "," + std::to_string(c.y0) +
                     " to " + std::to_string(c.x1) + "," + std::to_string(c.y1));
        new_map("16", "16");
        editor.current_tile = 5;
        set_size(c.size);
        int px0, py0, px1, py1;
        world_pixel(c.x0, c.y0, &px0, &py0);
        world_pixel(c.x1, c.y1, &px1, &py1);
        drag(px0, py0, px1, py1);
        // Every cell the pointer's path crosses carries the whole pencil square,
        // and nothing lies farther from the path than the square reaches.
        const int half = c.size / 2;
        const vec2 a = world_of(px0, py0), b = world_of(px1, py1);
        std::vector<bool> expected(16 * 16, false), reachable(16 * 16, false);
        for (int i = 0; i <= 4000; i++) {
            const float t = (float)i / 4000;
            const int cx = (int)(a.x + (b.x - a.x) * t), cy = (int)(a.y + (b.y - a.y) * t);
            // A step of the walk may pass through a corner cell beside the path.
            for (int y = cy - half - 1; y <= cy + half + 1; y++)
                for (int x = cx - half - 1; x <= cx + half + 1; x++) {
                    if (x < 0 || y < 0 || x >= 16 || y >= 16) continue;
                    reachable[y * 16 + x] = true;
                    if (std::abs(x - cx) <= half && std::abs(y - cy) <= half) expected[y * 16 + x] = true;
                }
        }
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                if (expected[y * 16 + x]) {
                    EXPECT_EQ(tile(0, x, y), 5) << "gap at " << x << "," << y;
                } else if (tile(0, x, y) == 5) {
                    EXPECT_TRUE(reachable[y * 16 + x]) << "stray cell at " << x << "," << y;
                }
            }
    }
}

TEST_F(EditTilesTest, ATwoEventStrokeAcrossFourteenCellsPaintsAllFourteen) {
    int x0, y0, x1, y1;
    cell_pixel(1, 2, &x0, &y0);
    cell_pixel(14, 2, &x1, &y1);
    drag(x0, y0, x1, y1);
    EXPECT_EQ(painted(0, 5), 14);
    for (int x = 1; x <= 14; x++) EXPECT_EQ(tile(0, x, 2), 5) << x;
}

// A stroke ends at any release, wherever it lands; a press over a window never
// starts one. Afterwards moving over the map paints nothing, and the next
// right drag pans.
TEST_F(EditTilesTest, AStrokeEndsAtAnyReleaseAndNeverStartsOverAWindow) {
    struct release_case {
        const char* name;
        int press_x, press_y;  // -1: on cell (3, 3)
        int release_x, release_y;
    };
    const release_case cases[] = {
        {"released over the Tiles window", -1, -1, TILES_X, TILES_CLOSED_Y},
        {"released over the tool bar", -1, -1, 60, TOOLBAR_Y},
        {"released left of the window", -1, -1, -40, 300},
        {"released below the window", -1, -1, 400, 640},
        {"pressed over the pointer read-out", 50, 75, 400, 300},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        new_map("16", "16");
        editor.current_tile = 5;
        int px = c.press_x, py = c.press_y;
        if (px < 0) cell_pixel(3, 3, &px, &py);
        motion(px, py);
        button(px, py, SDL_BUTTON_LEFT, true);
        motion(c.release_x, c.release_y);
        button(c.release_x, c.release_y, SDL_BUTTON_LEFT, false);
        // Moving out of the window crosses the map and paints on the way; a
        // window takes the motion over it.
        const int before = painted(0, 5);
        if (c.press_x >= 0) {
            EXPECT_EQ(before, 0) << "a press over a window starts nothing";
        }
        int bx, by;
        cell_pixel(9, 9, &bx, &by);
        motion(bx, by);
        cell_pixel(10, 12, &bx, &by);
        motion(bx, by);
        EXPECT_EQ(painted(0, 5), before) << "moving back over the map paints nothing";

        const vec2 offset = editor_get_camera_offset();
        drag(400, 300, 410, 305, SDL_BUTTON_RIGHT);
        EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x + 10) << "the next right drag pans";
        EXPECT_EQ(painted(0, 5), before);
        place_camera(MAP_LEFT, MAP_TOP, 16);
    }
}
TEST_F(EditTilesTest, APointerJustLeftOfTheMapPaintsColumnZero) {
    const vec2 world{-0.5f, 3.5f};
    vec2 pixel;
    gfx_world_to_pixel(&world, &pixel);
    click_at((int)pixel.x, (int)pixel.y);
    EXPECT_EQ(tile(0, 0, 3), 5);
}

TEST_F(EditTilesTest, TheLayerSliderChoosesTheLayerPainted) {
    set_layer(3);
    EXPECT_EQ(edit_tiles_get_layer(), 3);
    paint_cell(1, 1);
    EXPECT_EQ(tile(3, 1, 1), 5);
    EXPECT_EQ(tile(0, 1, 1), 0);
    set_layer(63);
    paint_cell(1, 1);
    EXPECT_EQ(tile(63, 1, 1), 5);
}

// Tool and layer keys act with the pointer over the map, as a user's hand
// stays on the mouse, and over a window, as a desktop editor's shortcuts do:
// each press in order, then what it left.
TEST_F(EditTilesTest, KeysChooseTheToolAndStepTheLayerOverTheMapOrAWindow) {
    struct pointer_case {
        const char* where;
        bool over_window;
    };
    for (const pointer_case& where : {pointer_case{"over the map", false}, pointer_case{"over the main menu", true}}) {
        SCOPED_TRACE(where.where);
        set_layer(0);
        int px, py;
        cell_pixel(4, 4, &px, &py);
        if (where.over_window) {
            px = MENU_X;
            py = MENU_SAVE_Y;
        }
        motion(px, py);
        ASSERT_EQ(ui_is_active(), where.over_window);
        struct key_case {
            SDL_Scancode scancode;
            SDL_Keycode sym;
            int32_t tool, layer;  // after the press
        };
        const key_case cases[] = {
            {SDL_SCANCODE_F, SDLK_f, EDIT_TILES_FILL, 0},
            {SDL_SCANCODE_T, SDLK_t, EDIT_TILES_TERRAIN, 0},
            {SDL_SCANCODE_B, SDLK_b, EDIT_TILES_PENCIL, 0},
            {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, EDIT_TILES_PENCIL, 0},  // no layer below the first
            {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, EDIT_TILES_PENCIL, 1},
            {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, EDIT_TILES_PENCIL, 2},
            {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, EDIT_TILES_PENCIL, 1},
            {SDL_SCANCODE_R, SDLK_r, EDIT_TILES_SELECT, 1},
            {SDL_SCANCODE_B, SDLK_b, EDIT_TILES_PENCIL, 1},
        };
        const uint32_t layer_slider = editor_find(editor.general_window, UI_SLIDER, 0);
        for (const key_case& c : cases) {
            SCOPED_TRACE(SDL_GetKeyName(c.sym));
            key(c.scancode, c.sym, true);
            key(c.scancode, c.sym, false);
            EXPECT_EQ(edit_tiles_get_tool(), c.tool);
            EXPECT_EQ(edit_tiles_get_layer(), c.layer);
            EXPECT_EQ((int)ui_slider_get_value(layer_slider), c.layer);  // the slider shows the layer
        }
    }
    paint_cell(4, 4);
    EXPECT_EQ(tile(1, 4, 4), 5);
    EXPECT_EQ(tile(0, 4, 4), 0);
    set_layer(MAP_LAYERS - 1);
    key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, true);  // none above the last
    EXPECT_EQ(edit_tiles_get_layer(), MAP_LAYERS - 1);
}

// The window pixels where the UI's object h is hot, along one row, scanned.
static bool hot_span(uint32_t h, int y, int* left, int* right) {
    *left = -1;
    for (int x = 0; x < 800; x++) {
        ui_mouse_motion((float)x, (float)y);
        if (ui_get_hot() != h) continue;
        if (*left < 0) *left = x;
        *right = x;
    }
    return *left >= 0;
}

TEST_F(EditTilesTest, TheWheelOverTheLayerSliderStepsOneLayerOnATrackOfThreePixelsALayer) {
    click_at(GEN_X, EXTRA_CLOSED_Y);
    frame();
    const uint32_t layer_slider = editor_find(editor.general_window, UI_SLIDER, 0);
    int left = -1, right = -1, y = 0;
    for (y = 400; y < 600 && !hot_span(layer_slider, y, &left, &right); y++) {
    }
    ASSERT_GE(left, 0) << "the Layer slider is not under the pointer anywhere";
    // The handle's centre travels the slider's width less one handle (10 pixels).
    const float travel = (float)(right - left + 1) - 10;
    EXPECT_GE(travel / (float)(MAP_LAYERS - 1), 3.0f);

    const float zoom = editor_get_zoom();
    motion((left + right) / 2, y);
    for (const auto& [notches, layer] : {std::pair{1, 1}, {1, 2}, {-1, 1}, {-1, 0}, {-1, 0}, {3, 3}}) {
        wheel(notches);
        EXPECT_EQ(edit_tiles_get_layer(), layer) << notches;
    }
    EXPECT_EQ(editor_get_zoom(), zoom);  // the map underneath neither zooms nor scrolls
}

TEST_F(EditTilesTest, FillStopsAtABoundaryOfOtherValues) {
    // A ring of 9s around the 3 by 3 block (1..3, 1..3).
    for (int i = 0; i <= 4; i++) {
        editor.map->tiles[0 * 16 + i] = 9;
        editor.map->tiles[4 * 16 + i] = 9;
        editor.map->tiles[i * 16 + 0] = 9;
        editor.map->tiles[i * 16 + 4] = 9;
    }
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    ASSERT_EQ(edit_tiles_get_tool(), 1);
    paint_cell(2, 2);
    EXPECT_EQ(painted(0, 5), 9);
    EXPECT_EQ(painted(0, 9), 16);
    EXPECT_EQ(tile(0, 5, 5), 0);

    // The same value again changes nothing; the outside fills up to the ring.
    paint_cell(2, 2);
    EXPECT_EQ(painted(0, 5), 9);
    editor.current_tile = 7;
    paint_cell(10, 10);
    EXPECT_EQ(painted(0, 7), 256 - 9 - 16);
}

TEST_F(EditTilesTest, FillCoversAWholeLargestMapWithoutRecursing) {
    new_map("256", "256");
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    set_layer(2);
    editor.current_tile = 5;
    editor.map->tiles[0] = 1;  // another layer is left alone
    fill_apply(128, 128);
    EXPECT_EQ(painted(2, 5), 256 * 256);
    EXPECT_EQ(painted(0, 1), 1);
    EXPECT_EQ(painted(3, 5), 0);
    editor.current_tile = 0;  // filling back with the empty tile erases the whole layer
    fill_apply(0, 0);
    EXPECT_EQ(painted(2, 0), 256 * 256);
}

TEST_F(EditTilesTest, FillWorksOnNegativeTileValuesFromHandWrittenFiles) {
    for (int i = 0; i < 16 * 16; i++) editor.map->tiles[i] = -1;
    editor.current_tile = 0;
    fill_apply(4, 4);
    EXPECT_EQ(painted(0, 0), 256);
}

TEST_F(EditTilesTest, ToolCheckboxesActAsRadioButtons) {
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    uint32_t pencil = editor_find(editor.cursor_window, UI_CHECKBOX, 0);
    uint32_t fill = editor_find(editor.cursor_window, UI_CHECKBOX, 1);
    EXPECT_EQ(edit_tiles_get_tool(), 1);
    EXPECT_EQ(ui_checkbox_get_toggled(pencil), 0);
    EXPECT_EQ(ui_checkbox_get_toggled(fill), 1);
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);  // clicking the chosen one keeps it chosen
    EXPECT_EQ(ui_checkbox_get_toggled(fill), 1);
    click_at(PENCIL_CHECKBOX_X, TOOLBAR_Y);
    EXPECT_EQ(edit_tiles_get_tool(), 0);
    EXPECT_EQ(ui_checkbox_get_toggled(pencil), 1);
    EXPECT_EQ(ui_checkbox_get_toggled(fill), 0);
}

// The chosen tool sits on a lit background with its icon; the other does not.
TEST_F(EditTilesTest, TheChosenToolIsMarkedInTheToolBar) {
    const rgba8 marked{255, 204, 51, 255};
    for (int chosen : {1, 0}) {
        SCOPED_TRACE(chosen);
        click_at(chosen == 0 ? PENCIL_CHECKBOX_X : FILL_CHECKBOX_X, TOOLBAR_Y);
        gfx_clear();
        ui_draw();
        // Just inside each tool's group, beside its checkbox.
        const rgba8 pencil_group = gl_read_pixel(5, TOOLBAR_Y);
        const rgba8 fill_group = gl_read_pixel(95, TOOLBAR_Y);
        EXPECT_EQ(gl_near(pencil_group, marked, 8), chosen == 0);
        EXPECT_EQ(gl_near(fill_group, marked, 8), chosen == 1);
    }
}

TEST_F(EditTilesTest, SlidersThatCountStepsShowWholeNumbers) {
    struct label_case {
        uint32_t panel;
        int index, step;
        const char* shown;
    };
    const label_case cases[] = {
        {editor.general_window, 0, 12, "12"},     // Layer
        {editor.general_window, 1, 512, "0.50"},  // Alpha After keeps two decimals
        {editor.context_window, 0, 3, "4"},       // Cursor Size
    };
    for (const label_case& c : cases) {
        SCOPED_TRACE(c.shown);
        const uint32_t slider = editor_find(c.panel, UI_SLIDER, c.index);
        ui_slider_set_value_raw(slider, c.step);
        char text[32];
        ui_slider_label_text(slider, text, sizeof text);
        EXPECT_STREQ(text, c.shown);
    }
}

// The picker is asked where its cells are: its layout follows the window's size.
static vec2 picker_cell(int32_t value) {
    vec2 at{-1, -1};
    EXPECT_TRUE(tile_picker_cell_centre(value, &at)) << "tile " << value << " is not shown";
    return at;
}

TEST_F(EditTilesTest, TheTilesButtonOpensThePickerAndAPickSetsTheTile) {
    click_at(TILES_X, TILES_CLOSED_Y);
    ASSERT_TRUE(tile_picker_is_open());
    struct pick_case {
        const char* name;
        int32_t value;
    } const cases[] = {
        {"column 2 of row 1", 16 + 3},
        {"the sheet's first cell", 1},
        {"the eraser", 0},
        {"a cell of the last row with a picture", 16 * 11 + 1},
    };
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.current_tile = 5;
        const vec2 at = picker_cell(c.value);
        click_at((int)at.x, (int)at.y);
        EXPECT_EQ(editor.current_tile, c.value);
    }
    // The button stays where it was: a second click there closes the picker.
    click_at(TILES_X, TILES_CLOSED_Y);
    frame();
    EXPECT_FALSE(tile_picker_is_open());
    click_at(TILES_X, TILES_CLOSED_Y);
    frame();
    EXPECT_TRUE(tile_picker_is_open());
}

// The sheet's cells without a picture painted tiles nobody could see: they
// are not offered, and a click where one lies picks nothing.
TEST_F(EditTilesTest, ThePickerOffersOnlyTheSheetsCellsThatHoldAPicture) {
    click_at(TILES_X, TILES_CLOSED_Y);
    // A blank cell just right of one with a picture, so its place is known.
    int32_t blank = 0;
    for (int32_t value = 2; value <= 16 * 12 && !blank; value++)
        if ((value - 1) % 16 != 0 && !gfx_tile_has_picture(SPRITE_TERRAIN, value) &&
            gfx_tile_has_picture(SPRITE_TERRAIN, value - 1))
            blank = value;
    ASSERT_NE(blank, 0) << "the sheet has a blank cell after a drawn one";
    vec2 at;
    EXPECT_FALSE(tile_picker_cell_centre(blank, &at));
    const float cell = picker_cell(2).x - picker_cell(1).x;
    at = picker_cell(blank - 1);
    editor.current_tile = 5;
    click_at((int)(at.x + cell), (int)at.y);
    EXPECT_EQ(editor.current_tile, 5);
}

// The picker shows the whole sheet at the largest cell size the window has
// room for, and only a window too small for it at 16 pixels scrolls it, by
// the wheel over it (the map below neither zooms nor moves).
// A drag over the picker picks a block of the sheet: the pencil (taken up
// even from the fill) paints it with its top-left at the pointer, in one
// undo step, and shows it there first; a single tile picked drops it.
TEST_F(EditTilesTest, ADragOverThePickerMakesAStampThePencilPaints) {
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    click_at(TILES_X, TILES_CLOSED_Y);
    constexpr int32_t FIRST = 16 * 4 + 1;  // walls: rows 4 and 5 hold pictures in their first columns
    const vec2 from = picker_cell(FIRST + 16 + 2), to = picker_cell(FIRST);  // dragged up and left
    drag((int)from.x, (int)from.y, (int)to.x, (int)to.y);
    ASSERT_NE(edit_tiles_get_stamp(), nullptr);
    EXPECT_EQ(edit_tiles_get_tool(), EDIT_TILES_PENCIL);
    const tile_block* stamp = edit_tiles_get_stamp();
    EXPECT_EQ(stamp->width, 3);
    EXPECT_EQ(stamp->height, 2);
    click_at(TILES_X, TILES_CLOSED_Y);

    int px, py;
    cell_pixel(6, 4, &px, &py);
    motion(px, py);
    gfx_clear();
    gfx_camera_set_enabled(true);
    GAME_STATE_LEVEL_EDIT_render();
    gfx_camera_set_enabled(false);
    // The block shows over its cells before the click, the empty map beside it.
    int inside_x, inside_y, beside_x, beside_y;
    cell_pixel(8, 5, &inside_x, &inside_y);
    cell_pixel(10, 5, &beside_x, &beside_y);
    EXPECT_FALSE(gl_near(gl_read_pixel(inside_x, inside_y), gl_read_pixel(beside_x, beside_y), 20))
        << "no preview of the block's last cell";
    EXPECT_EQ(painted(0, FIRST), 0) << "the preview paints nothing";
    click_at(px, py);
    for (int32_t row = 0; row < 2; row++)
        for (int32_t col = 0; col < 3; col++) {
            const int32_t value = FIRST + row * 16 + col;
            const int32_t expected = gfx_tile_has_picture(SPRITE_TERRAIN, value) ? value : 0;
            EXPECT_EQ(tile(0, 6 + col, 4 + row), expected) << "block cell " << col << ", " << row;
        }
    EXPECT_EQ(tile(0, 5, 4), 0);
    EXPECT_EQ(tile(0, 9, 4), 0);
    ASSERT_TRUE(editor_undo());
    for (int32_t col = 0; col < 3; col++) EXPECT_EQ(tile(0, 6 + col, 4), 0) << "one undo takes the block back";

    click_at(TILES_X, TILES_CLOSED_Y);
    const vec2 one = picker_cell(1);
    click_at((int)one.x, (int)one.y);
    EXPECT_EQ(edit_tiles_get_stamp(), nullptr) << "a single tile picked drops the block";
    EXPECT_EQ(editor.current_tile, 1);
}

TEST_F(EditTilesTest, ThePickerFitsTheWholeSheetOrScrollsWithTheWheel) {
    struct size_case {
        int width, height;
        float cell;     // pixels a cell is drawn
        bool scrolled;  // some cells out of view
    } const cases[] = {
        {1280, 900, 32, false},
        {800, 600, 24, false},
        {640, 440, 16, false},
        {520, 300, 16, true},
    };
    click_at(TILES_X, TILES_CLOSED_Y);
    for (const size_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        gfx_make_framebuffers(c.width, c.height);
        GAME_STATE_LEVEL_EDIT_render();  // lays the picker out for the window
        frame();
        const vec2 first = picker_cell(1);
        EXPECT_FLOAT_EQ(picker_cell(2).x - first.x, c.cell);
        int32_t hidden = 0;
        for (int32_t value = 1; value <= 256; value++) {
            vec2 at;
            if (gfx_tile_has_picture(SPRITE_TERRAIN, value) && !tile_picker_cell_centre(value, &at)) hidden++;
        }
        EXPECT_EQ(hidden > 0, c.scrolled) << hidden << " tiles out of view";
        if (!c.scrolled) continue;
        const vec2 offset = editor_get_camera_offset();
        const float zoom = editor_get_zoom();
        motion((int)first.x, (int)first.y);
        for (bool ctrl_held : {false, true}) {
            ctrl(ctrl_held);
            wheel(-2);  // down: the rows below come up
            ctrl(false);
            GAME_STATE_LEVEL_EDIT_render();
        }
        vec2 after{};
        tile_picker_cell_centre(1, &after);  // out of view it still says where
        EXPECT_FLOAT_EQ(first.y - after.y, 4 * c.cell) << "two notches, twice";
        EXPECT_FLOAT_EQ(editor_get_zoom(), zoom);
        EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x);
        EXPECT_FLOAT_EQ(editor_get_camera_offset().y, offset.y);
    }
    gfx_make_framebuffers(800, 600);
}

TEST_F(EditTilesTest, RightDragPansWithThePointerAndCtrlWheelZooms) {
    const vec2 offset = editor_get_camera_offset();
    drag(300, 300, 330, 290, SDL_BUTTON_RIGHT);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x + 30);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().y, offset.y - 10);
    EXPECT_EQ(painted(0, 5), 0) << "panning paints nothing";

    motion(300, 300);
    wheel(3);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 16) << "the wheel alone scrolls";
    ctrl(true);
    wheel(3);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 32);
    wheel(-2);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 20);
    ctrl(false);
    wheel(5);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 20);
    EXPECT_EQ(painted(0, 5), 0) << "neither paints";
}

TEST_F(EditTilesTest, SettingsSurviveModeSwitchesAndLeavingTheEditor) {
    set_layer(5);
    set_size(4);
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    click_at(MODE_COLLISION_X, MODE_Y);
    click_at(MODE_TILES_X, MODE_Y);
    GAME_STATE_LEVEL_EDIT_end();
    frame();
    GAME_STATE_LEVEL_EDIT_init();
    frame();
    EXPECT_EQ(edit_tiles_get_layer(), 5);
    EXPECT_FLOAT_EQ(edit_tiles_get_cursor_size(), 4);
    EXPECT_EQ(edit_tiles_get_tool(), 1);
    // The rebuilt widgets show the kept values.
    EXPECT_FLOAT_EQ(ui_slider_get_value(editor_find(editor.general_window, UI_SLIDER, 0)), 5);
    EXPECT_FLOAT_EQ(ui_slider_get_value(editor_find(editor.context_window, UI_SLIDER)), 4);
    EXPECT_EQ(ui_checkbox_get_toggled(editor_find(editor.cursor_window, UI_CHECKBOX, 1)), 1);
}

// --- drawing ---

struct EditTilesRenderTest : EditTilesTest {
    static rgba8 render_and_read(int x, int y) {
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        int px, py;
        cell_pixel((float)x, (float)y, &px, &py);
        return gl_read_pixel(px + 3, py + 3);  // off the cell centre's grid-free middle
    }
};

TEST_F(EditTilesRenderTest, LayersAboveTheCurrentOneUseTheAlphaAfterSlider) {
    editor.map->tiles[4 * 256 + 2 * 16 + 2] = 1;  // layer 4, cell (2, 2): plain grass
    editor.map->tiles[0 * 256 + 2 * 16 + 6] = 1;  // layer 0, cell (6, 2)
    set_layer(3);
    motion(700, 400);  // the preview elsewhere
    const rgba8 opaque = render_and_read(6, 2);
    EXPECT_FALSE(gl_near(opaque, GL_FIXTURE_CLEAR, 8)) << "layer 0 is below the current layer: opaque";
    EXPECT_TRUE(gl_near(render_and_read(2, 2), opaque)) << "alpha after starts at 1: every layer shows";
    uint32_t alpha = editor_find(editor.general_window, UI_SLIDER, 1);
    ui_slider_set_value_raw(alpha, 0);
    EXPECT_TRUE(gl_near(render_and_read(2, 2), GL_FIXTURE_CLEAR)) << "alpha after 0 hides the layers above";
    ui_slider_set_value_raw(alpha, 512);
    const rgba8 half = render_and_read(2, 2);
    EXPECT_NEAR(half.g, (opaque.g + GL_FIXTURE_CLEAR.g) / 2.0, 4);
    EXPECT_NEAR(half.b, (opaque.b + GL_FIXTURE_CLEAR.b) / 2.0, 4);
    set_layer(4);
    EXPECT_TRUE(gl_near(render_and_read(2, 2), opaque));
}

TEST_F(EditTilesRenderTest, GridLinesAndThePencilPreviewShow) {
    new_map("16", "16");
    editor.current_tile = 1;
    int px, py;
    cell_pixel(4, 4, &px, &py);
    motion(px, py);
    const rgba8 preview = render_and_read(4, 4);
    EXPECT_FALSE(gl_near(preview, GL_FIXTURE_CLEAR, 8)) << "the pencil previews its tile";
    EXPECT_EQ(painted(0, 1), 0) << "a preview paints nothing";
    // The vertical grid line between columns 7 and 8 is the first pixel
    // column of column 8, exactly on the edge, not a tenth of a cell off.
    const vec2 boundary{8, 8.5f};
    vec2 pixel;
    gfx_world_to_pixel(&boundary, &pixel);
    const int x = (int)std::lround(pixel.x), y = (int)pixel.y;
    const float a = editor_view_grid_alpha();
    auto faint = [a](uint8_t under) { return (uint8_t)std::lround(under + a * (255 - under)); };
    const rgba8 line{faint(GL_FIXTURE_CLEAR.r), faint(GL_FIXTURE_CLEAR.g), faint(GL_FIXTURE_CLEAR.b), 255};
    EXPECT_TRUE(gl_near(gl_read_pixel(x, y), line, 8)) << "on the edge: " << gl_read_pixel(x, y);
    EXPECT_TRUE(gl_near(gl_read_pixel(x - 1, y), GL_FIXTURE_CLEAR, 8)) << "the pixel before the edge";
    EXPECT_TRUE(gl_near(gl_read_pixel(x + 1, y), GL_FIXTURE_CLEAR, 8)) << "one pixel wide";
}

// G turns the cell grid off and on; far out it fades; the border always shows.
TEST_F(EditTilesRenderTest, TheGridTogglesWithGAndFadesFarOutButTheBorderStays) {
    new_map("16", "16");
    motion(700, 580);
    struct grid_case {
        float zoom;
        bool toggled_off;
        bool line_shown;
    };
    const grid_case cases[] = {{16, false, true}, {16, true, false}, {2, false, false}, {6, false, true}};
    for (const grid_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + (c.toggled_off ? " off" : " on"));
        place_camera(MAP_LEFT, MAP_TOP, c.zoom);
        if (c.toggled_off) key(SDL_SCANCODE_G, SDLK_g, true), key(SDL_SCANCODE_G, SDLK_g, false);
        render_and_read(0, 0);
        const int line_x = MAP_LEFT + (int)(8 * c.zoom), y = MAP_TOP + (int)(8.5f * c.zoom);
        EXPECT_EQ(!gl_near(gl_read_pixel(line_x, y), GL_FIXTURE_CLEAR, 8), c.line_shown) << "a grid line";
        const int border_x = MAP_LEFT + (int)(16 * c.zoom);
        EXPECT_TRUE(gl_near(gl_read_pixel(border_x, y), rgba8{255, 255, 255, 255}, 8)) << "the border";
        if (c.toggled_off) key(SDL_SCANCODE_G, SDLK_g, true), key(SDL_SCANCODE_G, SDLK_g, false);
    }
    EXPECT_TRUE(editor_view_grid_shown());
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

TEST_F(EditTilesRenderTest, ThePencilPreviewShowsTheWholeSquareItWillPaint) {
    struct preview_case {
        int size, x, y;
    };
    const preview_case cases[] = {{3, 5, 5}, {5, 8, 3}, {5, 0, 0}, {1, 7, 7}};
    editor.current_tile = 1;
    for (const preview_case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        set_size(c.size);
        int px, py;
        cell_pixel((float)c.x, (float)c.y, &px, &py);
        motion(px, py);
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        const int half = c.size / 2;
        for (int y = c.y - half - 1; y <= c.y + half + 1; y++)
            for (int x = c.x - half - 1; x <= c.x + half + 1; x++) {
                int cx, cy;
                cell_pixel((float)x, (float)y, &cx, &cy);
                const bool in_square = std::abs(x - c.x) <= half && std::abs(y - c.y) <= half;
                const bool in_map = x >= 0 && y >= 0 && x < 16 && y < 16;
                const bool shown = !gl_near(gl_read_pixel(cx + 3, cy + 3), GL_FIXTURE_CLEAR, 8);
                EXPECT_EQ(shown, in_square && in_map) << "cell " << x << "," << y;
            }
        EXPECT_EQ(painted(0, 1), 0) << "a preview paints nothing";
    }
}

// A tile of the map's second sheet previews with that sheet's pixels (the
// sprite batch samples the sheet's own texture), see-through as every preview.
TEST_F(EditTilesRenderTest, ThePencilPreviewOfASecondSheetsTileShowsThatSheetsPixels) {
    const std::string folder = ::testing::TempDir();
    const std::string paths[2] = {folder + map_test_file_name("preview_a_", ".png"),
                                  folder + map_test_file_name("preview_b_", ".png")};
    map* m = map_alloc(16, 16);
    for (int seed = 0; seed < 2; seed++) {
        ASSERT_TRUE(sheet_write_png(paths[seed], 2, 2, 16, 16, seed + 1));
        map_sheet sheet{};
        snprintf(sheet.image, sizeof sheet.image, "%s", paths[seed].c_str());
        sheet.tile_width = sheet.tile_height = 16;
        sheet.key = MAP_SHEET_NO_KEY;
        ASSERT_EQ(map_add_sheet(m, &sheet), nullptr);
    }
    editor_replace_map(m);
    editor.current_tile = m->sheets[1].first + 2;  // the second sheet's third tile
    int px, py;
    cell_pixel(4, 4, &px, &py);
    motion(px, py);
    const rgba8 shown = render_and_read(4, 4);
    const sheet_colour tile = sheet_tile_colour(2, 2);
    const auto blend = [](uint8_t over, uint8_t under) { return (uint8_t)std::lround(0.75 * over + 0.25 * under); };
    const rgba8 expected{blend(tile.r, GL_FIXTURE_CLEAR.r), blend(tile.g, GL_FIXTURE_CLEAR.g),
                         blend(tile.b, GL_FIXTURE_CLEAR.b), 255};
    EXPECT_TRUE(gl_near(shown, expected, 6)) << "shown " << shown << ", expected " << expected;
    for (const std::string& path : paths) remove(path.c_str());
    gfx_tile_sheets_set(nullptr, 0, 16, 16);  // the terrain sheet again for the tests after this one
}

// The preview covers what is in view (one tile more), never the rest of a
// large map; an area larger than one chunk is drawn as one band a row, a
// small one a tile a cell.
TEST_F(EditTilesRenderTest, TheFillPreviewIsBoundedByTheWindowAndABigOneIsDrawnAsBands) {
    struct preview_case {
        const char* width;
        const char* height;
        int min_sprites, max_sprites;  // the preview's own, beyond the frame without it
    };
    const int rows_in_view = (600 - MAP_TOP) / 16 + 2;
    const preview_case cases[] = {
        {"256", "256", 1, rows_in_view},  // about 37 x 31 cells in view: bands
        {"20", "20", 20 * 20, 20 * 20},   // 400 cells: each its tile
    };
    for (const preview_case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        new_map(c.width, c.height);
        click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
        editor.current_tile = 1;
        motion(MENU_X, MENU_SAVE_Y);  // over a window: no preview
        gfx_debug_reset();
        const rgba8 without = render_and_read(5, 5);
        const uint32_t frame_sprites = gfx_debug_sprites_rendered();
        int px, py;
        cell_pixel(5, 5, &px, &py);
        motion(px, py);
        gfx_debug_reset();
        const rgba8 with = render_and_read(5, 5);
        const int preview_sprites = (int)gfx_debug_sprites_rendered() - (int)frame_sprites;
        EXPECT_GE(preview_sprites, c.min_sprites);
        EXPECT_LE(preview_sprites, c.max_sprites);
        EXPECT_FALSE(gl_near(with, without, 8)) << "the area shows";
        EXPECT_EQ(painted(0, 1), 0) << "a preview paints nothing";
    }
}

// --- drawing only what is in view: the same pixels as drawing every cell ---

struct EditTilesViewTest : EditTilesRenderTest {
    static constexpr int32_t WIDTH = 80, HEIGHT = 70;  // chunks of 32: 3 x 3, the last ones partial
    static constexpr int32_t OPAQUE_LOW_LAYER = 10, OPAQUE_HIGH_LAYER = 45, SEE_THROUGH_LAYER = 63;
    static constexpr int32_t HOLED_LAYER = 50;

    // Every layer painted in a pattern of empty cells and every sheet cell,
    // transparent ones too, plus two chunks of opaque tiles that hide what is
    // under them when drawn at full alpha, one full chunk of a tile with
    // transparent texels, which must not, and one chunk of opaque tiles with
    // a few empty cells, through which the layers beneath show.
    void SetUp() override {
        EditTilesRenderTest::SetUp();
        ASSERT_TRUE(gfx_tile_is_opaque(SPRITE_TERRAIN, 1) && !gfx_tile_is_opaque(SPRITE_TERRAIN, 16 * 16))
            << "the real terrain sheet, with opaque and transparent cells";
        map* m = map_alloc(WIDTH, HEIGHT);
        ASSERT_NE(m, nullptr);
        for (int32_t l = 0; l < MAP_LAYERS; l++)
            for (int32_t y = 0; y < HEIGHT; y++)
                for (int32_t x = 0; x < WIDTH; x++) {
                    const int32_t h = (x * 7 + y * 13 + l * 31) % 97;
                    int32_t value = h < 20 ? 0 : 1 + (h * 5 + l) % 256;
                    if (l == OPAQUE_LOW_LAYER && x < 32 && y >= 32 && y < 64) value = 2;
                    if (l == OPAQUE_HIGH_LAYER && x >= 32 && x < 64 && y < 32) value = 1;
                    if (l == SEE_THROUGH_LAYER && x < 32 && y < 32) value = 13 * 16 + 1;
                    if (l == HOLED_LAYER && x >= 32 && x < 64 && y >= 32 && y < 64) value = (x + y) % 9 ? 1 : 0;
                    m->tiles[(l * HEIGHT + y) * WIDTH + x] = value;
                }
        map_free(editor.map);
        editor.map = m;
        motion(-5000, -5000);  // the pointer far off the map: no preview
    }

    static std::vector<rgba8> read_frame() {
        std::vector<rgba8> pixels(GL_FIXTURE_WIDTH * GL_FIXTURE_HEIGHT);
        glReadPixels(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static std::vector<rgba8> render_frame() {
        render_and_read(0, 0);
        return read_frame();
    }

    // The drawing as it was before chunked layers: one sprite per painted cell
    // of every layer in one batch, then every grid line of the map.
    static void draw_every_cell(int32_t current, float after_alpha, bool level_rule) {
        const map* m = editor.map;
        for (int32_t l = 0; l < MAP_LAYERS; l++) {
            const vec4 color{1, 1, 1, l <= current ? 1.0f : after_alpha};
            if (color.w <= 0) continue;
            for (int32_t y = 0; y < m->height; y++)
                for (int32_t x = 0; x < m->width; x++) {
                    const int32_t t = m->tiles[(l * m->height + y) * m->width + x];
                    if (level_rule ? t == 0 : t <= 0) continue;
                    sprite spr;
                    get_sprite(&spr, SPRITE_TERRAIN, (t - 1) % 16, (t - 1) / 16);
                    const vec2 centre{(float)x + 0.5f, (float)y + 0.5f}, half{0.5f, 0.5f};
                    gfx_draw_texture_rect(&spr, &centre, &half, 0, &color);
                }
        }
    }
    // The level's drawing of the scene with its camera on `centre` (32 pixels
    // a cell, as it follows the player), against every cell drawn one by one:
    // the pixels that differ.
    static int level_pixels_unlike_every_cell(vec2 centre) {
        const vec2 offset{400 - 32 * centre.x, 300 - 32 * centre.y}, zoom{32, 32};
        gfx_set_camera(&offset, &zoom);
        gfx_clear();
        gfx_camera_set_enabled(true);
        gfx_debug_reset();
        gfx_scene_draw();
        EXPECT_GT(gfx_debug_tmap_cell_draws(), 0) << "32 pixels a cell at whole pixels: cells looked up";
        gfx_camera_set_enabled(false);
        const std::vector<rgba8> drawn = read_frame();
        gfx_clear();
        gfx_camera_set_enabled(true);
        gfx_draw_begin(nullptr);
        draw_every_cell(MAP_LAYERS - 1, 1, true);
        gfx_draw_end();
        gfx_camera_set_enabled(false);
        return differing(drawn, read_frame());
    }
    static std::vector<rgba8> reference_frame(int32_t current, float after_alpha) {
        const map* m = editor.map;
        gfx_clear();
        gfx_camera_set_enabled(true);
        gfx_draw_begin(nullptr);
        draw_every_cell(current, after_alpha, false);
        // Every grid line, one pixel wide just past its cell edge, faded by
        // the zoom, then the border at full strength over it.
        const float half = 0.4f / editor_get_zoom(), past = 0.5f / editor_get_zoom();
        const vec4 line{1, 1, 1, editor_view_grid_alpha()}, white{1, 1, 1, 1};
        if (line.w > 0) {
            for (int32_t c = 0; c <= m->width; c++) {
                const vec2 from{(float)c + past, 0}, to{(float)c + past, (float)m->height};
                gfx_draw_line(&from, &to, half, &line);
            }
            // Rows between the columns, so no crossing of the faint lines is drawn twice.
            for (int32_t r = 0; r <= m->height; r++)
                for (int32_t c = 0; c < m->width; c++) {
                    const float x0 = c == 0 ? 0 : (float)c + past + 2 * half;
                    const float x1 = c == m->width - 1 ? (float)m->width : (float)(c + 1) + past - 2 * half;
                    const vec2 from{x0, (float)r + past}, to{x1, (float)r + past};
                    gfx_draw_line(&from, &to, half, &line);
                }
        }
        const vec2 centre{0.5f * (float)m->width + past, 0.5f * (float)m->height + past},
            size{0.5f * (float)m->width, 0.5f * (float)m->height};
        gfx_draw_rect(&centre, &size, half, &white);
        gfx_draw_end();
        gfx_camera_set_enabled(false);
        return read_frame();
    }

    static int differing(const std::vector<rgba8>& a, const std::vector<rgba8>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); i++) count += !(a[i] == b[i]);
        return count;
    }
    static void set_alpha_steps(int steps) {  // of 1024
        ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 1), steps);
    }
};

TEST_F(EditTilesViewTest, ChunkedLayersGiveTheSameImageAsEveryCellForZoomLayerAlphaAndPan) {
    struct view_case {
        float zoom, origin_x, origin_y;  // pixels a cell; window pixel of the world origin
        int32_t layer, alpha_steps;      // alpha after = steps / 1024
        // Chunks drawn as rectangles looking up their cells, which only views
        // whose pixel centres all fall well inside one texel allow; else quads.
        bool by_cells;
        bool grid_now;  // the grid as one rectangle testing each pixel against the lines, likewise
    };
    const view_case cases[] = {
        {16, 0, 0, 0, 0, true, true},     // the start view
        {16, 0, 0, 40, 512, true, true},  // the low opaque chunk hides layers under it
        // Zoomed out: the whole map in view; pixel centres on texel edges; the
        // cell grid faded out, only the border drawn.
        {2, 100, 50, 40, 0, false, false},
        {2, 100, 50, 0, 512, false, false},
        {2, 100, 50, 63, 0, false, false},      // both opaque chunks hide what is under them
        {16, -700, -500, 63, 0, true, true},    // the map partly off the window's left and top
        {16, 500, 400, 40, 1024, true, true},   // partly off right and bottom; layers above at full alpha hide too
        {16, -700, -600, 40, 512, true, true},  // the map's bottom right corner in view: where the lines end
        {3, -100, 20, 50, 512, false, false},
        {16, -240, 72, 63, 0, true, true},         // the window's right and bottom edges two cells into the next chunks
        {16, 0.25f, -0.75f, 40, 512, true, true},  // a view a fraction of a pixel off, still clear of texel edges
        {16, 0.5f, 0, 40, 512, false, true},       // half a pixel off: centres on texel edges
        {32, -37, 11, 50, 512, true, true},
        {17, 3, 5, 40, 512, false, true},  // 17 pixels over 16 texels: some centre lands near an edge
        {10, 0, 0, 40, 512, false, true},
        {16, 0.4f, 0, 40, 512, true, false},  // grid line edges on pixel centres: the lines are recorded
    };
    for (const view_case& c : cases) {
        place_camera(c.origin_x, c.origin_y, c.zoom);
        edit_tiles_set_layer(c.layer);
        set_alpha_steps(c.alpha_steps);
        gfx_debug_reset();
        const std::vector<rgba8> drawn = render_frame();
        const bool by_cells = gfx_debug_tmap_cell_draws() > 0, grid_now = gfx_debug_grid_draws_now() > 0;
        const std::vector<rgba8> expected = reference_frame(c.layer, (float)c.alpha_steps / 1024);
        EXPECT_EQ(differing(drawn, expected), 0) << "zoom " << c.zoom << " origin (" << c.origin_x << ", " << c.origin_y
                                                 << ") layer " << c.layer << " alpha steps " << c.alpha_steps;
        EXPECT_EQ(by_cells, c.by_cells) << "zoom " << c.zoom << " origin (" << c.origin_x << ", " << c.origin_y << ")";
        EXPECT_EQ(grid_now, c.grid_now) << "zoom " << c.zoom << " origin (" << c.origin_x << ", " << c.origin_y << ")";
    }
}

TEST_F(EditTilesViewTest, AnEditShowsInTheNextFrameAsEveryCellDrawsIt) {
    place_camera(0, 0, 8);
    edit_tiles_set_layer(50);
    render_frame();  // the layers are built; the edits below must reach them
    editor.current_tile = 1;
    set_size(5);
    pencil_apply(31, 31);  // a square over four chunks
    edit_tiles_set_layer(OPAQUE_HIGH_LAYER);
    editor.current_tile = 200;  // a transparent cell: the chunk no longer hides what is under it
    pencil_apply(40, 10);
    edit_tiles_set_layer(3);
    editor.current_tile = 7;
    fill_apply(70, 60);
    edit_tiles_set_layer(50);
    EXPECT_EQ(differing(render_frame(), reference_frame(50, 1)), 0);
    place_camera(0, 0, 16);  // chunks looking up their cells show the edits too
    gfx_debug_reset();
    const std::vector<rgba8> by_cells = render_frame();
    EXPECT_GT(gfx_debug_tmap_cell_draws(), 0);
    EXPECT_EQ(differing(by_cells, reference_frame(50, 1)), 0);
}

// A still frame copies the layers it drew last; any change between two
// frames must draw them afresh, never show the last frame's.
TEST_F(EditTilesViewTest, RetainedLayersShowEveryChangeBetweenTwoFrames) {
    struct change_case {
        const char* name;
        void (*change)();
        int32_t layer, alpha_steps;  // the view the second frame is compared in
    };
    const change_case cases[] = {
        {"nothing", [] {}, 40, 512},
        {"one cell painted",
         [] {
             editor.current_tile = 7;
             set_size(1);
             pencil_apply(40, 35);
         },
         40, 512},
        {"a cell painted above the current layer",
         [] {
             edit_tiles_set_layer(60);
             editor.current_tile = 7;
             set_size(1);
             pencil_apply(41, 35);
             edit_tiles_set_layer(40);
         },
         40, 512},
        {"pan by one pixel", [] { place_camera(101, 50, 2); }, 40, 512},
        {"zoom", [] { place_camera(100, 50, 3); }, 40, 512},
        {"layer chosen", [] { edit_tiles_set_layer(41); }, 41, 512},
        {"alpha after", [] { set_alpha_steps(600); }, 40, 600},
        {"another map loaded",
         [] {
             map* m = map_alloc(WIDTH, HEIGHT);
             for (int64_t i = 0; i < (int64_t)WIDTH * HEIGHT * MAP_LAYERS; i++) m->tiles[i] = 1 + (int32_t)(i % 3) * 50;
             map_free(editor.map);
             editor.map = m;
         },
         40, 512},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        place_camera(100, 50, 2);  // the whole map in view
        edit_tiles_set_layer(40);
        set_alpha_steps(512);
        // Enough cell quads to be worth keeping, and the same view twice: kept.
        render_frame();
        render_frame();
        render_frame();
        gfx_debug_reset();
        c.change();
        const std::vector<rgba8> second = render_frame();
        const bool copied = gfx_debug_tmap_layer_copies() > 0;
        EXPECT_EQ(copied, c.change == cases[0].change) << "only an unchanged frame copies the last one";
        EXPECT_EQ(differing(second, reference_frame(c.layer, (float)c.alpha_steps / 1024)), 0);
    }
}

// The kept layers' key is compared by value: a camera offset of -0 is the
// view of 0, so that frame copies the kept layers instead of drawing them.
TEST_F(EditTilesViewTest, RetainedLayersTakeAnOffsetOfMinusZeroForZero) {
    place_camera(0, 0, 2);
    edit_tiles_set_layer(40);
    set_alpha_steps(512);
    ASSERT_EQ(editor_get_camera_offset().x, 0.0f);
    render_frame();
    render_frame();
    render_frame();
    gfx_debug_reset();
    // The editor's frame with the offset's zeros negative.
    gfx_clear();
    gfx_camera_set_enabled(true);
    const gfx_camera camera{{editor_get_zoom(), editor_get_zoom()}, {-0.0f, -0.0f}};
    gfx_camera_set(&camera);
    editor_view_draw_layers(editor.map, 40, 512.0f / 1024.0f);
    gfx_camera_set_enabled(false);
    EXPECT_GT(gfx_debug_tmap_layer_copies(), 0);
}

// A window of another size draws the layers for its own projection.
TEST_F(EditTilesViewTest, RetainedLayersFollowTheWindowSize) {
    place_camera(100, 50, 2);
    edit_tiles_set_layer(40);
    render_frame();
    render_frame();
    render_frame();
    const std::vector<rgba8> before = render_frame();
    EXPECT_GT(gfx_debug_tmap_layer_copies(), 0);
    glViewport(0, 0, 640, 480);
    gfx_make_framebuffers(640, 480);
    const std::vector<rgba8> smaller = render_frame();
    const std::vector<rgba8> expected_smaller = reference_frame(40, 1);
    glViewport(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
    gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
    EXPECT_EQ(differing(smaller, expected_smaller), 0);
    EXPECT_EQ(differing(render_frame(), before), 0);
}

TEST_F(EditTilesViewTest, TheLevelsLayersGiveTheSameImageAsEveryCellAtTheMapsCorners) {
    gfx_scene_setup();  // the editor fixture starts no scene of its own
    map_set_gfx_scene(editor.map);
    for (const vec2& centre : {vec2{0, 0}, vec2{WIDTH, HEIGHT}, vec2{WIDTH, 0}})
        EXPECT_EQ(level_pixels_unlike_every_cell(centre), 0) << "centre (" << centre.x << ", " << centre.y << ")";
    gfx_scene_reset();
}

// In play, a chunk of opaque tiles hides the layers under it, and is drawn
// itself; one with holes hides nothing. Two layers, so that what the top
// layer's chunks do shows: a floor of every sheet cell, and over it one
// chunk all of one opaque tile and the next of it with a cell in nine empty.
TEST_F(EditTilesViewTest, InPlayAnOpaqueChunkIsDrawnOverWhatItHidesAndHolesShowTheFloor) {
    map* m = map_alloc(64, 32);
    ASSERT_NE(m, nullptr);
    const int32_t cells = 64 * 32;
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 64; x++) {
            m->tiles[y * 64 + x] = 1 + (x * 7 + y * 3) % 256;
            m->tiles[cells + y * 64 + x] = x < 32 || (x + y) % 9 ? 2 : 0;
        }
    ASSERT_TRUE(gfx_tile_is_opaque(SPRITE_TERRAIN, 2));
    map_free(editor.map);
    editor.map = m;
    gfx_scene_setup();
    map_set_gfx_scene(editor.map);
    const vec2 centre{32, 16};  // both chunks in view, the seam between them in the middle
    EXPECT_EQ(level_pixels_unlike_every_cell(centre), 0);
    gfx_scene_reset();
}

namespace {

// The terrain sheet replaced by one solid colour a cell, so a pixel of a drawn
// tile tells which tiles were blended into it.
struct EditTilesPreviewTest : EditTilesRenderTest {
    static constexpr rgba8 RED = {220, 20, 20, 255}, GREEN = {20, 220, 20, 255};
    void SetUp() override {
        EditTilesRenderTest::SetUp();
        // Tile value v shows sheet cell v - 1: tile 1 is red, tile 2 green.
        std::vector<rgba8> sheet(16 * 16, rgba8{128, 128, 128, 255});
        sheet[0] = RED;
        sheet[1] = GREEN;
        gl_install_texture(SPRITE_TERRAIN, 16, 16, sheet);
        new_map("16", "16");
    }
};

// The pencil's ghost lets the painted map show through it, and a pointer over
// a window shows no ghost on the map beneath that window.
TEST_F(EditTilesPreviewTest, ThePreviewIsSeeThroughAndNotShownUnderAWindow) {
    editor.current_tile = 1;
    paint_cell(6, 6);
    editor.current_tile = 2;
    int px, py;
    cell_pixel(6, 6, &px, &py);
    motion(px, py);
    const rgba8 ghost = render_and_read(6, 6);
    // Three quarters of the green ghost over the red tile.
    const rgba8 mixed = {(uint8_t)((3 * GREEN.r + RED.r) / 4), (uint8_t)((3 * GREEN.g + RED.g) / 4),
                         (uint8_t)((3 * GREEN.b + RED.b) / 4), 255};
    EXPECT_TRUE(gl_near(ghost, mixed, 4)) << ghost << ", expected " << mixed;
    EXPECT_EQ(painted(0, 2), 0) << "a preview paints nothing";

    // Over the pointer read-out, a window in the top-left corner with the map
    // beneath it: no ghost anywhere, neither under the pointer nor left behind.
    constexpr int READ_OUT_X = 50, READ_OUT_Y = 75;
    place_camera(READ_OUT_X - 1.5f * 16, READ_OUT_Y - 1.5f * 16, 16);
    motion(READ_OUT_X, READ_OUT_Y);
    render_and_read(1, 1);
    int ghost_pixels = 0;
    for (int y = 0; y < GL_FIXTURE_HEIGHT; y += 2)
        for (int x = 0; x < GL_FIXTURE_WIDTH; x += 2) {
            const rgba8 p = gl_read_pixel(x, y);
            ghost_pixels += p.g > 150 && p.r < 120 && p.b < 120;  // green: the grid lines are white
        }
    EXPECT_EQ(ghost_pixels, 0) << "a ghost of the pencil while the pointer is over a window";
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

}  // namespace

// --- flips, pick and rectangle fill ---

TEST_F(EditTilesTest, XYAndZFlipAndTurnThePencilsTileWhichPaintsAndSavesSo) {
    struct key_case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        int32_t expect;  // the pencil's tile after the key, from tile 5 lying plainly
    } cases[] = {
        {SDL_SCANCODE_X, SDLK_x, MAP_TILE_FLIP_H | 5},
        {SDL_SCANCODE_Y, SDLK_y, MAP_TILE_FLIP_V | 5},
        {SDL_SCANCODE_Z, SDLK_z, MAP_TILE_FLIP_D | MAP_TILE_FLIP_H | 5},  // a quarter turn clockwise
    };
    motion(MAP_LEFT + 40, MAP_TOP + 40);  // keys reach the mode with the pointer over the map
    for (const key_case& c : cases) {
        editor.current_tile = 5;
        key(c.scancode, c.sym, true);
        key(c.scancode, c.sym, false);
        EXPECT_EQ(editor.current_tile, c.expect) << c.sym;
    }
    int32_t turned = 5;
    editor.current_tile = 5;
    for (int i = 0; i < 4; i++) key(SDL_SCANCODE_Z, SDLK_z, true);
    EXPECT_EQ(editor.current_tile, turned) << "four quarter turns come back";
    key(SDL_SCANCODE_X, SDLK_x, true);
    paint_cell(2, 3);
    EXPECT_EQ(tile(0, 2, 3), MAP_TILE_FLIP_H | 5);
    const std::string path = std::string(::testing::TempDir()) + "flipped_pencil.txt";
    save_as(path);
    map* saved = map_load(path.c_str());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->tiles[3 * saved->width + 2], MAP_TILE_FLIP_H | 5);
    map_free(saved);
    remove(path.c_str());
}

TEST_F(EditTilesTest, AltClickPicksTheTileAndItsOrientationWithoutPainting) {
    editor.current_tile = MAP_TILE_FLIP_V | 9;
    paint_cell(4, 4);
    editor.current_tile = 5;
    set_layer(1);
    paint_cell(4, 4);  // another layer's tile is not the one picked
    set_layer(0);
    motion(MAP_LEFT + 40, MAP_TOP + 40);
    key(SDL_SCANCODE_LALT, SDLK_LALT, true);
    paint_cell(4, 4);
    paint_cell(6, 6);  // outside what was painted: picks the empty tile there, paints nothing
    EXPECT_EQ(editor.current_tile, 0);
    paint_cell(4, 4);
    key(SDL_SCANCODE_LALT, SDLK_LALT, false);
    EXPECT_EQ(editor.current_tile, MAP_TILE_FLIP_V | 9);
    EXPECT_EQ(tile(0, 6, 6), 0) << "a pick paints nothing";
    EXPECT_EQ(painted(0, MAP_TILE_FLIP_V | 9), 1);
}

TEST_F(EditTilesTest, AShiftDragFillsTheRectangleAsOneStepClippedToTheMap) {
    struct rect_case {
        int x0, y0, x1, y1;  // cells of the press and the release
        int expect_cells;
    } cases[] = {
        {2, 3, 5, 4, 8},      // left to right, down
        {5, 4, 2, 3, 8},      // the other way round
        {7, 7, 7, 7, 1},      // a click
        {14, 14, 20, 20, 4},  // beyond the map's edge: the part inside
    };
    for (const rect_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " + std::to_string(c.x1) + "," +
                     std::to_string(c.y1));
        new_map("16", "16");
        editor.current_tile = 5;
        int px0, py0, px1, py1;
        cell_pixel((float)c.x0, (float)c.y0, &px0, &py0);
        cell_pixel((float)c.x1, (float)c.y1, &px1, &py1);
        motion(px0, py0);
        key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
        button(px0, py0, SDL_BUTTON_LEFT, true);
        key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);  // Shift counts at the press
        motion((px0 + px1) / 2, (py0 + py1) / 2);
        EXPECT_EQ(painted(0, 5), 0) << "nothing is put down before the release";
        motion(px1, py1);
        button(px1, py1, SDL_BUTTON_LEFT, false);
        frame();
        EXPECT_EQ(painted(0, 5), c.expect_cells);
        EXPECT_EQ(tile(0, std::min(c.x0, 15), std::min(c.y0, 15)), 5);
        EXPECT_TRUE(editor_undo());
        EXPECT_EQ(painted(0, 5), 0) << "one undo takes the whole rectangle back";
    }
}

// --- stamps: a block of tiles on the pencil ---

namespace {

// A 2 x 2 stamp: tiles 1 and 2 over 3 and the empty tile.
tile_block two_by_two() {
    tile_block b;
    b.width = 2;
    b.height = 2;
    b.layers = 1;
    b.cells = {1, 2, 3, 0};
    return b;
}

}  // namespace

TEST_F(EditTilesTest, AStampPaintsItsBlockFromThePointerAndLaysCopiesEdgeToEdge) {
    struct stamp_case {
        const char* name;
        int x0, y0, x1, y1;                   // the stroke's press and release cells
        std::vector<std::vector<int>> cells;  // column, row, value expected
    } cases[] = {
        {"a click", 5, 5, 5, 5, {{5, 5, 1}, {6, 5, 2}, {5, 6, 3}, {6, 6, 9}, {4, 5, 0}}},
        {"a stroke three cells right: copies two cells apart",
         2,
         8,
         5,
         8,
         {{2, 8, 1}, {3, 8, 2}, {4, 8, 1}, {5, 8, 2}, {6, 8, 0}, {3, 9, 9}}},
        {"at the map's edge: the part inside", 15, 15, 15, 15, {{15, 15, 1}}},
    };
    for (const stamp_case& c : cases) {
        SCOPED_TRACE(c.name);
        new_map("16", "16");
        for (int i = 0; i < 16 * 16; i++) editor.map->tiles[i] = 9;  // under the stamp's empty cell: kept
        editor_view_touch(editor.map, 0, 0, 0, 15, 15);
        const tile_block b = two_by_two();
        edit_tiles_set_stamp(&b);
        int px0, py0, px1, py1;
        cell_pixel((float)c.x0, (float)c.y0, &px0, &py0);
        cell_pixel((float)c.x1, (float)c.y1, &px1, &py1);
        drag(px0, py0, px1, py1);
        for (const std::vector<int>& cell : c.cells) {
            const int expect = cell[2] == 0 ? 9 : cell[2];
            EXPECT_EQ(tile(0, cell[0], cell[1]), expect) << cell[0] << "," << cell[1];
        }
        EXPECT_TRUE(editor_undo());
        EXPECT_EQ(painted(0, 9), 256) << "one undo takes the stroke back";
    }
}

TEST_F(EditTilesTest, AShiftDragRepeatsTheStampFromThePress) {
    const tile_block b = two_by_two();
    edit_tiles_set_stamp(&b);
    int px0, py0, px1, py1;
    cell_pixel(7, 6, &px0, &py0);
    cell_pixel(3, 3, &px1, &py1);  // up and left of the press: the pattern stays put on the press
    motion(px0, py0);
    key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    button(px0, py0, SDL_BUTTON_LEFT, true);
    key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
    motion(px1, py1);
    button(px1, py1, SDL_BUTTON_LEFT, false);
    frame();
    const int expect[4][5] = {
        {3, 0, 3, 0, 3},  // row 3: the stamp's lower row (6 - 3 is odd), its empty cell in even columns
        {1, 2, 1, 2, 1},  // row 4
        {3, 0, 3, 0, 3},  // row 5
        {1, 2, 1, 2, 1},  // row 6, the press's row: the stamp's top row, its left cell in column 7
    };
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 5; column++)
            EXPECT_EQ(tile(0, 3 + column, 3 + row), expect[row][column]) << 3 + column << "," << 3 + row;
    EXPECT_EQ(tile(0, 8, 6), 0) << "nothing past the press";
    EXPECT_EQ(tile(0, 2, 4), 0) << "nothing past the release";
}

TEST_F(EditTilesTest, XYAndZTurnTheStampAndAPickOrAOneCellBlockEndsIt) {
    motion(MAP_LEFT + 40, MAP_TOP + 40);
    const tile_block b = two_by_two();
    edit_tiles_set_stamp(&b);
    key(SDL_SCANCODE_X, SDLK_x, true);
    ASSERT_NE(edit_tiles_get_stamp(), nullptr);
    EXPECT_EQ(edit_tiles_get_stamp()->cells,
              (std::vector<int32_t>{MAP_TILE_FLIP_H | 2, MAP_TILE_FLIP_H | 1, 0, MAP_TILE_FLIP_H | 3}));
    EXPECT_EQ(editor.current_tile, 5) << "the pencil's own tile is left as it was";
    key(SDL_SCANCODE_Z, SDLK_z, true);
    key(SDL_SCANCODE_Z, SDLK_z, true);
    key(SDL_SCANCODE_Y, SDLK_y, true);  // X, two turns and Y: back as it came
    EXPECT_EQ(edit_tiles_get_stamp()->cells, b.cells);

    key(SDL_SCANCODE_LALT, SDLK_LALT, true);
    paint_cell(9, 9);  // an Alt+click picks a tile: the pencil paints one tile again
    key(SDL_SCANCODE_LALT, SDLK_LALT, false);
    EXPECT_EQ(edit_tiles_get_stamp(), nullptr);
    edit_tiles_set_stamp(&b);
    tile_block one;
    tile_block_single(&one, 7);
    edit_tiles_set_stamp(&one);
    EXPECT_EQ(edit_tiles_get_stamp(), nullptr);
    EXPECT_EQ(editor.current_tile, 7);
}
