// The value-holding widgets: slider geometry and stepping, text input
// filtering, editing, scrolling and focus, and the tileset selector's scroll
// bars and picks, driven through the main loop's entry points.
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "ui_fixture.hpp"
#include "widgets/ui_style.hpp"
#include "graphics_font.hpp"

// --- slider ---

struct SliderTest : UiTest {
    uint32_t slider = 0;
    callback_log log;
    void SetUp() override {
        UiTest::SetUp();
        uint32_t w = content_window({100, 20, 50, 10});
        slider = ui_slider_new();
        ui_slider_set_precision(slider, 10);
        ui_slider_set_callback(slider, &log, callback_log::record);
        ui_window_append_child(w, slider);
        frame();
    }
    int32_t step() const { return static_cast<const ui_slider*>(ui_data(slider))->value; }
};

TEST_F(SliderTest, HandleCentreRunsAlongTheTrack) {
    const vec4 rect{100, 20, 50, 10};
    struct {
        int32_t step;
        float centre;
    } cases[] = {{0, 55}, {10, 145}, {5, 100}};
    for (auto& c : cases) {
        ui_slider_set_value_raw(slider, c.step);
        slider_geometry g = slider_info(static_cast<const ui_slider*>(ui_data(slider)), &rect);
        EXPECT_FLOAT_EQ(g.track, 45);
        EXPECT_FLOAT_EQ(g.handle.x, c.centre) << "step " << c.step;
        EXPECT_FLOAT_EQ(g.handle.y, 20);
        EXPECT_FLOAT_EQ(g.handle.z, 5);
        EXPECT_FLOAT_EQ(g.handle.w, 10);  // spans the slider's full thickness
    }
}

TEST_F(SliderTest, AutomaticAndVerticalHandles) {
    ui_slider s{};
    s.precision = 9;
    s.value = 0;
    s.handle_size = -1;
    s.vertical = true;
    const vec4 rect{10, 200, 5, 100};
    slider_geometry g = slider_info(&s, &rect);
    EXPECT_FLOAT_EQ(g.handle.w, 10);  // 100 / (9 + 1)
    EXPECT_FLOAT_EQ(g.track, 90);
    EXPECT_FLOAT_EQ(g.handle.y, 110);  // top is step 0
    EXPECT_FLOAT_EQ(g.handle.x, 10);
}

TEST_F(SliderTest, PressJumpsToThePointerThenDraggingClampsAtTheEnd) {
    log.calls = 0;
    move(120, 20);
    press();
    EXPECT_EQ(ui_get_active(), slider);
    EXPECT_EQ(step(), 7);  // round((10 + 10 * 20 / 45) / 2)
    EXPECT_EQ(log.calls, 1);
    move(300, 20);
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(log.calls, 2);
    move(400, 500);  // further out: clamped, no new step, no call
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(log.calls, 2);
    move(-50, 20);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(log.calls, 3);
    release();
    EXPECT_EQ(ui_get_active(), 0u);
    EXPECT_EQ(log.calls, 3);  // releasing does not call back
    move(120, 20);
    EXPECT_EQ(step(), 0);  // no longer dragging
}

TEST_F(SliderTest, SetValueTruncatesToAStepWithoutClamping) {
    ui_slider_set_min_value(slider, 1);
    ui_slider_set_max_value(slider, 32);
    ui_slider_set_precision(slider, 31);
    ui_slider_set_value(slider, 5);
    EXPECT_EQ(step(), 4);
    EXPECT_FLOAT_EQ(ui_slider_get_value(slider), 5.0f);
    EXPECT_EQ(log.calls, 1);
    ui_slider_set_value(slider, 5);  // same step: no call
    EXPECT_EQ(log.calls, 1);
    ui_slider_set_value(slider, 0);
    EXPECT_EQ(step(), -1);
    EXPECT_FLOAT_EQ(ui_slider_get_value(slider), 0.0f);
    EXPECT_EQ(log.calls, 2);
    char label[16];
    snprintf(label, sizeof label, "%0.2f", ui_slider_get_value(slider));
    EXPECT_STREQ(label, "0.00");
}

