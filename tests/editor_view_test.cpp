// Editor view: zoom limits, moving the camera, Ctrl + wheel zooming by steps
// about the pointer, the wheel's scrolling, Home's fit and 1's reset, and Ctrl
// tracking that never leaves the wheel zooming on its own, and the world box
// and cells the window shows.
#include "editor_fixture.hpp"

#include <algorithm>
#include <string>

TEST_F(EditorTest, ZoomNeverGoesBelowOnePixelPerTileAndHasNoMaximum) {
    const vec2 offset = editor_get_camera_offset();
    editor_delta_zoom(-1000);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 1.0f);
    editor_delta_zoom(-1);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 1.0f);
    editor_delta_zoom(999);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 1000.0f);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x) << "zooming keeps the world origin in place";
    editor_delta_zoom(16 - 1000);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 16.0f);
}

TEST_F(EditorTest, MovingTheCameraShiftsTheWorldOriginAgainstTheDelta) {
    const vec2 offset = editor_get_camera_offset();
    const vec2 delta{10, -4};
    editor_move_camera(&delta);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x - 10);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().y, offset.y + 4);
    const vec2 origin{0, 0};
    vec2 pixel;
    gfx_world_to_pixel(&origin, &pixel);
    EXPECT_FLOAT_EQ(pixel.x, offset.x - 10);
    const vec2 back{-10, 4};
    editor_move_camera(&back);
}

// Each notch is one step of the zoom's ladder (whole pixels a cell, about
// 1.25 times apart), about the pointer, with either Ctrl; the ladder stops at
// 1 and 256 pixels a cell.
TEST_F(EditorTest, CtrlWheelZoomsByStepsAboutThePointerWithEitherCtrl) {
    struct zoom_case {
        int x, y, wheel;
        SDL_Keycode ctrl;
        float zoom;  // after the case, from the one before
    };
    const zoom_case cases[] = {
        {300, 250, 1, SDLK_LCTRL, 20},   {300, 250, 2, SDLK_RCTRL, 32},   {620, 410, -5, SDLK_LCTRL, 10},
        {450, 200, -3, SDLK_RCTRL, 5},   {450, 200, -100, SDLK_LCTRL, 1}, {210, 110, 1, SDLK_RCTRL, 2},
        {210, 110, 40, SDLK_LCTRL, 256},
    };
    for (const zoom_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " wheel " + std::to_string(c.wheel) + " " +
                     SDL_GetKeyName(c.ctrl));
        motion(c.x, c.y);
        const vec2 pixel{(float)c.x, (float)c.y};
        vec2 before, after;
        gfx_pixel_to_world(&pixel, &before);
        const SDL_Scancode code = c.ctrl == SDLK_LCTRL ? SDL_SCANCODE_LCTRL : SDL_SCANCODE_RCTRL;
        key(code, c.ctrl, true);
        wheel(c.wheel);
        key(code, c.ctrl, false);
        EXPECT_FLOAT_EQ(editor_get_zoom(), c.zoom);
        gfx_pixel_to_world(&pixel, &after);
        EXPECT_NEAR(after.x, before.x, 1e-3);
        EXPECT_NEAR(after.y, before.y, 1e-3);
    }
    // A zoom between the steps (a drag of the camera code, a fit) goes to the next whole step either way.
    for (const auto& [notch, zoom] : {std::pair{1, 20.0f}, {-1, 16.0f}}) {
        place_camera(MAP_LEFT, MAP_TOP, 16.5f);
        ctrl(true);
        wheel(notch);
        ctrl(false);
        EXPECT_FLOAT_EQ(editor_get_zoom(), zoom) << notch;
    }
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

// The plain wheel scrolls (up shows what is above), Shift+wheel sideways (up
// shows what is left), a sideways wheel sideways; none of them zooms.
TEST_F(EditorTest, ThePlainWheelScrollsAndShiftWheelScrollsSideways) {
    struct scroll_case {
        int wheel_x, wheel_y;
        bool shift;
        float dx, dy;  // the world origin's move in pixels
    };
    const scroll_case cases[] = {
        {0, 1, false, 0, 48}, {0, -2, false, 0, -96}, {0, 1, true, 48, 0}, {0, -1, true, -48, 0}, {1, 0, false, -48, 0},
    };
    motion(400, 300);
    for (const scroll_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wheel_x) + "," + std::to_string(c.wheel_y) + (c.shift ? " shift" : ""));
        const vec2 offset = editor_get_camera_offset();
        if (c.shift) key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = c.wheel_x;
        e.wheel.y = c.wheel_y;
        dispatch(&e);
        if (c.shift) key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false);
        EXPECT_FLOAT_EQ(editor_get_zoom(), 16);
        EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x + c.dx);
        EXPECT_FLOAT_EQ(editor_get_camera_offset().y, offset.y + c.dy);
    }
}

