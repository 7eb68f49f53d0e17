// Tiled formats: our maps survive a trip through TMX and JSON unchanged, files
// as Tiled writes them load, files we cannot represent are refused with one
// line and no map, and Tiled itself (where installed) reads what we write.
#include "map.hpp"
#include "map_fixtures.hpp"
#include "map_tiled.hpp"
#include "needs_tool.hpp"
#include "sheet_fixtures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

namespace {

// The suffix carries the extension, and the extension picks the format on both save and load, so
// callers pass ".tmx" or ".tmj" here rather than adding it later. Calls that need several files at
// once tell them apart by suffix, as "-tiled1.tmj" does in the test that runs Tiled.
std::string temp_path(const std::string& suffix) {
    return ::testing::TempDir() + map_test_file_name("map_tiled_", suffix);
}

// map_save answers null for success and otherwise a text with the reason. The reason is streamed
// only when the expectation fails, and it is then not null, so the message never prints a null
// pointer. The result is returned as well, so that a caller can stop with ASSERT_TRUE before it
// reads a file that was not written.
bool save_as(const map* m, const std::string& path) {
    const char* reason = map_save(m, path.c_str());
    EXPECT_EQ(reason, nullptr) << reason;
    return reason == nullptr;
}

// Runs map_load with standard output captured, because notes and refusals are printed there and
// most tests count or compare them. The caller owns the map and frees it with map_free; null means
// the file was refused, and the reason is then in `printed`.
map* load_quietly(const std::string& path, std::string* printed) {
    ::testing::internal::CaptureStdout();
    map* m = map_load(path.c_str());
    // The capture has to be ended even when the caller passes null for `printed`: gtest allows one
    // capture of standard output at a time, so one left open would break the next load and swallow
    // the test's own output.
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return m;
}

// x and y are the centre and hw and hh half the size, in cells. With cells of 16 pixels, (1, 0.5,
// 1, 0.5) is the box from 0,0 that is 32 pixels wide and 16 high. The new node goes in at the head
// of the list, so the list runs in the reverse order of the calls.
void add_rect(map* m, float x, float y, float hw, float hh) {
    auto* rect = static_cast<map_collision*>(malloc(sizeof(map_collision)));
    *rect = map_collision{{x, y}, {hw, hh}, m->collisions};
    m->collisions = rect;
}

// Counts line feeds, so text after the last one is not counted. The tests rely on each note or
// refusal ending in a line feed: one message counts as 1 and silence as 0.
int line_count(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// A named builder instead of a finished map: each format gets a freshly made map from `make`,
// which the test then frees, and `name` marks the failure messages.
struct map_case {
    const char* name;
    map* (*make)();
};

// No cell is painted and no layer has a name or mark, so no layer is written at all; the size
// alone has to survive. The wang set test also uses it as the map without terrains of its own.
map* empty_map() {
    return map_alloc(16, 16);
}

map* one_layer() {
    map* m = map_alloc(5, 3);
    // Cells 0, 4, 8 and 12 stay empty and each other cell i holds i + 1, so the row starts 0, 2,
    // 3, 4, 0. Neighbours differ, so a shifted or swapped cell shows up in the comparison.
    for (int i = 0; i < 15; i++) m->tiles[i] = i % 4 ? i + 1 : 0;
    return m;
}

// Layers 2 and 40 painted, every other layer empty, a non-square map.
map* layers_with_gaps() {
    // A layer has 7 x 2 = 14 cells, and the cells of a layer lie row after row, so layer * 14 +
    // cell addresses one. Cell 3 is column 3 of the first row; cell 13 is the last cell of the
    // layer, and cell 0 the first. Width and height differ so that a mix-up of the two shows.
    map* m = map_alloc(7, 2);
    m->tiles[2 * 14 + 3] = 9;
    m->tiles[40 * 14 + 13] = 256;
    m->tiles[40 * 14 + 0] = 1;
    return m;
}

// A layer whose only value is 1, the smallest tile: still a layer to write.
map* only_tile_one() {
    map* m = map_alloc(3, 2);
    for (int i = 0; i < 6; i++) m->tiles[5 * 6 + i] = 1;
    return m;
}

// Negative cells are empty in our format: both writers give them as gid 0,
// which their readers take (they refuse a negative gid).
map* negative_cells() {
    // Layers 0 and 3 each hold a positive tile beside the negative one, so they are painted and
    // must be written, with a 0 where the negative cell was. INT32_MIN has the sign bit alone set,
    // so code that masked the sign off instead of testing for it would see nothing odd here, while
    // -1 would give it a full set of bits.
    map* m = map_alloc(3, 2);
    m->tiles[0] = -1;
    m->tiles[1] = 5;
    m->tiles[3 * 6 + 2] = INT32_MIN;
    m->tiles[3 * 6 + 4] = 7;
    return m;
}

// The eight orientations of eight tiles, the last the sheet's last tile with every bit.
map* turned_tiles() {
    map* m = map_alloc(4, 2);
    // Cell o holds tile 3 + o turned by orientation o, so tile 3 lies unturned and tile 9 has
    // orientation 6. The eighth orientation follows in cell 7. Different tiles make a lost
    // orientation and a swapped cell tell themselves apart.
    for (uint32_t o = 0; o < 7; o++) m->tiles[o] = map_tile_join(3 + (int32_t)o, o);
    m->tiles[7] = MAP_TILE_ORIENTATION_BITS | 256;
    return m;
}

map* all_layers_at_the_limit() {
    map* m = map_alloc(256, 256);
    // 7 and 256 have no common factor, so i * 7 % 256 goes through all 256 values along a row:
    // each row starts with 1, 8, 15 and holds each tile once. The added 1 keeps 0 out, so no cell
    // is empty and each layer has to be written in full.
    for (int64_t i = 0; i < 256 * 256 * (int64_t)MAP_LAYERS; i++) m->tiles[i] = 1 + (int32_t)(i * 7 % 256);
    return m;
}

// Fractions that no power of two divides, and rectangles far from the origin.
map* rectangles_with_fractions() {
    map* m = map_alloc(20, 20);
    m->tiles[0] = 3;
    add_rect(m, 1.0f, 0.5f, 1.0f, 0.5f);
    add_rect(m, 3.141593f, 2.718282f, 0.333333f, 0.1f);
    // The file holds a corner and a size, so loading has to work the centre and half size out
    // again. Floats near 20 lie about 0.0000019 apart, which is more than this half width of
    // 0.000001, so a corner rounded to float could not hold the difference between the two.
    add_rect(m, 19.999998f, 0.000001f, 0.000001f, 12.345678f);
    // A rectangle of no size, left of the map and far below it: neither the zero size nor a place
    // outside the map's 20 x 20 cells may cost it its place in the file.
    add_rect(m, -4.25f, 1000.125f, 0.0f, 0.0f);
    return m;
}

// A player start, dummies in placement order (one off the map, one on a
// fraction no power of two divides) and the layer they stand on.
map* objects_on_a_layer() {
    // The painted layer is 0 but the objects stand on layer 3, which has no tiles, so the number
    // must travel on its own and cannot be guessed from the painted layers. The index passed to
    // map_insert_object sets the place in the list, and the player stands between the two dummies
    // so that a reader sorting by kind would be noticed.
    map* m = map_alloc(6, 4);
    m->tiles[2] = 4;
    map_insert_object(m, 0, MAP_OBJECT_DUMMY, {4.5f, 1.5f});
    map_insert_object(m, 1, MAP_OBJECT_PLAYER, {0.5f, 3.0f});
    map_insert_object(m, 2, MAP_OBJECT_DUMMY, {-2.25f, 0.333333f});
    m->objects_layer = 3;
    return m;
}

// Names (one with the characters XML escapes, one not ASCII) and marks, on
// painted layers and on empty ones, which are written for their name or marks.
map* named_and_marked_layers() {
    // Starts from the map with layers 2 and 40 painted, so that names and marks are tried on
    // painted layers (2 and 40) as well as on empty ones (7, 11 and 63). Layer 11 has marks but no
    // name, and layer 63 a name but no marks. Names are copied with strcpy into the layer's own
    // array, so a longer one must still fit there.
    map* m = layers_with_gaps();
    strcpy(m->layers[2].name, "Walls & \"doors\" <old>");
    m->layers[2].flags = MAP_LAYER_LOCKED;
    // The bytes c3 a4 are one letter in UTF-8. The second escape ends before the u because u is no
    // hex digit; a following letter from a to f would be read as part of the escape.
    strcpy(m->layers[40].name, "H\xc3\xa4user");
    m->layers[40].flags = MAP_LAYER_HIDDEN;
    // A reader places a layer called "layer N" at index N, so this one would land on layer 9 if
    // the file gave nothing but its name. It comes back on layer 7 only if the index is written
    // separately.
    strcpy(m->layers[7].name, "layer 9");  // a name that looks like another index
    m->layers[11].flags = MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED;
    strcpy(m->layers[63].name, "sky");
    return m;
}

// Terrains of the map's own sheet, of each kind a wang set can be, written as
// our definitions write them (so the text that comes back is the same).
map* with_terrains(const char* text) {
    // The length is passed without the terminating zero. The tiles of one_layer are there so that
    // the file has a layer beside its tileset; the terrains describe the sheet and do not depend
    // on which tiles are painted.
    map* m = one_layer();
    map_set_terrains(m, text, strlen(text));
    return m;
}
// A `tile` line gives the terrains at the corners in the order top left, top right, bottom left,
// bottom right, so tile 5 is sea above and shore below. The "-" on tile 9 is a corner without a
// terrain, which must come back as "-" and not as one of the two.
map* own_corner_terrains() {
    return with_terrains("terrain sea 3\nterrain shore 4\ntile 5 sea sea shore shore\ntile 9 sea - shore sea\n");
}
// An `edge_tile` line runs top, right, bottom, left. Tile 5 is therefore sea at the top and left
// and shore at the right and bottom, which a wang id spells as 1,0,2,0,2,0,1,0: the zeros are the
// corners that an edge set leaves open.
map* own_edge_terrains() {
    return with_terrains("terrain sea 3\nterrain shore 4\nedge_tile 5 sea shore shore sea\n");
}
// Tile 5 has corners and edges at once, so both lines have to end up in one wang id of a mixed set
// and be split into two lines again on loading. The two open edges check that a half-filled id is
// not dropped.
map* own_mixed_terrains() {
    return with_terrains("terrain sea 3\nterrain shore 4\ntile 5 sea sea shore shore\nedge_tile 5 sea - shore -\n");
}

// The trip test runs each entry through TMX and JSON, so a new map feature is covered by adding a
// builder here. Builders belong here only while their maps are small, since the two exported texts
// are compared whole.
const map_case MAP_CASES[] = {
    {"terrains of its own by corners", own_corner_terrains},
    {"terrains of its own by edges", own_edge_terrains},
    {"terrains of its own by corners and edges", own_mixed_terrains},
    {"objects on a layer", objects_on_a_layer},
    {"named and marked layers", named_and_marked_layers},
    {"empty", empty_map},
    {"one layer", one_layer},
    {"layers with gaps", layers_with_gaps},
    {"a layer of tile 1 alone", only_tile_one},
    {"negative cells", negative_cells},
    {"rectangles with fractions", rectangles_with_fractions},
    {"turned tiles", turned_tiles},
};

// The CSV of every <data> element of a TMX text, read as Tiled reads it: the
// values are split at commas alone (a line feed is no separator), and each
// piece, trimmed, must be a number.
std::vector<std::vector<long long>> tiled_csv_layers(const std::string& tmx, std::string* problem) {
    std::vector<std::vector<long long>> layers;
    const std::string open = "<data encoding=\"csv\">", close = "</data>";
    // `at` is left on the closing tag of the element just read, so the next search starts behind
    // its values and finds each element once. The search matches the opening tag letter for
    // letter, and a writer that added an attribute to it would seem to have written no layers.
    for (size_t at = tmx.find(open); at != std::string::npos; at = tmx.find(open, at)) {
        at += open.size();
        size_t end = tmx.find(close, at);
        // Reported through `problem` rather than by a gtest failure, so the caller can add the
        // map's name and the whole text. The layers read so far are returned too, but mean nothing
        // once `problem` is set.
        if (end == std::string::npos) {
            *problem = "a <data> element is not closed";
            return layers;
        }
        std::vector<long long> values;
        std::string csv = tmx.substr(at, end - at);
        size_t start = 0;
        for (;;) {
            size_t comma = csv.find(',', start);
            std::string piece = csv.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // A piece of blanks alone has no first other character, so the search gives npos and
            // the erase clears the piece. In the line below npos + 1 is 0, which is harmless on
            // the then empty string. An empty piece is refused further down, which is how a comma
            // after the last value is caught.
            piece.erase(0, piece.find_first_not_of(" \n\r\t"));
            piece.erase(piece.find_last_not_of(" \n\r\t") + 1);
            char* stop = nullptr;
            long long value = strtoll(piece.c_str(), &stop, 10);
            // `*stop` is the first character strtoll could not use. Two values parted by a line
            // feed alone, such as "1\n2", stop at the line feed and are refused instead of being
            // read as 1. The 64-bit type matters too: gids with the top flip flag go past
            // 2147483647.
            if (piece.empty() || *stop) {
                *problem = "\"" + piece + "\" is not a number";
                return layers;
            }
            values.push_back(value);
            // The last value has no comma behind it, so the loop ends here, after the value was
            // checked and stored, and not at the top.
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        layers.push_back(values);
        at = end;
    }
    return layers;
}

// Every painted, named or marked layer of `m`, in order, as the CSV of the TMX file at `path`
// gives it to Tiled (negative cells as 0, our orientation bits one place up as Tiled's flip flags).
void expect_tiled_reads_the_csv(const map* m, const std::string& path, const char* name) {
    std::string tmx = map_test_read_file(path), problem;
    std::vector<std::vector<long long>> layers = tiled_csv_layers(tmx, &problem);
    // An ASSERT in a helper leaves the helper and not the test, so the caller goes on to its
    // clean-up after a failure here.
    ASSERT_EQ(problem, "") << name << ":\n" << tmx;
    const size_t cells = (size_t)m->width * m->height;
    size_t written = 0;
    // With no cells in the map the loop is skipped, and the count at the end then demands that the
    // file has no layers either.
    for (int32_t layer = 0; layer < MAP_LAYERS && cells; layer++) {
        std::vector<long long> expected(cells);
        bool painted = false;
        for (size_t i = 0; i < cells; i++) {
            int32_t value = m->tiles[layer * cells + i];
            // The low 28 bits are the tile and bits 28 to 30 the orientation, which Tiled keeps in
            // bits 29 to 31. Tile 256 with each orientation bit, 0x70000100, is expected as
            // 0xE0000100, or 3758096640. The shift is done on unsigned values and widened
            // afterwards, so the top flag stays positive and compares equal to the parsed number.
            expected[i] =
                value > 0 ? (long long)(((uint32_t)value & 0x0fffffffu) | ((uint32_t)value & 0x70000000u) << 1) : 0;
            painted |= value > 0;
        }
        // Empty layers without a name or mark are not in the file, so `written` must not move on
        // for them; otherwise the layers behind would be compared with the wrong elements.
        if (!painted && map_layer_is_default(m, layer)) continue;
        // Has to stop here, because the next line indexes the file's layers with `written`.
        ASSERT_LT(written, layers.size()) << name << ": layer " << layer << " is missing";
        EXPECT_EQ(layers[written], expected) << name << ": layer " << layer;
        written++;
    }
    // Catches the opposite case: a layer in the file that the map gives no reason to write.
    EXPECT_EQ(written, layers.size()) << name;
}

}  // namespace

// The cases pin down that the part behind the last dot of the file name counts, in upper or lower
// case. A dot in a folder name does not decide, "tmx" without a dot has no extension, and
// "a.tmx.bak" ends in .bak; what is not known is taken as our text format.
TEST(MapTiled, FormatFollowsTheExtension) {
    struct {
        const char* path;
        map_format format;
    } cases[] = {
        {"a.tmx", MAP_FORMAT_TMX},       {"dir.tmx/a.TMX", MAP_FORMAT_TMX}, {"a.tmj", MAP_FORMAT_TMJ},
        {"a.json", MAP_FORMAT_TMJ},      {"a.JSON", MAP_FORMAT_TMJ},        {"a.txt", MAP_FORMAT_TEXT},
        {"a", MAP_FORMAT_TEXT},          {"tmx", MAP_FORMAT_TEXT},          {"a.tmx.bak", MAP_FORMAT_TEXT},
        {"maps/level", MAP_FORMAT_TEXT},
    };
    for (const auto& c : cases) EXPECT_EQ(map_format_of_path(c.path), c.format) << c.path;
}

// Saves, loads and compares the two maps as text in our own format, which covers tiles,
// rectangles, objects, names, marks and terrains in one comparison. The load must also print
// nothing: a note would mean that our own writer puts something into the file that our reader then
// drops or doubts.
TEST(MapTiled, OurMapsComeBackIdenticalThroughBothFormats) {
    for (const char* suffix : {".tmx", ".tmj"}) {
        for (const auto& c : MAP_CASES) {
            map* original = c.make();
            std::string path = temp_path(suffix);
            ASSERT_TRUE(save_as(original, path)) << c.name << suffix;
            std::string printed;
            map* loaded = load_quietly(path, &printed);
            ASSERT_NE(loaded, nullptr) << c.name << suffix << ": " << printed;
            EXPECT_EQ(printed, "") << c.name << suffix;
            EXPECT_EQ(map_test_export_text(loaded), map_test_export_text(original)) << c.name << suffix;
            // The trip alone shows only that our writer and reader agree with each other. This
            // reads the raw CSV by Tiled's stricter rules, and it has to run before the file is
            // removed below.
            if (std::string(suffix) == ".tmx") expect_tiled_reads_the_csv(original, path, c.name);
            map_free(loaded);
            map_free(original);
            remove(path.c_str());
        }
    }
}

// The largest map, all 64 layers full, apart from the small ones and one
// test a format: under the sanitizers each trip takes most of a minute.
class MapTiledAtTheLimit : public ::testing::TestWithParam<const char*> {};

// Runs once for each suffix. A map of 256 x 256 cells with 64 painted layers has 4,194,304 cells,
// so the comparison is a plain loop that reports one cell instead of printing what it compared.
TEST_P(MapTiledAtTheLimit, AllLayersOfTheLargestMapComeBackIdentical) {
    const char* suffix = GetParam();
    map* original = all_layers_at_the_limit();
    std::string path = temp_path(suffix);
    ASSERT_TRUE(save_as(original, path));
    std::string printed;
    map* loaded = load_quietly(path, &printed);
    ASSERT_NE(loaded, nullptr) << printed;
    EXPECT_EQ(printed, "");
    // The sizes must agree before the cells are compared, because the loop below reads the loaded
    // map's tiles with a count taken from the original.
    ASSERT_EQ(loaded->width, original->width);
    ASSERT_EQ(loaded->height, original->height);
    // The cells compared as they are, not as two 4-million-line texts.
    const size_t cells = (size_t)original->width * original->height * MAP_LAYERS;
    // The count itself, which is no valid index, stands for "no difference". The loop stops at the
    // first cell that differs, so the message names that one and a shifted map does not give
    // millions of failures.
    size_t first_difference = cells;
    for (size_t i = 0; i < cells && first_difference == cells; i++)
        if (loaded->tiles[i] != original->tiles[i]) first_difference = i;
    EXPECT_EQ(first_difference, cells) << "cell " << first_difference << " differs";
    EXPECT_EQ(loaded->collisions, nullptr);
    map_free(loaded);
    map_free(original);
    remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, MapTiledAtTheLimit, ::testing::Values(".tmx", ".tmj"),
                         [](const ::testing::TestParamInfo<const char*>& instance) {
                             // gtest takes letters, digits and underscores in the name of a
                             // parameterised test, so the leading dot is skipped and ".tmx"
                             // becomes "tmx".
                             return std::string(instance.param + 1);
                         });

// Checks the text itself, since a trip through our own reader would not notice a name or unit that
// only Tiled cares about. The text comes from map_export_as as an allocated buffer with a length;
// it is copied into a string and freed at once, so the failing expectations below leave nothing
// behind.
TEST(MapTiled, WrittenTmxNamesLayersByIndexAndRectanglesInPixels) {
    map* m = layers_with_gaps();
    add_rect(m, 1.0f, 0.5f, 1.0f, 0.5f);
    uint64_t len = 0;
    char* text = map_export_as(m, "x.tmx", &len);
    std::string tmx(text, len);
    free(text);
    EXPECT_NE(tmx.find("name=\"layer 2\""), std::string::npos);
    EXPECT_NE(tmx.find("name=\"layer 40\""), std::string::npos);
    EXPECT_EQ(tmx.find("name=\"layer 0\""), std::string::npos) << "empty layers are left out";
    EXPECT_NE(tmx.find("<data encoding=\"csv\">"), std::string::npos);
    EXPECT_NE(tmx.find("firstgid=\"1\""), std::string::npos);
    EXPECT_NE(tmx.find("columns=\"16\""), std::string::npos);
    // Two layers are written for this map, 2 and 40, and the group's id goes on counting after
    // them, hence 3. Tiled wants ids that do not repeat within a map.
    EXPECT_NE(tmx.find("<objectgroup id=\"3\" name=\"collision\">"), std::string::npos);
    // The rectangle has its centre at 1, 0.5 and half sizes 1 and 0.5. The corner is 1 - 1 = 0 and
    // 0.5 - 0.5 = 0, and the size 2 x 1 cells, which at 16 pixels a cell is 32 x 16.
    EXPECT_NE(tmx.find("x=\"0\" y=\"0\" width=\"32\" height=\"16\""), std::string::npos) << tmx;
    map_free(m);
}

TEST(MapTiled, OrientationBitsOverNoTileAreNotSaved) {
    map* m = map_alloc(2, 1);
    // Bit 28 is the lowest orientation bit and the tile below it is 0. The value is positive, so
    // it does not pass as an empty cell the way a negative one does, and a gid of flags without a
    // tile would have no meaning in Tiled.
    m->tiles[1] = 1 << 28;
    std::string path = temp_path(".tmj");
    const char* reason = map_save(m, path.c_str());
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::string(reason).find("turns no tile"), std::string::npos) << reason;
    // The refusal has to come before the file is created: a save that failed half way would
    // otherwise leave an empty or cut file where a good one may have been.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing is written";
    map_free(m);
}

// Texts that are not UTF-8 (a sheet's path, a terrain's name, as a TMX file
// may hold them) cannot go into Tiled's JSON: the save as .tmj is refused
// with a line naming which, nothing is written, and .tmx still saves.
TEST(MapTiled, TextThatIsNotUtf8IsRefusedForJsonAndSavesAsTmx) {
    struct utf8_case {
        const char* tileset;  // the map's tileset element
        const char* named;    // what the refusal names
    };
    // One case for each place where bytes of a foreign file are kept and written out again: the
    // image path of an embedded tileset, the path of a tileset file, and a terrain name from a
    // wang colour. The third needs a tile that shows the colour, since a colour on no tile is
    // dropped and its name with it.
    const utf8_case cases[] = {
        {R"(<tileset firstgid="1" name="mine" tilewidth="16" tileheight="16" tilecount="16" columns="4">
  <image source="../textures/\xa9errain.png" width="64" height="64"/></tileset>)",
         "tile sheet 1's image path"},
        {R"(<tileset firstgid="1" source="\xa9.tsx"/>)", "tile sheet 1's tileset file path"},
        {R"(<tileset firstgid="1" name="mine" tilewidth="16" tileheight="16" tilecount="16" columns="4">
  <image source="mine.png" width="64" height="64"/>
  <wangsets><wangset name="w" type="corner" tile="-1">
   <wangcolor name="\xa9" color="#ff0000" tile="0" probability="1"/>
   <wangtile tileid="0" wangid="0,1,0,1,0,1,0,1"/>
  </wangset></wangsets></tileset>)",
         "terrain 1's name"},
    };
    for (const utf8_case& c : cases) {
        SCOPED_TRACE(c.named);
        // The byte a9 by itself can only continue a UTF-8 character, so without a lead byte before
        // it the text is not valid. A raw string literal knows no escapes, so the four characters
        // are swapped for the byte here; the loop ends because the byte put in contains no
        // backslash.
        std::string tileset = c.tileset;
        // The raw texts spell the byte as \xa9.
        for (size_t at; (at = tileset.find("\\xa9")) != std::string::npos;) tileset.replace(at, 4, "\xa9");
        const std::string text = R"(<map orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16">
 )" + tileset + R"(
 <layer name="layer 0" width="2" height="1"><data encoding="csv">1,0</data></layer>
</map>)";
        char problem[512];
        // Parsed from memory, so no file with the odd byte is needed as input; the file name
        // serves for messages. The TMX reader takes the byte as it is, which is why the refusal
        // has to come from the JSON writer.
        map* m = map_tiled_parse(text.data(), text.size(), MAP_FORMAT_TMX, "utf8.tmx", problem, sizeof problem);
        ASSERT_NE(m, nullptr) << problem;
        const std::string json = temp_path(".tmj"), tmx = temp_path(".tmx");
        const char* reason = map_save(m, json.c_str());
        ASSERT_NE(reason, nullptr) << "the .tmj save is refused";
        // The message must name the one text at fault, so that a map maker knows what to rename; a
        // general "not UTF-8" would not do.
        EXPECT_NE(std::string(reason).find(std::string(c.named) + " is not UTF-8"), std::string::npos) << reason;
        EXPECT_NE(access(json.c_str(), F_OK), 0) << "nothing is written";
        EXPECT_EQ(map_save(m, tmx.c_str()), nullptr) << "TMX holds the bytes as they came";
        unlink(tmx.c_str());
        map_free(m);
    }
}

