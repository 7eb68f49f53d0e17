// Shared set-up of the UI tests: a fresh tree per test in the offscreen GL
// fixture's 800 by 600 frame (dispatch takes the renderer's window rectangle),
// and input helpers that go through the main loop's entry points.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gl_fixture.hpp"
#include "widgets/widgets.hpp"

class UiTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ui_init();
    }
    void TearDown() override { ui_terminate(); }

    static void frame() { ui_cleanup(); }
    static void move(float x, float y) { ui_mouse_motion(x, y); }
    static void press(uint32_t button = UI_MOUSE_LEFT) { ui_mouse_button(button, true); }
    static void release(uint32_t button = UI_MOUSE_LEFT) { ui_mouse_button(button, false); }
    static void click(float x, float y) {
        move(x, y);
        press();
        release();
    }

    // An undecorated window whose content rectangle is exactly `content`,
    // attached to the root (visible after the next frame()).
    static uint32_t content_window(vec4 content) {
        uint32_t w = ui_window_new();
        ui_window_set_decorated(w, false);
        const vec2 size{content.z, content.w}, offset{content.x, content.y};
        ui_window_set_size(w, &size);
        ui_window_set_position(w, UI_ANCHOR_ABSOLUTE, &offset);
        ui_map(w);
        return w;
    }
};

// Counts callback calls and remembers the last object that called.
struct callback_log {
    int calls = 0;
    uint32_t last = 0;
    static void record(uint32_t h, void* user_data) {
        auto* log = static_cast<callback_log*>(user_data);
        log->calls++;
        log->last = h;
    }
};
