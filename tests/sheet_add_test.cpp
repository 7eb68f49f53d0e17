// Adding a tile sheet in the editor: the typed tile size, the checks made
// before the map changes (each refusal one line in the dialog, nothing
// added), the terrain sheet kept first for a map painted with it, the eight
// sheets' limit, undo, the New dialog's sheets, the picker's tabs, and a map
// with an added sheet through our format, TMX and JSON.
#include "editor_dialogs.hpp"
#include "editor_fixture.hpp"
#include "graphics_tmap.hpp"
#include "map_fixtures.hpp"
#include "sheet_add.hpp"
#include "sheet_fixtures.hpp"
#include "tile_picker.hpp"
#include "widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(SheetAddSize, OneNumberIsSquareAndTwoAreWidthByHeight) {
    struct size_case {
        const char* text;
        bool ok;
        int32_t width, height;
    };
    const size_case cases[] = {
        {"16", true, 16, 16}, {"16 x 24", true, 16, 24}, {"32x8", true, 32, 8},  {" 8 X 8 ", true, 8, 8},
        {"", false, 0, 0},    {"x16", false, 0, 0},      {"16 x", false, 0, 0},  {"16 by 16", false, 0, 0},
        {"-16", false, 0, 0}, {"16.5", false, 0, 0},     {"99999", false, 0, 0}, {"16 x 16 x 16", false, 0, 0},
    };
    for (const size_case& c : cases) {
        int32_t width = -1, height = -1;
        EXPECT_EQ(sheet_add_parse_size(c.text, &width, &height), c.ok) << '"' << c.text << '"';
        if (!c.ok) continue;
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(height, c.height) << c.text;
    }
}

class SheetAddTest : public EditorTest {
protected:
    std::string folder = ::testing::TempDir();
    std::vector<std::string> made;
    void TearDown() override {
        for (const std::string& path : made) remove(path.c_str());
        EditorTest::TearDown();
        gfx_tile_sheets_set(nullptr, 0, 16, 16);  // the terrain sheet again for the tests after this one
    }
    std::string sheet_png(const char* name, int32_t columns, int32_t rows, int32_t tile, int32_t seed) {
        const std::string path = folder + map_test_file_name(name, ".png");
        EXPECT_TRUE(sheet_write_png(path, columns, rows, tile, tile, seed));
        made.push_back(path);
        return path;
    }
    // The "Add tile sheet" dialog, open: both fields typed, then its "Add" button.
    static constexpr int ADD_PATH_X = 400, ADD_PATH_Y = 230, ADD_SIZE_X = 495, ADD_SIZE_Y = 270;
    static constexpr int ADD_BUTTON_X = 305, ADD_BUTTON_Y = 350;
    // Paths here are longer than fill_field empties: the field clicked gets the whole text.
    static void replace_field(int x, int y, const std::string& text) {
        click_at(x, y);
        ASSERT_NE(ui_get_text_active(), 0u) << "a field at " << x << ", " << y;
        ui_text_input_set_text(ui_get_text_active(), text.c_str());
    }
    static void fill_add_dialog(const std::string& path, const char* size) {
        replace_field(ADD_PATH_X, ADD_PATH_Y, path);
        replace_field(ADD_SIZE_X, ADD_SIZE_Y, size);
        click_at(ADD_BUTTON_X, ADD_BUTTON_Y);
    }
    static void add_sheet(const std::string& path, const char* size) {
        editor_dialogs_open_add_sheet(false);
        frame();
        fill_add_dialog(path, size);
    }
};

// Each refusal names what was wrong on the dialog's line, leaves the dialog
// open and the map as it was; a good sheet is added as the map's only sheet
// (the map held no painted tiles), the map is unsaved, and undo takes it back.
TEST_F(SheetAddTest, AGoodSheetIsAddedAndEachBadOneIsRefusedWithALine) {
    const std::string good = sheet_png("add_good_", 4, 2, 16, 1);
    const std::string text = map_test_write_file(folder + map_test_file_name("add_text_", ".png"), "not a picture");
    made.push_back(text);
    struct refused_case {
        std::string path;
        const char* size;
        const char* line_holds;
    };
    const refused_case cases[] = {
        {folder + "no-such-sheet.png", "16", "No such file"},
        {text, "16", "not an image"},
        {good, "sixteen", "tile size \"sixteen\""},
        {good, "2", "4 to 256"},
        {good, "16 x 300", "4 to 256"},
        {good, "128", "hold no whole 128 x 128 tile"},
        {"", "16", "path of the sheet's PNG"},
    };
    editor_mark_saved();
    map* before = editor.map;
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.size);
        add_sheet(c.path, c.size);
        EXPECT_NE(std::string(editor_dialogs_add_sheet_line()).find(c.line_holds), std::string::npos)
            << "the line: " << editor_dialogs_add_sheet_line();
        EXPECT_TRUE(dialog_open()) << "the dialog stays to mend the typing";
        EXPECT_EQ(editor.map, before);
        EXPECT_EQ(editor.map->sheet_count, 0);
        EXPECT_FALSE(editor_is_unsaved());
        key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
        key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
        frame();
    }
    add_sheet(good, "16 x 16");
    EXPECT_FALSE(dialog_open());
    EXPECT_STREQ(editor_dialogs_add_sheet_line(), "");
    ASSERT_EQ(editor.map->sheet_count, 1);
    EXPECT_EQ(editor.map->sheets[0].first, 1) << "nothing painted: the new sheet is all the map draws with";
    EXPECT_EQ(editor.map->sheets[0].tile_count, 8);
    EXPECT_STREQ(editor.map->sheets[0].image, good.c_str());
    EXPECT_TRUE(editor_is_unsaved());
    EXPECT_EQ(editor.current_tile, 1) << "the new sheet's first tile is in the pencil";
    ASSERT_TRUE(editor_undo());
    frame();
    EXPECT_EQ(editor.map->sheet_count, 0) << "undo takes the sheet back";
    EXPECT_FALSE(editor_is_unsaved());
}

