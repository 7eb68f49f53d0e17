// Editor game state: start-up, the pointer read-out, the tool bar's panels,
// mode switching, Play, the status line, undo and unsaved work through the UI.
#include "editor_dialogs.hpp"
#include "editor_fixture.hpp"
#include "tile_picker.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

TEST_F(EditorTest, StartsWithAnEmptySixteenBySixteenMapInTilePainting) {
    ASSERT_NE(editor.map, nullptr);
    EXPECT_EQ(editor.map->width, 16);
    EXPECT_EQ(editor.map->height, 16);
    EXPECT_EQ(editor.mode, EDITOR_MODE_TILES);
    EXPECT_STREQ(editor_cursor_text(), "0, 0");
}

TEST_F(EditorTest, PointerReadOutShowsTheWorldPositionOverTheMapOnly) {
    motion(300, 200);
    const vec2 pixel{300, 200};
    vec2 world;
    gfx_pixel_to_world(&pixel, &world);
    char expected[64];
    snprintf(expected, sizeof expected, "%0.2f,%0.2f\n", (double)world.x, (double)world.y);
    EXPECT_STREQ(editor_cursor_text(), expected);
    motion(MENU_X, MENU_LOAD_Y);  // over the main menu: the UI takes it
    EXPECT_STREQ(editor_cursor_text(), expected);
}

TEST_F(EditorTest, CtxAndGenButtonsToggleTheirPanels) {
    EXPECT_EQ(ui_get_parent(editor.context_window), 0u);
    click_at(CTX_X, EXTRA_CLOSED_Y);
    EXPECT_EQ(ui_get_parent(editor.context_window), ui_root());
    EXPECT_EQ(ui_get_parent(editor.general_window), 0u);
    click_at(GEN_X, EXTRA_OPEN_Y);  // the buttons moved above the open panel
    EXPECT_EQ(ui_get_parent(editor.context_window), 0u);
    EXPECT_EQ(ui_get_parent(editor.general_window), ui_root());
    click_at(GEN_X, EXTRA_OPEN_Y);
    EXPECT_EQ(ui_get_parent(editor.general_window), 0u);
    click_at(CTX_X, EXTRA_CLOSED_Y);  // back down, and working
    EXPECT_EQ(ui_get_parent(editor.context_window), ui_root());
    click_at(CTX_X, EXTRA_OPEN_Y);
    EXPECT_EQ(ui_get_parent(editor.context_window), 0u);
}

static bool marked(uint32_t button) {
    return static_cast<const ui_button*>(ui_data(button))->marked;
}

TEST_F(EditorTest, ModeButtonsSwitchTheModeAndMarkTheCurrentOne) {
    // The mode selector is the first window: its two buttons come first.
    const uint32_t tiles_button = editor_find(ui_root(), UI_BUTTON, 0);
    const uint32_t collision_button = editor_find(ui_root(), UI_BUTTON, 1);
    EXPECT_TRUE(marked(tiles_button));
    EXPECT_FALSE(marked(collision_button));
    click_at(MODE_COLLISION_X, MODE_Y);
    EXPECT_EQ(editor.mode, EDITOR_MODE_COLLISION);
    EXPECT_FALSE(marked(tiles_button));
    EXPECT_TRUE(marked(collision_button));
    click_at(MODE_COLLISION_X, MODE_Y);  // the same mode again: its exit, then its enter
    EXPECT_EQ(editor.mode, EDITOR_MODE_COLLISION);
    EXPECT_NE(editor_find(editor.cursor_window, UI_CHECKBOX), 0u) << "its tool selector is still in the tool bar";
    EXPECT_NE(editor_find(editor.general_window, UI_SLIDER), 0u) << "and its general controls in their panel";
    click_at(MODE_TILES_X, MODE_Y);
    EXPECT_EQ(editor.mode, EDITOR_MODE_TILES);
    EXPECT_TRUE(marked(tiles_button));
    EXPECT_FALSE(marked(collision_button));
    editor_change_state(EDITOR_MODE_COLLISION);  // the modes' own switch marks too
    EXPECT_TRUE(marked(collision_button));
    editor_change_state(EDITOR_MODE_TILES);
}