TEST_F(SliderTest, AHandleAsLongAsTheSliderIsNotMovedByDragging) {
    ui_slider_set_handle_size(slider, 50);  // no travel left
    ui_slider_set_value_raw(slider, 3);
    move(120, 20);
    press();
    move(140, 20);
    release();
    EXPECT_EQ(step(), 3);
}

// --- text input ---

struct TextInputTest : UiTest {
    uint32_t input = 0;
    uint32_t other = 0;
    uint32_t window_of_fields = 0;
    void SetUp() override {
        UiTest::SetUp();
        window_of_fields = content_window({200, 200, 100, 40});
        const uint32_t w = window_of_fields;
        uint32_t column = ui_layout_new();
        ui_layout_set_order(column, UI_LAYOUT_VERTICAL);
        input = ui_text_input_new();  // cell (200, 180, 100, 20)
        other = ui_text_input_new();  // cell (200, 220, 100, 20)
        ui_layout_append(column, input);
        ui_layout_append(column, other);
        ui_window_append_child(w, column);
        frame();
    }
    static std::string text_of(uint32_t h) {
        strview view;
        ui_text_input_get_str(&view, h);
        return std::string(reinterpret_cast<const char*>(view.begin), view.end - view.begin);
    }
    static const ui_text_input* record(uint32_t h) { return static_cast<const ui_text_input*>(ui_data(h)); }
    static void type(const char* text) { ui_text(text, strlen(text)); }
};

TEST_F(TextInputTest, HoveringLeavesHotWithTheParentAndAClickStartsEditing) {
    SDL_StopTextInput();
    move(200, 180);
    EXPECT_NE(ui_get_hot(), input);
    press();
    EXPECT_EQ(ui_get_text_active(), input);
    EXPECT_TRUE(SDL_IsTextInputActive());  // the platform now sends typed text
    release();
    EXPECT_EQ(ui_get_text_active(), input);
    click(600, 500);  // anywhere else ends it
    EXPECT_EQ(ui_get_text_active(), 0u);
    frame();
    // Typing that comes in one batch with the next click on a field is
    // translated before the click is seen: text input stays on while fields show.
    EXPECT_TRUE(SDL_IsTextInputActive());
    ui_deparent(window_of_fields);  // the fields' window closes
    frame();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "no field on screen";
    SDL_StopTextInput();
    ui_child_append(ui_root(), window_of_fields);
    frame();
    EXPECT_TRUE(SDL_IsTextInputActive()) << "a field on screen again, none focused";
}

TEST_F(TextInputTest, ClickingAnotherFieldMovesEditingThereInEitherVisitOrder) {
    for (auto [from, to] : {std::pair{input, other}, std::pair{other, input}}) {
        float from_y = from == input ? 180 : 220, to_y = to == input ? 180 : 220;
        click(200, from_y);
        ASSERT_EQ(ui_get_text_active(), from);
        click(200, to_y);
        EXPECT_EQ(ui_get_text_active(), to);
        click(600, 500);
    }
}

TEST_F(TextInputTest, TheFilterJudgesTheFirstCodePoint) {
    click(200, 180);
    type("a");
    EXPECT_EQ(text_of(input), "a");
    EXPECT_EQ(record(input)->cursor, 1);
    type("\xC3\xA9");      // U+00E9 is not printable ASCII
    type("\xE2\x82\xAC");  // nor is U+20AC
    type("\t");
    EXPECT_EQ(text_of(input), "a");
    type("bc");  // several characters: taken whole
    EXPECT_EQ(text_of(input), "abc");
    EXPECT_EQ(record(input)->cursor, 3);

    for (ui_text_filter digits : {ui_text_filter_digit, ui_text_filter{isdigit}}) {
        ui_text_input_clear(input);
        ui_text_input_set_filter(input, digits);
        type("7");
        type("x");
        EXPECT_EQ(text_of(input), "7");
    }
    EXPECT_EQ(text_of(other), "");
}

