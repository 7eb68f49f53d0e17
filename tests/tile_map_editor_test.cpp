// Editor game state: start-up, the dialogs (New, Load, Save) driven through
// the UI, pan and zoom, the pointer read-out, mode switching and Play.
#include "editor_fixture.hpp"

#include <algorithm>
#include <functional>

TEST_F(EditorTest, StartsWithAnEmptySixteenBySixteenMapInTilePainting) {
    ASSERT_NE(editor.map, nullptr);
    EXPECT_EQ(editor.map->width, 16);
    EXPECT_EQ(editor.map->height, 16);
    EXPECT_EQ(editor.mode, EDITOR_MODE_TILES);
    EXPECT_STREQ(editor_cursor_text(), "0, 0");
}

// Something of the UI lies under the screen centre, where the dialogs open.
static bool dialog_open() {
    ui_mouse_motion(400, 300);
    bool open = ui_get_hot() != 0;
    ui_mouse_motion(400, 500);
    return open;
}

static std::string read_text(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return "";
    std::string text;
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
    return text;
}

TEST_F(EditorTest, NewSaveLoadRoundTripThroughTheDialogs) {
    new_map("5", "3");
    ASSERT_EQ(editor.map->width, 5);
    EXPECT_EQ(editor.map->height, 3);
    EXPECT_FALSE(dialog_open());
    editor.map->tiles[1 * 5 * 3 + 2 * 5 + 4] = 7;  // layer 1, cell (4, 2)
    auto* rect = static_cast<map_collision*>(calloc(1, sizeof(map_collision)));
    rect->pos = {1, 0.5f};
    rect->half_size = {1, 0.5f};
    editor.map->collisions = rect;

    const std::string path = temp_path("roundtrip.map");
    save_as(path);
    EXPECT_FALSE(dialog_open()) << "a successful save closes the dialog";
    EXPECT_EQ(read_text(path), "size 5 3\ntile 29 7\ncollision 1.000000 0.500000 1.000000 0.500000\n");

    new_map("2", "2");
    ASSERT_EQ(editor.map->width, 2);
    load_from(path);
    EXPECT_FALSE(dialog_open()) << "a successful load closes the dialog";
    ASSERT_EQ(editor.map->width, 5);
    EXPECT_EQ(editor.map->height, 3);
    EXPECT_EQ(tile(1, 4, 2), 7);
    ASSERT_NE(editor.map->collisions, nullptr);
    EXPECT_FLOAT_EQ(editor.map->collisions->pos.x, 1.0f);

    // The path fields were emptied: reopening and pressing Load loads nothing.
    map* before = editor.map;
    click_at(MENU_X, MENU_LOAD_Y);
    click_at(DIALOG_LEFT_X, DIALOG_ROW1_Y);
    EXPECT_EQ(editor.map, before);
    EXPECT_TRUE(dialog_open());
    remove(path.c_str());
}

TEST_F(EditorTest, AFailedLoadKeepsTheMapAndTheDialog) {
    const std::string bad = temp_path("bad.map");
    FILE* f = fopen(bad.c_str(), "w");
    fputs("size 2 2\ntile 999 1\n", f);  // index outside the map
    fclose(f);
    const std::string hostile = temp_path("hostile.map");
    f = fopen(hostile.c_str(), "w");
    fputs("tile 0 1\n", f);  // before any size line
    fclose(f);
    struct load_case {
        std::string path;
        std::string status;  // the status line: the reason as the map reader states it
    };
    const load_case cases[] = {
        {temp_path("missing.map"), "cannot open map file " + temp_path("missing.map")},
        {bad, "map " + bad + ":2: tile index 999 outside 0 to 255"},
        {hostile, "map " + hostile + ":1: tile line before the size line"},
        {"/tmp", "map /tmp: is a directory"},
        {"", "cannot open map file "},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.path);
        map* before = editor.map;
        editor.map->tiles[0] = 3;
        editor_status("%s", "");
        load_from(c.path);
        EXPECT_EQ(editor.map, before);
        EXPECT_EQ(editor.map->width, 16);
        EXPECT_EQ(tile(0, 0, 0), 3);
        EXPECT_EQ(std::string(editor_status_text()), c.status);
        EXPECT_TRUE(dialog_open());
        click_at(DIALOG_RIGHT_X, DIALOG_ROW1_Y);  // Cancel
        EXPECT_FALSE(dialog_open());
    }
    remove(bad.c_str());
    remove(hostile.c_str());
}