// Tab goes through the modes in the selector's order and Shift+Tab back,
// marking the mode; a stroke under way ends in the mode it began in; with a
// dialog's field typing, Tab is the dialog's.
TEST_F(EditorTest, TabAndShiftTabStepThroughTheModes) {
    auto tab = [](bool shift) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_TAB;
        e.key.keysym.sym = SDLK_TAB;
        e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        init_dispatch_event(&e);
        e.type = SDL_KEYUP;
        init_dispatch_event(&e);
        frame();
    };
    const uint32_t tiles_button = editor_find(ui_root(), UI_BUTTON, 0);
    const uint32_t objects_button = editor_find(ui_root(), UI_BUTTON, 2);
    struct tab_case {
        bool shift;
        uint32_t mode;  // after the press
    };
    const tab_case cases[] = {
        {false, EDITOR_MODE_COLLISION}, {false, EDITOR_MODE_OBJECTS},  {false, EDITOR_MODE_TILES},
        {true, EDITOR_MODE_OBJECTS},    {true, EDITOR_MODE_COLLISION}, {true, EDITOR_MODE_TILES},
    };
    motion(400, 300);
    for (const tab_case& c : cases) {
        tab(c.shift);
        EXPECT_EQ(editor.mode, c.mode) << (c.shift ? "Shift+Tab" : "Tab");
    }
    tab(true);
    EXPECT_TRUE(marked(objects_button));
    EXPECT_FALSE(marked(tiles_button));
    tab(false);

    // A pencil stroke cut by Tab is one step, and the next mode draws no wall from it.
    editor.current_tile = 5;
    motion(300, 200);
    button(300, 200, SDL_BUTTON_LEFT, true);
    tab(false);
    motion(340, 240);
    button(340, 240, SDL_BUTTON_LEFT, false);
    EXPECT_EQ(editor.map->collisions, nullptr);
    EXPECT_EQ(editor_undo_count(), 1u);
    editor_change_state(EDITOR_MODE_TILES);

    click_at(MENU_X, MENU_SAVE_Y);  // the Save dialog: its field has the typing
    ASSERT_NE(ui_get_text_active(), 0u);
    tab(false);
    EXPECT_EQ(editor.mode, EDITOR_MODE_TILES);
    press_escape();
}

// A level row that only records its start, so Play can be followed without a level.
static int level_inits = 0;
static const game_state_handlers play_table[GAME_STATE_COUNT] = {
    state_vtable[GAME_STATE_LEVEL_EDIT],
    {[] { level_inits++; }, [] {}, [](float) {}, [] {}, [](SDL_Event*) {}, [](SDL_Event*) {}, [](SDL_Event*) {},
     [](SDL_Event*) {}, [] { return true; }},
};

TEST_F(EditorTest, PlayThenEditReturnsToTheSameMapModeAndCamera) {
    gstate_install(play_table, GAME_STATE_LEVEL_EDIT);
    click_at(MODE_COLLISION_X, MODE_Y);
    const vec2 delta{5, 7};
    editor_move_camera(&delta);
    const vec2 offset = editor_get_camera_offset();
    map* edited = editor.map;

    level_inits = 0;
    click_at(MENU_X, MENU_PLAY_Y);
    EXPECT_EQ(gstate_current(), GAME_STATE_LEVEL_EDIT) << "the change waits for the end of the frame";
    gstate_apply_pending();
    EXPECT_EQ(gstate_current(), GAME_STATE_LEVEL);
    EXPECT_EQ(level_inits, 1);
    EXPECT_EQ(editor.map, edited) << "the level borrows the map";
    frame();

    gstate_set(GAME_STATE_LEVEL_EDIT);
    gstate_apply_pending();
    frame();
    EXPECT_EQ(editor.map, edited);
    EXPECT_EQ(editor.mode, EDITOR_MODE_COLLISION);
    EXPECT_FLOAT_EQ(editor_get_camera_offset().x, offset.x);
    EXPECT_FALSE(dialog_open());
    const vec2 back{-5, -7};
    editor_move_camera(&back);
    editor_change_state(EDITOR_MODE_TILES);
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
}

