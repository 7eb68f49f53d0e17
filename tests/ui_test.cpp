// UI tree, dispatch and the arranging widgets, driven through the main loop's
// entry points (motion, button, cleanup) and checked by state and callbacks.
#include "ui_fixture.hpp"

// --- hot tracking ---

TEST_F(UiTest, HotPassesDownToTheWidgetUnderThePointerAndBackToNothing) {
    uint32_t w = content_window({200, 200, 100, 50});
    uint32_t button = ui_button_new();
    ui_window_append_child(w, button);
    frame();

    move(200, 200);
    EXPECT_EQ(ui_get_hot(), button);
    EXPECT_TRUE(ui_is_active());
    move(500, 500);  // over no widget: the root hands hot back to 0
    EXPECT_EQ(ui_get_hot(), 0u);
    EXPECT_FALSE(ui_is_active());
    move(200, 200);
    EXPECT_EQ(ui_get_hot(), button);
}

// A widget holds the points strictly inside its rectangle: a press on the
// very edge pixel goes to what lies around it (here its window), the way the
// map under a window's edge is painted, not the window.
TEST_F(UiTest, APointOnAWidgetsEdgeIsOutsideIt) {
    uint32_t w = content_window({200, 200, 100, 50});  // the button fills x 100..300, y 150..250
    uint32_t button = ui_button_new();
    ui_window_append_child(w, button);
    frame();
    const struct {
        float x, y;
        bool on_button;
    } points[] = {
        {100, 200, false}, {300, 200, false}, {200, 150, false}, {200, 250, false},
        {101, 200, true},  {299, 200, true},  {200, 151, true},  {200, 249, true},
    };
    for (const auto& p : points) {
        move(500, 500);
        move(p.x, p.y);
        EXPECT_EQ(ui_get_hot() == button, p.on_button) << p.x << ", " << p.y;
    }
}

TEST_F(UiTest, ContainersAreNeverLeftHot) {
    // A grouping root inside a window: over its area (but no child) hot goes
    // back to the window's content container's parent chain, never the group.
    uint32_t w = content_window({200, 200, 100, 50});
    uint32_t group = ui_new_object(0, UI_ROOT);
    ui_window_append_child(w, group);
    frame();
    move(200, 200);
    EXPECT_EQ(ui_get_hot(), w);  // a window is a box of its own and keeps hot
    EXPECT_NE(ui_get_hot(), group);
}

TEST_F(UiTest, TheFrontSiblingTakesHotWhereTwoOverlap) {
    uint32_t back = content_window({200, 200, 100, 100});
    uint32_t front = content_window({250, 250, 100, 100});
    uint32_t back_button = ui_button_new(), front_button = ui_button_new();
    ui_window_append_child(back, back_button);
    ui_window_append_child(front, front_button);
    ui_child_prepend(ui_root(), front);  // the later request wins: front goes first
    frame();
    ASSERT_EQ(ui_child(ui_root()), front);

    move(260, 260);  // inside both
    EXPECT_EQ(ui_get_hot(), front_button);
    move(120, 120);  // only inside the back window
    EXPECT_EQ(ui_get_hot(), back_button);
}

// --- buttons ---

struct ButtonTest : UiTest {
    uint32_t button = 0;
    callback_log log;
    void SetUp() override {
        UiTest::SetUp();
        uint32_t w = content_window({200, 200, 50, 20});
        button = ui_button_new();
        ui_button_set_callback(button, &log, callback_log::record);
        ui_window_append_child(w, button);
        frame();
    }
};

TEST_F(ButtonTest, PressDragOffReleaseCallsBackOnceOnTheRelease) {
    move(200, 200);
    press();
    EXPECT_EQ(ui_get_active(), button);
    EXPECT_EQ(log.calls, 0);
    move(600, 500);  // dragged off: hot tracking stops while something is active
    EXPECT_EQ(ui_get_hot(), 0u);
    EXPECT_EQ(ui_get_active(), button);
    EXPECT_TRUE(ui_is_active());
    release();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, button);
    EXPECT_EQ(ui_get_active(), 0u);
    release();
    EXPECT_EQ(log.calls, 1);
}

