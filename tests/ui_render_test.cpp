// The UI drawn by the real renderer in the offscreen context and checked by
// pixel colours: a window with one of each value widget, hot colours, the
// root's drawing order, and a deleted window drawn once more.
#include "ui_fixture.hpp"

namespace {

constexpr rgba8 GREY_NORMAL{153, 153, 153, 255};   // 0.6
constexpr rgba8 GREY_HOT{204, 204, 204, 255};      // 0.8
constexpr rgba8 GREY_ACTIVE{102, 102, 102, 255};   // 0.4
constexpr rgba8 TITLE_BLUE{0, 0, 102, 255};        // (0, 0, 0.4)
constexpr rgba8 FRAME_GREY{77, 77, 77, 255};       // 0.3
constexpr rgba8 CONTENT_GREY{128, 128, 128, 255};  // 0.5
constexpr rgba8 TRACK_GREY{51, 51, 51, 255};       // 0.2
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
    press();  // dragging the handle: it stays in the active shade
    draw();
    EXPECT_TRUE(gl_near(gl_read_pixel(55, 175), GREY_ACTIVE)) << gl_read_pixel(55, 175);
    release();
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

// A UI sheet of white cells except the two checkbox icons, cells (0, 1) and
// (1, 1), so the square shows which cell each state draws.
struct UiCheckboxIconTest : UiRenderTest {
    static constexpr rgba8 RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255};
    void SetUp() override {
        UiRenderTest::SetUp();
        constexpr int32_t N = GFX_UI_CELLS;
        std::vector<rgba8> sheet(N * N, WHITE);
        sheet[1 * N + 0] = RED;
        sheet[1 * N + 1] = GREEN;
        gl_install_texture(SPRITE_UI, N, N, sheet);
    }
};