// Play and back shows the editor as the user left it: the open panel, the
// tile picker and the pointer read-out.
TEST_F(EditorTest, PlayAndBackKeepsTheOpenPanelsAndTheReadOut) {
    struct panel_case {
        const char* name;
        int button_x;
        uint32_t* panel;
    };
    const panel_case cases[] = {{"ctx", CTX_X, &editor.context_window}, {"gen", GEN_X, &editor.general_window}};
    gstate_install(play_table, GAME_STATE_LEVEL_EDIT);
    click_at(770, 590);  // "Tiles": the picker opens
    frame();
    ASSERT_TRUE(tile_picker_is_open());
    for (const panel_case& c : cases) {
        SCOPED_TRACE(c.name);
        click_at(c.button_x, EXTRA_CLOSED_Y);
        frame();
        ASSERT_EQ(ui_get_parent(*c.panel), ui_root());
        int px, py;
        cell_pixel(5, 6, &px, &py);
        motion(px, py);
        const std::string read_out = editor_cursor_text();
        ASSERT_NE(read_out.find("5.50"), std::string::npos) << read_out;

        click_at(MENU_X, MENU_PLAY_Y);
        gstate_apply_pending();
        frame();
        gstate_set(GAME_STATE_LEVEL_EDIT);
        gstate_apply_pending();
        frame();
        EXPECT_EQ(ui_get_parent(*c.panel), ui_root());
        EXPECT_TRUE(tile_picker_is_open());
        EXPECT_EQ(editor_cursor_text(), read_out);
        click_at(c.button_x, EXTRA_OPEN_Y);  // one press closes it: it is open, not only drawn
        frame();
        EXPECT_EQ(ui_get_parent(*c.panel), 0u);
    }
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
}

// A file written by hand may hold values the editor never makes: the largest
// tile value, negative tiles, rectangles far away, huge or with negative
// extents. Loading it, drawing it in both modes and using the tools on it
// must stay defined (the sanitizer build checks this).
TEST_F(EditorTest, ExtremeValuesFromAFileDrawAndEditSafely) {
    const std::string path = temp_path("extreme.map");
    FILE* f = fopen(path.c_str(), "w");
    fputs("size 4 4\ntile 0 2147483647\ntile 1 -5\ntile 17 2147483647\n"
          "collision 2147483647.999999 0 1 1\n"  // the largest values the reader takes
          "collision -2147483648 5 2147483647 2147483647\n"
          "collision 1 1 -2 -2\n",
          f);
    fclose(f);
    load_from(path);
    remove(path.c_str());
    ASSERT_EQ(editor.map->width, 4);
    ASSERT_EQ(editor.map->tiles[0], 2147483647);
    for (uint32_t mode : {EDITOR_MODE_TILES, EDITOR_MODE_COLLISION}) {
        SCOPED_TRACE(mode);
        editor_change_state(mode);
        frame();
        int px, py;
        cell_pixel(1, 1, &px, &py);
        click_at(px, py);                     // pencil, or a click with the rectangle tool
        click_at(px, py, SDL_BUTTON_MIDDLE);  // deletes under the pointer in collision mode
        click_at(112, 585);                   // the fill tool of the mode
        click_at(px, py);
        click_at(22, 585);  // back to the first tool
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
    }
    editor_change_state(EDITOR_MODE_TILES);
}

// --- maps at the size limits ---