TEST_F(EditorTest, AFailedSaveReportsFailureAndLeavesTheDialogOpen) {
    const std::string path = temp_path("no_such_folder") + "/map.txt";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(export_map(path.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error saving file: " + path + ": No such file or directory\n");
    save_as(path);
    EXPECT_TRUE(dialog_open());
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_EQ(f, nullptr);
    if (f) fclose(f);
}

TEST_F(EditorTest, SavingOverAFileReplacesItWholeAndLeavesNoTemporary) {
    const std::string path = temp_path("over.map");
    FILE* f = fopen(path.c_str(), "w");
    fputs("size 40 40\ntile 1 1\ntile 2 2\ntile 3 3\ntile 4 4\ntile 5 5\n", f);
    fclose(f);
    ASSERT_EQ(export_map(path.c_str()), 1);
    EXPECT_EQ(read_text(path), "size 16 16\n");
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    EXPECT_EQ(read_text(temporary), "");
    remove(path.c_str());
}

TEST_F(EditorTest, NewKeepsTheMapWhenTheSizeCannotBeHeld) {
    struct size_case {
        const char* width;
        const char* height;
        bool accepted;
        int32_t expect_width, expect_height;
    };
    const size_case cases[] = {
        {"256", "256", true, 256, 256},      // the limit itself
        {"257", "256", false, 0, 0},         // one column beyond
        {"100000", "100000", false, 0, 0},   // far beyond
        {"9999999999", "1", false, 0, 0},    // more digits than the parser holds
        {"0000000012", "00007", true, 12, 7},  // leading zeros are not digits of the size
        {"", "4", true, 0, 4},               // an empty field reads as 0: a map without cells
        {"0", "0", true, 0, 0},
        {"3", "2", true, 3, 2},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        map* before = editor.map;
        int32_t width = before->width, height = before->height;
        editor_status("%s", "");
        new_map(c.width, c.height);
        if (c.accepted) {
            EXPECT_EQ(editor.map->width, c.expect_width);
            EXPECT_EQ(editor.map->height, c.expect_height);
            EXPECT_FALSE(dialog_open());
        } else {
            EXPECT_EQ(editor.map, before);
            EXPECT_EQ(editor.map->width, width);
            EXPECT_EQ(editor.map->height, height);
            EXPECT_TRUE(dialog_open());
            const std::string status = editor_status_text();
            EXPECT_TRUE(status.find(c.width) != std::string::npos && status.find("map") != std::string::npos)
                << "the refusal is on the status line: " << status;
            click_at(DIALOG_RIGHT_X, DIALOG_ROW2_Y);  // Cancel
        }
    }
}

// A New starts with both size fields empty, not with the last New's typing: a
// field left alone reads as 0.
TEST_F(EditorTest, TheNextNewStartsWithEmptySizeFields) {
    struct field_case {
        const char* typed;
        int row_y;  // the field typed into
        int32_t width, height;
    };
    const field_case cases[] = {{"9", DIALOG_ROW0_Y, 9, 0}, {"7", DIALOG_ROW1_Y, 0, 7}};
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.typed);
        new_map("20", "12");
        ASSERT_EQ(editor.map->width, 20);
        menu_discarding(MENU_NEW_Y);
        fill_field(DIALOG_RIGHT_X, c.row_y, c.typed);
        click_at(DIALOG_LEFT_X, DIALOG_ROW2_Y);
        EXPECT_EQ(editor.map->width, c.width);
        EXPECT_EQ(editor.map->height, c.height);
    }
}

