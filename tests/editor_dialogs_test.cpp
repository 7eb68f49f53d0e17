// Editor dialogs driven through the UI: New, Load and Save and their round
// trip, refused sizes and failed files keeping the map and the dialog, the
// keyboard's Return and Escape, and what the fields take.
#include "editor_fixture.hpp"

#include <cstdio>
#include <functional>
#include <string>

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
        {temp_path("missing.map"), "cannot open map file " + temp_path("missing.map") + ": No such file or directory"},
        {bad, "map " + bad + ":2: tile index 999 outside 0 to 255"},
        {hostile, "map " + hostile + ":1: tile line before the size line"},
        {"/tmp", "map /tmp: is a directory"},
        {"", "cannot open map file : No such file or directory"},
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
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error saving file: " + path + ": No such file or directory\n");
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
        {"256", "256", true, 256, 256},        // the limit itself
        {"257", "256", false, 0, 0},           // one column beyond
        {"100000", "100000", false, 0, 0},     // far beyond
        {"9999999999", "1", false, 0, 0},      // more digits than the parser holds
        {"0000000012", "00007", true, 12, 7},  // leading zeros are not digits of the size
        {"", "4", true, 0, 4},                 // an empty field reads as 0: a map without cells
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
// The next New proposes the size of the map made by the last one: a field
// left alone keeps it.
TEST_F(EditorTest, TheNextNewProposesTheSizeOfTheMapBeingEdited) {
    struct field_case {
        const char* typed;
        int row_y;  // the field typed into
        int32_t width, height;
    };
    const field_case cases[] = {{"9", DIALOG_ROW0_Y, 9, 12}, {"7", DIALOG_ROW1_Y, 20, 7}};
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

namespace {

void ctrl_s() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_s;
    e.key.keysym.scancode = SDL_SCANCODE_S;
    e.key.keysym.mod = KMOD_LCTRL;
    init_dispatch_event(&e);
    e.type = SDL_KEYUP;
    init_dispatch_event(&e);
    ui_cleanup();
}

// "Save would drop": its answers side by side in the third row.
constexpr int KEEP_COPY_X = 167, KEEP_OVERWRITE_X = 400, KEEP_CANCEL_X = 633, KEEP_ANSWER_Y = 330;

}  // namespace

// A Tiled file with objects of a kind the map does not keep: a save over it
// asks; Cancel writes nothing, "Save a copy" writes ours beside it and leaves
// the Tiled file byte for byte, and only Overwrite replaces it.
TEST_F(EditorTest, SavingOverATiledFileThatHeldMoreAsksFirst) {
    const std::string path = temp_path("kept.tmx"), copy = path + ".txt";
    const std::string tiled =
        R"(<map orientation="orthogonal" width="3" height="2" tilewidth="16" tileheight="16">
 <tileset firstgid="1" name="terrain"/>
 <layer name="layer 0" width="3" height="2"><data encoding="csv">1,2,3,4,5,6</data></layer>
 <objectgroup name="objects"><object id="1" type="tree" x="8" y="8"><point/></object><object id="2" type="tree" x="24" y="8"><point/></object></objectgroup>
</map>
)";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(tiled.c_str(), f);
    fclose(f);
    remove(copy.c_str());
    ::testing::internal::CaptureStdout();
    load_from(path);
    ASSERT_EQ(editor.map->width, 3);

    ctrl_s();
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dialog_open());
    EXPECT_NE(printed.find(path + " holds 2 things Tilecast does not keep: 2 objects of type \"tree\""),
              std::string::npos)
        << printed;
    click_at(KEEP_CANCEL_X, KEEP_ANSWER_Y);
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(read_text(path), tiled);
    EXPECT_EQ(read_text(copy), "");

    ctrl_s();
    click_at(KEEP_COPY_X, KEEP_ANSWER_Y);
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(read_text(path), tiled) << "the Tiled file is left as it was";
    EXPECT_EQ(read_text(copy).rfind("size 3 2\n", 0), 0u) << read_text(copy);
    EXPECT_FALSE(editor_is_unsaved());
    EXPECT_EQ(editor_last_path(), copy);
    ctrl_s();  // to the copy now: nothing to ask
    EXPECT_FALSE(dialog_open());

    // Typed into the Save dialog, the same file asks too; Overwrite replaces it.
    load_from(path);
    save_as(path);
    EXPECT_TRUE(dialog_open());
    EXPECT_EQ(read_text(path), tiled);
    click_at(KEEP_OVERWRITE_X, KEEP_ANSWER_Y);
    EXPECT_FALSE(dialog_open()) << "the Save dialog closes with the question";
    EXPECT_NE(read_text(path), tiled);
    EXPECT_EQ(read_text(path).find("tree"), std::string::npos);
    ctrl_s();  // the file holds only what the map keeps now
    EXPECT_FALSE(dialog_open());
    remove(path.c_str());
    remove(copy.c_str());
}

// --- Tab, the caret, Ctrl+A, the path field's width, New's proposal ---