// Whatever the filter says of the first character, the rest of the event must
// be well-formed UTF-8 too, or nothing of it lands in the field.
TEST_F(TextInputTest, TextThatIsNotWellFormedUtf8AnywhereIsRefusedWhole) {
    click(200, 180);
    ui_text_input_set_filter(input, [](int32_t) -> int32_t { return 1; });
    struct utf8_case {
        std::string_view bytes;
        bool taken;
        const char* what;
    };
    const utf8_case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "two-, three- and four-byte characters"},
        {"ab\xC3(cd", false, "a lead byte in the middle without its continuation"},
        {"ab\xA9"
         "cd",
         false, "a continuation byte in the middle without a lead"},
        {"abc\xE2\x82", false, "the last character cut short"},
        // The event ends before the euro sign's last byte, which lies just past it.
        {std::string_view("abc\xE2\x82\xAC", 5), false, "the last character cut short by the length"},
        {"a\xC0\xAF", false, "an overlong slash"},
        {"a\xE0\x80\xAF", false, "an overlong slash in three bytes"},
        {"a\xED\xA0\x80", false, "a surrogate"},
        {"a\xF4\x90\x80\x80", false, "past U+10FFFF"},
        {"a\xF8\x90\x80\x80", false, "no lead byte of UTF-8"},
    };
    for (const utf8_case& c : cases) {
        ui_text_input_clear(input);
        ui_text(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text_of(input), c.taken ? std::string(c.bytes) : std::string()) << c.what;
        EXPECT_EQ(record(input)->cursor, c.taken ? (int32_t)c.bytes.size() : 0) << c.what;
    }
}

// The filter asks the font, which the renderer reads: the fixture starts it.
using TextFilterTest = UiTest;

TEST_F(TextFilterTest, TheDrawableFilterTakesWhatTheFontHasAndNoControls) {
    const font_info* font = gfx_font_get(UI_FONT);
    ASSERT_TRUE(font && font->count > 0) << "the renderer reads the font";
    struct filter_case {
        int32_t code_point;
        bool taken;
    };
    const filter_case cases[] = {
        {'a', true},   {' ', true},  {'~', true},     {0xE9, true},                  // e acute
        {0xA0, true},  {0xFF, true}, {0x1F, false},   {0x7F, false}, {0x85, false},  // C1 control
        {'\t', false}, {-1, false},  {0x20AC, false},                                // the euro sign: not in the font
    };
    for (const filter_case& c : cases) EXPECT_EQ(ui_text_filter_drawable(c.code_point) != 0, c.taken) << c.code_point;
}

TEST_F(TextInputTest, EditingKeysStepWholeCharactersAndStopAtTheEnds) {
    click(200, 180);
    ui_key(UI_KEY_LEFT);
    ui_key(UI_KEY_BACKSPACE);
    EXPECT_EQ(record(input)->cursor, 0);
    EXPECT_EQ(text_of(input), "");

    ui_text_input_set_filter(input, [](int32_t) -> int32_t { return 1; });
    type("a");
    type("\xC3\xA9");  // two bytes
    type("b");
    ASSERT_EQ(record(input)->cursor, 4);
    ui_key(UI_KEY_RIGHT);
    EXPECT_EQ(record(input)->cursor, 4);
    ui_key(UI_KEY_LEFT);
    ui_key(UI_KEY_LEFT);
    EXPECT_EQ(record(input)->cursor, 1);  // stepped over both bytes of the é
    ui_key(UI_KEY_RIGHT);
    EXPECT_EQ(record(input)->cursor, 3);
    ui_key(UI_KEY_BACKSPACE);
    EXPECT_EQ(text_of(input), "ab");
    EXPECT_EQ(record(input)->cursor, 1);
    type("Z");  // inserted at the caret
    EXPECT_EQ(text_of(input), "aZb");
    for (uint32_t key : {UI_KEY_UP, UI_KEY_DOWN, UI_KEY_RETURN}) ui_key(key);
    EXPECT_EQ(text_of(input), "aZb");
    EXPECT_EQ(record(input)->cursor, 2);
    ui_key(UI_KEY_LEFT);
    ui_key(UI_KEY_LEFT);
    ui_key(UI_KEY_BACKSPACE);
    EXPECT_EQ(text_of(input), "aZb");
}

