// Collision editing mode through the editor's handlers and UI: rectangles
// dragged in either direction, deleted with the middle button (newest first,
// edges inside), generated from tile regions by the fill tool, and drawn.
#include "edit_collision.hpp"
#include "edit_tiles.hpp"
#include "editor_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int RECT_CHECKBOX_X = 22, FILL_CHECKBOX_X = 112, TOOLBAR_Y = 585;

struct rect_values {
    float x, y, hw, hh;
    bool operator==(const rect_values& o) const { return x == o.x && y == o.y && hw == o.hw && hh == o.hh; }
    bool operator<(const rect_values& o) const { return std::tie(x, y, hw, hh) < std::tie(o.x, o.y, o.hw, o.hh); }
};
std::ostream& operator<<(std::ostream& os, const rect_values& r) {
    return os << "{(" << r.x << ", " << r.y << "), (" << r.hw << ", " << r.hh << ")}";
}

struct EditCollisionTest : EditorTest {
    void SetUp() override {
        EditorTest::SetUp();
        click_at(MODE_COLLISION_X, MODE_Y);
        click_at(RECT_CHECKBOX_X, TOOLBAR_Y);
        set_layer(0);
    }
    void TearDown() override {
        editor_change_state(EDITOR_MODE_TILES);
        frame();
        EditorTest::TearDown();
    }
    static void set_layer(int layer) {
        ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 0), layer);
    }
    // Window pixel of a world point.
    static void pixel_of(float x, float y, int* px, int* py) {
        const vec2 world{x, y};
        vec2 pixel;
        gfx_world_to_pixel(&world, &pixel);
        *px = (int)pixel.x;
        *py = (int)pixel.y;
    }
    static void drag_world(float x0, float y0, float x1, float y1) {
        int px0, py0, px1, py1;
        pixel_of(x0, y0, &px0, &py0);
        pixel_of(x1, y1, &px1, &py1);
        drag(px0, py0, px1, py1);
    }
    static void click_world(float x, float y, uint8_t which = SDL_BUTTON_LEFT) {
        int px, py;
        pixel_of(x, y, &px, &py);
        click_at(px, py, which);
    }
    // The map's rectangles, newest first.
    static std::vector<rect_values> rects() {
        std::vector<rect_values> out;
        for (const map_collision* r = editor.map->collisions; r; r = r->next)
            out.push_back({r->pos.x, r->pos.y, r->half_size.x, r->half_size.y});
        return out;
    }
    static std::vector<rect_values> sorted_rects() {
        auto out = rects();
        std::sort(out.begin(), out.end());
        return out;
    }
    static void set_tile(int layer, int x, int y, int value) {
        editor.map->tiles[layer * editor.map->width * editor.map->height + y * editor.map->width + x] = value;
    }
};

}  // namespace

TEST_F(EditCollisionTest, ADragAddsTheSameRectangleInEitherDirection) {
    drag_world(2, 3, 5, 1);
    drag_world(5, 1, 2, 3);
    drag_world(5, 3, 2, 1);
    const rect_values expected{3.5f, 2, 1.5f, 1};
    EXPECT_EQ(rects(), (std::vector<rect_values>{expected, expected, expected}));
}

TEST_F(EditCollisionTest, RectanglesMayLieBeyondTheMapAndAreNotSnapped) {
    drag_world(-3.25f, -2, 20.75f, 4);
    EXPECT_EQ(rects(), (std::vector<rect_values>{{8.75f, 1, 12, 3}}));
}

TEST_F(EditCollisionTest, AClickWithoutMotionAddsNothing) {
    drag_world(2, 3, 5, 1);
    click_world(8, 8);
    EXPECT_EQ(rects().size(), 1u);
}

