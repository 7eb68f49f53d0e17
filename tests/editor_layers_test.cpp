// Layers window through the editor's handlers and UI: what it lists, choosing
// from it and from the slider in step, the lock refusing every tool, hide and
// solo changing what is drawn in both modes, renaming in place, the add
// button, scrolling, and undo of every change the window makes.
#include "editor_layers.hpp"
#include "edit_collision.hpp"
#include "edit_tiles.hpp"
#include "editor_fixture.hpp"
#include "gl_fixture.hpp"
#include "map.hpp"
#include "widgets/widgets.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Where the window's pieces are on the 800 x 600 test window: its content
// starts at (6, 130); a top row (the add button), then 22-pixel layer rows.
constexpr int ADD_X = 58, TOP_ROW_Y = 141;
constexpr int NUMBER_X = 23, NAME_X = 134, EYE_X = 243, LOCK_X = 275;
constexpr int ROW0_Y = 163, ROW_PIXELS = 22;
constexpr int OUTSIDE_X = 600, OUTSIDE_Y = 400;  // over the map, clear of every window
// The "Layers" button, left of "Tiles" at the bottom right.
constexpr int LAYERS_BUTTON_X = 710, LAYERS_BUTTON_Y = 590;

constexpr int MAP_LEFT_OF_WINDOW = 340;

int row_y(int row) {
    return ROW0_Y + ROW_PIXELS * row;
}

struct EditorLayersTest : EditorTest {
    void SetUp() override {
        EditorTest::SetUp();
        place_camera(MAP_LEFT_OF_WINDOW, MAP_TOP, 16);  // the map right of the window
        editor.current_tile = 5;
        set_layer(0);
        if (!editor_layers_is_open()) click_at(LAYERS_BUTTON_X, LAYERS_BUTTON_Y);
        step();
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        if (editor_layers_is_open()) editor_layers_toggle();  // the open state is kept from test to test
        EditorTest::TearDown();
    }
    // One frame as the main loop runs it: the mode draws (and the window
    // follows the map), then the tree changes are applied.
    static void step() {
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        frame();
    }
    static void set_layer(int layer) {
        ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 0), layer);
    }
    static float slider_layer() { return ui_slider_get_value(editor_find(editor.general_window, UI_SLIDER, 0)); }
    static std::vector<int32_t> rows() {
        int32_t layers[MAP_LAYERS];
        const int32_t count = editor_layers_rows(layers);
        return std::vector<int32_t>(layers, layers + count);
    }
    // The row's number button: its highlight frame marks the current layer.
    static bool row_marked(int row) {
        const uint32_t button = editor_find(editor_layers_window(), UI_BUTTON, 1 + 3 * row);
        return button && static_cast<const ui_button*>(ui_data(button))->marked;
    }
    static void click_row(int row, int x) {
        click_at(x, row_y(row));
        step();
    }
    // A cell set as a tool sets it: through the editor, and redrawn.
    static void put(int32_t layer, int32_t x, int32_t y, int32_t value) {
        editor_set_tile(layer, x, y, value);
        editor_view_touch(editor.map, layer, x, y, x, y);
    }
    static void paint_cell(int x, int y) {
        int px, py;
        cell_pixel((float)x, (float)y, &px, &py);
        click_at(px, py);
    }
    // The map is drawn and the pixel inside cell (x, y), off its grid lines, read.
    static rgba8 drawn_at(int x, int y) {
        motion(OUTSIDE_X, OUTSIDE_Y);
        step();
        int px, py;
        cell_pixel((float)x, (float)y, &px, &py);
        return gl_read_pixel(px + 3, py + 3);
    }
    static void rename_row(int row, const std::string& text) {
        click_at(NAME_X, row_y(row));
        step();
        for (int i = 0; i < 40; i++) key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, true);
        for (int i = 0; i < 40; i++) key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
        type_each(text);
    }
};

}  // namespace