TEST_F(TextInputTest, ClearEmptiesTextCaretAndScroll) {
    click(200, 180);
    type("abc");
    ui_text_input_clear(input);
    EXPECT_EQ(text_of(input), "");
    EXPECT_EQ(record(input)->cursor, 0);
    EXPECT_EQ(record(input)->scroll, 0);
}

// --- tileset selector ---

// The selector's layout: the eraser's 32-pixel cell at the top-left, a
// 6-pixel gap, then the sheet's 16 by 16 cells, value r * 16 + c + 1.
constexpr float TILESET_CELL = 32, TILESET_CELLS_DOWN = 32 + 6;

// A selector over a 16 by 16 sheet of plain texels (every cell a picture).
struct TilesetTest : UiTest {
    uint32_t selector = 0;
    callback_log log;
    const vec4 rect{300, 300, 150, 150};
    void SetUp() override {
        UiTest::SetUp();
        gl_install_texture(SPRITE_TERRAIN, 16, 16, std::vector<rgba8>(16 * 16, rgba8{90, 160, 60, 255}));
        selector = make(rect);
        ui_tileset_sel_set_cbk(selector, &log, callback_log::record);
    }
    static uint32_t make(vec4 at) {
        uint32_t w = content_window(at);
        uint32_t h = ui_tileset_sel_new();
        ui_window_append_child(w, h);
        frame();
        return h;
    }
    const ui_tileset_sel* sel() const { return static_cast<const ui_tileset_sel*>(ui_data(selector)); }
    const ui_slider* bar(uint32_t h) const { return static_cast<const ui_slider*>(ui_data(h)); }
};

TEST_F(TilesetTest, BothBarsAreSizedToTheOverhang) {
    EXPECT_EQ(sel()->rows, 16);
    EXPECT_EQ(sel()->cols, 16);
    move(300, 300);
    const ui_slider* v = bar(sel()->vscroll);
    const ui_slider* h = bar(sel()->hscroll);
    // 550 pixels high (eraser, gap, 16 rows) in 300, plus the extra travel.
    EXPECT_FLOAT_EQ(v->max_value, 260);
    EXPECT_EQ(v->precision, 260);
    EXPECT_NEAR(v->handle_size, 150.0 * 150 / 275, 1e-4);
    EXPECT_FLOAT_EQ(h->max_value, 222);
    EXPECT_EQ(h->precision, 222);
    EXPECT_NEAR(h->handle_size, 145.0 * 150 / 256, 1e-4);
    EXPECT_TRUE(v->vertical);
    EXPECT_FALSE(h->show_label);

    // The bottom bar spans x - 150 to x + 140; the right bar the last 10 pixels.
    move(300 - 149, 447);
    EXPECT_EQ(ui_get_hot(), sel()->hscroll);
    move(300 + 139, 447);
    EXPECT_EQ(ui_get_hot(), sel()->hscroll);
    move(300 + 141, 447);
    EXPECT_EQ(ui_get_hot(), sel()->vscroll);
    move(300 + 145, 160);
    EXPECT_EQ(ui_get_hot(), sel()->vscroll);
    move(300, 300);
    EXPECT_EQ(ui_get_hot(), selector);
}