// A drag released over a window adds nothing and does not stay under way: the
// middle click after it deletes, the right drag after it pans.
TEST_F(EditCollisionTest, ADragReleasedOverAWindowAddsNothingAndEnds) {
    struct release_case {
        const char* name;
        int tool;  // 0 rectangle, 1 fill
        int release_x, release_y;
    };
    const release_case cases[] = {
        {"rectangle released over the tool bar", 0, 150, TOOLBAR_Y},
        {"rectangle released over the main menu", 0, MENU_X, MENU_LOAD_Y},
        {"fill released over the tool bar", 1, 150, TOOLBAR_Y},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        new_map("16", "16");
        click_at(RECT_CHECKBOX_X, TOOLBAR_Y);
        drag_world(1, 1, 5, 5);
        ASSERT_EQ(rects().size(), 1u);
        click_at(c.tool == 0 ? RECT_CHECKBOX_X : FILL_CHECKBOX_X, TOOLBAR_Y);
        int px, py;
        pixel_of(8, 8, &px, &py);
        motion(px, py);
        button(px, py, SDL_BUTTON_LEFT, true);
        pixel_of(10, 11, &px, &py);
        motion(px, py);
        motion(c.release_x, c.release_y);
        button(c.release_x, c.release_y, SDL_BUTTON_LEFT, false);
        EXPECT_EQ(rects().size(), 1u) << "released over a window: nothing added";

        click_world(3, 3, SDL_BUTTON_MIDDLE);
        EXPECT_TRUE(rects().empty()) << "the middle click deletes";
        const vec2 offset = editor_get_camera_offset();
        drag(400, 300, 390, 310, SDL_BUTTON_RIGHT);
        EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x - 10) << "the right drag pans";
        EXPECT_TRUE(rects().empty());
        place_camera(MAP_LEFT, MAP_TOP, 16);
    }
}

TEST_F(EditCollisionTest, MiddleClickRemovesTheNewestRectangleUnderThePointer) {
    drag_world(1, 1, 5, 5);  // older
    drag_world(3, 3, 7, 7);  // newer, overlapping at (3..5, 3..5)
    click_world(4, 4, SDL_BUTTON_MIDDLE);
    EXPECT_EQ(rects(), (std::vector<rect_values>{{3, 3, 2, 2}}));
    click_world(4, 4, SDL_BUTTON_MIDDLE);
    EXPECT_TRUE(rects().empty());
    click_world(4, 4, SDL_BUTTON_MIDDLE);  // nothing left: nothing happens
    EXPECT_TRUE(rects().empty());
}

static void tap(SDL_Scancode scancode, SDL_Keycode sym) {
    press_key(scancode, sym);
}

TEST_F(EditCollisionTest, DeleteRemovesTheNewestRectangleUnderThePointer) {
    drag_world(1, 1, 5, 5);  // older
    drag_world(3, 3, 7, 7);  // newer, overlapping at (3..5, 3..5)
    int px, py;
    pixel_of(10, 10, &px, &py);
    motion(px, py);
    tap(SDL_SCANCODE_DELETE, SDLK_DELETE);  // over no rectangle: nothing goes
    EXPECT_EQ(rects().size(), 2u);
    pixel_of(4, 4, &px, &py);
    motion(px, py);
    tap(SDL_SCANCODE_DELETE, SDLK_DELETE);
    EXPECT_EQ(rects(), (std::vector<rect_values>{{3, 3, 2, 2}}));
    EXPECT_TRUE(editor_undo());  // one step, as the middle button's
    EXPECT_EQ(rects().size(), 2u);
    // Over a window no rectangle is under the pointer, whatever lies behind it:
    // a rectangle is drawn, then the map moved so it lies under the main menu.
    drag_world(2, 2, 6, 6);
    place_camera(MENU_X - 4 * 16, MENU_SAVE_Y - 4 * 16, 16);
    motion(MENU_X, MENU_SAVE_Y);
    tap(SDL_SCANCODE_DELETE, SDLK_DELETE);
    EXPECT_EQ(rects().size(), 3u) << "Delete over a window";
}

// Over the map or over a window alike, as in tile painting.
TEST_F(EditCollisionTest, KeysChooseTheToolAndStepTheLayerOverTheMapOrAWindow) {
    for (const bool over_window : {false, true}) {
        SCOPED_TRACE(over_window ? "over the main menu" : "over the map");
        int px, py;
        pixel_of(4, 4, &px, &py);
        if (over_window) {
            px = MENU_X;
            py = MENU_SAVE_Y;
        }
        motion(px, py);
        ASSERT_EQ(ui_is_active(), over_window);
        struct key_case {
            SDL_Scancode scancode;
            SDL_Keycode sym;
            int32_t tool, layer;  // after the press
        };
        const key_case cases[] = {
            {SDL_SCANCODE_F, SDLK_f, EDIT_COLLISION_FILL, 0},
            {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, EDIT_COLLISION_FILL, 0},
            {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, EDIT_COLLISION_FILL, 1},
            {SDL_SCANCODE_B, SDLK_b, EDIT_COLLISION_RECTANGLE, 1},
            {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, EDIT_COLLISION_RECTANGLE, 0},
        };
        const uint32_t layer_slider = editor_find(editor.general_window, UI_SLIDER, 0);
        const uint32_t fill_box = editor_find(editor.cursor_window, UI_CHECKBOX, 1);
        for (const key_case& c : cases) {
            SCOPED_TRACE(SDL_GetKeyName(c.sym));
            tap(c.scancode, c.sym);
            EXPECT_EQ(edit_collision_get_tool(), c.tool);
            EXPECT_EQ(ui_checkbox_get_toggled(fill_box), c.tool == EDIT_COLLISION_FILL);
            EXPECT_EQ(edit_collision_get_layer(), c.layer);
            EXPECT_EQ((int)ui_slider_get_value(layer_slider), c.layer);
        }
    }
}