TEST_F(EditorLayersTest, ListsTheLayersHoldingTilesAndTheCurrentOneTopFirst) {
    EXPECT_EQ(rows(), (std::vector<int32_t>{0})) << "a new map lists only the current layer";
    editor_set_tile(5, 1, 1, 3);
    editor_set_tile(2, 0, 0, 3);
    strcpy(editor.map->layers[40].name, "sky");  // named: listed although empty
    step();
    EXPECT_EQ(rows(), (std::vector<int32_t>{40, 5, 2, 0}));
    EXPECT_TRUE(row_marked(3));
    editor_undo();  // layer 2 empty again
    step();
    EXPECT_EQ(rows(), (std::vector<int32_t>{40, 5, 0}));
    // Another map lists its own layers.
    new_map("8", "8");
    step();
    EXPECT_EQ(rows(), (std::vector<int32_t>{0}));
}

TEST_F(EditorLayersTest, ARowClickedBecomesCurrentAndTheSliderAndTheRowsStayInStep) {
    editor_set_tile(7, 0, 0, 3);
    editor_set_tile(3, 0, 0, 3);
    editor_set_tile(0, 0, 0, 3);
    step();
    ASSERT_EQ(rows(), (std::vector<int32_t>{7, 3, 0}));
    struct pick_case {
        const char* name;
        int x;  // where in the row the click lands
        int row;
        int32_t layer;
    };
    const pick_case cases[] = {
        {"the number", NUMBER_X, 0, 7},
        {"the name field", NAME_X, 1, 3},
        {"the number again", NUMBER_X, 2, 0},
    };
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.name);
        click_row(c.row, c.x);
        click_at(OUTSIDE_X + 100, 20);  // a name field clicked gives the keyboard back
        step();
        EXPECT_EQ(edit_tiles_get_layer(), c.layer);
        EXPECT_FLOAT_EQ(slider_layer(), (float)c.layer);
        for (int row = 0; row < 3; row++) {
            EXPECT_EQ(row_marked(row), row == c.row) << "row " << row;
        }
    }
    // The slider moves: the highlight follows, and a layer it reaches is listed.
    set_layer(3);
    step();
    EXPECT_TRUE(row_marked(1));
    set_layer(12);
    step();
    EXPECT_EQ(rows(), (std::vector<int32_t>{12, 7, 3, 0}));
    EXPECT_TRUE(row_marked(0));
    // Painting goes to the layer chosen in the window.
    click_row(2, NUMBER_X);
    paint_cell(4, 4);
    EXPECT_EQ(tile(3, 4, 4), 5);
}

TEST_F(EditorLayersTest, ALockedLayerTakesNothingFromAnyToolAndSaysSo) {
    put(0, 2, 2, 9);
    editor_set_tile(0, 0, 0, 9);
    step();
    click_row(0, LOCK_X);
    ASSERT_TRUE(editor.map->layers[0].flags & MAP_LAYER_LOCKED);
    struct tool_case {
        const char* name;
        void (*use)();
    };
    const tool_case cases[] = {
        {"pencil", [] { paint_cell(5, 5); }},
        {"a pencil stroke",
         [] {
             int x0, y0, x1, y1;
             cell_pixel(1, 6, &x0, &y0);
             cell_pixel(9, 6, &x1, &y1);
             drag(x0, y0, x1, y1);
         }},
        {"the eraser",
         [] {
             editor.current_tile = 0;
             paint_cell(2, 2);
             editor.current_tile = 5;
         }},
        {"fill",
         [] {
             click_at(112, 585);  // the fill tool
             paint_cell(8, 8);
             click_at(22, 585);  // the pencil again
         }},
        {"a Shift+drag rectangle",
         [] {
             int x0, y0, x1, y1;
             cell_pixel(2, 9, &x0, &y0);
             cell_pixel(6, 12, &x1, &y1);
             motion(x0, y0);
             key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
             button(x0, y0, SDL_BUTTON_LEFT, true);
             key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
             motion(x1, y1);
             button(x1, y1, SDL_BUTTON_LEFT, false);
             frame();
         }},
        {"the pencil called directly", [] { pencil_apply(3, 3); }},
        {"the fill called directly", [] { fill_apply(3, 3); }},
        {"a cell set without asking", [] { editor_set_tile(0, 3, 3, 5); }},
    };
    for (const tool_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> before(editor.map->tiles, editor.map->tiles + 16 * 16);
        editor_status("%s", "");
        c.use();
        EXPECT_EQ(std::vector<int32_t>(editor.map->tiles, editor.map->tiles + 16 * 16), before);
        if (std::string(c.name) != "a cell set without asking") {
            EXPECT_STREQ(editor_status_text(), "layer 0 is locked");
        }
    }
    click_row(0, LOCK_X);
    paint_cell(5, 5);
    EXPECT_EQ(tile(0, 5, 5), 5) << "unlocked, it takes paint again";
}