// The longest rows and columns the map allows draw to their last cell: the
// far tile shows where the camera puts it, the empty cell beside it does not.
TEST_F(EditorTest, MapsAsLongOrTallAsTheLimitsAllowDrawTheirFarthestCell) {
    struct shape_case {
        int32_t width, height;
    };
    const int32_t side = (int32_t)MAP_MAX_CELLS;
    for (const shape_case& c : {shape_case{4096, 16}, shape_case{side, 1}, shape_case{1, side}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        map* m = map_alloc(c.width, c.height);
        ASSERT_NE(m, nullptr);
        const int32_t far_x = c.width - 1, far_y = c.height - 1;
        m->tiles[(int64_t)far_y * c.width + far_x] = 3;
        map_free(editor.map);
        editor.map = m;
        // Zoom 16: the far cell's centre at the window's centre.
        place_camera(400 - 16 * (far_x + 0.5f), 300 - 16 * (far_y + 0.5f), 16);
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        int px, py;
        cell_pixel((float)far_x, (float)far_y, &px, &py);
        EXPECT_FALSE(gl_near(gl_read_pixel(px, py), GL_FIXTURE_CLEAR, 4)) << "the far tile is not drawn";
        const int32_t empty_x = far_x > 0 ? far_x - 1 : far_x, empty_y = far_x > 0 ? far_y : far_y - 1;
        cell_pixel((float)empty_x, (float)empty_y, &px, &py);
        EXPECT_TRUE(gl_near(gl_read_pixel(px, py), GL_FIXTURE_CLEAR, 4)) << "the empty cell beside it is drawn";
    }
    place_camera(MAP_LEFT, MAP_TOP, 16);
}

// --- status line ---

// As the main loop draws a frame: the map, the windows (unless left out to
// see the status line alone), then what goes over them.
static void render_editor(bool windows = false) {
    gfx_clear();
    gfx_camera_set_enabled(true);
    GAME_STATE_LEVEL_EDIT_render();
    gfx_camera_set_enabled(false);
    if (windows) ui_draw();
    editor_draw_overlay();
}

// Pixels of the row through the status line that differ from the clear colour.
static int status_row_pixels(int* leftmost, int* rightmost) {
    const int y = 600 - 50;
    int count = 0;
    *leftmost = 800;
    *rightmost = -1;
    for (int x = 0; x < 800; x++) {
        if (gl_near(gl_read_pixel(x, y), GL_FIXTURE_CLEAR, 4)) continue;
        count++;
        *leftmost = std::min(*leftmost, x);
        *rightmost = std::max(*rightmost, x);
    }
    return count;
}

TEST_F(EditorTest, SavesAndFailedSavesShowOnTheStatusLineForAFewSeconds) {
    const std::string path = temp_path("status.map");
    save_as(path);
    EXPECT_EQ(std::string(editor_status_text()), "File saved at " + path);
    render_editor();
    int left, right;
    EXPECT_GT(status_row_pixels(&left, &right), 0) << "shown at the bottom centre";
    EXPECT_LT(left, 400);
    EXPECT_GT(right, 400);
    GAME_STATE_LEVEL_EDIT_update(EDITOR_STATUS_SECONDS - 0.5f);
    EXPECT_STRNE(editor_status_text(), "");
    GAME_STATE_LEVEL_EDIT_update(1.0f);
    EXPECT_STREQ(editor_status_text(), "");
    render_editor();
    EXPECT_EQ(status_row_pixels(&left, &right), 0) << "gone after its time";
    remove(path.c_str());

    const std::string unwritable = temp_path("no_such_folder") + "/map.txt";
    save_as(unwritable);
    EXPECT_EQ(std::string(editor_status_text()), "Error saving file: " + unwritable + ": No such file or directory");
    click_at(DIALOG_RIGHT_X, DIALOG_ROW1_Y);  // Cancel
}

TEST_F(EditorTest, ALongStatusMessageStaysWithinTheWindow) {
    editor_status("%s", std::string(400, 'W').c_str());
    render_editor();
    int left, right;
    ASSERT_GT(status_row_pixels(&left, &right), 0);
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 799);
    GAME_STATE_LEVEL_EDIT_update(EDITOR_STATUS_SECONDS + 1);
}

// A map made on several layers, saved and opened again, shows all of them,
// also after the user had dimmed the layers above the current one, in both
// modes; the load says what came in.
TEST_F(EditorTest, AReopenedMapShowsEveryLayerAndSaysWhatItLoaded) {
    const std::string path = temp_path("four_layers.map");
    {
        FILE* f = fopen(path.c_str(), "w");
        // 4 x 4: layer L's cell (L, 1) is plain grass; one wall.
        fputs("size 4 4\ntile 4 1\ntile 21 1\ntile 38 1\ntile 55 1\ncollision 1 1 1 1\n", f);
        fclose(f);
    }
    for (uint32_t mode : {EDITOR_MODE_TILES, EDITOR_MODE_COLLISION}) {
        SCOPED_TRACE(mode);
        editor_change_state(mode);
        ui_slider_set_value_raw(editor_find(editor.general_window, UI_SLIDER, 1), 0);  // the user dims them
        load_from(path);
        ASSERT_EQ(editor.map->width, 4);
        EXPECT_EQ(std::string(editor_status_text()), "Loaded " + path + " (4 x 4, 4 tiles, 1 rectangles)");
        render_editor();
        for (int layer = 0; layer < 4; layer++) {
            int px, py;
            cell_pixel((float)layer, 1, &px, &py);
            EXPECT_FALSE(gl_near(gl_read_pixel(px + 3, py + 3), GL_FIXTURE_CLEAR, 8)) << "layer " << layer;
        }
    }
    editor_change_state(EDITOR_MODE_TILES);
    remove(path.c_str());
}

// Drawn after the windows: a message under the tile picker or a panel is read.
TEST_F(EditorTest, TheStatusLineIsDrawnOverTheWindows) {
    click_at(770, 590);               // "Tiles": the picker opens over the bottom-right
    click_at(GEN_X, EXTRA_CLOSED_Y);  // and the general panel over the bottom-left
    editor_status("%s", "");
    GAME_STATE_LEVEL_EDIT_update(EDITOR_STATUS_SECONDS + 1);
    render_editor(true);
    const int y = 600 - 50;
    const rgba8 picker = gl_read_pixel(520, y), panel = gl_read_pixel(240, y);
    editor_status("%s", std::string(60, 'W').c_str());  // wide enough to reach under both
    render_editor(true);
    EXPECT_FALSE(gl_near(gl_read_pixel(520, y), picker, 8)) << "hidden under the tile picker";
    EXPECT_FALSE(gl_near(gl_read_pixel(240, y), panel, 8)) << "hidden under the panel";
    GAME_STATE_LEVEL_EDIT_update(EDITOR_STATUS_SECONDS + 1);
}