// A map painted with the terrain sheet keeps it as its first sheet, so its
// values keep their pictures; the new sheet's tiles follow its 256. Eight
// sheets are the most a map holds: the ninth is refused on the line.
TEST_F(SheetAddTest, APaintedMapKeepsTheTerrainSheetFirstAndEightSheetsAreTheMost) {
    editor.map->tiles[3] = 5;
    const std::string first = sheet_png("add_first_", 2, 2, 32, 1);
    add_sheet(first, "32");
    ASSERT_EQ(editor.map->sheet_count, 2);
    const std::string terrain = editor.map->sheets[0].image;
    EXPECT_EQ(terrain.substr(terrain.size() - strlen(SHEET_ADD_TERRAIN_IMAGE)), SHEET_ADD_TERRAIN_IMAGE);
    EXPECT_EQ(editor.map->sheets[0].first, 1);
    EXPECT_EQ(editor.map->sheets[1].first, 257);
    EXPECT_EQ(map_sheet_of_value(editor.map, 5), 0) << "the painted value is the terrain's still";
    GAME_STATE_LEVEL_EDIT_render();  // the view takes the map's sheets to the renderer
    int64_t index = -1;
    EXPECT_EQ(gfx_tile_sheet_lookup(5, &index), 0) << "and draws from it";
    EXPECT_EQ(index, 4);
    EXPECT_EQ(gfx_tile_sheet_lookup(257, &index), 1);

    for (int32_t i = 2; i < MAP_MAX_SHEETS; i++)
        add_sheet(sheet_png(("add_more_" + std::to_string(i) + "_").c_str(), 2, 1, 8, i), "8");
    ASSERT_EQ(editor.map->sheet_count, MAP_MAX_SHEETS);
    map* full = editor.map;
    add_sheet(sheet_png("add_ninth_", 2, 1, 8, 9), "8");
    EXPECT_NE(std::string(editor_dialogs_add_sheet_line()).find("at most 8"), std::string::npos)
        << editor_dialogs_add_sheet_line();
    EXPECT_EQ(editor.map, full);
    EXPECT_EQ(editor.map->sheet_count, MAP_MAX_SHEETS);
}

// The picker of a map with two sheets of different tile sizes: a tab each
// and one that adds a sheet; each tab shows its own sheet's cells, where
// tile_picker_cell_centre finds them, a pick on the second sets its value,
// the other sheet's values are not shown there, and a tile chosen elsewhere
// brings its sheet's tab forward.
TEST_F(SheetAddTest, ThePickerHasATabPerSheetAndPicksOnEach) {
    const std::string small = sheet_png("pick_small_", 4, 2, 16, 1), large = sheet_png("pick_large_", 3, 2, 32, 2);
    add_sheet(small, "16");
    add_sheet(large, "32");
    ASSERT_EQ(editor.map->sheet_count, 2);
    const int32_t large_first = editor.map->sheets[1].first;
    EXPECT_EQ(large_first, 9);
    GAME_STATE_LEVEL_EDIT_render();
    click_at(770, 590);  // "Tiles"
    frame();
    ASSERT_TRUE(tile_picker_is_open());
    editor.current_tile = 2;
    tile_picker_update(nullptr);
    EXPECT_EQ(tile_picker_sheet_shown(), 0);
    struct cell_case {
        int32_t value;
        bool shown;
    };
    vec2 at{}, first_cell{}, next_cell{};
    for (const cell_case& c : {cell_case{1, true}, {8, true}, {9, false}, {large_first, false}})
        EXPECT_EQ(tile_picker_cell_centre(c.value, &at), c.shown) << "value " << c.value << " on the first tab";
    ASSERT_TRUE(tile_picker_cell_centre(1, &first_cell));
    ASSERT_TRUE(tile_picker_cell_centre(2, &next_cell));
    const float small_step = next_cell.x - first_cell.x;

    vec2 tab{};
    ASSERT_TRUE(tile_picker_tab_centre(1, &tab));
    click_at((int)tab.x, (int)tab.y);
    tile_picker_update(nullptr);
    EXPECT_EQ(tile_picker_sheet_shown(), 1) << "the second tab shows the second sheet";
    for (const cell_case& c :
         {cell_case{1, false}, {large_first, true}, {large_first + 5, true}, {large_first + 6, false}})
        EXPECT_EQ(tile_picker_cell_centre(c.value, &at), c.shown) << "value " << c.value << " on the second tab";
    ASSERT_TRUE(tile_picker_cell_centre(large_first, &first_cell));
    ASSERT_TRUE(tile_picker_cell_centre(large_first + 4, &next_cell));  // row 1, column 1
    EXPECT_FLOAT_EQ(next_cell.y - first_cell.y, next_cell.x - first_cell.x) << "square cells";
    EXPECT_GE(next_cell.x - first_cell.x, small_step) << "the larger tiles are not drawn smaller";
    click_at((int)next_cell.x, (int)next_cell.y);
    EXPECT_EQ(editor.current_tile, large_first + 4) << "a pick on the second sheet";

    editor.current_tile = 3;  // as an Alt+click on the map picks
    tile_picker_update(nullptr);
    EXPECT_EQ(tile_picker_sheet_shown(), 0) << "the tab of the tile chosen comes forward";

    ASSERT_TRUE(tile_picker_tab_centre(2, &tab));
    click_at((int)tab.x, (int)tab.y);
    frame();
    EXPECT_TRUE(dialog_open()) << "the last tab opens Add tile sheet";
}