TEST_F(EditorTest, SizeFieldsTakeOnlyDigits) {
    new_map("1a-2", "x3");
    EXPECT_EQ(editor.map->width, 12);
    EXPECT_EQ(editor.map->height, 3);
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

static bool marked(uint32_t button) { return static_cast<const ui_button*>(ui_data(button))->marked; }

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

// A level row that only records its start, so Play can be followed without a level.
static int level_inits = 0;
static const game_state_handlers play_table[GAME_STATE_COUNT] = {
    state_vtable[GAME_STATE_LEVEL_EDIT],
    {[] { level_inits++; }, [] {}, [](float) {}, [] {}, [](SDL_Event*) {}, [](SDL_Event*) {},
     [](SDL_Event*) {}, [](SDL_Event*) {}},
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
        click_at(px, py);                    // pencil, or a click with the rectangle tool
        click_at(px, py, SDL_BUTTON_MIDDLE);  // deletes under the pointer in collision mode
        click_at(112, 585);                   // the fill tool of the mode
        click_at(px, py);
        click_at(22, 585);                    // back to the first tool
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
    }
    editor_change_state(EDITOR_MODE_TILES);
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

// --- status line ---

static void render_editor() {
    gfx_clear();
    gfx_camera_set_enabled(true);
    GAME_STATE_LEVEL_EDIT_render();
    gfx_camera_set_enabled(false);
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

// --- dialogs from the keyboard ---

static void press_key(SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    init_dispatch_event(&e);
    e.type = SDL_KEYUP;
    init_dispatch_event(&e);
}
static void press_return() { press_key(SDL_SCANCODE_RETURN, SDLK_RETURN); }
static void press_escape() { press_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }
// The dialog in front: the root's first child once the frame has applied the tree changes.
static uint32_t front_field(int n = 0) { return editor_find(ui_child(ui_root()), UI_TEXT_INPUT, n); }
// Typed text arrives one character (its UTF-8 bytes) per event.
static void type_each(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && (text[i + n] & 0xC0) == 0x80) n++;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        memcpy(e.text.text, text.data() + i, n);
        init_dispatch_event(&e);
        i += n;
    }
}

TEST_F(EditorTest, ReturnConfirmsADialogAndEscapeCancelsIt) {
    // Save: opened, typed into at once, confirmed with Return.
    const std::string path = temp_path("by_return.map");
    click_at(MENU_X, MENU_SAVE_Y);
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(ui_get_text_active(), front_field()) << "the path field has the typing on opening";
    type_each(path);
    press_return();
    frame();
    EXPECT_EQ(read_text(path), "size 16 16\n");
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(ui_get_text_active(), 0u) << "a closed dialog keeps no typing";
    remove(path.c_str());

    // New: Return reads both fields; Escape leaves the map alone.
    click_at(MENU_X, MENU_NEW_Y);
    type_text("6");
    click_at(DIALOG_RIGHT_X, DIALOG_ROW1_Y);
    type_text("4");
    press_return();
    frame();
    EXPECT_EQ(editor.map->width, 6);
    EXPECT_EQ(editor.map->height, 4);
    map* before = editor.map;
    click_at(MENU_X, MENU_NEW_Y);
    type_text("9");
    press_escape();
    frame();
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(editor.map, before);
    press_return();  // no dialog open: nothing happens
    frame();
    EXPECT_EQ(editor.map, before);

    // Load with the pointer over the dialog: the keys still reach it.
    click_at(MENU_X, MENU_LOAD_Y);
    motion(400, 300);
    press_escape();
    frame();
    EXPECT_FALSE(dialog_open());
}

TEST_F(EditorTest, ARefusedOkKeepsTheTypingInTheField) {
    struct refusal {
        int menu_y;
        const char* typed;
        int field;  // which field gets the typing back
    };
    const refusal cases[] = {
        {MENU_LOAD_Y, "/no/such/map", 0},
        {MENU_SAVE_Y, "/no/such/folder/map", 0},
        {MENU_NEW_Y, "99999999999", 0},  // width too large
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.typed);
        click_at(MENU_X, c.menu_y);
        type_each(c.typed);
        click_at(DIALOG_LEFT_X, c.menu_y == MENU_NEW_Y ? DIALOG_ROW2_Y : DIALOG_ROW1_Y);  // the main button
        ASSERT_TRUE(dialog_open());
        EXPECT_EQ(ui_get_text_active(), front_field(c.field));
        press_escape();
        frame();
        EXPECT_FALSE(dialog_open());
    }
    // The height refused: the typing goes to the height field.
    click_at(MENU_X, MENU_NEW_Y);
    fill_new_dialog("3", "99999999999");  // Escape kept the refused width: replace it
    EXPECT_EQ(ui_get_text_active(), front_field(1));
    press_escape();
    frame();
}

TEST_F(EditorTest, PathFieldsTakeLatin1Letters) {
    const std::string path = temp_path("caf\xc3\xa9_\xc3\xbc\xc3\x9f.map");  // café_üß
    click_at(MENU_X, MENU_SAVE_Y);
    type_each(path);
    type_each("\x01");          // a control character is refused
    type_each("\xe2\x82\xac");  // so is a sign the font has no glyph for
    press_return();
    frame();
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(read_text(path), "size 16 16\n");
    remove(path.c_str());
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