// The window's title names the map and marks unsaved work.
TEST_F(EditorTest, TheWindowTitleNamesTheMapAndMarksUnsavedWork) {
    auto title = [] {
        char text[256];
        editor_window_title(text, sizeof text);
        GAME_STATE_LEVEL_EDIT_update(0);  // a drawn frame puts it on the window
        if (GLOBAL.window) {
            EXPECT_STREQ(SDL_GetWindowTitle(GLOBAL.window), text);
        }
        return std::string(text);
    };
    EXPECT_EQ(title(), "Tilecast \u2014 untitled");
    const std::string path = temp_path("titled.map");
    const std::string name = path.substr(path.rfind('/') + 1);
    editor.current_tile = 3;
    int px, py;
    cell_pixel(1, 1, &px, &py);
    click_at(px, py);
    EXPECT_EQ(title(), "Tilecast \u2014 untitled *");
    save_as(path);
    EXPECT_EQ(title(), "Tilecast \u2014 " + name);
    click_at(px + 16, py);
    EXPECT_EQ(title(), "Tilecast \u2014 " + name + " *");
    new_map("8", "8");
    EXPECT_EQ(title(), "Tilecast \u2014 untitled");
    remove(path.c_str());
}

// The loop may wait for input only while nothing on screen would change.
TEST_F(EditorTest, TheEditorIsStillOnlyWithoutAStatusMessage) {
    GAME_STATE_LEVEL_EDIT_update(EDITOR_STATUS_SECONDS + 1);
    EXPECT_TRUE(editor_is_still());
    editor_status("Saved");
    EXPECT_FALSE(editor_is_still()) << "the message must count down and go";
    GAME_STATE_LEVEL_EDIT_update(EDITOR_STATUS_SECONDS + 1);
    EXPECT_TRUE(editor_is_still());
}

// --- undo, shortcuts and unsaved work ---

namespace {

// The map as values: sizes, every tile, the rectangles in list order.
struct map_values {
    int32_t width, height;
    std::vector<int32_t> tiles;
    std::vector<float> rects;
    bool operator==(const map_values&) const = default;
};

map_values values_of(const map* m) {
    map_values v{m->width, m->height, {}, {}};
    v.tiles.assign(m->tiles, m->tiles + (int64_t)MAP_LAYERS * m->width * m->height);
    for (const map_collision* r = m->collisions; r; r = r->next)
        v.rects.insert(v.rects.end(), {r->pos.x, r->pos.y, r->half_size.x, r->half_size.y});
    return v;
}

void ctrl_key(SDL_Keycode sym, bool shift = false, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = (uint16_t)(KMOD_LCTRL | (shift ? KMOD_LSHIFT : 0));
    e.key.repeat = repeat;
    init_dispatch_event(&e);
    e.type = SDL_KEYUP;
    init_dispatch_event(&e);
    ui_cleanup();  // the tree changes the key asked for (a dialog opening) apply here
}

constexpr int PENCIL_CHECKBOX_X = 22, FILL_CHECKBOX_X = 112, TOOLBAR_Y = 585;

}  // namespace

struct EditorHistoryTest : EditorTest {
    void SetUp() override {
        EditorTest::SetUp();
        editor.current_tile = 3;  // a stroke of the empty tile over the empty map changes nothing
    }
    // Pixel of the centre of cell (x, y).
    static void at_cell(int x, int y, int* px, int* py) { cell_pixel((float)x, (float)y, px, py); }
    static void stroke_cells(int x0, int y0, int x1, int y1) {
        int px0, py0, px1, py1;
        at_cell(x0, y0, &px0, &py0);
        at_cell(x1, y1, &px1, &py1);
        drag(px0, py0, px1, py1);
    }
};