TEST_F(TilesetTest, ALeftPressPicksTheCellUnderThePointer) {
    struct pick_case {
        const char* name;
        float scroll_x;
        float x, y;        // from the widget's top-left
        int32_t expected;  // -1: no pick
    } const cases[] = {
        {"column 1 of row 1", 0, 40, TILESET_CELLS_DOWN + 32 + 8, 16 + 2},
        {"the eraser", 0, 10, 10, 0},
        {"right of the eraser, over its name", 0, 60, 10, -1},
        {"the gap between eraser and cells", 0, 10, TILESET_CELL + 3, -1},
        {"scrolled 100 pixels: column 4", 100, 40, TILESET_CELLS_DOWN + 32 + 8, 16 + 5},
    };
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_slider_set_value(sel()->hscroll, c.scroll_x);  // its callback moves the cells
        ASSERT_FLOAT_EQ(sel()->scroll.x, c.scroll_x);
        ui_tileset_sel_set_selected(selector, 99);
        const int calls = log.calls;
        move(150 + c.x, 150 + c.y);
        press();
        release();
        EXPECT_EQ(ui_tileset_sel_get_selected(selector), c.expected < 0 ? 99 : c.expected);
        EXPECT_EQ(log.calls, calls + (c.expected < 0 ? 0 : 1));
        if (c.expected >= 0) {
            EXPECT_EQ(log.last, selector);
        }
    }
    press(UI_MOUSE_RIGHT);
    EXPECT_EQ(ui_tileset_sel_get_selected(selector), 16 + 5) << "only the left button picks";
}

TEST_F(TilesetTest, DraggingTheVerticalBarScrollsTheCells) {
    move(300 + 145, 150 + 5);
    press();
    move(300 + 145, 600);  // to the bottom: the bar's maximum
    release();
    EXPECT_FLOAT_EQ(sel()->scroll.y, 260);
    EXPECT_EQ(sel()->scroll.x, 0);
    // The last row is now just above the bottom bar: the pick is row 15.
    move(150 + 5, 150 + 300 - 15);
    press();
    EXPECT_EQ((ui_tileset_sel_get_selected(selector) - 1) / 16, 15);
}

TEST_F(TilesetTest, TheWheelScrollsWithinTheOverhangOnly) {
    move(300, 300);  // the widget learns its size from its events
    struct wheel_case {
        float dx, dy;
        bool moves;
        vec2 scroll;
    } const cases[] = {
        {0, -32, false, {0, 0}},     // up at the top: nothing to show
        {0, 100, true, {0, 100}},    //
        {0, 1000, true, {0, 260}},   // stops at the bars' maximum
        {0, 5, false, {0, 260}},     //
        {-5, 0, false, {0, 260}},    // left at the left edge
        {500, 0, true, {222, 260}},  // sideways
    };
    for (const wheel_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        EXPECT_EQ(ui_tileset_sel_scroll_by(selector, c.dx, c.dy), c.moves);
        EXPECT_FLOAT_EQ(sel()->scroll.x, c.scroll.x);
        EXPECT_FLOAT_EQ(sel()->scroll.y, c.scroll.y);
    }
    // The bars show where the wheel left the cells.
    EXPECT_FLOAT_EQ(ui_slider_get_value(sel()->vscroll), 260);
    EXPECT_FLOAT_EQ(ui_slider_get_value(sel()->hscroll), 222);
}

TEST_F(TilesetTest, ASelectorLargerThanItsCellsShowsNoBarsAndScrollsNot) {
    const uint32_t big = make({300, 300, 260, 280});  // cells from (40, 20 + 38)
    const auto* s = static_cast<const ui_tileset_sel*>(ui_data(big));
    move(300 + 255, 300 + 275);  // where bars would be; beyond the cells
    EXPECT_EQ(ui_get_hot(), big);
    EXPECT_EQ(static_cast<const ui_slider*>(ui_data(s->vscroll))->precision, 64);  // never set up
    ui_tileset_sel_set_selected(big, 7);
    press();
    EXPECT_EQ(ui_tileset_sel_get_selected(big), 7) << "beyond the cells nothing is picked";
    EXPECT_FALSE(ui_tileset_sel_scroll_by(big, 0, 50));
    move(40 + 512 - 1, 20 + TILESET_CELLS_DOWN + 512 - 1);  // the last cell, value 256
    press();
    EXPECT_EQ(ui_tileset_sel_get_selected(big), 256);
}