// Maps as Tiled writes them (other names, several tilesets, flags, other
// encodings) load with the meaning Tiled gives them.
TEST(MapTiled, FilesAsTiledWritesThemLoad) {
    // One cell of one layer is enough to show what a case is about: expect_layer says where the
    // layer had to land, expect_index which cell of it is looked at, and expect_value what our map
    // must hold there, orientation bits included.
    struct {
        const char* name;
        const char* suffix;
        const char* text;
        // Flags follow from the numbers. 2147483657 is 2^31 + 9, so tile 9 flipped left to right.
        // 3758096685 is 0xE0000000 + 301, so tile 301 with the three flags. 1342177287 is 2^30 +
        // 2^28 + 7: bit 30 is the vertical flip and stays, while bit 28 is the hexagonal turn,
        // which our orientation bits cannot hold.
        int32_t expect_layer, expect_index, expect_value;
        // The exact number of lines the load may print. Zero matters as much as one: a file read
        // without loss must load in silence, or real notes would drown.
        int notes;
    } cases[] = {
        {"free layer names fill from layer 0", ".tmx",
         R"(<map orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16" infinite="0">
            <tileset firstgid="1" name="terrain"/>
            <layer name="Ground" width="2" height="1"><data encoding="csv">0,5</data></layer>
            <layer name="Trees" width="2" height="1"><data encoding="csv">7,0</data></layer></map>)",
         1, 0, 7, 0},
        {"a second tileset's tiles keep their gids, which its sheet starts at", ".tmx",
         R"(<map orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16">
            <tileset firstgid="1" name="a"/><tileset firstgid="300" name="b"/>
            <layer name="layer 3" width="2" height="1"><data encoding="csv">2,301</data></layer></map>)",
         3, 1, 301, 1},
        {"flip flags become the orientation bits", ".tmx",
         R"(<map orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16">
            <tileset firstgid="1"/>
            <layer name="layer 0" width="2" height="1"><data encoding="csv">2147483657,0</data></layer></map>)",
         0, 0, MAP_TILE_FLIP_H | 9, 0},
        {"all three flags on a tile of a second tileset", ".tmx",
         R"(<map width="2" height="1"><tileset firstgid="1"/><tileset firstgid="300"/>
            <layer name="layer 0" width="2" height="1"><data encoding="csv">0,3758096685</data></layer></map>)",
         0, 1, MAP_TILE_ORIENTATION_BITS | 301, 1},
        {"the hexagonal flag is dropped with a note", ".tmj",
         R"({"width":2,"height":1,"tilesets":[{"firstgid":1}],
            "layers":[{"type":"tilelayer","name":"layer 0","width":2,"height":1,"data":[0,1342177287]}]})",
         0, 1, MAP_TILE_FLIP_V | 7, 1},
        {"tiles as XML elements", ".tmx",
         R"(<map width="2" height="1"><tileset firstgid="1"/>
            <layer name="layer 1" width="2" height="1"><data><tile/><tile gid="4"/></data></layer></map>)",
         1, 1, 4, 0},
        {"uncompressed base64", ".tmx",
         R"(<map width="2" height="1"><tileset firstgid="1"/>
            <layer name="layer 0" width="2" height="1"><data encoding="base64">AAAAAAYAAAA=</data></layer></map>)",
         0, 1, 6, 0},
        {"other object groups are ignored with a note", ".tmj",
         R"({"type":"map","orientation":"orthogonal","width":2,"height":1,"tilewidth":16,"tileheight":16,
            "infinite":false,"tilesets":[{"firstgid":1,"name":"terrain"}],
            "layers":[{"type":"group","name":"g","layers":[
              {"type":"tilelayer","name":"layer 5","width":2,"height":1,"data":[0,12]}]},
              {"type":"objectgroup","name":"spawns","objects":[{"id":1,"point":true,"x":3,"y":4}]}]})",
         5, 1, 12, 1},
        {"csv with line feeds, a plus and leading zeros", ".tmx",
         R"(<map width="3" height="1"><tileset firstgid="1"/>
            <layer name="layer 0" width="3" height="1"><data encoding="csv">
1,+2,
0000000042
</data></layer></map>)",
         0, 2, 42, 0},
        {"a plus sign before a size", ".tmx",
         R"(<map width="+2" height="1"><tileset firstgid="1"/>
            <layer name="layer 0" width="2" height="1"><data encoding="csv">0,5</data></layer></map>)",
         0, 1, 5, 0},
        {"base64 with zlib", ".tmx",
         R"(<map width="2" height="1"><tileset firstgid="1"/>
            <layer name="layer 0" width="2" height="1"><data encoding="base64" compression="zlib">
   eJxjYGBgYANiAAAgAAc=
  </data></layer></map>)",
         0, 1, 6, 0},
        {"base64 with gzip", ".tmx",
         R"(<map width="2" height="1"><tileset firstgid="1"/>
            <layer name="layer 0" width="2" height="1"><data encoding="base64" compression="gzip">H4sIAAAAAAACA2NgYGBgA2IAtYBJQAgAAAA=</data></layer></map>)",
         0, 1, 6, 0},
        {"base64 with zstd", ".tmx",
         R"(<map width="2" height="1"><tileset firstgid="1"/>
            <layer name="layer 0" width="2" height="1"><data encoding="base64" compression="zstd">KLUv/QBYQQAAAAAAAAYAAAA=</data></layer></map>)",
         0, 1, 6, 0},
        {"json base64 with zstd", ".tmj",
         R"({"width":2,"height":1,"tilesets":[{"firstgid":1}],
            "layers":[{"type":"tilelayer","name":"layer 0","width":2,"height":1,
                       "encoding":"base64","compression":"zstd","data":"KLUv/QBYQQAAAAAAAAYAAAA="}]})",
         0, 1, 6, 0},
        {"json base64 with zlib", ".json",
         R"({"width":2,"height":1,"tilesets":[{"firstgid":1}],
            "layers":[{"type":"tilelayer","name":"layer 0","width":2,"height":1,
                       "encoding":"base64","compression":"zlib","data":"eJxjYGBgYANiAAAgAAc="}]})",
         0, 1, 6, 0},
        {"json base64", ".json",
         R"({"width":2,"height":1,"tilesets":[{"firstgid":1}],
            "layers":[{"type":"tilelayer","name":"layer 0","width":2,"height":1,
                       "encoding":"base64","data":"AAAAAAYAAAA="}]})",
         0, 1, 6, 0},
    };
    for (const auto& c : cases) {
        std::string path = map_test_write_file(temp_path(c.suffix), c.text);
        std::string printed;
        map* m = load_quietly(path, &printed);
        ASSERT_NE(m, nullptr) << c.name << ": " << printed;
        // The layers lie one after another in a single array, so a layer that landed on another
        // index shows as a wrong value here, mostly 0.
        EXPECT_EQ(m->tiles[c.expect_layer * m->width * m->height + c.expect_index], c.expect_value) << c.name;
        EXPECT_EQ(line_count(printed), c.notes) << c.name << ": " << printed;
        map_free(m);
        remove(path.c_str());
    }
}