// Every way the user changes the map, made through real input: each is one
// step that Ctrl+Z takes back whole and Ctrl+Y (and Ctrl+Shift+Z) puts back.
TEST_F(EditorHistoryTest, EachEditIsOneStepThatUndoAndRedoGiveBackExactly) {
    const std::string path = temp_path("history_load.map");
    {
        FILE* f = fopen(path.c_str(), "w");
        fputs("size 4 2\ntile 3 9\ncollision 1 1 1 1\n", f);
        fclose(f);
    }
    struct edit_case {
        const char* name;
        std::function<void(EditorHistoryTest*)> edit;
    };
    const edit_case cases[] = {
        {"pencil stroke across a row", [](EditorHistoryTest* t) { t->stroke_cells(1, 1, 9, 1); }},
        {"tile fill",
         [](EditorHistoryTest* t) {
             click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
             int px, py;
             t->at_cell(3, 3, &px, &py);
             click_at(px, py);
             click_at(PENCIL_CHECKBOX_X, TOOLBAR_Y);
         }},
        {"collision rectangle",
         [](EditorHistoryTest* t) {
             click_at(MODE_COLLISION_X, MODE_Y);
             t->stroke_cells(2, 2, 6, 5);
             click_at(MODE_TILES_X, MODE_Y);
         }},
        {"collision fill",
         [](EditorHistoryTest* t) {
             click_at(MODE_COLLISION_X, MODE_Y);
             click_at(FILL_CHECKBOX_X, TOOLBAR_Y);
             int px, py;
             t->at_cell(12, 12, &px, &py);
             click_at(px, py);
             click_at(PENCIL_CHECKBOX_X, TOOLBAR_Y);
             click_at(MODE_TILES_X, MODE_Y);
         }},
        {"rectangle deleted with the middle button",
         [](EditorHistoryTest* t) {
             click_at(MODE_COLLISION_X, MODE_Y);
             int px, py;
             t->at_cell(1, 10, &px, &py);
             click_at(px, py, SDL_BUTTON_MIDDLE);
             click_at(MODE_TILES_X, MODE_Y);
         }},
        {"new map", [](EditorHistoryTest*) { new_map("3", "7"); }},
        {"load", [&path](EditorHistoryTest*) { load_from(path); }},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Something to change and to delete: a painted cell and a rectangle.
        editor.current_tile = 2;
        stroke_cells(0, 0, 0, 0);
        click_at(MODE_COLLISION_X, MODE_Y);
        stroke_cells(0, 9, 3, 12);
        click_at(MODE_TILES_X, MODE_Y);
        editor.current_tile = 5;
        const map_values before = values_of(editor.map);
        c.edit(this);
        const map_values after = values_of(editor.map);
        ASSERT_NE(before, after);
        ctrl_key(SDLK_z);
        EXPECT_EQ(values_of(editor.map), before);
        ctrl_key(SDLK_y);
        EXPECT_EQ(values_of(editor.map), after);
        ctrl_key(SDLK_z);
        ctrl_key(SDLK_z, true);
        EXPECT_EQ(values_of(editor.map), after);
    }
    remove(path.c_str());
}

TEST_F(EditorHistoryTest, ShortcutsWaitWhileATextFieldHasFocus) {
    stroke_cells(2, 2, 2, 2);
    click_at(MENU_X, MENU_SAVE_Y);
    click_at(DIALOG_RIGHT_X, DIALOG_ROW0_Y);  // the path field takes focus
    ASSERT_NE(ui_get_text_active(), 0u);
    ctrl_key(SDLK_z);
    ctrl_key(SDLK_n);
    EXPECT_EQ(tile(0, 2, 2), editor.current_tile);
    click_at(DIALOG_RIGHT_X, DIALOG_ROW1_Y);  // Cancel
    click_at(600, 500);                       // focus leaves the field
    ctrl_key(SDLK_z);
    EXPECT_EQ(tile(0, 2, 2), 0);
}

TEST_F(EditorHistoryTest, CtrlSSavesToTheLastPathOrOpensTheSaveDialog) {
    editor.current_tile = 3;
    stroke_cells(1, 1, 1, 1);
    const std::string path = temp_path("ctrl_s.map");
    ctrl_key(SDLK_s);  // no path yet: the Save dialog
    ASSERT_TRUE(dialog_open());
    fill_field(DIALOG_RIGHT_X, DIALOG_ROW0_Y, path.c_str());
    click_at(DIALOG_LEFT_X, DIALOG_ROW1_Y);
    EXPECT_FALSE(editor_is_unsaved());
    EXPECT_EQ(editor_last_path(), path);

    stroke_cells(2, 1, 2, 1);
    EXPECT_TRUE(editor_is_unsaved());
    ctrl_key(SDLK_s);
    EXPECT_FALSE(dialog_open());
    EXPECT_FALSE(editor_is_unsaved());
    EXPECT_NE(read_text(path).find("tile 18 3"), std::string::npos) << read_text(path);

    ctrl_key(SDLK_s, true);  // Ctrl+Shift+S: the dialog even with a path
    EXPECT_TRUE(dialog_open());
    click_at(DIALOG_RIGHT_X, DIALOG_ROW1_Y);
    // Undo back to the saved map is saved again; one more is not.
    stroke_cells(3, 1, 3, 1);
    ctrl_key(SDLK_z);
    EXPECT_FALSE(editor_is_unsaved());
    ctrl_key(SDLK_z);
    EXPECT_TRUE(editor_is_unsaved());
    remove(path.c_str());
}