// Where the picker says a cell is, a click picks that cell.
// A left drag from a cell picks the rectangle it spans, whichever way it
// goes: the press picks its cell at once, the release the block.
TEST_F(TilesetTest, ADragOverTheCellsPicksARectangleOfThem) {
    const auto at = [&](int32_t value) {
        vec2 p;
        EXPECT_TRUE(ui_tileset_sel_cell_centre(selector, &rect, value, &p)) << value;
        return p;
    };
    struct drag_case {
        const char* name;
        int32_t from, to;           // cells pressed and released over
        int32_t first, cols, rows;  // the block picked: top-left value and size
        int calls;                  // callbacks: the press's pick, and the block's when larger than a cell
    } const cases[] = {
        {"down and right", 18, 16 * 2 + 4, 18, 3, 2, 2},
        {"up and left", 16 * 2 + 4, 18, 18, 3, 2, 2},
        {"up and right", 16 * 2 + 2, 20, 18, 3, 2, 2},
        {"back onto the pressed cell", 18, 18, 18, 1, 1, 1},
        {"past the widget's right edge: the columns to the sheet's last", 24, -1, 24, 9, 1, 2},
    };
    for (const drag_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int calls = log.calls;
        const vec2 from = at(c.from);
        const vec2 to = c.to < 0 ? vec2{2000, from.y} : at(c.to);
        move(from.x, from.y);
        press();
        EXPECT_EQ(log.calls, calls + 1) << "the press picks its cell";
        EXPECT_TRUE(ui_tileset_sel_dragging(selector));
        move((from.x + to.x) / 2, (from.y + to.y) / 2);
        move(to.x, to.y);
        release();
        EXPECT_FALSE(ui_tileset_sel_dragging(selector));
        int32_t cols = 0, rows = 0;
        ui_tileset_sel_get_span(selector, &cols, &rows);
        EXPECT_EQ(ui_tileset_sel_get_selected(selector), c.first);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(log.calls, calls + c.calls);
        EXPECT_EQ(ui_get_active(), 0u) << "the release lets the pointer go";
    }
    // A press on the eraser starts no drag.
    const vec2 eraser = at(0);
    move(eraser.x, eraser.y);
    press();
    EXPECT_FALSE(ui_tileset_sel_dragging(selector));
    release();
}

TEST_F(TilesetTest, ACellsCentreIsWhereAClickPicksIt) {
    for (int32_t value : {0, 1, 2, 17, 40}) {
        SCOPED_TRACE(value);
        vec2 at;
        ASSERT_TRUE(ui_tileset_sel_cell_centre(selector, &rect, value, &at));
        move(at.x, at.y);
        press();
        release();
        EXPECT_EQ(ui_tileset_sel_get_selected(selector), value);
    }
    vec2 at;
    EXPECT_FALSE(ui_tileset_sel_cell_centre(selector, &rect, 16 * 15 + 1, &at)) << "below the widget's edge";
    EXPECT_FALSE(ui_tileset_sel_cell_centre(selector, &rect, 16 * 16 + 1, &at)) << "not a cell of the sheet";
}

TEST_F(UiTest, TheFieldScrollsToKeepTheCaretBetweenItsEdges) {
    const vec4 field{200, 200, 50, 10};  // 100 pixels wide
    uint32_t w = content_window(field);
    uint32_t input = ui_text_input_new();
    ui_window_append_child(w, input);
    frame();
    click(200, 200);
    auto record = [&] { return static_cast<const ui_text_input*>(ui_data(input)); };
    auto caret_on_screen = [&] {
        const ui_text_input* in = record();
        strview before{in->text.data, in->text.data + in->cursor};
        vec2 half;
        gfx_font_size_view(&half, 1, 0.375f, &before);
        return field.x - field.z + 2 * half.x - in->scroll;
    };
    auto expect_caret_inside = [&](const char* when) {
        float x = caret_on_screen();
        EXPECT_GE(x, field.x - field.z - 1e-3f) << when;
        EXPECT_LE(x, field.x + field.z + 1e-3f) << when;
    };

    const char* alphabet = "abcdefghijklmnopqrstuvwxyz";
    for (const char* c = alphabet; *c; c++) {
        ui_text(c, 1);
        ui_draw();
        expect_caret_inside("typing");
    }
    ASSERT_GT(record()->scroll, 0) << "the alphabet should not fit in 100 pixels";
    EXPECT_NEAR(caret_on_screen(), field.x + field.z, 1e-3f);  // held on the right edge
    float widest = record()->scroll;

    for (int i = 0; i < 26; i++) {
        ui_key(UI_KEY_LEFT);
        ui_draw();
        expect_caret_inside("moving left");
        EXPECT_LE(record()->scroll, widest);
    }
    EXPECT_EQ(record()->cursor, 0);
    EXPECT_EQ(record()->scroll, 0);  // back at the start: nothing hidden on the left
}