TEST_F(ButtonTest, RightAndMiddlePressesDoNothing) {
    move(200, 200);
    for (uint32_t b : {UI_MOUSE_RIGHT, UI_MOUSE_MIDDLE}) {
        press(b);
        EXPECT_EQ(ui_get_active(), 0u);
        release(b);
        EXPECT_EQ(ui_get_hot(), button);  // still hot: drawn in the hot colour
    }
    EXPECT_EQ(log.calls, 0);
}

TEST_F(ButtonTest, APressOfAnotherButtonWhileActiveDoesNothing) {
    move(200, 200);
    press();
    press(UI_MOUSE_RIGHT);
    release(UI_MOUSE_RIGHT);
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(ui_get_active(), button);
    release();
    EXPECT_EQ(log.calls, 1);
}

TEST_F(UiTest, CheckboxCallsBackButLeavesItsStateToTheCallback) {
    uint32_t w = content_window({200, 200, 50, 10});
    uint32_t box = ui_checkbox_new();
    callback_log log;
    ui_checkbox_set_callback(box, &log, callback_log::record);
    ui_window_append_child(w, box);
    frame();

    move(230, 200);  // inside the rectangle but outside the 10-pixel square
    EXPECT_NE(ui_get_hot(), box);
    click(205, 205);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(ui_checkbox_get_toggled(box), 0);
    ui_checkbox_set_toggled(box, 0x101);  // only the low byte is kept
    EXPECT_EQ(ui_checkbox_get_toggled(box), 1);
}

// --- deferred tree changes ---

TEST_F(UiTest, ReparentRequestsOfOneFrameEndWhereTheLastPutsTheObject) {
    uint32_t p = ui_new_object(0, UI_ROOT), q = ui_new_object(0, UI_ROOT);
    uint32_t other = ui_new_object(q, UI_ROOT);  // linked at once
    uint32_t c = ui_new_object(0, UI_ROOT);
    EXPECT_EQ(ui_count_child(q), 1u);
    ui_child_append(p, c);
    ui_child_prepend(q, c);
    EXPECT_EQ(ui_get_parent(c), 0u);  // nothing moves before the cleanup
    frame();
    EXPECT_EQ(ui_get_parent(c), q);
    EXPECT_EQ(ui_child(q), c);
    EXPECT_EQ(ui_child_next(c), other);
    EXPECT_EQ(ui_count_child(p), 0u);
    EXPECT_EQ(ui_count_child(q), 2u);

    // Appending an attached object moves it; siblings keep request order.
    uint32_t d = ui_new_object(0, UI_ROOT);
    ui_child_append(p, c);
    ui_child_append(p, d);
    frame();
    EXPECT_EQ(ui_count_child(q), 1u);
    EXPECT_EQ(ui_child(q), other);
    EXPECT_EQ(ui_child(p), c);
    EXPECT_EQ(ui_child_next(c), d);
    EXPECT_EQ(ui_last_child(p), d);
    EXPECT_EQ(ui_child_prev(d), c);
}

struct DeleteInCallback {
    uint32_t window = 0;
    static void close(uint32_t button, void* user_data) {
        (void)button;
        ui_del_object(static_cast<DeleteInCallback*>(user_data)->window);
    }
};

TEST_F(UiTest, AWindowDeletedByItsOwnButtonGoesAtTheNextCleanupDeepestFirst) {
    DeleteInCallback del;
    del.window = content_window({200, 200, 50, 20});
    uint32_t button = ui_button_new();
    uint32_t face = ui_label_new();
    ui_button_set_label(button, face);
    ui_button_set_callback(button, &del, DeleteInCallback::close);
    ui_window_append_child(del.window, button);
    frame();
    uint32_t before = ui_object_count();

    click(200, 200);
    // Still linked (and so still drawn by the root this frame), but dead.
    EXPECT_TRUE(ui_is_dead(del.window));
    EXPECT_TRUE(ui_is_dead(face));
    EXPECT_EQ(ui_last_child(ui_root()), del.window);
    EXPECT_EQ(ui_child(ui_root()), 0u);  // input walks skip it
    move(200, 200);
    EXPECT_EQ(ui_get_hot(), 0u);

    frame();
    // window, title label, title bar, content, button, face: six objects gone.
    EXPECT_EQ(ui_object_count(), before - 6);
    EXPECT_EQ(ui_last_child(ui_root()), 0u);
    // Handles are recycled last-cleaned first; the window, deleted last (after
    // every descendant), is the first handle handed out again, the face the last.
    std::vector<uint32_t> reused;
    for (int i = 0; i < 6; i++) reused.push_back(ui_new_object(0, UI_ROOT));
    EXPECT_EQ(reused.front(), del.window);
    EXPECT_EQ(reused.back(), face);
}