TEST_F(EditorLayersTest, HiddenLayersAreNotDrawnInEitherModeAndSoloShowsOneAlone) {
    put(1, 2, 2, 1);  // plain grass on layer 1
    put(3, 6, 2, 1);  // and on layer 3
    put(0, 0, 0, 1);
    step();
    set_layer(3);  // both at or below the current layer: opaque
    step();
    ASSERT_EQ(rows(), (std::vector<int32_t>{3, 1, 0}));
    const rgba8 grass = drawn_at(2, 2);
    ASSERT_FALSE(gl_near(grass, GL_FIXTURE_CLEAR, 8));
    ASSERT_TRUE(gl_near(drawn_at(6, 2), grass));

    click_row(1, EYE_X);  // hide layer 1
    EXPECT_TRUE(gl_near(drawn_at(2, 2), GL_FIXTURE_CLEAR)) << "hidden";
    EXPECT_TRUE(gl_near(drawn_at(6, 2), grass)) << "the other layer stays";
    click_at(MODE_COLLISION_X, MODE_Y);
    EXPECT_TRUE(gl_near(drawn_at(2, 2), GL_FIXTURE_CLEAR)) << "hidden in the collision mode too";
    click_at(MODE_TILES_X, MODE_Y);
    step();
    click_row(1, EYE_X);
    EXPECT_TRUE(gl_near(drawn_at(2, 2), grass)) << "shown again";

    editor_mark_saved();
    SDL_SetModState(KMOD_LALT);
    click_row(0, EYE_X);  // solo layer 3
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(editor_layers_solo(), 3);
    EXPECT_TRUE(gl_near(drawn_at(2, 2), GL_FIXTURE_CLEAR)) << "layer 1 is not drawn beside the solo layer";
    EXPECT_TRUE(gl_near(drawn_at(6, 2), grass));
    EXPECT_FALSE(editor_is_unsaved()) << "looking at one layer alone changes no map";
    SDL_SetModState(KMOD_LALT);
    click_row(0, EYE_X);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(editor_layers_solo(), -1);
    EXPECT_TRUE(gl_near(drawn_at(2, 2), grass)) << "the others come back";
}

TEST_F(EditorLayersTest, AlphaAfterAppliesToTheShownLayersAboveTheCurrentOne) {
    put(4, 2, 2, 1);
    editor_set_tile(4, 0, 0, 1);
    set_layer(4);
    const rgba8 grass = drawn_at(2, 2);
    set_layer(0);
    ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 1), 512);
    const rgba8 half = drawn_at(2, 2);
    EXPECT_NEAR(half.g, (grass.g + GL_FIXTURE_CLEAR.g) / 2.0, 4);
    click_row(0, EYE_X);  // rows: 4, 0
    ASSERT_TRUE(editor.map->layers[4].flags & MAP_LAYER_HIDDEN);
    EXPECT_TRUE(gl_near(drawn_at(2, 2), GL_FIXTURE_CLEAR));
    ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 1), 0);
}

