// Map tile sheets: our format's tileset lines both ways, the sheets' paths
// relative to the map's folder, their images measured, and the refusals.
#include "map.hpp"
#include "map_fixtures.hpp"
#include "sheet_fixtures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// A folder of this process and test alone, emptied of what a test leaves.
std::string test_folder() {
    const std::string folder = ::testing::TempDir() + map_test_file_name("map_sheets_", "");
    mkdir(folder.c_str(), 0755);
    return folder;
}

// Captures standard output around map_load, so the loader's notes land in `printed` and can be
// checked. `printed` is written without a null check, so each caller passes a string. The result
// is null when the load fails; otherwise the caller releases it with map_free.
map* load_quietly(const std::string& path, std::string* printed) {
    ::testing::internal::CaptureStdout();
    // Nothing may return between starting and ending the capture: GoogleTest allows one stdout
    // capture at a time, and the next test to start one would abort.
    map* m = map_load(path.c_str());
    *printed = ::testing::internal::GetCapturedStdout();
    return m;
}

}  // namespace

// A sheet's lines come back as they were written, and the record holds what
// they say: paths joined to the map's folder, the image measured.
TEST(MapSheets, TilesetLinesLoadAndWriteBackUnchanged) {
    const std::string folder = test_folder();
    mkdir((folder + "/art").c_str(), 0755);
    // The picture is drawn with margin 2 and spacing 1, the same numbers the tileset_layout line
    // below gives. If the two differ, the measured columns and tile count no longer match.
    ASSERT_TRUE(sheet_write_png(folder + "/art/big tiles.png", 3, 2, 32, 32, 1, 2, 1));
    ASSERT_TRUE(sheet_write_png(folder + "/small.png", 4, 4, 8, 8, 2));
    // The numbers fit together: small.png has 4 x 4 tiles and takes values 1 to 16, so the big
    // sheet can start at 17. Its 3 x 2 tiles end at 17 + 6 - 1 = 22, the value painted in cell 1.
    // The lines stand in the order the writer uses, because the saved file is compared with this
    // text byte for byte.
    const std::string text = "size 2 2\n"
                             "tile_size 16 16\n"  // the default: not written back
                             "tileset 8 8 1 small.png\n"
                             "tileset 32 32 17 art/big tiles.png\n"
                             "tileset_layout 17 2 1\n"
                             "tileset_key 17 ff00ff\n"
                             "tileset_offset 17 -32 4\n"
                             "tile 0 1\n"
                             "tile 1 22\n";
    const std::string path = map_test_write_file(folder + "/level.txt", text);
    std::string printed;
    map* m = load_quietly(path, &printed);
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_EQ(printed, "");
    ASSERT_EQ(m->sheet_count, 2);
    EXPECT_EQ(std::string(m->sheets[0].image), folder + "/small.png");
    EXPECT_EQ(m->sheets[0].tile_count, 16);
    EXPECT_EQ(m->sheets[0].columns, 4);
    const map_sheet& big = m->sheets[1];
    EXPECT_EQ(std::string(big.image), folder + "/art/big tiles.png");
    EXPECT_EQ(big.first, 17);
    EXPECT_EQ(big.margin, 2);
    EXPECT_EQ(big.spacing, 1);
    EXPECT_EQ(big.key, 0xff00ff);
    EXPECT_EQ(big.offset_x, -32);
    EXPECT_EQ(big.offset_y, 4);
    // Margin on both sides, three tiles and the two gaps between them: 4 + 96 + 2 = 102 pixels.
    EXPECT_EQ(big.image_width, 2 * 2 + 3 * 32 + 2);
    EXPECT_EQ(big.columns, 3);
    EXPECT_EQ(big.tile_count, 6);
    // Both sides of the border between the sheets: 16 is the last value of the first, 17 the first
    // value of the second. Value 0 is an empty cell and belongs to no sheet, hence -1.
    EXPECT_EQ(map_sheet_of_value(m, 16), 0);
    EXPECT_EQ(map_sheet_of_value(m, 17), 1);
    EXPECT_EQ(map_sheet_of_value(m, 0), -1);

    // Saving over the file it was loaded from keeps the map's folder the same, so the joined paths
    // must shorten to exactly what the text said. A null reason means the save succeeded.
    const char* reason = map_save(m, path.c_str());
    ASSERT_EQ(reason, nullptr) << reason;
    std::string expected = text;
    // The erased line is 16 characters long, its line feed included.
    expected.erase(expected.find("tile_size 16 16\n"), 16);
    EXPECT_EQ(map_test_read_file(path), expected);
    map_free(m);
}