TEST_F(UiTest, ResetLeavesOnlyAFreshRootWithNothingHotOrActive) {
    uint32_t w = content_window({200, 200, 50, 20});
    ui_window_append_child(w, ui_button_new());
    ui_window_append_child(w, ui_text_input_new());  // owns memory: freed by its delete event
    uint32_t detached = ui_window_new();
    (void)detached;
    frame();
    move(200, 200);
    press();
    ASSERT_TRUE(ui_is_active());

    ui_reset();
    EXPECT_EQ(ui_object_count(), 1u);
    EXPECT_EQ(ui_get_type(ui_root()), (uint32_t)UI_ROOT);
    EXPECT_EQ(ui_child(ui_root()), 0u);
    EXPECT_EQ(ui_get_hot(), 0u);
    EXPECT_EQ(ui_get_active(), 0u);
}

TEST_F(UiTest, KeysAndTextDispatchNothingWhileNoFieldIsTextActive) {
    uint32_t w = content_window({200, 200, 50, 20});
    uint32_t input = ui_text_input_new();
    ui_window_append_child(w, input);
    frame();
    ui_text("a", 1);
    ui_key(UI_KEY_BACKSPACE);
    strview text;
    ui_text_input_get_str(&text, input);
    EXPECT_EQ(text.end - text.begin, 0);
}

// --- anchors ---

TEST(UiPosition, EachAnchorTranslatesFromItsReferencePoint) {
    const vec4 rect{100, 50, 40, 20};
    struct {
        uint32_t anchor;
        vec2 expected;
    } cases[] = {
        {UI_ANCHOR_TOP_LEFT, {61, 32}},      {UI_ANCHOR_TOP_RIGHT, {141, 32}}, {UI_ANCHOR_BOTTOM_LEFT, {61, 72}},
        {UI_ANCHOR_BOTTOM_RIGHT, {141, 72}}, {UI_ANCHOR_CENTER, {101, 52}},    {UI_ANCHOR_ABSOLUTE, {1, 2}},
    };
    for (auto& c : cases) {
        ui_position position{1, 2, c.anchor};
        vec2 out{-7, -7};
        ui_position_translate(&position, &rect, &out);
        EXPECT_FLOAT_EQ(out.x, c.expected.x) << "anchor " << c.anchor;
        EXPECT_FLOAT_EQ(out.y, c.expected.y) << "anchor " << c.anchor;
    }
    ui_position bad{1, 2, 6};
    vec2 out{-7, -7};
    ui_position_translate(&bad, &rect, &out);
    EXPECT_EQ(out.x, -7);
}

// --- layout ---

TEST_F(UiTest, LayoutCellsDivideTheInnerBoxOrKeepAFixedSize) {
    struct {
        float fixed_size;
        vec4 cells[3];
    } cases[] = {
        {-1, {{100, 80, 40, 10}, {100, 100, 40, 10}, {100, 120, 40, 10}}},
        {5, {{100, 75, 40, 5}, {100, 85, 40, 5}, {100, 95, 40, 5}}},
    };
    for (auto& c : cases) {
        uint32_t w = content_window({100, 100, 50, 40});
        uint32_t layout = ui_layout_new();
        ui_layout_set_order(layout, UI_LAYOUT_VERTICAL);
        ui_layout_set_border(layout, 10, 10, 10, 10);
        ui_layout_set_fixed_size(layout, c.fixed_size);
        uint32_t buttons[3];
        for (uint32_t& b : buttons) {
            b = ui_button_new();
            ui_layout_append(layout, b);
        }
        ui_window_append_child(w, layout);
        frame();

        vec4 cell;
        vec2 step;
        const vec4 rect{100, 100, 50, 40};
        ui_layout_first_cell(layout, &rect, &cell, &step);
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(testing::Message() << "fixed " << c.fixed_size << " cell " << i);
            EXPECT_FLOAT_EQ(cell.x, c.cells[i].x);
            EXPECT_FLOAT_EQ(cell.y, c.cells[i].y);
            EXPECT_FLOAT_EQ(cell.z, c.cells[i].z);
            EXPECT_FLOAT_EQ(cell.w, c.cells[i].w);
            // The button of that cell is the one under the cell's centre.
            move(c.cells[i].x, c.cells[i].y);
            EXPECT_EQ(ui_get_hot(), buttons[i]);
            cell.x += step.x;
            cell.y += step.y;
        }
        ui_del_object(w);
        frame();
    }
}