// Home fits the whole map, centred, at a whole zoom; 1 goes back to 16 pixels
// a cell about the pointer. Both work with the pointer over a window too.
TEST_F(EditorTest, HomeFitsTheMapAndOneReturnsToSixteenPixelsACell) {
    struct fit_case {
        const char* width;
        const char* height;
        float zoom;  // 800 less 24 pixels a side, 600 less the top windows' 96 and the bottom bar's 56: 752 x 448
    };
    const fit_case cases[] = {{"16", "16", 28}, {"40", "30", 14}, {"256", "256", 1}, {"3000", "10", 1}};
    for (const fit_case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        new_map(c.width, c.height);
        motion(MENU_X, MENU_SAVE_Y);  // over the main menu
        press_key(SDL_SCANCODE_HOME, SDLK_HOME);
        EXPECT_FLOAT_EQ(editor_get_zoom(), c.zoom);
        const vec2 middle{(float)editor.map->width / 2, (float)editor.map->height / 2};
        vec2 pixel;
        gfx_world_to_pixel(&middle, &pixel);
        EXPECT_NEAR(pixel.x, 400, 1);
        EXPECT_NEAR(pixel.y, 320, 1) << "centred between the top windows and the bottom bar";
        int px, py;
        cell_pixel(0, 0, &px, &py);
        motion(px, py);
        EXPECT_FALSE(ui_is_active()) << "the first cell lies under a window at " << px << "," << py;
    }
    motion(300, 200);
    const vec2 pointer{300, 200};
    vec2 before, after;
    gfx_pixel_to_world(&pointer, &before);
    press_key(SDL_SCANCODE_1, SDLK_1);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 16);
    gfx_pixel_to_world(&pointer, &after);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

// Left Ctrl released where the mode would not see it (over a window, or in the
// other mode) must not leave the wheel zooming on its own.
TEST_F(EditorTest, ACtrlReleasedOverAWindowOrInTheOtherModeDoesNotStayHeld) {
    const float zoom = editor_get_zoom();
    motion(400, 400);
    ctrl(true);
    motion(MENU_X, MENU_LOAD_Y);  // over the main menu
    ctrl(false);
    motion(400, 400);
    wheel(3);
    EXPECT_FLOAT_EQ(editor_get_zoom(), zoom) << "released over a window";

    ctrl(true);
    editor_change_state(EDITOR_MODE_COLLISION);
    frame();
    ctrl(false);
    editor_change_state(EDITOR_MODE_TILES);
    frame();
    motion(400, 400);
    wheel(3);
    EXPECT_FLOAT_EQ(editor_get_zoom(), zoom) << "released in the other mode";
    ctrl(true);
    wheel(3);
    ctrl(false);
    EXPECT_FLOAT_EQ(editor_get_zoom(), 32) << "held over the map it still zooms";
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

// The window's world box is the 800 x 600 window seen through the camera,
// unclipped; the cells in view add a cell of margin and clip to the map, and
// are empty (x0 > x1) along an axis where the map lies wholly out of view.
TEST_F(EditorTest, TheWorldBoxFollowsTheCameraAndTheCellsInViewClipToTheMap) {
    struct view_case {
        const char* what;
        float origin_x, origin_y, zoom;  // the world origin's window pixel
        editor_world_box box;
        editor_cell_range cells;
    };
    const view_case cases[] = {
        {"the map from the top-left", 200, 100, 16, {-12.5f, -6.25f, 37.5f, 31.25f}, {0, 0, 38, 29}},
        {"zoomed out past the map", 400, 300, 1, {-400, -300, 400, 300}, {0, 0, 39, 29}},
        {"origin above and left of the window", -160, -80, 16, {10, 5, 60, 42.5f}, {9, 4, 39, 29}},
        {"the map wholly left of the window", -1000, 100, 16, {62.5f, -6.25f, 112.5f, 31.25f}, {61, 0, 39, 29}},
        {"the map wholly right of and below it", 900, 700, 16, {-56.25f, -43.75f, -6.25f, -6.25f}, {0, 0, -6, -6}},
    };
    new_map("40", "30");
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.what);
        place_camera(c.origin_x, c.origin_y, c.zoom);
        const editor_world_box box = editor_view_world_box();
        EXPECT_FLOAT_EQ(box.x0, c.box.x0);
        EXPECT_FLOAT_EQ(box.y0, c.box.y0);
        EXPECT_FLOAT_EQ(box.x1, c.box.x1);
        EXPECT_FLOAT_EQ(box.y1, c.box.y1);
        const editor_cell_range cells = editor_view_visible_cells(editor.map);
        EXPECT_EQ(cells.x0, c.cells.x0);
        EXPECT_EQ(cells.y0, c.cells.y0);
        EXPECT_EQ(cells.x1, c.cells.x1);
        EXPECT_EQ(cells.y1, c.cells.y1);
    }
    place_camera(MAP_LEFT, MAP_TOP, 16);
}