// A map maker's own sheet defined in Tiled: its wang sets come in as the
// map's terrains (the shipped sheet's own, as we write them, come in as none:
// the trips of the plain maps above show it). Colours of the same name are one terrain across sets, names
// are made fit for our definitions, a colour without its own tile takes the
// first tile showing it all over (else at all), one on no tile is dropped, and
// a set of another type than the first is left out with a note.
TEST(MapTiled, WangSetsOfATilesetLoadAsTheMapsTerrains) {
    struct wang_case {
        // Each case gives a whole file and the exact definitions text expected from it. The text
        // is compared in full, so the order counts too: terrains first, in the order in which they
        // were met, then the tiles by rising number.
        const char* name;
        const char* suffix;
        const char* text;
        // A terrain's number is the tile id plus the tileset's first gid: Mud has tile 5 and
        // becomes 6. Stone gives no tile (-1) and no tile shows it all over, so it takes tile id
        // 7, the one that has it, as 8. Lava is on no tile and is missing. Tile ids 0 and 5 show
        // one terrain all over and are the terrains' own tiles, so they get no `tile` line of
        // their own.
        const char* terrains;      // the map's definitions
        const char* printed_part;  // a note, or null for none
    };
    // A wang id runs clockwise from the top: top, top right, right, bottom right, bottom, bottom
    // left, left, top left. Corners are thus at the odd places. Tile id 1 with 0,1,0,2,0,1,0,1 has
    // colour 2 at the bottom right and 1 elsewhere; our order is top left, top right, bottom left,
    // bottom right, which gives "tile 2 Tall_Grass Tall_Grass Tall_Grass Mud". Colour numbers
    // count within their own set, so 1 is Mud in the set "More".
    const wang_case cases[] = {
        {"corner sets, TMX", ".tmx",
         R"(<map orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16" infinite="0">
 <tileset firstgid="1" name="mine" tilewidth="16" tileheight="16" tilecount="16" columns="4">
  <image source="mine.png" width="64" height="64"/>
  <wangsets>
   <wangset name="Ground" type="corner" tile="-1">
    <wangcolor name="Tall Grass" color="#ff0000" tile="0" probability="1"/>
    <wangcolor name="Mud" color="#00ff00" tile="5" probability="1"/>
    <wangtile tileid="0" wangid="0,1,0,1,0,1,0,1"/>
    <wangtile tileid="5" wangid="0,2,0,2,0,2,0,2"/>
    <wangtile tileid="1" wangid="0,1,0,2,0,1,0,1"/>
    <wangtile tileid="3" wangid="0,2,0,1,0,1,0,1"/>
   </wangset>
   <wangset name="More" type="corner" tile="-1">
    <wangcolor name="Mud" color="#00ff00" tile="-1" probability="1"/>
    <wangcolor name="Stone" color="#0000ff" tile="-1" probability="1"/>
    <wangcolor name="Lava" color="#ff8000" tile="-1" probability="1"/>
    <wangtile tileid="7" wangid="0,2,0,1,0,2,0,2"/>
   </wangset>
   <wangset name="Paths" type="edge" tile="-1">
    <wangcolor name="Road" color="#888888" tile="9" probability="1"/>
    <wangtile tileid="9" wangid="1,0,1,0,1,0,1,0"/>
   </wangset>
  </wangsets>
 </tileset>
 <layer id="1" name="Tile Layer 1" width="2" height="1"><data encoding="csv">1,2</data></layer>
</map>)",
         "terrain Tall_Grass 1\nterrain Mud 6\nterrain Stone 8\n"
         "tile 2 Tall_Grass Tall_Grass Tall_Grass Mud\ntile 4 Tall_Grass Mud Tall_Grass Tall_Grass\n"
         "tile 8 Stone Stone Stone Mud\n",
         "wang set \"Paths\" (edge) left out"},
        {"an edge set, JSON", ".tmj",
         R"({"type":"map","orientation":"orthogonal","width":2,"height":1,"tilewidth":16,"tileheight":16,
            "infinite":false,"tilesets":[{"firstgid":1,"name":"mine","image":"mine.png","tilewidth":16,
              "tileheight":16,"tilecount":16,"columns":4,"wangsets":[{"name":"Shores","type":"edge","tile":-1,
                "colors":[{"name":"water","color":"#0000ff","tile":2,"probability":1},
                          {"name":"sand","color":"#ffff00","tile":-1,"probability":1}],
                "wangtiles":[{"tileid":2,"wangid":[1,0,1,0,1,0,1,0]},
                             {"tileid":3,"wangid":[1,0,2,0,1,0,2,0]},
                             {"tileid":4,"wangid":[2,0,2,0,2,0,0,0]}]}]}],
            "layers":[{"type":"tilelayer","name":"layer 0","width":2,"height":1,"data":[3,4]}]})",
         "terrain water 3\nterrain sand 4\nedge_tile 4 water sand water sand\nedge_tile 5 sand sand sand -\n", nullptr},
        {"a mixed set, TMX", ".tmx",
         R"(<map width="1" height="1"><tileset firstgid="1" name="m">
  <wangsets><wangset name="All" type="mixed" tile="-1">
    <wangcolor name="a" color="#000000" tile="0" probability="1"/>
    <wangcolor name="b" color="#ffffff" tile="1" probability="1"/>
    <wangtile tileid="0" wangid="1,1,1,1,1,1,1,1"/>
    <wangtile tileid="2" wangid="1,1,2,2,2,2,1,1"/>
  </wangset></wangsets></tileset>
 <layer name="layer 0" width="1" height="1"><data encoding="csv">1</data></layer></map>)",
         "terrain a 1\nterrain b 2\ntile 3 a a b b\nedge_tile 3 a b b a\n", nullptr},
        {"the form before Tiled 1.5 is left out", ".tmx",
         R"(<map width="1" height="1"><tileset firstgid="1" name="m">
  <wangsets><wangset name="Old" tile="-1"><wangcornercolor name="a" color="#000000" tile="0" probability="1"/>
    <wangtile tileid="0" wangid="0x10101010"/></wangset></wangsets></tileset>
 <layer name="layer 0" width="1" height="1"><data encoding="csv">1</data></layer></map>)",
         "", "before Tiled 1.5"},
    };
    for (const wang_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = map_test_write_file(temp_path(c.suffix), c.text);
        std::string printed;
        map* m = load_quietly(path, &printed);
        ASSERT_NE(m, nullptr) << printed;
        // `terrains` is null for a map without any, and a string must not be built from a null
        // pointer, so null is compared as the empty text.
        EXPECT_EQ(m->terrains ? std::string(m->terrains) : std::string(), c.terrains);
        if (c.printed_part) {
            EXPECT_NE(printed.find(c.printed_part), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        map_free(m);
        remove(path.c_str());
    }
}

// What we write carries the terrains as one wang set on the tileset: a map's
// own, else the shipped sheet's, so Tiled's terrain brush paints it too.
TEST(MapTiled, WrittenTilesetsCarryTheTerrainsAsAWangSet) {
    // `parts` are pieces of text that must each appear somewhere in the saved file. Their order is
    // not checked, which leaves the writer free to arrange the rest.
    struct written_case {
        const char* suffix;
        map* (*make)();
        std::vector<std::string> parts;
    };
    // With own_edge_terrains the tile 5 of the definitions is written as tile id 4, because ids
    // count from 0 and the sheet's first gid is 1. Its edges sea, shore, shore, sea become colours
    // 1, 2, 2, 1 at the even places of the wang id, with 0 at the corners.
    const written_case cases[] = {
        {".tmx",
         empty_map,
         {"<wangset name=\"terrains\" type=\"corner\" tile=\"-1\">",
          "<wangcolor name=\"grass\" color=\"#3d9b35\" tile=\"0\" probability=\"1\"/>",
          "<wangtile tileid=\"112\" wangid=\"0,1,0,2,0,1,0,1\"/>"}},  // grass but dirt at the south-east
        {".tmj", empty_map, {"\"wangsets\"", "\"type\": \"corner\"", "\"tileid\": 112"}},
        {".tmx",
         own_edge_terrains,
         {"<wangset name=\"terrains\" type=\"edge\"", "<wangcolor name=\"shore\"",
          "<wangtile tileid=\"4\" wangid=\"1,0,2,0,2,0,1,0\"/>"}},
        {".tmj", own_mixed_terrains, {"\"type\": \"mixed\""}},
    };
    for (const written_case& c : cases) {
        map* m = c.make();
        const std::string path = temp_path(c.suffix);
        ASSERT_TRUE(save_as(m, path));
        const std::string text = map_test_read_file(path);
        for (const std::string& part : c.parts) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        map_free(m);
        remove(path.c_str());
    }
}

// The "objects" group as Tiled 1.8 (type) and newer versions (class) write it:
// points where they are, other shapes at the centre of their box, in file
// order; an object of another type is left out with one note naming it.
TEST(MapTiled, PlacedObjectsComeInByTypeOrClass) {
    // Both files say the same thing in the two formats, one object with `type` and one with
    // `class`, so the expectations below serve for both. The tile size of 8 x 32 is neither square
    // nor our 16, which shows whether pixels are divided by the file's own tile size and by the
    // right side of it.
    const struct {
        const char* suffix;
        const char* text;
    } cases[] = {
        {".tmx", R"(<map width="4" height="4" tilewidth="8" tileheight="32">
          <properties><property name="objects_layer" type="int" value="5"/></properties>
          <objectgroup name="objects">
           <object id="1" type="dummy" x="8" y="32"><point/></object>
           <object id="2" class="player" x="0" y="0" width="16" height="64"/>
           <object id="3" type="chest" x="1" y="1"><point/></object>
           <object id="4" type="chest" x="2" y="1"><point/></object>
          </objectgroup></map>)"},
        {".tmj", R"({"width":4,"height":4,"tilewidth":8,"tileheight":32,
          "properties":[{"name":"objects_layer","type":"int","value":5}],
          "layers":[{"type":"objectgroup","name":"objects","objects":[
           {"id":1,"type":"dummy","point":true,"x":8,"y":32},
           {"id":2,"class":"player","x":0,"y":0,"width":16,"height":64},
           {"id":3,"type":"chest","point":true,"x":1,"y":1},
           {"id":4,"type":"chest","point":true,"x":2,"y":1}]}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        std::string path = map_test_write_file(temp_path(c.suffix), c.text);
        std::string printed;
        map* m = load_quietly(path, &printed);
        ASSERT_NE(m, nullptr) << printed;
        // There are two chests but one line: objects left out are reported by type and not one by
        // one.
        EXPECT_EQ(line_count(printed), 1) << printed;
        EXPECT_NE(printed.find("objects of type \"chest\" left out"), std::string::npos) << printed;
        // Stops the test before the objects are indexed below. The two chests must not leave gaps
        // in the list either.
        ASSERT_EQ(m->object_count, 2);
        EXPECT_EQ(m->objects[0].kind, MAP_OBJECT_DUMMY);
        // The point at 8, 32 is 8 / 8 = 1 and 32 / 32 = 1 in cells. The player's box of 16 x 64
        // pixels from 0, 0 has its centre at 8, 32 and so comes out at the same place by the other
        // route.
        EXPECT_EQ(m->objects[0].pos.x, 1.0f);
        EXPECT_EQ(m->objects[0].pos.y, 1.0f);
        EXPECT_EQ(m->objects[1].kind, MAP_OBJECT_PLAYER);
        EXPECT_EQ(m->objects[1].pos.x, 1.0f);
        EXPECT_EQ(m->objects[1].pos.y, 1.0f);
        EXPECT_EQ(m->objects_layer, 5);
        map_free(m);
        remove(path.c_str());
    }
}

// What an import drops or cannot draw is said, each kind once: four notes,
// then one count of the rest; tiles past the terrain sheet in one counted
// line, their values kept so a save writes them back.
TEST(MapTiled, NotesPastFourAreCountedAndTilesPastTheSheetKept) {
    // With a first gid of 1 the sheet's 256 tiles end at gid 256, so 257 is the first one past it
    // and 900 lies far off, while 5 is an ordinary tile. That makes the 2 cells of the counted
    // line.
    std::string text = R"(<map width="3" height="1"><tileset firstgid="1"/>
        <layer name="layer 0" width="3" height="1"><data encoding="csv">257,5,900</data></layer>)";
    // Six groups with different names give six different notes: four are printed and the other two
    // become "... and 2 more". The line about tiles is not part of that limit and comes after it.
    for (int i = 0; i < 6; i++) text += "<objectgroup name=\"g" + std::to_string(i) + "\"/>";
    text += "</map>";
    std::string path = map_test_write_file(temp_path(".tmx"), text);
    std::string printed;
    map* m = load_quietly(path, &printed);
    ASSERT_NE(m, nullptr) << printed;
    std::string expected;
    for (int i = 0; i < 4; i++)
        expected += "map " + path + ": object group \"g" + std::to_string(i) +
                    "\" ignored; only \"collision\" and \"objects\" are read\n";
    expected += "... and 2 more\n";
    expected += "map " + path +
                ": 2 cells hold tiles past the last of their tileset; kept, drawn as the missing-tile pattern\n";
    // Compared whole, because the order and the count of the lines are what is being tested here.
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(m->tiles[0], 257);
    EXPECT_EQ(m->tiles[2], 900);
    // Saved as the other format, so the value 900 must pass through our map and not merely survive
    // in the old file.
    std::string copy = temp_path(".tmj");
    ASSERT_TRUE(save_as(m, copy));
    map* back = load_quietly(copy, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tiles[2], 900);
    map_free(back);
    map_free(m);
    remove(path.c_str());
    remove(copy.c_str());
}

// The sheet's path in a saved TMX: relative where the map and the sheet share
// a folder below the root, absolute where they share only the root (a path
// up to the root and down again breaks as soon as either moves).
TEST(MapTiled, TheSheetPathIsRelativeOnlyBelowASharedFolder) {
    char sheet[PATH_MAX];
    // The path is relative, so the tests have to be run from the folder that holds `textures`.
    // realpath makes it absolute and free of links, to match what a saved file gives when no
    // relative path is used; its buffer must have room for PATH_MAX bytes.
    ASSERT_NE(realpath("textures/terrain.png", sheet), nullptr);
    // mkdtemp writes the name it chose over the six X, so this must be an array that can be
    // changed and not a pointer to a literal. The name has no folder in front, so the new folder
    // lies in the current one, beside `textures`.
    char inside_template[] = "map_tiled_sheet_XXXXXX";
    ASSERT_NE(mkdtemp(inside_template), nullptr);
    // A folder that shares only the root with the checkout, wherever it lies.
    const std::string apart = std::string(sheet).rfind("/tmp/", 0) == 0 ? "/var/tmp/" : "/tmp/";
    // The first map lies one folder below the one that holds `textures`, so its path goes up once
    // and down again. The second shares no folder but the root and must name the sheet in full.
    struct {
        std::string path;
        std::string image;
    } cases[] = {
        {std::string(inside_template) + "/m.tmx", "../textures/terrain.png"},
        {apart + map_test_file_name("map_tiled_", ".tmx"), sheet},
    };
    map* m = one_layer();
    for (const auto& c : cases) {
        ASSERT_TRUE(save_as(m, c.path));
        std::string text = map_test_read_file(c.path);
        EXPECT_NE(text.find("<image source=\"" + c.image + "\""), std::string::npos) << c.path << "\n" << text;
        remove(c.path.c_str());
    }
    map_free(m);
    // rmdir takes empty folders only, so the map saved inside has to be removed first, as the loop
    // does.
    rmdir(inside_template);
}

// Tiled's own layer names, visible and locked come in as the layers' names
// and marks; a "layer" property places a layer whatever its name.
TEST(MapTiled, TiledLayerNamesAndMarksLoad) {
    // `layer` is the index where the file's layer must land. The cells are 0 throughout, so name
    // and marks have to be kept for layers without a single tile as well.
    struct {
        const char* name;
        const char* suffix;
        const char* text;
        int32_t layer;
        // A name of the form "layer 4" only says where the layer belongs; it is not kept, so the
        // name is then empty. "Trees" is a real name: it stays, and being the second free one in
        // its file, after "Ground" on 0, it takes layer 1.
        const char* layer_name;
        uint32_t flags;
    } cases[] = {
        {"a free name is kept", ".tmx",
         R"(<map width="1" height="1"><layer name="Ground" width="1" height="1"><data encoding="csv">0</data></layer>
            <layer name="Trees" width="1" height="1"><data encoding="csv">0</data></layer></map>)",
         1, "Trees", 0},
        {"visible 0 is hidden, locked 1 locked", ".tmx",
         R"(<map width="1" height="1"><layer name="layer 4" visible="0" locked="1" width="1" height="1">
            <data encoding="csv">0</data></layer></map>)",
         4, "", MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED},
        {"the layer property places a named layer", ".tmx",
         R"(<map width="1" height="1"><layer name="Roof" width="1" height="1"><properties>
            <property name="layer" type="int" value="12"/></properties><data encoding="csv">0</data></layer></map>)",
         12, "Roof", 0},
        {"json visible false and locked true", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","name":"Water","width":1,"height":1,
            "visible":false,"locked":true,"data":[0]}]})",
         0, "Water", MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED},
        {"json layer property", ".json",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","name":"Path","width":1,"height":1,
            "properties":[{"name":"layer","type":"int","value":30}],"data":[0]}]})",
         30, "Path", 0},
        {"json without visible is shown", ".json",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","name":"layer 2","width":1,"height":1,"data":[0]}]})",
         2, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = map_test_write_file(temp_path(c.suffix), c.text);
        std::string printed;
        map* m = load_quietly(path, &printed);
        ASSERT_NE(m, nullptr) << printed;
        // EXPECT_STREQ compares the characters; EXPECT_EQ would compare two addresses here.
        EXPECT_STREQ(m->layers[c.layer].name, c.layer_name);
        EXPECT_EQ(m->layers[c.layer].flags, c.flags);
        map_free(m);
        remove(path.c_str());
    }
}

