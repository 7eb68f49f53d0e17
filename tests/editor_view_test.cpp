// Editor view: zoom limits, moving the camera, Ctrl + wheel zooming about the
// pointer, and Ctrl tracking that never leaves the wheel zooming on its own.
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

TEST_F(EditorTest, CtrlWheelZoomsAboutThePointer) {
    struct zoom_case {
        int x, y, wheel;
    };
    const zoom_case cases[] = {{300, 250, 3}, {620, 410, -5}, {450, 200, -100}, {210, 110, 40}};
    for (const zoom_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " wheel " + std::to_string(c.wheel));
        motion(c.x, c.y);
        const vec2 pixel{(float)c.x, (float)c.y};
        vec2 before, after;
        gfx_pixel_to_world(&pixel, &before);
        const float zoom = editor_get_zoom();
        ctrl(true);
        wheel(c.wheel);
        ctrl(false);
        EXPECT_FLOAT_EQ(editor_get_zoom(), std::max(1.0f, zoom + (float)c.wheel));
        gfx_pixel_to_world(&pixel, &after);
        EXPECT_NEAR(after.x, before.x, 1e-3);
        EXPECT_NEAR(after.y, before.y, 1e-3);
    }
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
    EXPECT_FLOAT_EQ(editor_get_zoom(), zoom + 3) << "held over the map it still zooms";
    editor_delta_zoom(-3);
}