// The New dialog's "Add tile sheet" gives the new map its sheets (from the
// working folder); the map being edited is untouched until New is pressed,
// and the next New starts again from the terrain sheet.
TEST_F(SheetAddTest, TheNewDialogGivesTheNewMapTheSheetsAddedThere) {
    const std::string forest = sheet_png("new_forest_", 4, 4, 16, 1), walls = sheet_png("new_walls_", 2, 2, 24, 2);
    map* before = editor.map;
    click_at(MENU_X, MENU_NEW_Y);
    frame();
    constexpr int NEW_SHEETS_Y = DIALOG_ROW2_Y + 40;  // the row below New and Cancel
    for (const std::string& path : {forest, walls}) {
        click_at(DIALOG_RIGHT_X, NEW_SHEETS_Y);
        frame();
        fill_add_dialog(path, path == forest ? "16" : "24 x 24");
        EXPECT_STREQ(editor_dialogs_add_sheet_line(), "") << path;
    }
    EXPECT_EQ(editor.map, before) << "nothing changes before New";
    EXPECT_EQ(before->sheet_count, 0);
    fill_new_dialog("12", "10");
    ASSERT_NE(editor.map, before);
    ASSERT_EQ(editor.map->width, 12);
    ASSERT_EQ(editor.map->sheet_count, 2);
    EXPECT_STREQ(editor.map->sheets[0].image, forest.c_str());
    EXPECT_EQ(editor.map->sheets[0].first, 1);
    EXPECT_EQ(editor.map->sheets[1].first, 17);
    EXPECT_EQ(editor.map->sheets[1].tile_width, 24);
    new_map("3", "3");
    EXPECT_EQ(editor.map->sheet_count, 0) << "the next New starts from the terrain sheet";
}

// A map that got a sheet here is saved and read back with it in every
// format: the same sheets, first values and tile sizes, and its cells.
TEST_F(SheetAddTest, AMapWithAnAddedSheetRoundTripsThroughEveryFormat) {
    const std::string art = sheet_png("trip_art_", 3, 2, 32, 1);
    map* painted = map_alloc(4, 3);
    painted->tiles[5] = 7;  // terrain
    map_sheet sheet{};
    ASSERT_EQ(sheet_add_describe("", art.c_str(), "32", &sheet), nullptr);
    const char* why = nullptr;
    map* with_sheet = sheet_add_to_copy(painted, &sheet, &why);
    ASSERT_NE(with_sheet, nullptr) << why;
    map_free(painted);
    with_sheet->tiles[6] = 257 + 4;  // the added sheet's fifth tile
    for (const char* extension : {".txt", ".tmx", ".tmj"}) {
        SCOPED_TRACE(extension);
        const std::string path = folder + map_test_file_name("trip_", extension);
        made.push_back(path);
        ASSERT_EQ(map_save(with_sheet, path.c_str()), nullptr);
        map* back = map_load(path.c_str());
        ASSERT_NE(back, nullptr) << map_last_problem();
        ASSERT_EQ(back->sheet_count, 2);
        for (int32_t i = 0; i < 2; i++) {
            EXPECT_EQ(back->sheets[i].first, with_sheet->sheets[i].first);
            EXPECT_EQ(back->sheets[i].tile_width, with_sheet->sheets[i].tile_width);
            EXPECT_EQ(back->sheets[i].tile_count, with_sheet->sheets[i].tile_count);
            char a[PATH_MAX], b[PATH_MAX];
            ASSERT_NE(realpath(back->sheets[i].image, a), nullptr) << back->sheets[i].image;
            ASSERT_NE(realpath(with_sheet->sheets[i].image, b), nullptr);
            EXPECT_STREQ(a, b);
        }
        EXPECT_EQ(back->tiles[5], 7);
        EXPECT_EQ(back->tiles[6], 261);
        map_free(back);
    }
    map_free(with_sheet);
}

}  // namespace