// The first object starts at 8 / 8 = 1 and 32 / 32 = 1 and measures 16 / 8 = 2 by 64 / 32 = 2
// cells, so its centre is 2, 2 and its half size 1, 1. The second has no width or height and
// becomes a rectangle of size 0. It must be the second in the list, though a reader that put each
// new one at the head would turn the order round.
TEST(MapTiled, CollisionObjectsBecomeRectanglesInFileOrder) {
    std::string path =
        map_test_write_file(temp_path(".tmx"), R"(<map width="4" height="4" tilewidth="8" tileheight="32">
        <objectgroup name="collision"><object id="1" x="8" y="32" width="16" height="64"/>
        <object id="2" x="0" y="0"/></objectgroup></map>)");
    map* m = load_quietly(path, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->collisions, nullptr);
    // The file's tile size converts pixels: 8 x 32 pixels a cell here.
    EXPECT_EQ(m->collisions->pos.x, 2.0f);
    EXPECT_EQ(m->collisions->pos.y, 2.0f);
    EXPECT_EQ(m->collisions->half_size.x, 1.0f);
    EXPECT_EQ(m->collisions->half_size.y, 1.0f);
    ASSERT_NE(m->collisions->next, nullptr);
    EXPECT_EQ(m->collisions->next->half_size.x, 0.0f);
    EXPECT_EQ(m->collisions->next->next, nullptr);
    map_free(m);
    remove(path.c_str());
}