// New over unsaved work asks first: Cancel keeps everything, Discard goes
// on to the New dialog, Save writes to the last path and then goes on.
TEST_F(EditorHistoryTest, UnsavedChangesAreAskedAboutBeforeNewAndLoad) {
    stroke_cells(4, 4, 4, 4);
    click_at(MENU_X, MENU_NEW_Y);
    ASSERT_TRUE(dialog_open());
    click_at(UNSAVED_CANCEL_X, UNSAVED_ANSWER_Y);
    EXPECT_FALSE(dialog_open());
    EXPECT_TRUE(editor_is_unsaved());

    ctrl_key(SDLK_o);
    ASSERT_TRUE(dialog_open());
    click_at(UNSAVED_DISCARD_X, UNSAVED_ANSWER_Y);
    ASSERT_TRUE(dialog_open()) << "the Load dialog follows";
    click_at(DIALOG_RIGHT_X, DIALOG_ROW1_Y);  // its Cancel
    EXPECT_FALSE(dialog_open());

    const std::string path = temp_path("unsaved.map");
    save_as(path);
    stroke_cells(5, 5, 5, 5);
    ctrl_key(SDLK_n);
    click_at(UNSAVED_SAVE_X, UNSAVED_ANSWER_Y);
    EXPECT_FALSE(editor_is_unsaved());
    EXPECT_NE(read_text(path).find("tile 85"), std::string::npos) << "cell (5, 5) saved";
    // The New dialog is open now.
    fill_new_dialog("2", "2");
    EXPECT_EQ(editor.map->width, 2);
    remove(path.c_str());
}

// A new map holds nothing yet: closing right after New asks nothing, a first
// edit does, and an undo back past the New returns the discarded work unsaved.
TEST_F(EditorHistoryTest, ANewMapIsCleanUntilEdited) {
    stroke_cells(4, 4, 4, 4);
    ctrl_key(SDLK_n);
    click_at(UNSAVED_DISCARD_X, UNSAVED_ANSWER_Y);
    fill_new_dialog("5", "5");
    ASSERT_EQ(editor.map->width, 5);
    EXPECT_FALSE(editor_is_unsaved());
    ctrl_key(SDLK_n);
    EXPECT_TRUE(dialog_open()) << "the New dialog itself, with no question first";
    press_escape();
    frame();
    EXPECT_FALSE(dialog_open());
    stroke_cells(1, 1, 1, 1);
    EXPECT_TRUE(editor_is_unsaved());
    ctrl_key(SDLK_z);
    EXPECT_FALSE(editor_is_unsaved()) << "back to the new map as it came";
    ctrl_key(SDLK_z);
    EXPECT_EQ(editor.map->width, 16);
    EXPECT_TRUE(editor_is_unsaved()) << "the discarded stroke is unsaved work again";
}

TEST_F(EditorHistoryTest, SaveInTheQuestionWithoutAPathGoesThroughTheSaveDialog) {
    stroke_cells(4, 4, 4, 4);
    ctrl_key(SDLK_n);
    click_at(UNSAVED_SAVE_X, UNSAVED_ANSWER_Y);
    const std::string path = temp_path("asked.map");
    fill_field(DIALOG_RIGHT_X, DIALOG_ROW0_Y, path.c_str());
    click_at(DIALOG_LEFT_X, DIALOG_ROW1_Y);
    EXPECT_FALSE(editor_is_unsaved());
    EXPECT_FALSE(read_text(path).empty());
    // Then the New dialog.
    fill_new_dialog("3", "3");
    EXPECT_EQ(editor.map->width, 3);
    remove(path.c_str());
}