TEST(UiLayoutDeathTest, AnOrderOtherThanRowOrColumnStopsTheProgram) {
    // Needs no GL: motion dispatch only reads the window rectangle.
    EXPECT_EXIT(
        {
            ui_init();
            uint32_t layout = ui_layout_new();
            ui_layout_set_order(layout, 2);
            ui_layout_append(layout, ui_label_new());
            ui_map(layout);
            ui_cleanup();
            ui_mouse_motion(10, 10);
        },
        ::testing::ExitedWithCode(1), "something is really wrong\n");
}

TEST_F(UiTest, AnEmptyLayoutDoesNothingNotEvenHotTracking) {
    uint32_t w = content_window({100, 100, 50, 40});
    uint32_t layout = ui_layout_new();
    ui_window_append_child(w, layout);
    frame();
    move(100, 100);
    EXPECT_EQ(ui_get_hot(), w);
}

// --- windows ---

TEST_F(UiTest, WindowGeometryFollowsItsAnchorInTheScreen) {
    uint32_t centred = ui_window_new();
    const vec2 size{120, 90}, zero{0, 0};
    ui_window_set_size(centred, &size);
    ui_window_set_position(centred, UI_ANCHOR_CENTER, &zero);
    const vec4 screen{400, 300, 400, 300};
    ui_window_geometry g = ui_window_layout(centred, &screen);
    // content (280, 210)-(520, 390); title bar (280, 182)-(520, 210)
    EXPECT_FLOAT_EQ(g.content.x - g.content.z, 280);
    EXPECT_FLOAT_EQ(g.content.y - g.content.w, 210);
    EXPECT_FLOAT_EQ(g.content.x + g.content.z, 520);
    EXPECT_FLOAT_EQ(g.content.y + g.content.w, 390);
    EXPECT_FLOAT_EQ(g.title_bar.x - g.title_bar.z, 280);
    EXPECT_FLOAT_EQ(g.title_bar.y - g.title_bar.w, 182);
    EXPECT_FLOAT_EQ(g.title_bar.x + g.title_bar.z, 520);
    EXPECT_FLOAT_EQ(g.title_bar.y + g.title_bar.w, 210);

    uint32_t corner = ui_window_new();
    ui_window_set_decorated(corner, false);
    const vec2 half{150, 150}, back{-150, -150};
    ui_window_set_size(corner, &half);
    ui_window_set_position(corner, UI_ANCHOR_BOTTOM_RIGHT, &back);
    g = ui_window_layout(corner, &screen);
    EXPECT_FLOAT_EQ(g.frame.x - g.frame.z, 500);
    EXPECT_FLOAT_EQ(g.frame.y - g.frame.w, 300);
    EXPECT_FLOAT_EQ(g.frame.x + g.frame.z, 800);
    EXPECT_FLOAT_EQ(g.frame.y + g.frame.w, 600);
}

struct WindowDragTest : UiTest {
    uint32_t window = 0;
    void SetUp() override {
        UiTest::SetUp();
        window = ui_window_new();
        const vec2 size{120, 90}, offset{-10, 20};
        ui_window_set_size(window, &size);
        ui_window_set_position(window, UI_ANCHOR_CENTER, &offset);
        ui_map(window);
        frame();
    }
    vec2 offset() const {
        const auto* w = static_cast<const ui_window*>(ui_data(window));
        return {w->position.x, w->position.y};
    }
};

TEST_F(WindowDragTest, DraggingTheTitleBarMovesTheOffsetAndAReleaseAnywhereEndsIt) {
    const float bar_y = 300 + 20 - 90 - 14;  // centre of the title bar
    move(390, bar_y);
    const auto* w = static_cast<const ui_window*>(ui_data(window));
    EXPECT_EQ(ui_get_hot(), w->title_bar);
    press();
    EXPECT_EQ(ui_get_active(), w->title_bar);
    move(420, bar_y);
    EXPECT_FLOAT_EQ(offset().x, 20);
    EXPECT_FLOAT_EQ(offset().y, 20);
    move(790, 590);  // far outside the window, still dragging
    release();
    EXPECT_EQ(ui_get_active(), 0u);
    EXPECT_FLOAT_EQ(offset().x, 20 + 370);
    move(100, 100);
    EXPECT_FLOAT_EQ(offset().x, 390);
    EXPECT_EQ(static_cast<const ui_window*>(ui_data(window))->position.anchor, (uint32_t)UI_ANCHOR_CENTER);
}