// Each refusal: no map and one line that names the file and the reason.
TEST(MapTiled, FilesWeCannotRepresentAreRefusedWithOneLine) {
    // One layer more than the 64 a map has. The layers share a name that is no index, so they fill
    // the free places in turn and the last one finds none left.
    std::string many_layers = R"(<map width="1" height="1">)";
    for (int i = 0; i < 65; i++)
        many_layers += R"(<layer name="x" width="1" height="1"><data encoding="csv">1</data></layer>)";
    many_layers += "</map>";
    // The brackets are never closed, so a reader that does not limit its depth would go 100,000
    // levels down before it could notice that the text is broken.
    std::string deep_json = R"({"layers":)" + std::string(100000, '[');
    // 40,000 nested groups (about 600 KB): deeper than any stack can recurse.
    std::string deep_groups = R"(<map width="1" height="1">)";
    for (int i = 0; i < 40000; i++) deep_groups += "<group>";
    for (int i = 0; i < 40000; i++) deep_groups += "</group>";
    deep_groups += "</map>";
    // Data longer than any layer: refused as it streams, not once built whole.
    std::string long_json = R"({"width":256,"height":256,"layers":[{"type":"tilelayer","data":[)";
    for (int i = 0; i < 70000; i++) long_json += "0,";
    long_json += "0]}]}";
    // The same length in an array that is not layer data: the limit has to hold for arrays as
    // such, not only for those the map uses.
    std::string long_other_json = R"({"width":1,"height":1,"properties":[)";
    for (int i = 0; i < 70000; i++) long_other_json += "0,";
    long_other_json += "0]}";
    // The same in TMX, where each cell is an element of its own and the count has to be kept while
    // elements are read.
    std::string long_tmx = R"(<map width="256" height="256"><layer name="a" width="256" height="256"><data>)";
    for (int i = 0; i < 70000; i++) long_tmx += "<tile/>";
    long_tmx += "</data></layer></map>";
    // Several cases sit right at a boundary. 4294967296 is 2^32, one more than a gid can be; the
    // colon follows 9 in ASCII, so a digit test that is off by one would take it; "+-2" has a
    // second sign where one plus is allowed; 65536 x 2 is 131,072 cells; layer 64 and
    // objects_layer 64 are one past the last index, 63.
    struct {
        const char* name;
        const char* suffix;
        std::string text;
        // A piece of the expected line, short enough to leave the rest of the wording free but
        // particular enough that a refusal for some other reason does not pass.
        const char* reason;
    } cases[] = {
        {"infinite tmx", ".tmx", R"(<map width="2" height="2" infinite="1"></map>)", "infinite"},
        {"infinite json", ".tmj", R"({"width":2,"height":2,"infinite":true,"layers":[]})", "infinite"},
        {"chunks", ".tmx",
         R"(<map width="1" height="1"><layer name="a" width="1" height="1"><data encoding="csv"><chunk/></data></layer></map>)",
         "chunks"},
        {"more than 64 layers", ".tmx", many_layers, "more than 64"},
        {"broken zlib", ".tmx",
         R"(<map width="1" height="1"><layer width="1" height="1"><data encoding="base64" compression="zlib">eJw=</data></layer></map>)",
         "layer 0: zlib data is broken"},
        {"zlib of three cells in a layer of two", ".tmx",
         R"(<map width="2" height="1"><layer width="2" height="1"><data encoding="base64" compression="zlib">eJxjYGBgYANidiAGAABYAA4=</data></layer></map>)",
         "more than the layer's 8 bytes"},
        {"broken zstd json", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","width":1,"height":1,"encoding":"base64","compression":"zstd","data":"AA=="}]})",
         "zstd data is"},
        {"compression of another kind", ".tmx",
         R"(<map width="1" height="1"><layer width="1" height="1"><data encoding="base64" compression="bzip2">AA==</data></layer></map>)",
         "compression \"bzip2\""},
        {"compressed csv", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","width":1,"height":1,"compression":"zlib","data":[1]}]})",
         "without base64"},
        {"isometric", ".tmx", R"(<map orientation="isometric" width="1" height="1"></map>)", "orthogonal"},
        {"too large", ".tmx", R"(<map width="65536" height="2"></map>)", "at most 65536"},
        {"huge numbers", ".tmj", R"({"width":99999999999999999999,"height":1})", "whole number"},
        {"negative size", ".tmj", R"({"width":-1,"height":1})", "must be 0 to"},
        {"no size", ".tmx", R"(<map></map>)", "no map size"},
        {"not a number", ".tmx", R"(<map width="1.2.3" height="1"></map>)", "whole number"},
        {"a sign after a plus", ".tmx", R"(<map width="+-2" height="1"></map>)", "whole number"},
        {"too few cells", ".tmx",
         R"(<map width="2" height="2"><layer name="a" width="2" height="2"><data encoding="csv">1,2,3</data></layer></map>)",
         "holds 3 cells"},
        {"too many cells", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","width":1,"height":1,"data":[1,2]}]})", "more than"},
        {"layer of another size", ".tmx",
         R"(<map width="2" height="2"><layer name="a" width="3" height="2"><data encoding="csv">1,2,3,4,5,6</data></layer></map>)",
         "is 3 x 2"},
        {"negative gid", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","width":1,"height":1,"data":[-3]}]})", "not a tile id"},
        {"word in csv", ".tmx",
         R"(<map width="1" height="1"><layer width="1" height="1"><data encoding="csv">x</data></layer></map>)",
         "not a tile id"},
        {"gid past 32 bits in csv", ".tmx",
         R"(<map width="1" height="1"><layer width="1" height="1"><data encoding="csv">4294967296</data></layer></map>)",
         "not a tile id"},
        {"colon after a gid in csv", ".tmx",
         R"(<map width="1" height="1"><layer width="1" height="1"><data encoding="csv">1:</data></layer></map>)",
         "not a tile id"},
        {"gid under every tileset", ".tmx",
         R"(<map width="1" height="1"><tileset firstgid="5"/><layer width="1" height="1"><data encoding="csv">2</data></layer></map>)",
         "no tileset"},
        {"two layers with one index", ".tmx",
         R"(<map width="1" height="1"><layer name="layer 4" width="1" height="1"><data encoding="csv">1</data></layer><layer name="layer 4" width="1" height="1"><data encoding="csv">1</data></layer></map>)",
         "two tile layers"},
        {"layer index past 63", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"tilelayer","name":"layer 64","width":1,"height":1,"data":[1]}]})",
         "outside 0 to 63"},
        {"ellipse", ".tmx",
         R"(<map width="1" height="1"><objectgroup name="collision"><object id="7" x="0" y="0" width="4" height="4"><ellipse/></object></objectgroup></map>)",
         "object 7 is not a rectangle"},
        {"rotated", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"objectgroup","name":"collision","objects":[{"id":2,"x":0,"y":0,"width":1,"height":1,"rotation":45}]}]})",
         "rotated"},
        {"negative rectangle", ".tmx",
         R"(<map width="1" height="1"><objectgroup name="collision"><object id="1" width="-4" height="4"/></objectgroup></map>)",
         "negative size"},
        {"a second player start", ".tmx",
         R"(<map width="1" height="1"><objectgroup name="objects"><object id="1" type="player"><point/></object><object id="9" type="player"><point/></object></objectgroup></map>)",
         "object 9 is a second player start"},
        {"an object far off the map", ".tmj",
         R"({"width":1,"height":1,"layers":[{"type":"objectgroup","name":"objects","objects":[{"id":3,"type":"dummy","point":true,"x":1e12,"y":0}]}]})",
         "object 3 out of range"},
        {"objects layer past the top", ".tmx",
         R"(<map width="1" height="1"><properties><property name="objects_layer" type="int" value="64"/></properties></map>)",
         "objects_layer 64 outside 0 to 63"},
        {"broken xml", ".tmx", "<map width=\"1\"", "not valid XML"},
        {"broken json", ".tmj", "{\"width\":1,", "not valid JSON"},
        {"deep json", ".json", deep_json, "nested deeper"},
        {"deep groups", ".tmx", deep_groups, "groups nested deeper than 64"},
        {"json data longer than a layer", ".json", long_json, "more than 65536 values"},
        {"json array longer than a layer", ".json", long_other_json, "more than 65536 values"},
        {"tmx data longer than a layer", ".tmx", long_tmx, "more than 65536 tiles"},
        {"base64 padding inside the data", ".tmx",
         R"(<map width="2" height="1"><layer width="2" height="1"><data encoding="base64">AAAA=AAAAAAA</data></layer></map>)",
         "base64"},
        {"json of another kind", ".json", R"({"type":"tileset"})", "not a Tiled map"},
        {"json array", ".json", "[1,2]", "not a Tiled map"},
        {"bad base64", ".tmx",
         R"(<map width="1" height="1"><layer width="1" height="1"><data encoding="base64">A*AA</data></layer></map>)",
         "base64"},
    };
    for (const auto& c : cases) {
        std::string path = map_test_write_file(temp_path(c.suffix), c.text);
        std::string printed;
        map* m = load_quietly(path, &printed);
        EXPECT_EQ(m, nullptr) << c.name;
        map_free(m);
        // Exactly one line: a refused file must not print its notes as well, nor one message from
        // the parser and another from the loader.
        EXPECT_EQ(line_count(printed), 1) << c.name << ": " << printed;
        // The line has to name the file, since a map maker who loads several would not know which
        // one was meant.
        EXPECT_NE(printed.find(path), std::string::npos) << c.name << ": " << printed;
        EXPECT_NE(printed.find(c.reason), std::string::npos) << c.name << ": " << printed;
        remove(path.c_str());
    }
}