TEST_F(EditCollisionTest, AMiddleClickOnAnEdgeCountsAsInside) {
    drag_world(4, 4, 6, 6);
    click_world(7, 5, SDL_BUTTON_MIDDLE);  // outside
    EXPECT_EQ(rects().size(), 1u);
    click_world(6, 5, SDL_BUTTON_MIDDLE);  // on the right edge
    EXPECT_TRUE(rects().empty());
}

TEST_F(EditCollisionTest, FillCoversRegionsWithCellAlignedRectangles) {
    struct fill_case {
        const char* name;
        std::vector<std::pair<int, int>> cells;  // cells of tile 3 in layer 0; the rest stays empty
        float click_x, click_y;
        std::vector<rect_values> expected;  // sorted
    };
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) all.push_back({x, y});
    const fill_case cases[] = {
        {"L of three cells", {{0, 0}, {1, 0}, {0, 1}}, 0.5f, 0.5f, {{0.5f, 1.5f, 0.5f, 0.5f}, {1, 0.5f, 1, 0.5f}}},
        {"a full layer", all, 7.5f, 9.5f, {{8, 8, 8, 8}}},
        {"the empty area of an empty layer", {}, 3.5f, 3.5f, {{8, 8, 8, 8}}},
        {"only the 4-connected part", {{2, 2}, {3, 3}}, 2.5f, 2.5f, {{2.5f, 2.5f, 0.5f, 0.5f}}},
        {"outside the map", all, 16.5f, 3.5f, {}},
        {"left of the map", all, -1.5f, 3.5f, {}},
    };
    for (const fill_case& c : cases) {
        SCOPED_TRACE(c.name);
        new_map("16", "16");
        click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
        ASSERT_EQ(edit_collision_get_tool(), 1);
        for (auto [x, y] : c.cells) set_tile(0, x, y, 3);
        click_world(c.click_x, c.click_y);
        EXPECT_EQ(sorted_rects(), c.expected);
        int tiles = 0;
        for (int i = 0; i < 16 * 16; i++) tiles += editor.map->tiles[i] == 3;
        EXPECT_EQ(tiles, (int)c.cells.size()) << "the fill reads the tiles, never changes them";
    }
}

TEST_F(EditCollisionTest, FillReadsTheChosenLayerAndRepeatsAddADuplicateSet) {
    set_tile(2, 1, 1, 4);
    set_tile(2, 2, 1, 4);
    set_layer(2);
    EXPECT_EQ(edit_collision_get_layer(), 2);
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    click_world(1.5f, 1.5f);
    EXPECT_EQ(rects(), (std::vector<rect_values>{{2, 1.5f, 1, 0.5f}}));
    click_world(2.5f, 1.5f);
    EXPECT_EQ(rects().size(), 2u);
}

TEST_F(EditCollisionTest, FillEndsOnNegativeTilesAndCoversOnlyTheRegion) {
    // A 2 by 2 block of -1 and a separate -1 cell: a hand-written file can hold these.
    set_tile(0, 0, 0, -1);
    set_tile(0, 1, 0, -1);
    set_tile(0, 0, 1, -1);
    set_tile(0, 1, 1, -1);
    set_tile(0, 9, 9, -1);
    set_tile(0, 12, 12, -2);
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    click_world(0.5f, 0.5f);
    EXPECT_EQ(rects(), (std::vector<rect_values>{{1, 1, 1, 1}}));
}

TEST_F(EditCollisionTest, AWholeLargestMapFillsWithoutRecursing) {
    new_map("256", "256");
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    // Every one of the 65536 cells passes through the explicit stack.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) set_tile(0, x, y, 1);
    click_world(100.5f, 7.5f);
    EXPECT_EQ(rects(), (std::vector<rect_values>{{128, 128, 128, 128}}));
}

TEST_F(EditCollisionTest, RightDragPansAndCtrlWheelZooms) {
    const vec2 offset = editor_get_camera_offset();
    drag(300, 300, 280, 320, SDL_BUTTON_RIGHT);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x - 20);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().y, offset.y + 20);
    EXPECT_TRUE(rects().empty());
    wheel(2);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 16);
    ctrl(true);
    wheel(2);
    ctrl(false);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 24);
}

