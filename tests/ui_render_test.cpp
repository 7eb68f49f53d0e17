// The UI drawn by the real renderer in the offscreen context and checked by
// pixel colours: a window with one of each value widget, hot colours, the
// root's drawing order, and a deleted window drawn once more.
#include "ui_fixture.hpp"

namespace {

constexpr rgba8 GREY_NORMAL{153, 153, 153, 255};  // 0.6
constexpr rgba8 GREY_HOT{204, 204, 204, 255};     // 0.8
constexpr rgba8 GREY_ACTIVE{102, 102, 102, 255};  // 0.4
constexpr rgba8 TITLE_BLUE{0, 0, 102, 255};       // (0, 0, 0.4)
constexpr rgba8 FRAME_GREY{77, 77, 77, 255};      // 0.3
constexpr rgba8 CONTENT_GREY{128, 128, 128, 255}; // 0.5
constexpr rgba8 TRACK_GREY{51, 51, 51, 255};      // 0.2
constexpr rgba8 WHITE{255, 255, 255, 255};
constexpr rgba8 BLACK{0, 0, 0, 255};

void draw() {
    gfx_clear();
    ui_draw();
}

}  // namespace

// A decorated window at top-left offset (200, 150), content half size (150, 100)
// with a 2-pixel frame: content x 50..350, y 50..250, title bar y 22..50. A
// vertical layout gives four 50-pixel rows: button, checkbox, slider, text input.
struct UiRenderTest : UiTest {
    uint32_t window = 0, button = 0, checkbox = 0, slider = 0, input = 0;
    void SetUp() override {
        UiTest::SetUp();
        window = ui_window_new();
        const vec2 size{150, 100}, offset{200, 150}, border{2, 2};
        ui_window_set_size(window, &size);
        ui_window_set_position(window, UI_ANCHOR_TOP_LEFT, &offset);
        ui_window_set_border(window, &border);
        ui_window_set_title(window, "Tools");
        uint32_t column = ui_layout_new();
        ui_layout_set_order(column, UI_LAYOUT_VERTICAL);
        button = ui_button_new();
        checkbox = ui_checkbox_new();
        slider = ui_slider_new();
        input = ui_text_input_new();
        for (uint32_t w : {button, checkbox, slider, input}) ui_layout_append(column, w);
        ui_window_append_child(window, column);
        ui_map(window);
        frame();
    }
};

TEST_F(UiRenderTest, EveryWidgetDrawsOverTheClearColour) {
    draw();
    EXPECT_TRUE(gl_near(gl_read_pixel(700, 500), GL_FIXTURE_CLEAR)) << gl_read_pixel(700, 500);
    EXPECT_TRUE(gl_near(gl_read_pixel(340, 30), TITLE_BLUE)) << gl_read_pixel(340, 30);
    EXPECT_TRUE(gl_near(gl_read_pixel(48, 150), FRAME_GREY)) << gl_read_pixel(48, 150);
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 75), GREY_NORMAL)) << gl_read_pixel(100, 75);
    EXPECT_TRUE(gl_near(gl_read_pixel(60, 125), CONTENT_GREY)) << gl_read_pixel(60, 125);  // beside the checkbox square
    EXPECT_TRUE(gl_near(gl_read_pixel(55, 175), GREY_NORMAL)) << gl_read_pixel(55, 175);   // handle at step 0
    EXPECT_TRUE(gl_near(gl_read_pixel(320, 175), TRACK_GREY)) << gl_read_pixel(320, 175);
    EXPECT_TRUE(gl_near(gl_read_pixel(300, 225), WHITE)) << gl_read_pixel(300, 225);
    EXPECT_EQ(gl_read_pixel(50, 205), BLACK);  // the caret at the field's left edge
}

TEST_F(UiRenderTest, ButtonsAndHandlesShowHotAndActiveShades) {
    move(100, 75);
    draw();
    EXPECT_TRUE(gl_near(gl_read_pixel(300, 75), GREY_HOT)) << gl_read_pixel(300, 75);
    press();
    draw();
    EXPECT_TRUE(gl_near(gl_read_pixel(300, 75), GREY_ACTIVE)) << gl_read_pixel(300, 75);
    release();
    move(55, 175);
    draw();
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 75), GREY_NORMAL));
    EXPECT_TRUE(gl_near(gl_read_pixel(55, 175), GREY_HOT)) << gl_read_pixel(55, 175);
}

TEST_F(UiRenderTest, TheCheckboxShowsItsState) {
    auto square_sum = [] {
        long sum = 0;
        for (int y = 105; y < 145; y += 2)
            for (int x = 180; x < 220; x += 2) {
                rgba8 p = gl_read_pixel(x, y);
                sum += p.r + 3 * p.g + 7 * p.b;
            }
        return sum;
    };
    draw();
    long off = square_sum();
    ui_checkbox_set_toggled(checkbox, 1);
    draw();
    EXPECT_NE(square_sum(), off);
}

TEST_F(UiRenderTest, TheFirstChildOfTheRootIsDrawnOnTop) {
    auto tinted_window = [](vec4 content, vec4 color) {
        uint32_t w = content_window(content);
        uint32_t fill = ui_layout_new();
        ui_layout_set_background(fill, &color);
        ui_layout_append(fill, ui_label_new());  // a layout without children draws nothing
        ui_window_append_child(w, fill);
        return w;
    };
    uint32_t red = tinted_window({500, 400, 60, 60}, {1, 0, 0, 1});
    uint32_t green = tinted_window({540, 440, 60, 60}, {0, 1, 0, 1});
    ui_child_prepend(ui_root(), green);
    frame();
    (void)red;
    draw();
    EXPECT_EQ(gl_read_pixel(520, 420), (rgba8{0, 255, 0, 255}));  // overlap: the front window
    EXPECT_EQ(gl_read_pixel(450, 350), (rgba8{255, 0, 0, 255}));
}

struct CloseOnClick {
    static void close(uint32_t button, void* user_data) {
        (void)button;
        ui_del_object(*static_cast<uint32_t*>(user_data));
    }
};

TEST_F(UiRenderTest, AWindowDeletedInACallbackIsDrawnOnceMore) {
    ui_button_set_callback(button, &window, CloseOnClick::close);
    click(100, 75);
    draw();
    EXPECT_TRUE(gl_near(gl_read_pixel(340, 30), TITLE_BLUE));
    frame();
    draw();
    EXPECT_TRUE(gl_near(gl_read_pixel(340, 30), GL_FIXTURE_CLEAR)) << gl_read_pixel(340, 30);
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 75), GL_FIXTURE_CLEAR)) << gl_read_pixel(100, 75);
}