// --- robustness ---

// Callbacks that grow the pool (moving every record) and delete objects while
// the tree is being walked, under a long seeded stream of pointer, key and
// text events: nothing may read a moved or freed record (the sanitizer build
// checks), and every field keeps its caret inside its text.
struct StressLog {
    std::vector<uint32_t> spawned;
    int spawns = 0, closes = 0;
    static void spawn(uint32_t h, void* user_data) {
        (void)h;
        auto* log = static_cast<StressLog*>(user_data);
        log->spawns++;
        for (int i = 0; i < 8; i++) {
            uint32_t w = ui_window_new();
            ui_window_append_child(w, ui_text_input_new());
            ui_map(w);
            log->spawned.push_back(w);
        }
    }
    static void close_oldest(uint32_t h, void* user_data) {
        (void)h;
        auto* log = static_cast<StressLog*>(user_data);
        log->closes++;
        if (log->spawned.empty()) return;
        ui_del_object(log->spawned.front());
        log->spawned.erase(log->spawned.begin());
    }
};

TEST_F(UiTest, CallbacksThatChangeThePoolDuringDispatchAreSafe) {
    StressLog log;
    uint32_t w = ui_window_new();
    const vec2 size{200, 150};
    ui_window_set_size(w, &size);
    // Content x 400..800, y 300..600: five 60-pixel rows, one per widget.
    ui_window_set_position(w, UI_ANCHOR_CENTER, &size);
    uint32_t column = ui_layout_new();
    ui_layout_set_order(column, UI_LAYOUT_VERTICAL);
    uint32_t grow = ui_button_new(), shrink = ui_checkbox_new(), slider = ui_slider_new();
    uint32_t input = ui_text_input_new(), tiles = ui_tileset_sel_new();
    ui_button_set_callback(grow, &log, StressLog::spawn);
    ui_checkbox_set_callback(shrink, &log, StressLog::close_oldest);
    ui_slider_set_callback(slider, &log, StressLog::spawn);
    ui_tileset_sel_set_cbk(tiles, &log, StressLog::close_oldest);
    ui_text_input_set_filter(input, [](int32_t) -> int32_t { return 1; });
    for (uint32_t c : {grow, shrink, slider, input, tiles}) ui_layout_append(column, c);
    ui_window_append_child(w, column);
    ui_map(w);
    frame();

    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const char* texts[] = {"a", "\xC3\xA9", "\xA9\xA9", "\xE2\x82", "xyz", ""};
    for (int i = 0; i < 3000; i++) {
        switch (next(6)) {
            case 0:
            case 1: move((float)(390 + next(420)), (float)(260 + next(350))); break;
            case 2: ui_mouse_button(next(3), next(2) == 0); break;
            case 3: ui_key(next(6)); break;
            case 4: {
                const char* text = texts[next(6)];
                ui_text(text, strlen(text));
                break;
            }
            case 5:
                ui_draw();
                frame();
                if (log.spawned.size() > 40) StressLog::close_oldest(0, &log);
                break;
        }
        if (!ui_is_dead(input)) {
            const auto* in = static_cast<const ui_text_input*>(ui_data(input));
            ASSERT_GE(in->cursor, 0);
            ASSERT_LE((uint64_t)in->cursor, in->text.size);
        }
    }
    // The stream did reach the callbacks and the field.
    EXPECT_GT(log.spawns, 0);
    EXPECT_GT(log.closes, 0);
    EXPECT_GT(static_cast<const ui_text_input*>(ui_data(input))->text.size, 0u);
}