TEST(MapTiled, PathsThatAreNotFilesAreRefusedAtOnce) {
    // The folder has the extension of a map, so the format is settled and the refusal has to come
    // from what lies at the path.
    std::string folder = temp_path(".tmx");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Opening a fifo for reading waits until someone writes to it, and nobody does here. The
    // loader has to find out the kind of file before it reads; if it did not, this test would hang
    // and not fail.
    std::string fifo = temp_path(".fifo.tmj");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A sparse file past the Tiled limit: refused from its size, never read.
    std::string huge = temp_path(".json");
    FILE* f = fopen(huge.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // ftruncate lengthens the file without writing, so it has the size of one byte past the limit
    // but takes up hardly any disk space. The result is kept and checked after fclose, so the file
    // is closed whatever came of it.
    const int grown = ftruncate(fileno(f), MAP_TILED_MAX_FILE_BYTES + 1);
    fclose(f);
    ASSERT_EQ(grown, 0);
    struct {
        std::string path;
        const char* reason;
    } cases[] = {{folder, "is a directory"}, {fifo, "is not a regular file"}, {huge, "more than the"}};
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(load_quietly(c.path, &printed), nullptr) << c.path;
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
    }
    rmdir(folder.c_str());
    remove(fifo.c_str());
    remove(huge.c_str());
}

// Tiled's own converter reads what we write and writes what we read, both ways,
// and through both of its own formats in turn.
// Its TMX writer keeps six significant digits of a pixel position, so the
// rectangles here sit on whole pixels (1/16 of a cell), as Tiled draws them.
TEST(MapTiled, TiledItselfConvertsOurFilesBothWays) {
    NEEDS_TOOL("tiled");
    map* original = layers_with_gaps();
    // Layer 63 is the last one, with 14 cells to a layer, so cell 5 of it is the highest layer
    // index that can go through Tiled.
    original->tiles[63 * 14 + 5] = 200;
    strcpy(original->layers[40].name, "Trees & rocks");
    original->layers[40].flags = MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED;
    // Layer 7 gets its 8 tiles 20 to 27, each with another orientation, so a flag that Tiled reads
    // differently from us shows in one cell alone.
    for (uint32_t o = 0; o < 8; o++)
        original->tiles[7 * 14 + o] = map_tile_join(20 + (int32_t)o, o);  // every flip flag
    add_rect(original, 2.5f, 3.25f, 1.5f, 0.75f);
    // The left edge is at 100.0625 - 0.03125 = 100.03125 cells, which is 1600.5 pixels, and the
    // width 1 pixel. That is five digits, within the six that Tiled's TMX writer keeps, so the
    // rectangle can come back exactly although it lies far off the map.
    add_rect(original, 100.0625f, 0.5f, 0.03125f, 4.0f);
    map_insert_object(original, 0, MAP_OBJECT_DUMMY, {3.5f, 1.0625f});
    map_insert_object(original, 1, MAP_OBJECT_PLAYER, {0.5f, 1.5f});
    map_insert_object(original, 2, MAP_OBJECT_DUMMY, {6.25f, 0.5f});
    original->objects_layer = 2;
    // Each trip starts from our file; Tiled converts it along the rest of the
    // chain, and the last file is read back. The longest goes to JSON and
    // back to TMX inside Tiled, as a map maker switching formats would.
    const std::vector<std::vector<const char*>> trips = {{".tmx", ".tmj"}, {".tmj", ".tmx"}, {".tmx", ".tmj", ".tmx"}};
    for (const auto& trip : trips) {
        std::string route = trip[0];
        // files[0] is written by us and each later entry by Tiled from the one before it. They are
        // kept in a list so that the last can be loaded and the whole chain removed afterwards.
        std::vector<std::string> files = {temp_path(trip[0])};
        ASSERT_TRUE(save_as(original, files[0]));
        for (size_t i = 1; i < trip.size(); i++) {
            route += std::string(" to ") + trip[i];
            // The step number in the name keeps the third trip's two TMX files apart; without it
            // Tiled would write over the file the trip started from.
            files.push_back(temp_path("-tiled" + std::to_string(i) + trip[i]));
            // The offscreen platform lets the Qt program run without a display. The paths are
            // quoted for the shell, and the output is thrown away because the exit status and the
            // resulting file are what is checked.
            std::string command = "QT_QPA_PLATFORM=offscreen tiled --export-map '" + files[i - 1] + "' '" + files[i] +
                                  "' >/dev/null 2>&1";
            ASSERT_EQ(system(command.c_str()), 0) << command;
        }
        std::string printed;
        map* converted = load_quietly(files.back(), &printed);
        ASSERT_NE(converted, nullptr) << route << ": " << printed;
        // Names, marks, orientations, rectangles, objects and their order must come out as they
        // went in, whichever formats lay between.
        EXPECT_EQ(map_test_export_text(converted), map_test_export_text(original)) << route;
        map_free(converted);
        for (const std::string& file : files) remove(file.c_str());
    }
    map_free(original);
}

namespace {

// What a load read but the map does not keep, as map_load reports it for a
// save over the file to ask about.
TEST(MapTiled, WhatTheMapDoesNotKeepIsCountedAndNamed) {
    // `list` is the wording a user would see and `count` the total of the numbers in it: 2 trees,
    // 1 object without a type and 2 in "Decor" make 5.
    struct {
        const char* name;
        const char* suffix;
        const char* text;
        // Properties that the map does keep, "layer" and "objects_layer", are not counted. The
        // JSON case has five properties, of which m, a and b are lost, so it says 3. A gid of
        // 268435457 is 2^28 + 1, a hexagonal turn that is lost, whereas 2147483650 is 2^31 + 2, a
        // flip that stays and is not counted.
        int32_t count;
        const char* list;
    } cases[] = {
        {"our own file keeps everything", ".tmx",
         R"(<map width="1" height="1"><properties><property name="objects_layer" type="int" value="0"/></properties>
            <tileset firstgid="1" name="terrain"/>
            <layer name="ground" width="1" height="1"><properties><property name="layer" type="int" value="2"/></properties>
            <data encoding="csv">3</data></layer>
            <objectgroup name="objects"><object id="1" type="dummy"><point/></object></objectgroup></map>)",
         0, ""},
        {"objects of other kinds, each one", ".tmx",
         R"(<map width="1" height="1"><objectgroup name="objects"><object id="1" type="tree"/><object id="2" type="tree"/>
            <object id="3"/></objectgroup><objectgroup name="Decor"><object id="4"/><object id="5"/></objectgroup></map>)",
         5, R"(2 objects of type "tree", 1 object without a type, 2 objects in group "Decor")"},
        {"an image layer, properties, a tileset and a hexagonal turn", ".tmx",
         R"(<map width="2" height="1"><properties><property name="music" value="a"/></properties>
            <tileset firstgid="1" source="desert.tsx"><properties><property name="x"/></properties></tileset>
            <imagelayer name="sky"/>
            <layer name="g" width="2" height="1"><properties><property name="p"/></properties>
            <data encoding="csv">268435457,2147483650</data></layer></map>)",
         5, R"(1 tile detail of tileset "desert.tsx", 2 properties, 1 image layer, 1 tile turned by 120 degrees)"},
        {"see-through layers", ".tmx",
         R"(<map width="1" height="1"><layer name="a" width="1" height="1" opacity="0.49"><data encoding="csv">1</data></layer>
            <layer name="b" width="1" height="1" opacity="1"><data encoding="csv">1</data></layer></map>)",
         1, R"(1 layer opacity)"},
        {"json: properties of layers and objects, image layers", ".tmj",
         R"({"width":1,"height":1,"properties":[{"name":"objects_layer","type":"int","value":0},{"name":"m","value":1}],
            "tilesets":[{"firstgid":1,"name":"terrain"},{"firstgid":300,"name":"other"}],
            "layers":[{"type":"imagelayer","name":"i"},{"type":"tilelayer","name":"t","width":1,"height":1,"data":[0],
                       "properties":[{"name":"layer","type":"int","value":3}]},
                      {"type":"group","name":"g","properties":[{"name":"a"}],"layers":[
                        {"type":"objectgroup","name":"objects","objects":[{"id":1,"type":"player","properties":[{"name":"b"}]}]}]}]})",
         5, R"(1 tileset "other", 3 properties, 1 image layer)"},
    };
    for (const auto& c : cases) {
        std::string path = map_test_write_file(temp_path(c.suffix), c.text);
        std::string printed;
        map* m = load_quietly(path, &printed);
        ASSERT_NE(m, nullptr) << c.name << ": " << printed;
        // Starts at -1 so that a call that does not set the count fails, even in the case that
        // expects 0.
        int32_t count = -1;
        // Asked directly after the load it reports on, and before the count is compared, because
        // this call is what fills it in.
        EXPECT_EQ(std::string(map_last_dropped(&count)), c.list) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        map_free(m);
        remove(path.c_str());
    }
}