TEST_F(UiCheckboxIconTest, EachStateShowsItsOwnIconCell) {
    draw();
    EXPECT_EQ(gl_read_pixel(200, 125), RED) << "unchecked";
    ui_checkbox_set_toggled(checkbox, 1);
    draw();
    EXPECT_EQ(gl_read_pixel(200, 125), GREEN) << "checked";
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

// --- layout background, button faces, label alignment ---

struct UiDrawTest : UiTest {};

TEST_F(UiDrawTest, AnOpaqueLayoutBackgroundIsDrawnOnceBeneathAllItsChildren) {
    // Three buttons in a row with a 10-pixel border: the red shows only in the border.
    uint32_t w = content_window({400, 300, 150, 30});
    uint32_t row = ui_layout_new();
    ui_layout_set_border(row, 10, 10, 10, 10);
    const vec4 red{1, 0, 0, 1};
    ui_layout_set_background(row, &red);
    for (int i = 0; i < 3; i++) ui_layout_append(row, ui_button_new());
    ui_window_append_child(w, row);
    // A layout without children draws nothing, not even its background.
    uint32_t empty_window = content_window({400, 450, 100, 30});
    uint32_t empty = ui_layout_new();
    ui_layout_set_background(empty, &red);
    ui_window_append_child(empty_window, empty);
    frame();
    draw();

    EXPECT_EQ(gl_read_pixel(255, 300), (rgba8{255, 0, 0, 255}));
    for (int x : {307, 400, 493}) EXPECT_TRUE(gl_near(gl_read_pixel(x, 300), GREY_NORMAL)) << "cell at x " << x;
    EXPECT_TRUE(gl_near(gl_read_pixel(400, 450), CONTENT_GREY)) << gl_read_pixel(400, 450);
}

TEST_F(UiDrawTest, AButtonFaceIsDrawnOverTheButtonsBox) {
    uint32_t w = content_window({400, 300, 60, 20});
    uint32_t button = ui_button_new();
    uint32_t face = ui_image_new();
    ui_image_set_stamp(face, gfx_white_texture());  // fitted: a 40 by 40 white square
    ui_button_set_label(button, face);
    ui_window_append_child(w, button);
    frame();
    draw();
    EXPECT_EQ(gl_read_pixel(400, 300), WHITE);
    EXPECT_TRUE(gl_near(gl_read_pixel(350, 300), GREY_NORMAL)) << gl_read_pixel(350, 300);
    move(350, 300);  // the face never takes hot: the button does
    EXPECT_EQ(ui_get_hot(), button);
}

namespace {

// Horizontal extent of the dark pixels on row y, over the clear colour.
struct ink_span {
    int left = -1, right = -1;
};
ink_span ink_on_row(int y) {
    ink_span span;
    for (int x = 0; x < GL_FIXTURE_WIDTH; x++) {
        rgba8 p = gl_read_pixel(x, y);
        if (p.b > 100) continue;  // the blue clear colour; black text pulls it down
        if (span.left < 0) span.left = x;
        span.right = x;
    }
    return span;
}

}  // namespace

TEST_F(UiDrawTest, LabelsAlignInTheirRectangleAndCentredTextOverflowsEvenly) {
    struct {
        const char* name;
        uint32_t alignment;
        vec4 rect;
        float left, right;  // expected ink edges; -1: only the centre is checked
    } cases[] = {
        {"left", UI_ALIGN_LEFT, {400, 300, 150, 20}, 250, -1},
        {"right", UI_ALIGN_RIGHT, {400, 300, 150, 20}, -1, 550},
        {"centred", UI_ALIGN_CENTER, {400, 300, 150, 20}, -1, -1},
        {"centred, narrower than its text", UI_ALIGN_CENTER, {400, 300, 20, 20}, -1, -1},
    };
    uint32_t label = ui_label_new();
    ui_label_set_text(label, "Mmmm label text");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui_label_set_alignment(label, c.alignment);
        gfx_clear();
        gfx_draw_begin(nullptr);
        ui_event event{};
        event.code = UI_EVENT_DRAW;
        ui_call_event(label, &event, &c.rect);
        gfx_draw_end();
        // The widest extent over the rows of the text block.
        ink_span span;
        for (int y = 290; y <= 310; y++) {
            ink_span row = ink_on_row(y);
            if (row.left < 0) continue;
            if (span.left < 0 || row.left < span.left) span.left = row.left;
            if (row.right > span.right) span.right = row.right;
        }
        ASSERT_GE(span.left, 0) << "no text drawn";
        if (c.left >= 0) {
            EXPECT_NEAR(span.left, c.left, 4);
        }
        if (c.right >= 0) {
            EXPECT_NEAR(span.right, c.right, 4);
        }
        if (c.alignment == UI_ALIGN_CENTER) {
            EXPECT_NEAR((span.left + span.right) / 2.0, 400, 3);
        }
        if (c.rect.z < 50) {
            EXPECT_LT(span.left, c.rect.x - c.rect.z);  // a label pushes no clip of its own
            EXPECT_GT(span.right, c.rect.x + c.rect.z);
        }
        // Vertically centred: the ink of a text without descenders sits from
        // above the rectangle's middle to a little below it.
        int top = -1, bottom = -1;
        for (int y = 270; y <= 330; y++) {
            if (ink_on_row(y).left < 0) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        EXPECT_NEAR((top + bottom) / 2.0, c.rect.y, 4) << "ink rows " << top << " to " << bottom;
    }
}

// --- tileset selector ---

// The terrain sheet replaced by 16 by 16 texels, texel (c, r) of colour
// (16c + 8, 16r + 8, 200), so every drawn cell names the sheet cell it shows.
struct TilesetRenderTest : UiTest {
    static rgba8 sheet_color(int c, int r) { return {uint8_t(16 * c + 8), uint8_t(16 * r + 8), 200, 255}; }
    void SetUp() override {
        UiTest::SetUp();
        std::vector<rgba8> pixels;
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++) pixels.push_back(sheet_color(c, r));
        gl_install_texture(SPRITE_TERRAIN, 16, 16, pixels);
    }
};

// A selector with room for all of it: the eraser's cell at (40, 20), the
// sheet's cells 38 pixels below it, 32 pixels each.
struct TilesetLayout {
    static constexpr int LEFT = 40, TOP = 20, CELLS_TOP = 20 + 38, CELL = 32;
    static int cell_x(int value) { return LEFT + (value - 1) % 16 * CELL; }
    static int cell_y(int value) { return CELLS_TOP + (value - 1) / 16 * CELL; }
};