TEST_F(EditCollisionTest, SettingsSurviveModeSwitchesAndLeavingTheEditor) {
    set_layer(7);
    click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
    click_at(MODE_TILES_X, MODE_Y);
    GAME_STATE_LEVEL_EDIT_end();
    frame();
    GAME_STATE_LEVEL_EDIT_init();
    frame();
    EXPECT_EQ(editor.mode, EDITOR_MODE_TILES);
    click_at(MODE_COLLISION_X, MODE_Y);
    EXPECT_EQ(edit_collision_get_layer(), 7);
    EXPECT_EQ(edit_collision_get_tool(), 1);
    EXPECT_EQ(ui_checkbox_get_toggled(editor_find(editor.cursor_window, UI_CHECKBOX, 1)), 1);
    EXPECT_FLOAT_EQ(ui_slider_get_value(editor_find(editor.general_window, UI_SLIDER, 0)), 7);
}

TEST_F(EditCollisionTest, TheMapOutlineAndGridShowOnAnEmptyMap) {
    gfx_clear();
    gfx_camera_set_enabled(true);
    GAME_STATE_LEVEL_EDIT_render();
    gfx_camera_set_enabled(false);
    const rgba8 white{255, 255, 255, 255};
    // The grid is faint white over the background (it must not hide the
    // art), the outline whole.
    const float a = editor_view_grid_alpha();
    ASSERT_GT(a, 0.2f);
    ASSERT_LT(a, 0.6f);
    auto mix = [a](uint8_t under) { return (uint8_t)std::lround(under + a * (255 - under)); };
    const rgba8 line{mix(GL_FIXTURE_CLEAR.r), mix(GL_FIXTURE_CLEAR.g), mix(GL_FIXTURE_CLEAR.b), 255};
    int px, py;
    pixel_of(8.02f, 8.5f, &px, &py);  // a column line inside the map
    EXPECT_TRUE(gl_near(gl_read_pixel(px, py), line, 8)) << gl_read_pixel(px, py);
    pixel_of(16.02f, 3.5f, &px, &py);  // the right edge of the outline
    EXPECT_TRUE(gl_near(gl_read_pixel(px, py), white, 8));
    pixel_of(4.5f, 4.5f, &px, &py);  // a cell's middle stays clear
    EXPECT_TRUE(gl_near(gl_read_pixel(px, py), GL_FIXTURE_CLEAR));
}

// Collision mode draws the map by its own Layer and Alpha After sliders, not
// the painting mode's: the layers up to its layer opaque, those above faded.
TEST_F(EditCollisionTest, TheMapIsDrawnByThisModesLayerAndAlphaAfter) {
    const map* m = editor.map;
    const int below = 4, above = 6;
    set_tile(below, 2, 2, 1);  // plain grass in cells (2, 2) and (6, 2)
    set_tile(above, 6, 2, 1);
    editor_view_touch(m, below, 0, 0, m->width - 1, m->height - 1);
    editor_view_touch(m, above, 0, 0, m->width - 1, m->height - 1);
    edit_tiles_set_layer(0);  // the painting mode's layer stays at the bottom
    set_layer(5);
    auto cell_colour = [](int x, int y) {
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        int px, py;
        pixel_of(x + 0.6f, y + 0.6f, &px, &py);  // off the grid lines
        return gl_read_pixel(px, py);
    };
    motion(700, 400);
    const rgba8 opaque = cell_colour(2, 2);
    EXPECT_FALSE(gl_near(opaque, GL_FIXTURE_CLEAR, 8)) << "layer 4 is at or below layer 5: opaque";
    // The painted map shows while walls are drawn: alpha after starts at 1.
    EXPECT_TRUE(gl_near(cell_colour(6, 2), opaque, 8)) << "layer 6 is above, shown whole at the start";
    ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 1), 0);
    EXPECT_TRUE(gl_near(cell_colour(6, 2), GL_FIXTURE_CLEAR)) << "this mode's slider hides the layers above";
    ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 1), 512);
    const rgba8 half = cell_colour(6, 2);
    EXPECT_NEAR(half.g, (opaque.g + GL_FIXTURE_CLEAR.g) / 2.0, 4);
    EXPECT_NEAR(half.b, (opaque.b + GL_FIXTURE_CLEAR.b) / 2.0, 4);
}