// --- tile sheets ---

constexpr const char* BASE64_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The gids of every tile layer of a JSON map Tiled exported, groups
// flattened in order, base64 layers decoded (and inflated) independently of
// our reader.
std::vector<std::vector<uint32_t>> tiled_export_layers(const std::string& path) {
    std::vector<std::vector<uint32_t>> layers;
    // The last argument turns exceptions off, so broken JSON gives a discarded value and an empty
    // list. The caller asserts that the list is not empty, so this ends as a failure there and not
    // as zero layers compared.
    const nlohmann::json root = nlohmann::json::parse(map_test_read_file(path), nullptr, false);
    if (root.is_discarded()) return layers;
    // A std::function, because the lambda calls itself for groups and an `auto` variable could not
    // be used in its own initialiser.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& parent) {
        for (const nlohmann::json& layer : parent.value("layers", nlohmann::json::array())) {
            const std::string type = layer.value("type", "");
            // A group's layers are added at the place where the group stands, which keeps the
            // file's order. The group itself is then skipped by the next line, as are object and
            // image layers.
            if (type == "group") walk(layer);
            if (type != "tilelayer") continue;
            std::vector<uint32_t> gids;
            const nlohmann::json& data = layer["data"];
            if (data.is_array()) {
                for (const nlohmann::json& gid : data) gids.push_back(gid.get<uint32_t>());
            } else {
                const std::string text = data.get<std::string>();
                std::vector<uint8_t> bytes;
                // Each digit pushes 6 bits in from the right, and `count` says how many are
                // waiting. After two digits there are 12: the upper 8 leave as a byte and 4 stay,
                // then 10 leave 2, then 8 leave 0, so four digits give three bytes. Older bits
                // still in the word are cut off by the cast to a byte.
                uint32_t bits = 0;
                int count = 0;
                for (char ch : text) {
                    const char* at = strchr(BASE64_DIGITS, ch);
                    // Line breaks and the "=" padding are not among the digits and are passed
                    // over. The zero character needs its own test because strchr finds the end of
                    // the string for it.
                    if (!at || ch == 0) continue;
                    bits = bits << 6 | (uint32_t)(at - BASE64_DIGITS);
                    if ((count += 6) >= 8) bytes.push_back((uint8_t)(bits >> (count -= 8)));
                }
                const std::string compression = layer.value("compression", "");
                if (!compression.empty()) {
                    // Four bytes for each cell, the full size of the layer, so the stream can be
                    // unpacked in a single call with Z_FINISH and no loop to enlarge the buffer.
                    std::vector<uint8_t> raw(4 * (size_t)layer["width"].get<int>() * layer["height"].get<int>());
                    uLongf raw_size = raw.size();
                    // zlib's own inflate for zlib and gzip streams (windowBits 15 + 32 takes both).
                    z_stream stream{};
                    inflateInit2(&stream, 15 + 32);
                    stream.next_in = bytes.data();
                    stream.avail_in = (uInt)bytes.size();
                    stream.next_out = raw.data();
                    stream.avail_out = (uInt)raw_size;
                    inflate(&stream, Z_FINISH);
                    // Cut to what really came out. A stream that is too short then gives too few
                    // gids, which the caller's size check reports, instead of a layer filled up
                    // with zeros.
                    raw.resize(stream.total_out);
                    inflateEnd(&stream);
                    bytes.swap(raw);
                }
                // Gids are stored with the lowest byte first. The top byte is made unsigned before
                // it is shifted by 24, because flip flags set bit 31, which does not fit a signed
                // int. Up to three bytes left over at the end are not read.
                for (size_t i = 0; i + 3 < bytes.size(); i += 4)
                    gids.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | (uint32_t)bytes[i + 3] << 24);
            }
            layers.push_back(gids);
        }
    };
    walk(root);
    return layers;
}

// A folder of this test's own, for maps beside their tilesets and images.
std::string sheet_folder() {
    // Lays out what the tileset tests need: `sets` for .tsx files, `sets/img` for their images and
    // `out` for copies written elsewhere. The order in the loop matters, as `sets` has to exist
    // before `sets/img` can be made in it.
    const std::string folder = temp_path("_sheets");
    mkdir(folder.c_str(), 0755);
    for (const char* sub : {"/sets", "/sets/img", "/out"}) mkdir((folder + sub).c_str(), 0755);
    return folder;
}

// Tilesets as Tiled users keep them: an external .tsx beside the map with its
// image in a folder of its own, and an embedded one, each its own sheet.
// Written elsewhere, the .tsx is referred to again (and left as it was), the
// embedded one written from the sheet, both relative to the new file.
TEST(MapTiled, ExternalAndEmbeddedTilesetsBecomeSheetsAndAreWrittenBack) {
    const std::string folder = sheet_folder();
    ASSERT_TRUE(sheet_write_png(folder + "/sets/img/art.png", 3, 2, 32, 32, 1, 1, 2));
    ASSERT_TRUE(sheet_write_png(folder + "/b.png", 4, 4, 8, 8, 2));
    // Kept as a string so that the file can be compared letter for letter at the end. The tile
    // property in it is something our map has no place for, so it would be gone if a save ever
    // wrote this file anew.
    const std::string tsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" name="art" tilewidth="32" tileheight="32" spacing="2" margin="1" tilecount="6" columns="3">
 <image source="img/art.png" trans="ff00ff" width="101" height="69"/>
 <tile id="2"><properties><property name="solid" type="bool" value="true"/></properties></tile>
</tileset>
)";
    map_test_write_file(folder + "/sets/art.tsx", tsx);
    // The first tileset has 6 tiles and takes gids 1 to 6; the second starts at 7 and its 16 tiles
    // end at 22. The cells 6, 7 and 22 are therefore the last of one sheet and the first and last
    // of the other, where an error of one would show.
    const std::string tmx =
        R"(<map orientation="orthogonal" width="3" height="1" tilewidth="16" tileheight="16" infinite="0">
 <tileset firstgid="1" source="sets/art.tsx"/>
 <tileset firstgid="7" name="b" tilewidth="8" tileheight="8" tilecount="16" columns="4"><image source="b.png"/></tileset>
 <layer name="ground" width="3" height="1"><data encoding="csv">6,7,22</data></layer>
</map>)";
    const std::string path = map_test_write_file(folder + "/level.tmx", tmx);
    std::string printed;
    map* m = load_quietly(path, &printed);
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_EQ(printed, "");
    ASSERT_EQ(m->sheet_count, 2);
    const map_sheet& art = m->sheets[0];
    // The .tsx is found from the map's folder, but the image from the folder of the .tsx:
    // "img/art.png" named in sets/art.tsx is sets/img/art.png. An embedded tileset has no file of
    // its own, so "b.png" is found from the map's folder.
    EXPECT_EQ(std::string(art.source), folder + "/sets/art.tsx");
    EXPECT_EQ(std::string(art.image), folder + "/sets/img/art.png");
    EXPECT_EQ(art.tile_width, 32);
    EXPECT_EQ(art.margin, 1);
    EXPECT_EQ(art.spacing, 2);
    // Comes from trans="ff00ff", read as hexadecimal red, green and blue.
    EXPECT_EQ(art.key, 0xff00ff);
    EXPECT_EQ(art.tile_count, 6);
    EXPECT_EQ(std::string(m->sheets[1].image), folder + "/b.png");
    EXPECT_EQ(m->sheets[1].first, 7);
    EXPECT_EQ(m->tiles[0], 6);
    EXPECT_EQ(m->tiles[1], 7);
    EXPECT_EQ(m->tiles[2], 22);
    int32_t dropped = -1;
    map_last_dropped(&dropped);
    EXPECT_EQ(dropped, 0) << "the .tsx is referred to again, so its tile properties stay";

    // The copies go one folder deeper, so a path that was merely copied from the first file would
    // lead nowhere. Each one must be worked out anew and then begin with "..".
    for (const char* name : {"/out/copy.tmx", "/out/copy.tmj"}) {
        const std::string copy = folder + name;
        ASSERT_TRUE(save_as(m, copy));
        const std::string text = map_test_read_file(copy);
        EXPECT_NE(text.find("../sets/art.tsx"), std::string::npos) << name << ": " << text;
        EXPECT_NE(text.find("../b.png"), std::string::npos) << name << ": " << text;
        map* back = load_quietly(copy, &printed);
        ASSERT_NE(back, nullptr) << name << ": " << printed;
        ASSERT_EQ(back->sheet_count, 2) << name;
        // The reader joins the folder and the written path without shortening it, so the ".." is
        // still there; it names the same file as before.
        EXPECT_EQ(std::string(back->sheets[0].source), folder + "/out/../sets/art.tsx") << name;
        EXPECT_EQ(back->sheets[1].first, 7) << name;
        EXPECT_EQ(back->sheets[1].tile_width, 8) << name;
        EXPECT_EQ(back->tiles[2], 22) << name;
        map_free(back);
    }
    // Still the same text after two saves: an external tileset belongs to whoever made it and may
    // be used by other maps.
    EXPECT_EQ(map_test_read_file(folder + "/sets/art.tsx"), tsx);
    map_free(m);
}