// While "Unsaved changes" waits for its answer no Ctrl shortcut acts: an
// undo would change the work under the question, and its Save would then
// write the undone map.
TEST_F(EditorHistoryTest, ShortcutsWaitWhileUnsavedChangesAsks) {
    const std::string path = temp_path("asking.map");
    save_as(path);
    stroke_cells(6, 6, 6, 6);
    const map_values painted = values_of(editor.map);
    ctrl_key(SDLK_n);
    ASSERT_TRUE(editor_dialogs_asking());
    // Undo first: Ctrl+Y after it would put the stroke back and hide it.
    for (SDL_Keycode sym : {SDLK_z, SDLK_o, SDLK_n}) ctrl_key(sym);
    EXPECT_EQ(values_of(editor.map), painted);
    EXPECT_TRUE(editor_dialogs_asking());
    click_at(UNSAVED_SAVE_X, UNSAVED_ANSWER_Y);
    EXPECT_FALSE(editor_is_unsaved());
    EXPECT_NE(read_text(path).find("tile " + std::to_string(6 * 16 + 6) + " 3\n"), std::string::npos)
        << "the question's Save wrote the map as it was asked about:\n"
        << read_text(path);
    press_escape();  // the New dialog that followed
    remove(path.c_str());
}

// A save that fails (its folder gone) never marks the map saved, whether it
// came from Ctrl+S, the question's Save or the Save dialog: closing still
// asks, and the question stays until it is answered otherwise.
TEST_F(EditorHistoryTest, AFailedSaveLeavesTheWorkUnsavedAndClosingStillAsks) {
    const std::string folder = temp_path("gone");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/map.txt";
    save_as(path);
    ASSERT_FALSE(editor_is_unsaved());
    stroke_cells(7, 7, 7, 7);
    remove(path.c_str());
    ASSERT_EQ(rmdir(folder.c_str()), 0);

    ctrl_key(SDLK_s);
    EXPECT_TRUE(editor_is_unsaved()) << "after Ctrl+S";
    EXPECT_FALSE(editor_close_requested());
    frame();
    ASSERT_TRUE(editor_dialogs_asking());
    click_at(UNSAVED_SAVE_X, UNSAVED_ANSWER_Y);
    EXPECT_TRUE(editor_is_unsaved()) << "after the question's Save";
    EXPECT_TRUE(editor_dialogs_asking()) << "the question went away as if saved";
    click_at(UNSAVED_CANCEL_X, UNSAVED_ANSWER_Y);

    ctrl_key(SDLK_s, true);
    ASSERT_TRUE(dialog_open());
    fill_field(DIALOG_RIGHT_X, DIALOG_ROW0_Y, path.c_str());
    click_at(DIALOG_LEFT_X, DIALOG_ROW1_Y);
    EXPECT_TRUE(editor_is_unsaved()) << "after the Save dialog";
    EXPECT_TRUE(dialog_open());
    press_escape();
    frame();
    EXPECT_FALSE(editor_close_requested()) << "closing quits over the unsaved work";
    frame();
    click_at(UNSAVED_CANCEL_X, UNSAVED_ANSWER_Y);
}

TEST_F(EditorHistoryTest, ClosingAsksOnlyWithUnsavedWorkAndDiscardQuits) {
    EXPECT_TRUE(editor_close_requested());
    stroke_cells(4, 4, 4, 4);
    EXPECT_FALSE(editor_close_requested());
    frame();
    ASSERT_TRUE(dialog_open());
    click_at(UNSAVED_CANCEL_X, UNSAVED_ANSWER_Y);
    EXPECT_FALSE(editor_close_requested());
    frame();
    // Discard quits: the click's dispatch ends the state and says so.
    motion(UNSAVED_DISCARD_X, UNSAVED_ANSWER_Y);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = UNSAVED_DISCARD_X;
    e.button.y = UNSAVED_ANSWER_Y;
    bool going_on = init_dispatch_event(&e);
    e.type = SDL_MOUSEBUTTONUP;
    going_on = going_on && init_dispatch_event(&e);
    EXPECT_FALSE(going_on);
    GAME_STATE_LEVEL_EDIT_init();  // the fixture ends the state once more
}

// The editor draws from cached layer chunks; an undo or redo must reach them
// as painting does, or the screen shows the map as it was.
TEST_F(EditorHistoryTest, UndoAndRedoShowOnTheDrawnMap) {
    int px, py;
    at_cell(6, 6, &px, &py);
    auto drawn_empty = [&] {
        render_editor();
        return gl_near(gl_read_pixel(px, py), GL_FIXTURE_CLEAR, 4);
    };
    ASSERT_TRUE(drawn_empty());
    stroke_cells(6, 6, 6, 6);
    motion(600, 500);  // no preview over the cell
    EXPECT_FALSE(drawn_empty());
    ctrl_key(SDLK_z);
    EXPECT_TRUE(drawn_empty()) << "the undone cell is still drawn";
    ctrl_key(SDLK_y);
    EXPECT_FALSE(drawn_empty()) << "the redone cell is not drawn";
}