namespace {

void key_mod(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    init_dispatch_event(&e);
    e.type = SDL_KEYUP;
    init_dispatch_event(&e);
}
void tab(bool shift = false) {
    key_mod(SDLK_TAB, SDL_SCANCODE_TAB, shift ? KMOD_LSHIFT : KMOD_NONE);
}
void ctrl_a() {
    key_mod(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
}
std::string field_text(uint32_t field) {
    strview text;
    ui_text_input_get_str(&text, field);
    return std::string((const char*)text.begin, (size_t)(text.end - text.begin));
}
// Dark pixels of a field's row band: its text and, while it has the typing, its caret.
int dark_pixels(int x0, int x1, int y) {
    int count = 0;
    for (int x = x0; x <= x1; x++)
        for (int dy = -9; dy <= 9; dy++) {
            const rgba8 p = gl_read_pixel(x, y + dy);
            count += p.r + p.g + p.b < 120;
        }
    return count;
}

}  // namespace

// New proposes the map's size, selected: typing replaces it, Tab and
// Shift+Tab move the typing between the two fields round the ends, and
// only the field with the typing shows its caret.
TEST_F(EditorTest, NewProposesTheSizeTabMovesBetweenFieldsAndOnlyTheTypingOneHasACaret) {
    new_map("40", "30");
    click_at(MENU_X, MENU_NEW_Y);
    frame();
    const uint32_t width = front_field(0), height = front_field(1);
    EXPECT_EQ(field_text(width), "40");
    EXPECT_EQ(field_text(height), "30");
    EXPECT_EQ(ui_get_text_active(), width);

    const struct {
        bool shift;
        int field;  // which has the typing after the press
    } steps[] = {{false, 1}, {false, 0}, {true, 1}, {true, 0}};
    for (const auto& step : steps) {
        tab(step.shift);
        EXPECT_EQ(ui_get_text_active(), step.field ? height : width) << (step.shift ? "Shift+Tab" : "Tab");
    }
    // Both fields hold two digits; the one with the typing has the caret's pixels more.
    gfx_clear();
    ui_draw();
    const int width_focused = dark_pixels(DIALOG_RIGHT_X - 40, DIALOG_RIGHT_X + 40, DIALOG_ROW0_Y);
    const int height_idle = dark_pixels(DIALOG_RIGHT_X - 40, DIALOG_RIGHT_X + 40, DIALOG_ROW1_Y);
    tab();
    gfx_clear();
    ui_draw();
    const int width_idle = dark_pixels(DIALOG_RIGHT_X - 40, DIALOG_RIGHT_X + 40, DIALOG_ROW0_Y);
    const int height_focused = dark_pixels(DIALOG_RIGHT_X - 40, DIALOG_RIGHT_X + 40, DIALOG_ROW1_Y);
    EXPECT_GT(width_focused, width_idle);
    EXPECT_GT(height_focused, height_idle);

    type_each("12");  // the height: its proposal goes
    tab(true);
    type_each("25");
    press_return();
    frame();
    EXPECT_EQ(editor.map->width, 25);
    EXPECT_EQ(editor.map->height, 12);
    tab();  // no dialog: Tab goes on to the modes, and back
    EXPECT_EQ(editor.mode, EDITOR_MODE_COLLISION);
    tab(true);
}

TEST_F(EditorTest, CtrlASelectsTheFieldsTextSoTypingOrBackspaceReplacesIt) {
    click_at(MENU_X, MENU_LOAD_Y);
    frame();
    const uint32_t path = front_field();
    struct select_case {
        const char* before;
        std::function<void()> after_select;
        const char* result;
    };
    const select_case cases[] = {
        {"maps/old.txt", [] { type_each("new.txt"); }, "new.txt"},
        {"maps/old.txt", [] { press_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE); }, ""},
        {"old.txt", [] { press_key(SDL_SCANCODE_LEFT, SDLK_LEFT), type_each("maps/"); }, "maps/old.txt"},
        {"old.txt", [] { press_key(SDL_SCANCODE_RIGHT, SDLK_RIGHT), type_each("x"); }, "old.txtx"},
        // The selection goes with a refused character: none of the Load field's are, so New's digits show it.
    };
    for (const select_case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.result);
        ui_text_input_set_text(path, c.before);
        ctrl_a();
        EXPECT_TRUE(ui_text_input_all_selected(path));
        c.after_select();
        EXPECT_EQ(field_text(path), c.result);
        EXPECT_FALSE(ui_text_input_all_selected(path));
    }
    press_escape();
    frame();
    click_at(MENU_X, MENU_NEW_Y);  // a digit field refuses letters: the selection and the text stay
    ctrl_a();
    type_each("x");
    EXPECT_EQ(field_text(front_field(0)), "16");
    EXPECT_TRUE(ui_text_input_all_selected(front_field(0)));
    press_escape();
    frame();
    EXPECT_FALSE(editor_is_unsaved()) << "Ctrl+A is no map shortcut";
}

TEST_F(EditorTest, APathOfFortyCharactersShowsWholeInTheLoadAndSaveFields) {
    const std::string forty = "maps/villages/the_old_mill_by_river.txt";
    ASSERT_EQ(forty.size(), 40u - 1);  // and the caret after it
    for (int menu_y : {MENU_LOAD_Y, MENU_SAVE_Y}) {
        SCOPED_TRACE(menu_y == MENU_LOAD_Y ? "Load" : "Save");
        click_at(MENU_X, menu_y);
        frame();
        type_each(forty + "W");  // a wide letter to make forty
        gfx_clear();
        ui_draw();
        EXPECT_EQ(static_cast<const ui_text_input*>(ui_data(front_field()))->scroll, 0.0f)
            << "the field scrolled: the path's start is hidden";
        press_escape();
        frame();
    }
}