TEST_F(TilesetRenderTest, ValueVShowsSheetCellVMinusOneBelowTheEraser) {
    using L = TilesetLayout;
    uint32_t w = content_window({300, 300, 260, 280});  // no bars
    ui_window_append_child(w, ui_tileset_sel_new());
    frame();
    draw();
    struct {
        int value;
        rgba8 expected;
    } cases[] = {
        {1, sheet_color(0, 0)},  {2, sheet_color(1, 0)},     {16, sheet_color(15, 0)},
        {17, sheet_color(0, 1)}, {255, sheet_color(14, 15)}, {256, sheet_color(15, 15)},
    };
    for (auto& c : cases)
        EXPECT_EQ(gl_read_pixel(L::cell_x(c.value) + 16, L::cell_y(c.value) + 16), c.expected)
            << "tile value " << c.value;
    // The eraser: a dark cell crossed out in red, its cross through the middle.
    const rgba8 eraser_back = gl_read_pixel(L::LEFT + 4, L::TOP + 16);
    EXPECT_LT(eraser_back.r + eraser_back.g + eraser_back.b, 120) << eraser_back;
    const rgba8 cross = gl_read_pixel(L::LEFT + 16, L::TOP + 16);
    EXPECT_GT(cross.r, 180) << cross;
    EXPECT_LT(cross.g, 100) << cross;
    // Faint lines on the cell borders: lighter than the cell beside them, not white.
    for (int value : {1, 4, 16}) {
        const rgba8 edge = gl_read_pixel(L::cell_x(value), L::cell_y(value) + 16);
        const rgba8 inside = sheet_color((value - 1) % 16, 0);
        EXPECT_GT(edge.g, inside.g) << "left border of tile " << value;
        EXPECT_NE(edge, WHITE);
    }
}

// The chosen tile, and only it, is outlined in yellow just inside its cell.
TEST_F(TilesetRenderTest, TheChosenTileIsOutlined) {
    using L = TilesetLayout;
    uint32_t w = content_window({300, 300, 260, 280});
    const uint32_t selector = ui_tileset_sel_new();
    ui_window_append_child(w, selector);
    frame();
    const rgba8 yellow{255, 255, 0, 255};
    struct cell {
        int value, x, y;  // the cell's top-left
    } const cells[] = {
        {0, L::LEFT, L::TOP},
        {18, L::cell_x(18), L::cell_y(18)},
        {256, L::cell_x(256), L::cell_y(256)},
    };
    for (const cell& chosen : cells) {
        SCOPED_TRACE(chosen.value);
        ui_tileset_sel_set_selected(selector, chosen.value);
        gfx_clear();
        draw();
        for (const cell& c : cells) {
            // The outline's left and top sides, half way along.
            const bool marked = chosen.value == c.value;
            EXPECT_EQ(gl_read_pixel(c.x + 1, c.y + 16) == yellow, marked) << "left side of " << c.value;
            EXPECT_EQ(gl_read_pixel(c.x + 16, c.y + 1) == yellow, marked) << "top side of " << c.value;
        }
    }
}

// A block is outlined as one rectangle around all its cells.
TEST_F(TilesetRenderTest, AChosenBlockIsOutlinedAroundItsCells) {
    using L = TilesetLayout;
    uint32_t w = content_window({300, 300, 260, 280});
    const uint32_t selector = ui_tileset_sel_new();
    ui_window_append_child(w, selector);
    frame();
    ui_tileset_sel_set_selected(selector, 18);
    ui_tileset_sel_set_span(selector, 2, 3);  // values 18, 19 / 34, 35 / 50, 51
    draw();
    const rgba8 yellow{255, 255, 0, 255};
    struct probe {
        const char* where;
        int x, y;
        bool outlined;
    } const probes[] = {
        {"left side at the top row", L::cell_x(18) + 1, L::cell_y(18) + 16, true},
        {"left side at the bottom row", L::cell_x(50) + 1, L::cell_y(50) + 16, true},
        {"top side over the right column", L::cell_x(19) + 16, L::cell_y(19) + 1, true},
        {"right side", L::cell_x(19) + 32 - 2, L::cell_y(35) + 16, true},
        {"bottom side", L::cell_x(51) + 16, L::cell_y(51) + 32 - 2, true},
        {"between the block's own cells", L::cell_x(35) + 1, L::cell_y(35) + 16, false},
        {"the cell right of it", L::cell_x(20) + 1, L::cell_y(20) + 16, false},
    };
    for (const probe& p : probes) EXPECT_EQ(gl_read_pixel(p.x, p.y) == yellow, p.outlined) << p.where;
}

TEST_F(TilesetRenderTest, ScrollBarsAreDrawnOverTheGrid) {
    uint32_t w = content_window({300, 300, 150, 150});
    ui_window_append_child(w, ui_tileset_sel_new());
    frame();
    draw();
    // Both bars at step 0: the handles at the top and the left end.
    EXPECT_TRUE(gl_near(gl_read_pixel(445, 200), GREY_NORMAL)) << gl_read_pixel(445, 200);
    EXPECT_TRUE(gl_near(gl_read_pixel(445, 420), TRACK_GREY)) << gl_read_pixel(445, 420);
    EXPECT_TRUE(gl_near(gl_read_pixel(200, 445), GREY_NORMAL)) << gl_read_pixel(200, 445);
    EXPECT_TRUE(gl_near(gl_read_pixel(400, 445), TRACK_GREY)) << gl_read_pixel(400, 445);
}