TEST_F(EditorLayersTest, ANameIsTypedInPlaceKeptByReturnOrAClickAwayAndDroppedByEscape) {
    const std::string long_name(40, 'w');
    struct rename_case {
        const char* name;
        std::string typed;
        void (*finish)();
        const char* kept;
    };
    const rename_case cases[] = {
        {"Return keeps it", "back wall", press_return, "back wall"},
        {"a click on the map keeps it", "H\xc3\xa4user", [] { click_at(OUTSIDE_X, OUTSIDE_Y); }, "H\xc3\xa4user"},
        {"Escape drops it", "nothing", press_escape, "H\xc3\xa4user"},
        {"typing stops at 32 characters", long_name, press_return, "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
    };
    for (const rename_case& c : cases) {
        SCOPED_TRACE(c.name);
        rename_row(0, c.typed);
        c.finish();
        step();
        EXPECT_STREQ(editor.map->layers[0].name, c.kept);
        EXPECT_EQ(ui_get_text_active(), 0u);
        strview shown;
        ui_text_input_get_str(&shown, editor_find(editor_layers_window(), UI_TEXT_INPUT, 0));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.begin), (size_t)(shown.end - shown.begin)), c.kept);
    }
    EXPECT_TRUE(editor_is_unsaved());
}

// A Tiled file's own layer names fill the rows, its locked layer refuses paint.
TEST_F(EditorLayersTest, ATiledFilesLayerNamesShowInTheRows) {
    const std::string path = temp_path("named.tmx");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(R"(<map width="4" height="4"><layer name="Ground" width="4" height="4"><data encoding="csv">
        1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1</data></layer>
        <layer name="Trees &amp; bushes" visible="0" width="4" height="4"><data encoding="csv">
        0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0</data></layer>
        <layer name="Roof" locked="1" width="4" height="4"><properties><property name="layer" type="int" value="12"/>
        </properties><data encoding="csv">0,0,0,0,0,0,0,0,0,0,3,0,0,0,0,0</data></layer></map>)",
          f);
    fclose(f);
    load_from(path);
    step();
    remove(path.c_str());
    ASSERT_EQ(rows(), (std::vector<int32_t>{12, 1, 0}));
    const char* names[] = {"Roof", "Trees & bushes", "Ground"};
    for (int row = 0; row < 3; row++) {
        strview shown;
        ui_text_input_get_str(&shown, editor_find(editor_layers_window(), UI_TEXT_INPUT, row));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.begin), (size_t)(shown.end - shown.begin)),
                  names[row])
            << "row " << row;
    }
    click_row(0, NUMBER_X);
    ASSERT_EQ(edit_tiles_get_layer(), 12);
    paint_cell(0, 0);
    EXPECT_EQ(tile(12, 0, 0), 0);
    EXPECT_STREQ(editor_status_text(), "layer 12 is locked");
}

// Only the field being typed in shows a caret: one in every row would look
// like every name being edited at once.
TEST_F(EditorLayersTest, OnlyTheNameBeingTypedShowsACaret) {
    editor_set_tile(1, 0, 0, 3);
    step();
    ASSERT_EQ(rows(), (std::vector<int32_t>{1, 0}));
    // The window drawn, and the dark pixels in a row's name field (92 pixels
    // either side of its centre): the names are empty, so only a caret.
    auto dark_in_field = [](int row) {
        int dark = 0;
        for (int y = row_y(row) - 9; y <= row_y(row) + 9; y++)
            for (int x = NAME_X - 92; x < NAME_X + 92; x++) dark += gl_near(gl_read_pixel(x, y), rgba8{0, 0, 0, 255});
        return dark;
    };
    motion(OUTSIDE_X, OUTSIDE_Y);
    step();
    ui_draw();
    EXPECT_EQ(dark_in_field(0), 0);
    EXPECT_EQ(dark_in_field(1), 0);
    click_row(1, NAME_X);
    motion(OUTSIDE_X, OUTSIDE_Y);
    step();
    ui_draw();
    EXPECT_EQ(dark_in_field(0), 0);
    EXPECT_GT(dark_in_field(1), 0) << "the field typed in shows where typing goes";
    press_escape();
}