// However far the pointer goes, the title bar stays where it can be grabbed:
// its whole height and UI_WINDOW_GRAB_PIXELS of its width on the screen.
TEST_F(WindowDragTest, ADragKeepsTheTitleBarWithinReach) {
    struct drag_case {
        float to_x, to_y;
    };
    const drag_case cases[] = {{-500, 216}, {1400, 216}, {390, -300}, {390, 1000}, {-900, -900}, {2000, 2000}};
    const vec4 screen{400, 300, 400, 300};
    for (const drag_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.to_x) + "," + std::to_string(c.to_y));
        const ui_window_geometry start = ui_window_layout(window, &screen);
        move(start.title_bar.x, start.title_bar.y);
        press();
        move(c.to_x, c.to_y);
        release();
        const ui_window_geometry g = ui_window_layout(window, &screen);
        EXPECT_GE(g.title_bar.y - g.title_bar.w, 0.0f);
        EXPECT_LE(g.title_bar.y + g.title_bar.w, 600.0f);
        EXPECT_GE(g.title_bar.x + g.title_bar.z, UI_WINDOW_GRAB_PIXELS - 0.01f);
        EXPECT_LE(g.title_bar.x - g.title_bar.z, 800 - UI_WINDOW_GRAB_PIXELS + 0.01f);
        // And it is grabbed again there.
        move(std::fmin(std::fmax(g.title_bar.x, 20.0f), 780.0f), g.title_bar.y);
        EXPECT_EQ(ui_get_hot(), static_cast<const ui_window*>(ui_data(window))->title_bar);
    }
}

TEST_F(WindowDragTest, ARightPressOnTheTitleBarStartsNoDrag) {
    const float bar_y = 300 + 20 - 90 - 14;
    move(390, bar_y);
    press(UI_MOUSE_RIGHT);
    EXPECT_EQ(ui_get_active(), 0u);
    move(420, bar_y);
    EXPECT_FLOAT_EQ(offset().x, -10);
}

TEST_F(WindowDragTest, AnUndecoratedWindowCannotBeDragged) {
    ui_window_set_decorated(window, false);
    move(390, 300 + 20 - 90 + 1);  // just inside the content's top edge
    press();
    move(420, 300);
    release();
    EXPECT_FLOAT_EQ(offset().x, -10);
}

// --- image ---

TEST(UiImage, KeepAspectFitsTheStampInsideItsRectangle) {
    ui_image image{};
    image.stamp.tex_size = {0.2f, 0.1f};  // twice as wide as high
    image.keep_aspect = true;
    struct {
        vec4 rect;
        vec2 expected;
    } cases[] = {{{0, 0, 100, 10}, {20, 10}}, {{0, 0, 10, 100}, {10, 5}}};
    for (auto& c : cases) {
        vec2 half = ui_image_half_size(&image, &c.rect);
        EXPECT_FLOAT_EQ(half.x, c.expected.x);
        EXPECT_FLOAT_EQ(half.y, c.expected.y);
    }
    image.keep_aspect = false;
    const vec4 wide{0, 0, 100, 10};
    vec2 half = ui_image_half_size(&image, &wide);
    EXPECT_FLOAT_EQ(half.x, 10);
    EXPECT_FLOAT_EQ(half.y, 10);
}

TEST_F(UiTest, AWindowDeletedInTheFrameItWasBuiltTakesItsQueuedPartsAlong) {
    uint32_t before = ui_object_count();
    uint32_t window = ui_window_new();  // title and title bar are still only queued
    uint32_t button = ui_button_new();
    ui_button_set_label(button, ui_label_new());
    ui_window_append_child(window, button);
    ui_del_object(window);
    frame();
    EXPECT_EQ(ui_object_count(), before);
    // The recycled handles start clean: a new window links its own parts only.
    uint32_t again = ui_window_new();
    frame();
    EXPECT_EQ(ui_count_child(again), 2u);  // content and title bar
    EXPECT_EQ(ui_object_count(), before + 4);
}