// The map's own cell size and its sheets survive our format and both Tiled
// formats, saved to another folder: the paths follow the file.
TEST(MapSheets, SheetsAndCellSizeSurviveEveryFormatInAnotherFolder) {
    const std::string folder = test_folder();
    // The image and the saved maps go into sibling folders, so a correct relative path has to
    // climb out of one and into the other.
    mkdir((folder + "/a").c_str(), 0755);
    mkdir((folder + "/b").c_str(), 0755);
    ASSERT_TRUE(sheet_write_png(folder + "/a/sheet.png", 2, 2, 24, 24, 3, 1, 2));
    map* m = map_alloc(3, 1);
    ASSERT_NE(m, nullptr);
    // A size other than the default 16, since the default is not written to our format and its
    // survival would prove nothing.
    m->tile_width = m->tile_height = 24;
    map_sheet sheet{};
    snprintf(sheet.image, sizeof sheet.image, "%s/a/sheet.png", folder.c_str());
    // Starting at 5 rather than 1 shows that the first value itself is kept. The sheet's 2 x 2
    // tiles take values 5 to 8, and the cell painted below uses the last of them.
    sheet.first = 5;
    sheet.tile_width = sheet.tile_height = 24;
    sheet.margin = 1;
    sheet.spacing = 2;
    sheet.key = 0x00ff00;
    sheet.offset_x = 5;
    sheet.offset_y = -7;
    ASSERT_EQ(map_add_sheet(m, &sheet), nullptr);
    m->tiles[1] = 8;
    // The same map is saved under three extensions, which select our text format and Tiled's two.
    // Each copy is loaded back and checked by itself.
    for (const char* name : {"/b/copy.txt", "/b/copy.tmx", "/b/copy.tmj"}) {
        const std::string path = folder + name;
        const char* reason = map_save(m, path.c_str());
        ASSERT_EQ(reason, nullptr) << name << ": " << reason;
        EXPECT_NE(map_test_read_file(path).find("../a/sheet.png"), std::string::npos) << name;
        std::string printed;
        map* back = load_quietly(path, &printed);
        ASSERT_NE(back, nullptr) << name << ": " << printed;
        EXPECT_EQ(printed, "") << name;
        EXPECT_EQ(back->tile_width, 24) << name;
        ASSERT_EQ(back->sheet_count, 1) << name;
        // Joining puts the written path after the map's folder and leaves the ".." in place, so
        // the result is not the shorter path the sheet was added with.
        EXPECT_EQ(std::string(back->sheets[0].image), folder + "/b/../a/sheet.png") << name;
        EXPECT_EQ(back->sheets[0].first, 5) << name;
        EXPECT_EQ(back->sheets[0].margin, 1) << name;
        EXPECT_EQ(back->sheets[0].spacing, 2) << name;
        EXPECT_EQ(back->sheets[0].key, 0x00ff00) << name;
        EXPECT_EQ(back->sheets[0].offset_x, 5) << name;
        EXPECT_EQ(back->sheets[0].offset_y, -7) << name;
        // A count of 4 shows the image was found and measured through the joined path; an
        // unreadable image would give 0.
        EXPECT_EQ(back->sheets[0].tile_count, 4) << name;
        EXPECT_EQ(back->tiles[1], 8) << name;
        map_free(back);
    }
    map_free(m);
}

// Each case joins a written path to the map's folder, then feeds that result to map_relative_path.
// No files are created for these paths, so the answers have to come from their text.
TEST(MapSheets, PathsFromTheMapsFolderBothWays) {
    struct path_case {
        const char* map_path;
        const char* written;  // as the file names it
        const char* joined;   // as the record keeps it
        const char* back;     // as a file at map_path names it again
    };
    // The way back need not give the written text: /srv/art/t.png is written absolute, but it
    // shares /srv with the map's folder, so it returns as ../art/t.png.
    const path_case cases[] = {
        {"maps/level.txt", "art/t.png", "maps/art/t.png", "art/t.png"},
        {"level.txt", "t.png", "t.png", "t.png"},
        {"/srv/maps/level.txt", "../art/t.png", "/srv/maps/../art/t.png", "../art/t.png"},
        {"/srv/maps/level.txt", "/srv/art/t.png", "/srv/art/t.png", "../art/t.png"},
        // Sharing only the root, the path stays absolute: it survives moving either.
        {"/srv/maps/level.txt", "/opt/t.png", "/opt/t.png", "/opt/t.png"},
    };
    for (const path_case& c : cases) {
        char joined[MAP_SHEET_PATH_BYTES], back[MAP_SHEET_PATH_BYTES];
        ASSERT_TRUE(map_join_path(c.map_path, c.written, joined, sizeof joined)) << c.written;
        EXPECT_STREQ(joined, c.joined);
        ASSERT_TRUE(map_relative_path(c.map_path, joined, back, sizeof back)) << c.written;
        EXPECT_STREQ(back, c.back);
    }
    // The joined path, maps/art/t.png, needs 14 characters and a terminating zero. Eight bytes
    // cannot hold it, and the call must report false rather than hand back a shortened path.
    char small[8];
    EXPECT_FALSE(map_join_path("maps/level.txt", "art/t.png", small, sizeof small));
}