// The outline is one pixel wide at any zoom and lies inside its rectangle:
// a small box stays a box instead of a white blob. The box is off the cell
// edges so the grid does not share its pixels.
TEST_F(EditCollisionTest, OutlinesAreOnePixelInsideTheRectangleAtAnyZoom) {
    editor_add_collision({4.5f, 4.5f}, {2, 2});  // (2.5, 2.5) to (6.5, 6.5)
    const rgba8 white{255, 255, 255, 255};
    for (float zoom : {4.0f, 16.0f, 64.0f}) {
        SCOPED_TRACE(zoom);
        place_camera(MAP_LEFT, MAP_TOP, zoom);
        motion(700, 580);
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        const int left = MAP_LEFT + (int)(2.5f * zoom), y = MAP_TOP + (int)(4.7f * zoom);
        EXPECT_TRUE(gl_near(gl_read_pixel(left, y), white, 8)) << "the first pixel inside is the outline";
        EXPECT_TRUE(gl_near(gl_read_pixel(left - 1, y), GL_FIXTURE_CLEAR, 8)) << "nothing outside";
        EXPECT_TRUE(gl_near(gl_read_pixel(left + 1, y), GL_FIXTURE_CLEAR, 8)) << "one pixel only";
    }
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

// Collision mode has no tool settings: "ctx" does not open an empty box.
TEST_F(EditCollisionTest, CtxOpensNoEmptyPanel) {
    click_at(CTX_X, EXTRA_CLOSED_Y);
    EXPECT_EQ(ui_get_parent(editor.context_window), 0u);
    EXPECT_STRNE(editor_status_text(), "");
    editor_change_state(EDITOR_MODE_TILES);
    frame();
    click_at(CTX_X, EXTRA_CLOSED_Y);
    EXPECT_NE(ui_get_parent(editor.context_window), 0u) << "tile mode's cursor size is there";
    click_at(CTX_X, EXTRA_OPEN_Y);
}

TEST_F(EditCollisionTest, RectanglesAndTheOneBeingDraggedAreOutlined) {
    drag_world(2, 2, 6, 6);
    int px, py;
    pixel_of(3, 3, &px, &py);
    motion(px, py);
    button(px, py, SDL_BUTTON_LEFT, true);
    pixel_of(9, 9, &px, &py);
    motion(px, py);  // dragging (3, 3) to (9, 9), not released
    gfx_clear();
    gfx_camera_set_enabled(true);
    GAME_STATE_LEVEL_EDIT_render();
    gfx_camera_set_enabled(false);
    const rgba8 white{255, 255, 255, 255};
    pixel_of(2.03f, 4, &px, &py);  // left edge of the stored rectangle, inside it
    EXPECT_TRUE(gl_near(gl_read_pixel(px, py), white, 8));
    pixel_of(8.97f, 7, &px, &py);  // right edge of the dragged one, inside it
    EXPECT_TRUE(gl_near(gl_read_pixel(px, py), white, 8));
    pixel_of(4.5f, 4.5f, &px, &py);  // inside: only the outline is drawn
    EXPECT_TRUE(gl_near(gl_read_pixel(px, py), GL_FIXTURE_CLEAR));
    button(px, py, SDL_BUTTON_LEFT, false);
    EXPECT_EQ(rects().size(), 2u);
}

// Only the outlines reaching into the window are drawn: rectangles far off
// screen add no quads, and one that crosses the window's edge still shows.
TEST_F(EditCollisionTest, OnlyRectanglesReachingIntoTheWindowAreDrawn) {
    auto quads_drawn = [] {
        gfx_debug_reset();
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        return gfx_debug_sprites_rendered();
    };
    vec2 left_edge;
    const vec2 pixel_zero{0.0f, 300.0f};
    gfx_pixel_to_world(&pixel_zero, &left_edge);
    // Wider than the view's left margin: its right side is inside the window.
    editor_add_collision({left_edge.x - 3.0f, left_edge.y}, {3.5f, 1.0f});
    const int in_view = quads_drawn();
    int px, py;
    pixel_of(left_edge.x + 0.5f, left_edge.y, &px, &py);
    // The outline's pixel just inside the rectangle's right side.
    EXPECT_TRUE(gl_near(gl_read_pixel(px - 1, py), rgba8{255, 255, 255, 255}, 8)) << "the crossing rectangle's edge";
    for (int i = 0; i < 1000; i++) {
        const float far = 500.0f + (float)i;
        editor_add_collision({far, far}, {0.5f, 0.5f});
        editor_add_collision({-far, 8.0f}, {0.5f, 0.5f});
    }
    EXPECT_EQ(quads_drawn(), in_view);
}