// Each change the window makes is one undo step, marks the work unsaved, and
// undo brings the layer back as it was.
TEST_F(EditorLayersTest, EveryChangeIsOneUndoStepAndCountsAsUnsaved) {
    struct change_case {
        const char* name;
        void (*make)();
        uint32_t flags;
        const char* layer_name;
    };
    const change_case cases[] = {
        {"hide", [] { click_at(EYE_X, row_y(0)); }, MAP_LAYER_HIDDEN, ""},
        {"lock", [] { click_at(LOCK_X, row_y(0)); }, MAP_LAYER_LOCKED, ""},
        {"rename",
         [] {
             rename_row(0, "roof");
             press_return();
         },
         0, "roof"},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor_mark_saved();
        c.make();
        step();
        EXPECT_EQ(editor.map->layers[0].flags, c.flags);
        EXPECT_STREQ(editor.map->layers[0].name, c.layer_name);
        EXPECT_TRUE(editor_is_unsaved());
        ASSERT_TRUE(editor_undo());
        step();
        EXPECT_EQ(editor.map->layers[0].flags, 0u);
        EXPECT_STREQ(editor.map->layers[0].name, "");
        EXPECT_FALSE(editor_is_unsaved());
        ASSERT_TRUE(editor_redo());
        EXPECT_EQ(editor.map->layers[0].flags, c.flags);
        editor_undo();
        step();
    }
}

TEST_F(EditorLayersTest, AddListsTheNextFreeLayerAboveTheCurrentOneAndMakesItCurrent) {
    editor_set_tile(1, 0, 0, 3);
    step();
    click_at(ADD_X, TOP_ROW_Y);
    step();
    EXPECT_EQ(edit_tiles_get_layer(), 2);
    EXPECT_FLOAT_EQ(slider_layer(), 2);
    set_layer(0);
    step();
    EXPECT_EQ(rows(), (std::vector<int32_t>{2, 1, 0})) << "an added layer stays listed while empty";
    set_layer(63);
    step();
    click_at(ADD_X, TOP_ROW_Y);
    step();
    EXPECT_EQ(edit_tiles_get_layer(), 63);
    EXPECT_STREQ(editor_status_text(), "No free layer above layer 63");
}

TEST_F(EditorLayersTest, MoreRowsThanFitScrollByWheelBarAndTheCurrentLayer) {
    for (int32_t layer = 0; layer <= 13; layer++) editor_set_tile(layer, 0, 0, 3);
    set_layer(13);
    step();
    ASSERT_EQ(rows().size(), 14u);
    EXPECT_EQ(editor_layers_scroll(), 0);
    motion(NAME_X, row_y(4));
    wheel(-2);  // down
    step();
    EXPECT_EQ(editor_layers_scroll(), 2);
    wheel(-10);
    step();
    EXPECT_EQ(editor_layers_scroll(), 4) << "no further than the last row";
    const uint32_t bar = editor_find(editor_layers_window(), UI_SLIDER, 0);
    ASSERT_NE(bar, 0u);
    EXPECT_FLOAT_EQ(ui_slider_get_value(bar), 4);
    ui_slider_set_value_raw(bar, 1);
    step();
    EXPECT_EQ(editor_layers_scroll(), 1);
    set_layer(0);  // the bottom row: scrolled into view
    step();
    EXPECT_EQ(editor_layers_scroll(), 4);
    EXPECT_TRUE(row_marked(EDITOR_LAYERS_ROWS - 1));
    // Over the map the wheel is the mode's again.
    motion(OUTSIDE_X, OUTSIDE_Y);
    wheel(3);
    step();
    EXPECT_EQ(editor_layers_scroll(), 4);
}

TEST_F(EditorLayersTest, LOpensAndClosesTheWindowButNotWhileANameIsTyped) {
    motion(OUTSIDE_X, OUTSIDE_Y);
    ASSERT_TRUE(editor_layers_is_open());
    press_key(SDL_SCANCODE_L, SDLK_l);
    frame();
    EXPECT_FALSE(editor_layers_is_open());
    EXPECT_EQ(ui_get_parent(editor_layers_window()), 0u);
    press_key(SDL_SCANCODE_L, SDLK_l);
    frame();
    EXPECT_TRUE(editor_layers_is_open());
    EXPECT_NE(ui_get_parent(editor_layers_window()), 0u);
    click_at(NAME_X, row_y(0));
    step();
    motion(OUTSIDE_X, OUTSIDE_Y);
    press_key(SDL_SCANCODE_L, SDLK_l);
    type_each("l");
    frame();
    EXPECT_TRUE(editor_layers_is_open());
    press_return();
    step();
    EXPECT_STREQ(editor.map->layers[0].name, "l");
}