// First value 0 takes the value after the previous sheet's tiles, which its
// image says; a sheet whose image cannot be read still loads.
TEST(MapSheets, AFirstOfZeroFollowsThePreviousSheetAndAMissingImageStillLoads) {
    const std::string folder = test_folder();
    ASSERT_TRUE(sheet_write_png(folder + "/five.png", 5, 1, 16, 16, 4));
    // Only five.png exists. It takes values 1 to 5, so the second sheet starts at 6; that one is
    // unread and reserves a single value, which puts the third at 7.
    const std::string path = map_test_write_file(folder + "/m.txt",
                                                 "size 1 1\ntileset 16 16 0 five.png\ntileset 16 16 0 gone.png\n"
                                                 "tileset 16 16 0 later.png\n");
    std::string printed;
    map* m = load_quietly(path, &printed);
    ASSERT_NE(m, nullptr) << printed;
    ASSERT_EQ(m->sheet_count, 3);
    EXPECT_EQ(m->sheets[0].first, 1);
    EXPECT_EQ(m->sheets[1].first, 6);
    EXPECT_EQ(m->sheets[1].tile_count, 0);  // unread: it holds one value of its own
    EXPECT_EQ(m->sheets[2].first, 7);
    map_free(m);
}

// The images named here are never written. A missing image does not fail a load, so each refusal
// must come from the tileset line under test.
TEST(MapSheets, BadTilesetLinesFailTheLoadWithTheirLine) {
    struct bad_case {
        const char* name;
        std::string text;
        const char* printed_part;
    };
    std::string nine = "size 1 1\n";
    for (int i = 0; i < 9; i++) nine += "tileset 16 16 " + std::to_string(1 + 100 * i) + " s.png\n";
    // Several cases sit one past a limit, such as 3 below 4, 257 above 256 and 268435456 above
    // 268435455. Where the expected text starts with a colon and a number, it also pins the line
    // reported.
    const bad_case cases[] = {
        {"tiles smaller than 4 pixels", "size 1 1\ntileset 3 16 1 s.png\n", ":2: tileset: tile size 3 x 16"},
        {"tiles larger than 256 pixels", "size 1 1\ntileset 16 257 1 s.png\n", ":2: tileset: tile size 16 x 257"},
        {"no path", "size 1 1\ntileset 16 16 1\n", "without the path"},
        {"before the size line", "tileset 16 16 1 s.png\nsize 1 1\n", ":1: tileset line before the size line"},
        {"two sheets at one first value", "size 1 1\ntileset 16 16 1 a.png\ntileset 16 16 1 b.png\n",
         ":3: tileset: two tile sheets start at tile value 1"},
        {"a first value in the orientation bits", "size 1 1\ntileset 16 16 268435456 s.png\n",
         "first tile value 268435456 outside 1 to 268435455"},
        {"more sheets than the renderer holds", nine, ":10: tileset: a map holds at most 8 tile sheets"},
        {"a layout for no sheet", "size 1 1\ntileset 16 16 1 s.png\ntileset_layout 2 1 1\n",
         ":3: tileset_layout line for tile value 2"},
        {"a negative margin", "size 1 1\ntileset 16 16 1 s.png\ntileset_layout 1 -1 0\n", "margin and spacing"},
        {"a key that is no colour", "size 1 1\ntileset 16 16 1 s.png\ntileset_key 1 ff00f\n", "not a colour RRGGBB"},
        {"a key with a stray letter", "size 1 1\ntileset 16 16 1 s.png\ntileset_key 1 ff00fg\n", "not a colour"},
        {"an offset past a tile's reach", "size 1 1\ntileset 16 16 1 s.png\ntileset_offset 1 0 4097\n",
         ":3: tileset_offset 0 4097"},
        {"a cell size of 0", "size 1 1\ntile_size 0 16\n", ":2: tile_size 0 16"},
        {"a malformed tile size", "size 1 1\ntileset 1x 16 1 s.png\n", "malformed number"},
    };
    const std::string folder = test_folder();
    for (const bad_case& c : cases) {
        const std::string path = map_test_write_file(folder + "/bad.txt", c.text);
        std::string printed;
        map* m = load_quietly(path, &printed);
        EXPECT_EQ(m, nullptr) << c.name;
        // Normally null here, which map_free accepts. If a bad file did load, this releases the
        // map and the loop goes on to the next case.
        map_free(m);
        EXPECT_NE(printed.find(c.printed_part), std::string::npos) << c.name << ": " << printed;
        // One line feed means one diagnostic: the load stops at the first fault instead of adding
        // further messages.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << c.name << ": " << printed;
    }
}

// An older reader skips the lines it does not know and keeps the tiles.
TEST(MapSheets, MapsWithoutSheetsKeepTheirTextAndTheTerrainSheet) {
    map* m = map_alloc(2, 1);
    ASSERT_NE(m, nullptr);
    m->tiles[0] = 3;
    // The second cell is empty and gets no line. The default cell size and the lack of sheets add
    // none either, so the whole text is these two lines.
    EXPECT_EQ(map_test_export_text(m), "size 2 1\ntile 0 3\n");
    EXPECT_EQ(m->sheet_count, 0);
    EXPECT_EQ(m->tile_width, MAP_DEFAULT_TILE_PIXELS);
    map_free(m);
}