// Wang sets of several tilesets, one in a .tsx file and one embedded: each
// tile id counts from its own tileset's first gid, as its cells do, and the
// sets are kept as terrains, not counted as lost. Written back, the embedded
// tileset carries the wang set of its own tiles (ids from its first gid) and
// the .tsx is referred to again; reading the copy gives the same terrains.
// A set the map cannot keep is counted as lost only when it was embedded.
TEST(MapTiled, WangSetsCountFromTheirTilesetsFirstGidAndGoBackIntoTheirOwn) {
    const std::string folder = sheet_folder();
    ASSERT_TRUE(sheet_write_png(folder + "/sets/img/ground.png", 4, 4, 16, 16, 1));
    ASSERT_TRUE(sheet_write_png(folder + "/roads.png", 4, 4, 16, 16, 2));
    // This set comes in with first gid 1, so its tile id 2 is tile 3 in the map's terrains, with
    // mud at the bottom right.
    const std::string tsx = R"(<tileset name="ground" tilewidth="16" tileheight="16" tilecount="16" columns="4">
 <image source="img/ground.png" width="64" height="64"/>
 <wangsets><wangset name="Ground" type="corner" tile="-1">
  <wangcolor name="grass" color="#00ff00" tile="0" probability="1"/>
  <wangcolor name="mud" color="#884400" tile="1" probability="1"/>
  <wangtile tileid="2" wangid="0,1,0,2,0,1,0,1"/>
 </wangset></wangsets>
</tileset>)";
    map_test_write_file(folder + "/sets/ground.tsx", tsx);
    struct wang_case {
        const char* name;
        const char* second_set;  // the embedded tileset's wang sets, at first gid 17
        // The embedded tileset starts at 17, so its tile id 5 becomes 22 and the road's tile 3
        // becomes 20. Its colour 1, road, sits at the top right of 0,1,0,2,0,2,0,2, hence "grass
        // road grass grass". The name grass is already known from the first set, so it stays one
        // terrain and keeps tile 1.
        const char* terrains;    // the map's terrains
        // The map's terrains take the type of the first set, corners, so the set "Rails" with
        // edges cannot join. It was embedded in this map, and saving over the file would lose it,
        // so it is counted.
        const char* dropped;     // what a save over the file would lose
    };
    const wang_case cases[] = {
        {"a corner set in each", R"(<wangset name="Roads" type="corner" tile="-1">
   <wangcolor name="road" color="#888888" tile="3" probability="1"/>
   <wangcolor name="grass" color="#00ff00" tile="-1" probability="1"/>
   <wangtile tileid="5" wangid="0,1,0,2,0,2,0,2"/></wangset>)",
         "terrain grass 1\nterrain mud 2\nterrain road 20\ntile 3 grass grass grass mud\n"
         "tile 22 grass road grass grass\n",
         ""},
        {"an edge set after the corner one", R"(<wangset name="Rails" type="edge" tile="-1">
   <wangcolor name="rail" color="#888888" tile="3" probability="1"/></wangset>)",
         "terrain grass 1\nterrain mud 2\ntile 3 grass grass grass mud\n", "1 wang set left out"},
    };
    for (const wang_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case at the same path, beside the `sets` folder that its first
        // tileset points into.
        const std::string tmx =
            std::string(
                R"(<map orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16" infinite="0">
 <tileset firstgid="1" source="sets/ground.tsx"/>
 <tileset firstgid="17" name="roads" tilewidth="16" tileheight="16" tilecount="16" columns="4">
  <image source="roads.png" width="64" height="64"/>
  <wangsets>)") +
            c.second_set + R"(</wangsets>
 </tileset>
 <layer name="ground" width="2" height="1"><data encoding="csv">3,22</data></layer>
</map>)";
        const std::string path = map_test_write_file(folder + "/wang.tmx", tmx);
        std::string printed;
        map* m = load_quietly(path, &printed);
        ASSERT_NE(m, nullptr) << printed;
        EXPECT_EQ(m->terrains ? std::string(m->terrains) : std::string(), c.terrains);
        int32_t count = -1;
        EXPECT_EQ(std::string(map_last_dropped(&count)), c.dropped);
        for (const char* name : {"/out/wang.tmx", "/out/wang.tmj"}) {
            const std::string copy = folder + name;
            ASSERT_TRUE(save_as(m, copy));
            const std::string text = map_test_read_file(copy);
            // Only the embedded tileset's own tiles go into its wang set.
            EXPECT_EQ(text.find("tileid=\"2\""), std::string::npos) << name << ": " << text;
            // Tile id 2 belongs to the set in the .tsx; the embedded set has id 5, from 22 - 17.
            // Both spellings are looked for in both copies, as the one that does not suit the
            // format simply finds nothing. The comma ends the number, so an id such as 22 would
            // not match.
            EXPECT_EQ(text.find("\"tileid\": 2,"), std::string::npos) << name << ": " << text;
            map* back = load_quietly(copy, &printed);
            ASSERT_NE(back, nullptr) << name << ": " << printed;
            EXPECT_EQ(printed, "") << name;
            // The terrains come back from two places, the untouched .tsx and the wang set written
            // into the copy, and together must give the same text in the same order.
            EXPECT_EQ(back->terrains ? std::string(back->terrains) : std::string(), c.terrains) << name;
            map_free(back);
        }
        map_free(m);
    }
    EXPECT_EQ(map_test_read_file(folder + "/sets/ground.tsx"), tsx);
}

// A tileset file that is missing or broken does not take the map down: one
// line names it, the map loads, and a save refers to it again unchanged.
// Tilesets we cannot draw are refused with one line.
TEST(MapTiled, TilesetsThatCannotBeReadOrDrawnSaySoInOneLine) {
    const std::string folder = sheet_folder();
    // The text stops in the middle of an attribute, so the XML parser must fail on the file itself
    // while the map that refers to it is sound.
    map_test_write_file(folder + "/sets/broken.tsx", "<tileset name=");
    // An image on the tile and none on the tileset, with 0 columns, is how Tiled keeps a
    // collection of single pictures. There is no grid to cut tiles from, so such a set cannot
    // become one of our sheets.
    map_test_write_file(folder + "/sets/images.tsx",
                        R"(<tileset name="objs" tilewidth="64" tileheight="64" tilecount="1" columns="0">
 <tile id="0"><image width="64" height="64" source="tree.png"/></tile></tileset>)");
    struct tileset_case {
        const char* name;
        const char* tileset;
        // Tells the two outcomes apart: a file that cannot be read may be back tomorrow, so the
        // map loads and keeps the reference, while a tileset that could never be drawn refuses the
        // map.
        bool loads;
        const char* printed_part;
    };
    const tileset_case cases[] = {
        {"a missing file", R"(<tileset firstgid="1" source="sets/gone.tsx"/>)", true,
         R"(tileset "sets/gone.tsx": No such file or directory; its tiles show the missing-tile pattern)"},
        {"a broken file", R"(<tileset firstgid="1" source="sets/broken.tsx"/>)", true, "not valid XML"},
        {"a folder", R"(<tileset firstgid="1" source="sets"/>)", true, "not a regular file"},
        {"a collection of images", R"(<tileset firstgid="1" source="sets/images.tsx"/>)", false,
         R"(tileset "sets/images.tsx" is a collection of images)"},
        {"tiles past a sheet's largest",
         R"(<tileset firstgid="1" name="x" tilewidth="512" tileheight="16"><image source="b.png"/></tileset>)", false,
         "tile size 512 x 16"},
    };
    for (const tileset_case& c : cases) {
        const std::string path = map_test_write_file(
            folder + "/m.tmx",
            std::string(R"(<map width="1" height="1" tilewidth="16" tileheight="16">)") + c.tileset +
                R"(<layer name="a" width="1" height="1"><data encoding="csv">1</data></layer></map>)");
        std::string printed;
        map* m = load_quietly(path, &printed);
        EXPECT_EQ(m != nullptr, c.loads) << c.name << ": " << printed;
        EXPECT_NE(printed.find(c.printed_part), std::string::npos) << c.name << ": " << printed;
        EXPECT_EQ(line_count(printed), 1) << c.name << ": " << printed;
        if (m) {
            // The tileset still takes its place as a sheet although nothing could be read from it.
            // Without that, the save below would have no path to write and the cells' gids would
            // belong to no tileset.
            ASSERT_EQ(m->sheet_count, 1) << c.name;
            ASSERT_TRUE(save_as(m, folder + "/out/again.tmx"));
            // Cuts the path out of the case's own text: from "sets" up to the closing quote, such
            // as sets/gone.tsx. The copy is saved one folder deeper, so it must hold that path
            // with "../" in front. The cases that load all have a source starting with "sets", so
            // the search finds it.
            const std::string source = std::string(c.tileset).substr(std::string(c.tileset).find("sets"));
            EXPECT_NE(map_test_read_file(folder + "/out/again.tmx").find("../" + source.substr(0, source.find('"'))),
                      std::string::npos)
                << c.name;
        }
        map_free(m);
    }
}

// Tiled's own example maps (Debian's tiled package), which no one here wrote:
// the orthogonal ones load with every cell Tiled's own export gives, the
// others are refused with one line each.
TEST(MapTiled, TiledsExampleMapsLoadCellForCellOrAreRefused) {
    NEEDS_TOOL("tiled");
    const std::string examples = "/usr/share/doc/tiled/examples";
    struct stat info {};
    if (stat(examples.c_str(), &info) != 0) NEEDS_TOOL_MISSING("Tiled's examples in " << examples);
    // A copy, its .gz files unpacked, so relative tilesets resolve and Tiled
    // reads the same files we do.
    const std::string folder = temp_path("_examples");
    // An old copy is removed first, because cp -r into a folder that already exists would put the
    // examples inside it, one level too deep. gunzip -f replaces files that are already there
    // instead of asking.
    const std::string copy = "rm -rf '" + folder + "' && cp -r " + examples + " '" + folder + "' && find '" + folder +
                             "' -name '*.gz' -exec gunzip -f {} +";
    ASSERT_EQ(system(copy.c_str()), 0) << copy;
    struct example_case {
        const char* file;
        const char* refusal;  // part of the one line, or null when it loads
    };
    // File names are relative to the copied folder. The refused ones cover the map shapes we do
    // not draw and a map whose tileset is a collection of images; the part given names the reason,
    // so a refusal because of a missing file would not pass.
    const example_case cases[] = {
        {"desert.tmx", nullptr},
        {"orthogonal-outside.tmx", nullptr},
        {"perspective_walls.tmx", nullptr},
        {"rpg/island.tmx", nullptr},
        {"sewers.tmx", nullptr},
        {"sewer_automap/sewers.tmx", nullptr},
        {"sewer_automap/rule_001.tmx", nullptr},
        {"sewer_automap/rule_009.tmx", nullptr},
        {"hexagonal-mini.tmx", "hexagonal maps are not supported"},
        {"test_hexagonal_tile_60x60x30.tmx", "hexagonal maps are not supported"},
        {"isometric_grass_and_water.tmx", "isometric maps are not supported"},
        {"isometric_staggered_grass_and_water.tmx", "staggered maps are not supported"},
        {"sticker-knight/map/sandbox.tmx", "is a collection of images"},
    };
    for (const example_case& c : cases) {
        const std::string path = folder + "/" + c.file;
        std::string printed;
        map* m = load_quietly(path, &printed);
        if (c.refusal) {
            EXPECT_EQ(m, nullptr) << c.file;
            EXPECT_EQ(line_count(printed), 1) << c.file << ": " << printed;
            EXPECT_NE(printed.find(c.refusal), std::string::npos) << c.file << ": " << printed;
            map_free(m);
            // A refused map has no cells to compare, so the export by Tiled is skipped.
            continue;
        }
        ASSERT_NE(m, nullptr) << c.file << ": " << printed;
        EXPECT_GE(m->sheet_count, 1) << c.file;
        // A sheet without tiles is one whose image or tileset file was not read. The map would
        // still load, with its gids intact, so the cell comparison below would not notice it.
        for (int32_t i = 0; i < m->sheet_count; i++)
            EXPECT_GT(m->sheets[i].tile_count, 0) << c.file << ": sheet " << m->sheets[i].image << " unread";
        // Tiled's own reading of the same file, as JSON with its layers in CSV.
        const std::string exported = path + ".export.json";
        const std::string command =
            "QT_QPA_PLATFORM=offscreen tiled --export-map json '" + path + "' '" + exported + "' >/dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << command;
        const std::vector<std::vector<uint32_t>> theirs = tiled_export_layers(exported);
        // An export that could not be parsed gives no layers, and the loop below would then
        // compare nothing and pass.
        ASSERT_FALSE(theirs.empty()) << c.file;
        const size_t cells = (size_t)m->width * m->height;
        int32_t layer = 0;
        // The layers of these files fill our layers from 0 in file order, so the nth one in
        // Tiled's export is compared with layer n of the map.
        for (const std::vector<uint32_t>& gids : theirs) {
            // Both sides are read up to `cells`, so the export must hold exactly that many gids
            // before the loop starts.
            ASSERT_EQ(gids.size(), cells) << c.file << " layer " << layer;
            // Differences are counted and reported once for each layer; an expectation for each
            // cell could print thousands of lines.
            int64_t differing = 0;
            for (size_t i = 0; i < cells; i++) {
                // Tiled's flags (H bit 31, V 30, D 29) are our orientation bits one place lower.
                const int32_t ours = m->tiles[(size_t)layer * cells + i];
                const uint32_t gid = gids[i], id = gid & 0x0fffffffu;
                // Builds the number that map_tile_orientation gives: D as 1, V as 2 and H as 4.
                // The gid 2147483657, which is 2^31 + 9, has id 9 and orientation 4.
                const uint32_t orientation = (gid >> 29 & 1u) | (gid >> 30 & 1u) << 1 | (gid >> 31 & 1u) << 2;
                differing += (uint32_t)map_tile_id(ours) != id || map_tile_orientation(ours) != orientation;
            }
            EXPECT_EQ(differing, 0) << c.file << " layer " << layer;
            layer++;
        }
        map_free(m);
    }
    const std::string clean = "rm -rf '" + folder + "'";
    EXPECT_EQ(system(clean.c_str()), 0);
}

}  // namespace
