// Map record and file format: export text, the reader's commands and its
// rules, a save/load round trip, and hostile files that must fail cleanly
// (null plus one diagnostic line) or load correctly, never crash.
#include "map.hpp"
#include "map_fixtures.hpp"
#include "physics.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// --- a save's system calls ---
// This program's own fsync and rename take the C library's place for every
// call in it (the library is linked in statically): while a test listens they
// note what they were asked, and each call goes on to the C library's.
namespace save_calls {
bool listening = false;
std::vector<std::string> seen;
std::string inode_of(const struct stat& info) {
    return "inode " + std::to_string((unsigned long long)info.st_ino);
}
}  // namespace save_calls

extern "C" int fsync(int fd) {
    static const auto c_library = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    if (save_calls::listening) {
        struct stat info {};
        fstat(fd, &info);
        save_calls::seen.push_back("fsync " + save_calls::inode_of(info) + " of " + std::to_string(info.st_size) +
                                   " bytes");
    }
    return c_library(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto c_library = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    if (save_calls::listening) {
        struct stat info {};
        stat(from, &info);
        save_calls::seen.push_back("rename " + save_calls::inode_of(info) + " to " + to);
    }
    return c_library(from, to);
}

namespace {

std::string test_file_name() {
    return map_test_file_name("map_test_", ".txt");
}

// Loads `contents` and returns the map; the printed text lands in `printed`.
map* load_text(const std::string& contents, std::string* printed) {
    std::string path = map_test_write_file(::testing::TempDir() + test_file_name(), contents);
    ::testing::internal::CaptureStdout();
    map* m = map_load(path.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    remove(path.c_str());
    if (printed) *printed = out;
    return m;
}

// Trailing line feeds, which end the map quietly, so that every line of a
// short file is followed by as many bytes as a long file's: the reader's fast
// path for painted cells then gets its look at each line.
const std::string FAST_PATH_LOOK_AHEAD(32, '\n');

int line_count(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

int collision_count(const map* m) {
    int count = 0;
    for (const map_collision* r = m->collisions; r; r = r->next) count++;
    return count;
}

// --- record and writer ---

TEST(MapRecord, AllocatedMapIsZeroFilledWithTilesRightAfterTheRecord) {
    map* m = map_alloc(3, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, 3);
    EXPECT_EQ(m->height, 2);
    EXPECT_EQ(reinterpret_cast<char*>(m->tiles), reinterpret_cast<char*>(m) + sizeof(map));
    EXPECT_EQ(m->collisions, nullptr);
    for (int i = 0; i < MAP_LAYERS * 3 * 2; i++) ASSERT_EQ(m->tiles[i], 0) << i;
    map_free(m);
}

// The value's helpers against the meaning of its bits: a flip or turn of the
// shown picture reads the picture where the mirrored or turned point lies, for
// every orientation; the tile id stays, empty cells take no bits.
TEST(MapRecord, FlipsAndTurnsOfAValueShowThePictureFlippedAndTurned) {
    struct op_case {
        const char* name;
        int32_t (*op)(int32_t);
        void (*shown_before)(float u, float v, float* bu, float* bv);  // where the old picture showed this point
    } ops[] = {
        {"flip left to right", map_tile_flipped_h,
         [](float u, float v, float* bu, float* bv) { *bu = 1 - u, *bv = v; }},
        {"flip top to bottom", map_tile_flipped_v,
         [](float u, float v, float* bu, float* bv) { *bu = u, *bv = 1 - v; }},
        {"quarter turn clockwise", map_tile_turned_cw,
         [](float u, float v, float* bu, float* bv) { *bu = v, *bv = 1 - u; }},
    };
    const float points[][2] = {{0.125f, 0.375f}, {0.875f, 0.125f}, {0.625f, 0.875f}};
    for (const op_case& c : ops)
        for (uint32_t o = 0; o < 8; o++) {
            const int32_t before = map_tile_join(77, o), after = c.op(before);
            EXPECT_EQ(map_tile_id(after), 77) << c.name << " of " << o;
            for (const auto& p : points) {
                float bu, bv, su, sv, eu, ev;
                c.shown_before(p[0], p[1], &bu, &bv);
                map_tile_source_point(o, bu, bv, &eu, &ev);
                map_tile_source_point(map_tile_orientation(after), p[0], p[1], &su, &sv);
                EXPECT_EQ(su, eu) << c.name << " of " << o;
                EXPECT_EQ(sv, ev) << c.name << " of " << o;
            }
        }
    EXPECT_EQ(map_tile_turned_cw(5), MAP_TILE_FLIP_D | MAP_TILE_FLIP_H | 5) << "Tiled's quarter turn";
    for (int32_t empty : {0, -3, INT32_MIN}) {
        EXPECT_EQ(map_tile_turned_cw(empty), empty);
        EXPECT_EQ(map_tile_join(empty, 7), empty);
        EXPECT_EQ(map_tile_orientation(empty), 0u);
    }
}

TEST(MapRecord, AllocRefusesNegativeAndOversizedMapsWithOneLine) {
    struct size_case {
        int32_t width, height;
        bool ok;
    };
    const size_case cases[] = {
        {0, 0, true},
        {0, 65536, true},
        {256, 256, true},
        {1, (int32_t)MAP_MAX_CELLS, true},
        {257, 256, false},
        {-1, 4, false},
        {4, -1, false},
        {65536, 65536, false},
        {INT32_MAX, 2, false},
        {INT32_MAX, INT32_MAX, false},
        // No cells, but a side no row walk should have to cross.
        {0, 65537, false},
        {2000000000, 0, false},
    };
    for (const size_case& c : cases) {
        ::testing::internal::CaptureStdout();
        map* m = map_alloc(c.width, c.height);
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(m != nullptr, c.ok) << c.width << " x " << c.height;
        EXPECT_EQ(line_count(printed), c.ok ? 0 : 1) << printed;
        map_free(m);
    }
}

// A legal size the heap cannot hold is reported as that, not as a bad size:
// the address space is limited to what is in use plus 4 MiB, in a child, and
// a 256 x 256 map needs 16 MiB.
TEST(MapRecord, ALegalSizeWithoutTheMemoryForItSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no address-space limit to set";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no address-space limit to set";
#endif
#endif
    auto refuse = [] {
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(2);
        fclose(statm);
        const rlimit limit{(rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (4u << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        map* m = map_alloc(256, 256);
        fprintf(stderr, "%s\n", map_last_problem());
        _exit(m ? 1 : 0);
    };
    EXPECT_EXIT(refuse(), ::testing::ExitedWithCode(0), "cannot create a 256 x 256 map: out of memory");
}

// The rectangles' order is what the file and the undo history see, so each
// edit must land exactly where it says: x holds the order of the edits.
TEST(MapRecord, CollisionEditsLandWhereTheySay) {
    map* m = map_alloc(1, 1);
    ASSERT_NE(m, nullptr);
    auto order = [m] {
        std::string text;
        for (const map_collision* r = m->collisions; r; r = r->next) text += std::to_string((int)r->pos.x);
        return text;
    };
    map_add_collision(m, vec2{1, 0}, vec2{1, 1});
    map_collision* head = map_add_collision(m, vec2{2, 0}, vec2{1, 1});
    EXPECT_EQ(m->collisions, head);
    EXPECT_EQ(order(), "21");
    map_collision* middle = map_insert_collision(m, 1, vec2{3, 0}, vec2{1, 1});
    EXPECT_EQ(order(), "231");
    map_insert_collision(m, 0, vec2{4, 0}, vec2{1, 1});
    map_insert_collision(m, 4, vec2{5, 0}, vec2{1, 1});   // the tail
    map_insert_collision(m, 99, vec2{6, 0}, vec2{1, 1});  // past the end: the tail too
    EXPECT_EQ(order(), "423156");
    map_remove_collision(m, middle);
    EXPECT_EQ(order(), "42156");
    map_remove_collision(m, m->collisions);
    EXPECT_EQ(order(), "2156");
    map_free(m);
}

TEST(MapExport, FreshMapGivesOnlyItsSizeLine) {
    map* m = map_alloc(16, 16);
    EXPECT_EQ(map_test_export_text(m), "size 16 16\n");
    map_free(m);
}

TEST(MapExport, TileAtLayerOneColumnOneIsIndexThree) {
    map* m = map_alloc(2, 1);
    m->tiles[1 * 2 * 1 + 0 * 2 + 1] = 7;
    EXPECT_EQ(map_test_export_text(m), "size 2 1\ntile 3 7\n");
    map_free(m);
}

TEST(MapExport, SkipsEmptyAndNegativeCellsAndWritesRectanglesFromTheHead) {
    map* m = map_alloc(2, 2);
    m->tiles[0] = -4;
    m->tiles[5] = 12;
    m->tiles[255] = 1;
    m->collisions = static_cast<map_collision*>(malloc(sizeof(map_collision)));
    *m->collisions = {{1.0f, 2.0f}, {0.5f, 0.25f}, nullptr};
    auto* head = static_cast<map_collision*>(malloc(sizeof(map_collision)));
    *head = {{12.5f, -3.0f}, {1.0f, 1.0f}, m->collisions};
    m->collisions = head;
    EXPECT_EQ(map_test_export_text(m), "size 2 2\ntile 5 12\ntile 255 1\n"
                                       "collision 12.500000 -3.000000 1.000000 1.000000\n"
                                       "collision 1.000000 2.000000 0.500000 0.250000\n");
    map_free(m);
}

// Cells of the smallest tile, 1, alone in their stretch of the map: a whole
// layer of them, and one far from any other painted cell.
TEST(MapExport, StretchesHoldingOnlyTileOneAreWritten) {
    map* m = map_alloc(16, 16);
    std::string expected = "size 16 16\n";
    for (int i = 0; i < 256; i++) {
        m->tiles[3 * 256 + i] = 1;
        expected += "tile " + std::to_string(3 * 256 + i) + " 1\n";
    }
    m->tiles[40 * 256 + 77] = 1;
    expected += "tile " + std::to_string(40 * 256 + 77) + " 1\n";
    EXPECT_EQ(map_test_export_text(m), expected);
    map_free(m);
}

// Runs of painted cells across each power of ten and across trailing nines
// short of one (19 to 20, 1999 to 2000), and single cells between them: every
// index is written in full, as "%lld" would write it.
TEST(MapExport, TileIndexesAreWrittenInFullAcrossEveryPowerOfTen) {
    map* m = map_alloc(256, 256);
    std::vector<int64_t> painted = {0, 1, 5};
    for (int64_t power : {10, 100, 1000, 10000, 100000, 1000000})
        for (int64_t i = power - 3; i < power + 3; i++) painted.push_back(i);
    for (int64_t i = 15; i < 25; i++) painted.push_back(i);
    for (int64_t i = 1001990; i < 1002110; i++) painted.push_back(i);
    for (int64_t i = 2999990; i < 3000010; i++) painted.push_back(i);
    for (int64_t i = 1000003; i < 1000200; i += 7) painted.push_back(i);  // gaps within a chunk
    painted.push_back(MAP_LAYERS * MAP_MAX_CELLS - 1);
    std::sort(painted.begin(), painted.end());
    painted.erase(std::unique(painted.begin(), painted.end()), painted.end());
    std::string expected = "size 256 256\n";
    for (int64_t i : painted) {
        m->tiles[i] = (int32_t)(i % 1000) + 1;
        expected += "tile " + std::to_string(i) + " " + std::to_string(i % 1000 + 1) + "\n";
    }
    EXPECT_EQ(map_test_export_text(m), expected);
    map_free(m);
}

// Collision values are written as "%f" prints them, whatever the magnitude,
// including halfway cases that round to even and values "%f" spells as words.
TEST(MapExport, CollisionValuesAreWrittenAsPrintfWritesThem) {
    std::vector<float> values = {0.0f, -0.0f, 1.0f / 128, 3.0f / 128, -5.0f / 128, 0.5f, 12.5f, 1e-7f, 4.5e-7f, 1e-45f,
                                 16777217.0f, 2147483647.0f, -2147483648.0f, 3.4028235e38f, -1e30f, 0.1f, 0.3f,
                                 123.456789f, INFINITY, -INFINITY, NAN,
                                 // either side of the table of integer parts below 1000
                                 999.0f, 999.999f, 1000.0f, 1000.5f, -1000.25f, 1001.0f, 9999.75f};
    std::mt19937 random(99);
    for (int i = 0; i < 2000; i++) {
        uint32_t bits = random();
        float value;
        memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    std::uniform_real_distribution<float> level(-70000.0f, 70000.0f);
    for (int i = 0; i < 2000; i++) values.push_back(level(random));
    // Odd multiples of 1/128 end in a 5 at the seventh decimal: halfway cases.
    for (int i = 1; i < 2000; i += 2) values.push_back((float)i / 128 * (i % 3 ? 1.0f : -1.0f));
    for (float big : {8.9e12f, 9.3e12f, 1.7e13f, 4294967296.0f, 1099511627776.0f}) values.push_back(big);
    while (values.size() % 4) values.push_back(0.25f);
    map* m = map_alloc(1, 1);
    std::string expected = "size 1 1\n";
    for (size_t i = 0; i + 4 <= values.size(); i += 4) {
        auto* rect = static_cast<map_collision*>(malloc(sizeof(map_collision)));
        *rect = {{values[i], values[i + 1]}, {values[i + 2], values[i + 3]}, m->collisions};
        m->collisions = rect;
    }
    for (const map_collision* r = m->collisions; r; r = r->next) {
        char line[1024];
        snprintf(line, sizeof line, "collision %f %f %f %f\n", (double)r->pos.x, (double)r->pos.y,
                 (double)r->half_size.x, (double)r->half_size.y);
        expected += line;
    }
    EXPECT_EQ(map_test_export_text(m), expected);
    map_free(m);
}

// The streamed writer shares map_export's formatter; what it adds is the
// buffer that is written out as it fills. Maps from one line to texts of
// several buffers, filling up in the tile lines and in the rectangles.
TEST(MapWriteText, StreamsExactlyTheBytesOfMapExport) {
    auto add_rectangles = [](map* m, int count) {
        for (int r = 0; r < count; r++) {
            auto* rect = static_cast<map_collision*>(malloc(sizeof(map_collision)));
            *rect = {{(float)r * 0.75f, -(float)r / 3.0f}, {1.5f, 0.125f * (float)(r % 9)}, m->collisions};
            m->collisions = rect;
        }
    };
    struct stream_case {
        const char* name;
        int32_t width, height;
        int32_t painted_layers;  // every cell of the first ones, values 1 to 4000
        int rectangles;
    };
    const stream_case cases[] = {
        {"no cells", 0, 0, 0, 0},
        {"one tile line", 2, 1, 1, 0},
        {"a few rectangles", 3, 3, 0, 5},
        {"tile lines over several buffers", 256, 256, 2, 0},
        {"rectangles over a buffer", 16, 16, 1, 40000},
        {"both", 256, 256, 1, 20000},
    };
    const std::string path = ::testing::TempDir() + test_file_name();
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.name);
        map* m = map_alloc(c.width, c.height);
        int64_t painted = (int64_t)c.painted_layers * c.width * c.height;
        for (int64_t i = 0; i < painted; i++) m->tiles[i] = (int32_t)(i * 7 % 4000) + 1;
        add_rectangles(m, c.rectangles);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(map_write_text(m, fd), 0);
        close(fd);
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string streamed;
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) streamed.append(buffer, n);
        fclose(f);
        std::string exported = map_test_export_text(m);
        EXPECT_EQ(streamed.size(), exported.size());
        EXPECT_TRUE(streamed == exported);  // not EXPECT_EQ: a megabyte-long diff helps no one
        map_free(m);
    }
    unlink(path.c_str());
}

TEST(MapWriteText, AFailedWriteGivesTheSystemsReason) {
    map* m = map_alloc(2, 1);
    m->tiles[1] = 3;
    EXPECT_EQ(map_write_text(m, -1), EBADF);
    int fd = open("/dev/full", O_WRONLY);
    // The assertion returns only when nothing was opened.
    // cppcheck-suppress resourceLeak
    ASSERT_GE(fd, 0);
    EXPECT_EQ(map_write_text(m, fd), ENOSPC);
    close(fd);
    map_free(m);
}

// --- reader ---

TEST(MapLoad, RectanglesComeInReverseFileOrderAndExportSo) {
    map* m = load_text("size 4 4\ncollision 1 2 0.5 0.5\ncollision 3 3 1 1\n", nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(collision_count(m), 2);
    EXPECT_EQ(m->collisions->pos.x, 3.0f);
    EXPECT_EQ(m->collisions->pos.y, 3.0f);
    EXPECT_EQ(m->collisions->half_size.x, 1.0f);
    EXPECT_EQ(m->collisions->next->pos.x, 1.0f);
    EXPECT_EQ(m->collisions->next->half_size.y, 0.5f);
    EXPECT_EQ(map_test_export_text(m), "size 4 4\ncollision 3.000000 3.000000 1.000000 1.000000\n"
                                       "collision 1.000000 2.000000 0.500000 0.500000\n");
    map_free(m);
}

// Files that load: each gives a map whose listed tiles hold the listed values,
// with the expected rectangle count and printed line count.
struct good_case {
    const char* name;
    std::string text;
    int32_t width, height;
    std::vector<std::pair<int, int>> tiles;  // index, value
    int collisions;
    int printed_lines;
    const char* printed_part;  // text the output must contain, or null
};

// One case of the table below, its text followed by tail.
void check_good_case(const good_case& c, const std::string& tail) {
    std::string printed;
    map* m = load_text(c.text + tail, &printed);
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_EQ(m->width, c.width);
    EXPECT_EQ(m->height, c.height);
    for (auto [index, value] : c.tiles) EXPECT_EQ(m->tiles[index], value) << "tile " << index;
    EXPECT_EQ(collision_count(m), c.collisions);
    EXPECT_EQ(line_count(printed), c.printed_lines) << printed;
    if (c.printed_part) {
        EXPECT_NE(printed.find(c.printed_part), std::string::npos) << printed;
    }
    if (c.printed_lines == 1) {
        EXPECT_LE(printed.size(), 200u);
    }
    map_free(m);
}

TEST(MapLoad, TableOfFilesThatLoad) {
    // A table, one case a line.
    // clang-format off
    const good_case cases[] = {
        {"extra tokens are ignored", "size 4 4\ntile 5 9 extra\n", 4, 4, {{5, 9}}, 0, 0, nullptr},
        {"a missing number reads as 0", "size 4 4\ntile 5 9\ntile 5\n", 4, 4, {{5, 0}}, 0, 0, nullptr},
        {"several spaces separate", "size   3  3\ntile  4   2\ncollision  1  1 0.5   0.5\n", 3, 3, {{4, 2}}, 1, 0,
         nullptr},
        {"unknown command is skipped", "size 2 2\ndoor 1 2\ntile 1 3\n", 2, 2, {{1, 3}}, 0, 1,
         "unknown command door\n"},
        {"a later size line starts over", "size 2 2\ntile 1 3\ncollision 1 1 1 1\nsize 3 1\ntile 2 4\n", 3, 1,
         {{1, 0}, {2, 4}}, 0, 0, nullptr},
        {"last line without a line feed", "size 2 2\ntile 7 8", 2, 2, {{7, 8}}, 0, 0, nullptr},
        {"highest index of the top layer", "size 2 2\ntile 255 1\n", 2, 2, {{255, 1}}, 0, 0, nullptr},
        {"negative and zero values are stored", "size 2 2\ntile 0 -5\n", 2, 2, {{0, -5}}, 0, 0, nullptr},
        {"blank line at the end is quiet", "size 2 2\ntile 1 1\n\n\n", 2, 2, {{1, 1}}, 0, 0, nullptr},
        {"blank line hiding text ends the load and says so", "size 2 2\ntile 1 1\n\ntile 2 2\n", 2, 2,
         {{1, 1}, {2, 0}}, 0, 1, ":3: empty line"},
        {"a leading byte-order mark is skipped", "\xEF\xBB\xBFsize 2 2\ntile 1 5\n", 2, 2, {{1, 5}}, 0, 0, nullptr},
        {"CRLF line ends read like LF", "size 2 2\r\ntile 1 5\r\ncollision 1 1 2 2\r\n", 2, 2, {{1, 5}}, 1, 0,
         nullptr},
        {"CRLF blank line ends the load", "size 2 2\r\ntile 1 5\r\n\r\ntile 2 6\r\n", 2, 2, {{1, 5}, {2, 0}}, 0, 1,
         ":3: empty line"},
        {"zero-sized map", "size 0 0\n", 0, 0, {}, 0, 0, nullptr},
        {"largest map", "size 256 256\ntile 4194303 9\n", 256, 256, {{4194303, 9}}, 0, 0, nullptr},
        {"NUL bytes split tokens", std::string("size 2 2\ntile\0 3 4\n", 19), 2, 2, {{3, 4}}, 0, 0, nullptr},
        {"spaces inside a line up to the line limit", "size 2 2\ntile 1" + std::string(4096 - 7, ' ') + "7\n", 2, 2,
         {{1, 7}}, 0, 0, nullptr},
        {"a long unknown word is echoed short", "size 2 2\n" + std::string(4000, 'q') + "\n", 2, 2, {}, 0, 1,
         "unknown command qqqq"},
        {"the extreme integers", "size 2 2\ntile 1 2147483647\ntile 2 -2147483648\n", 2, 2,
         {{1, INT32_MAX}, {2, INT32_MIN}}, 0, 0, nullptr},
        {"leading zeros do not wrap", "size 00000000000000000002 2\ntile 000000000000000000003 4\n", 2, 2, {{3, 4}},
         0, 0, nullptr},
        {"control bytes in an unknown word are masked", "size 1 1\nbad\x01\x7fword 3\n", 1, 1, {}, 0, 1,
         "unknown command bad??word\n"},
        {"eight and nine digits", "size 256 256\ntile 00000005 12345678\ntile 000000006 123456789\n", 256, 256,
         {{5, 12345678}, {6, 123456789}}, 0, 0, nullptr},
        {"minus zero overwrites", "size 2 2\ntile 1 3\ntile 1 -0\ntile 2 -99999999\n", 2, 2,
         {{1, 0}, {2, -99999999}}, 0, 0, nullptr},
        {"a space before the line feed", "size 2 2\ntile 1 3 \ntile 2 4\n", 2, 2, {{1, 3}, {2, 4}}, 0, 0, nullptr},
        {"tile with no space is another word", "size 2 2\ntile1 3\ntiles 2 4\n", 2, 2, {{1, 0}, {2, 0}}, 0, 2,
         "unknown command tiles\n"},
        {"an index that starts like the next one", "size 256 256\ntile 12 1\ntile 135 2\ntile 13 3\ntile 14 4\n", 256, 256,
         {{12, 1}, {13, 3}, {14, 4}, {135, 2}}, 0, 0, nullptr},
        {"a longer index after the next one's digits", "size 256 256\ntile 12 1\ntile 1357\n", 256, 256,
         {{12, 1}, {13, 0}, {1357, 0}}, 0, 0, nullptr},
        {"indexes in order across a carry", "size 256 256\ntile 0098 1\ntile 0099 2\ntile 0100 3\ntile 101 4\n", 256,
         256, {{98, 1}, {99, 2}, {100, 3}, {101, 4}}, 0, 0, nullptr},
    };
    // clang-format on
    for (const good_case& c : cases) {
        for (const std::string& tail : {std::string(), FAST_PATH_LOOK_AHEAD}) {
            SCOPED_TRACE(std::string(c.name) + (tail.empty() ? "" : ", with look-ahead"));
            check_good_case(c, tail);
        }
    }
}
// A flood of bad lines (random bytes make hundreds) prints ten notes and one
// count of the rest; a failure that follows still comes last, as one line.
TEST(MapLoad, AFloodOfUnknownCommandsPrintsTenNotesThenOneCount) {
    std::string flood = "size 2 2\n";
    for (int i = 0; i < 402; i++) flood += "junk" + std::to_string(i) + "\n";
    struct flood_case {
        std::string text;
        bool loads;
        const char* last_line;
    };
    const flood_case cases[] = {
        {flood, true, "... and 392 more\n"},
        {flood + "tile x 9\n", false, ":404: "},
    };
    for (const flood_case& c : cases) {
        SCOPED_TRACE(c.last_line);
        std::string printed;
        map* m = load_text(c.text, &printed);
        EXPECT_EQ(m != nullptr, c.loads);
        map_free(m);
        EXPECT_EQ(line_count(printed), c.loads ? 11 : 12) << printed;
        EXPECT_EQ(printed.rfind("unknown command junk9\n"), printed.find("unknown command junk9\n"));
        EXPECT_EQ(printed.find("unknown command junk10\n"), std::string::npos) << printed;
        const std::string last = printed.substr(printed.rfind('\n', printed.size() - 2) + 1);
        EXPECT_NE(last.find(c.last_line), std::string::npos) << printed;
        if (!c.loads) {
            EXPECT_NE(printed.find("... and 392 more\n"), std::string::npos) << printed;
        }
    }
}

// Files that must fail: null and exactly one line, naming the line number where
// there is one. Run under AddressSanitizer, these also prove nothing is written
// outside the tile block and the partial map is released.
struct bad_case {
    const char* name;
    std::string text;
    const char* printed_part;
};

// One case of the table below, its text followed by tail.
void check_bad_case(const bad_case& c, const std::string& tail) {
    std::string printed;
    map* m = load_text(c.text + tail, &printed);
    EXPECT_EQ(m, nullptr);
    map_free(m);
    std::string last_line = printed.substr(printed.rfind('\n', printed.size() - 2) + 1);
    EXPECT_NE(last_line.find(c.printed_part), std::string::npos) << printed;
    EXPECT_NE(last_line.find(test_file_name()), std::string::npos) << printed;
    // Notes on skipped lines may precede it; the failure itself is one line.
    int note_lines = 0;
    for (const char* note : {"unknown command", "empty line ends"})
        for (size_t at = printed.find(note); at != std::string::npos; at = printed.find(note, at + 1)) note_lines++;
    EXPECT_EQ(line_count(printed) - note_lines, 1) << printed;
}

TEST(MapLoad, TableOfFilesThatFail) {
    // A table, one case a line.
    // clang-format off
    const bad_case cases[] = {
        {"malformed tile index", "size 4 4\ntile x 9\n", ":2: "},
        {"malformed size", "size 4 four\n", ":1: "},
        {"malformed collision after rectangles", "size 4 4\ncollision 1 1 1 1\ncollision 1 1 1 1e5\n", ":3: "},
        {"exponent is not a decimal", "size 4 4\ncollision 1 1 1 nan\n", ":2: "},
        {"tile before the size line", "tile 0 1\nsize 2 2\n", ":1: tile line before the size line"},
        {"collision before the size line", "collision 1 1 1 1\nsize 2 2\n", ":1: collision line before the size line"},
        {"terrains before the size line", "terrains terrain a 1\nsize 2 2\n", ":1: terrains line before the size line"},
        {"negative index", "size 2 2\ntile -1 1\n", ":2: tile index -1"},
        {"index one past the top layer", "size 2 2\ntile 256 1\n", ":2: tile index 256"},
        {"index wraps to negative", "size 2 2\ntile 4294967295 1\n", ":2: "},
        {"any index into a zero-sized map", "size 0 3\ntile 0 1\n", ":2: "},
        {"negative width", "size -2 2\n", ":1: size -2 2"},
        {"negative height", "size 2 -2\n", ":1: size 2 -2"},
        {"cells overflow 32 bits", "size 65536 65536\n", ":1: size 65536 65536"},
        {"64 x W x H overflows 32 bits", "size 8192 8192\n", ":1: "},
        {"above the cell limit", "size 257 256\n", ":1: "},
        {"no cells but an endless side", "size 0 2000000000\n", ":1: size 0 2000000000"},
        {"one side above the limit", "size 65537 0\n", ":1: "},
        {"bad later size line", "size 2 2\ntile 1 1\ncollision 1 1 1 1\nsize 1 -1\n", ":4: "},
        // Numbers that do not fit their type, or are not numbers in full.
        {"width wraps to 1", "size 4294967297 1\n", ":1: size line with a malformed number: 4294967297"},
        {"both sides wrap to 16", "size 4294967312 4294967312\n", ":1: "},
        {"a lone minus is no width", "size - 4\n", ":1: size line with a malformed number: -"},
        {"index one past the 32-bit range", "size 2 2\ntile 2147483648 1\n", ":2: "},
        {"value one past the 32-bit range", "size 2 2\ntile 1 2147483648\n", ":2: "},
        {"value one below the 32-bit range", "size 2 2\ntile 1 -2147483649\n", ":2: "},
        {"collision value too large", "size 2 2\ncollision 99999999999999999999 1 1 1\n",
         ":2: collision line with a malformed number: 99999999999999999999"},
        {"two points in a decimal", "size 2 2\ncollision 1 1.2.3 1 1\n", ":2: "},
        {"line one past the limit", "size 2 2\ntile 1" + std::string(4096 - 6, ' ') + "7\n",
         ":2: line longer than 4096 bytes"},
        {"a megabyte without a line feed", "size 2 2\n" + std::string(1 << 20, 'q'), ":2: line longer than"},
        {"object of a kind there is none of", "size 4 4\nobject chest 1 1\n",
         ":2: object line with an unknown kind: chest"},
        {"object without a kind", "size 4 4\nobject\n", ":2: object line with an unknown kind"},
        {"object with a malformed number", "size 4 4\nobject dummy 1 1e3\n",
         ":2: object line with a malformed number: 1e3"},
        {"object before the size line", "object dummy 1 1\nsize 2 2\n", ":1: object line before the size line"},
        {"object far outside any map", "size 4 4\nobject dummy 1 99999999\n", ":2: object at 1 1e+08"},
        {"a second player start", "size 4 4\nobject player 1 1\nobject dummy 2 2\nobject player 3 3\n",
         ":4: a second player start (the first is on line 2)"},
        {"objects layer past the top layer", "size 4 4\nobjects_layer 64\n", ":2: objects_layer 64 outside 0 to 63"},
        {"objects layer below 0", "size 4 4\nobjects_layer -1\n", ":2: objects_layer -1 outside"},
        {"objects layer that is no integer", "size 4 4\nobjects_layer top\n",
         ":2: objects_layer line with a malformed"},
        {"empty file", "", "no size line"},
        {"only commands it does not know", "hello\n", "no size line"},
        {"blank first line", "\nsize 2 2\n", "no size line"},
        {"a tab is no separator", "size 2 2\ntile 1\t3\n", ":2: tile line with a malformed number: 1?3"},
        {"a lone minus is no value", "size 2 2\ntile 1 -\n", ":2: tile line with a malformed number: -"},
        {"a letter after the digits", "size 2 2\ntile 1 3x\n", ":2: tile line with a malformed number: 3x"},
        // The bytes either side of the digits.
        {"a colon after the digits", "size 2 2\ntile 1 3:\n", ":2: tile line with a malformed number: 3:"},
        {"a slash after the digits", "size 2 2\ntile 1/ 3\n", ":2: tile line with a malformed number: 1/"},
        {"an eight-digit index past the map", "size 256 256\ntile 12345678 1\n", ":2: tile index 12345678 outside"},
        {"the byte after a 9 where the next index would carry", "size 2 2\ntile 19 1\ntile 1: 5\n",
         ":3: tile line with a malformed number: 1:"},
        {"the next index past the map", "size 2 2\ntile 255 1\ntile 256 1\n", ":3: tile index 256"},
        {"layer name before the size line", "layer 1 sky\nsize 2 2\n", ":1: layer line before the size line"},
        {"layer marks for layer 64", "size 2 2\nlayer_flags 64 hidden\n", ":2: layer_flags line for layer 64"},
        {"layer name for a negative layer", "size 2 2\nlayer -1 x\n", ":2: layer line for layer -1"},
        {"layer number that is no number", "size 2 2\nlayer sky\n", ":2: layer line with a malformed number"},
    };
    // clang-format on
    for (const bad_case& c : cases) {
        for (const std::string& tail : {std::string(), FAST_PATH_LOOK_AHEAD}) {
            SCOPED_TRACE(std::string(c.name) + (tail.empty() ? "" : ", with look-ahead"));
            check_bad_case(c, tail);
        }
    }
}

// Objects keep the order they were placed in through a save and a load, come
// after the rectangles, and the layer the characters stand on is kept.
TEST(MapObjects, ObjectLinesFollowTheRectanglesAndKeepTheirOrderBothWays) {
    const std::string text = "size 4 4\n"
                             "collision 1.000000 1.000000 0.500000 0.500000\n"
                             "object dummy 1.500000 2.000000\n"
                             "object player 0.250000 -3.000000\n"
                             "object dummy 3.000000 3.125000\n"
                             "objects_layer 2\n";
    std::string printed;
    map* m = load_text(text, &printed);
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_EQ(printed, "");
    ASSERT_EQ(m->object_count, 3);
    const int32_t kinds[] = {MAP_OBJECT_DUMMY, MAP_OBJECT_PLAYER, MAP_OBJECT_DUMMY};
    const float xs[] = {1.5f, 0.25f, 3.0f};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m->objects[i].kind, kinds[i]) << i;
        EXPECT_EQ(m->objects[i].pos.x, xs[i]) << i;
    }
    EXPECT_EQ(map_player_start(m), 1);
    EXPECT_EQ(m->objects_layer, 2);
    char* out = map_export(m, nullptr);
    EXPECT_EQ(std::string(out), text);
    free(out);
    map_free(m);

    // Without objects or a layer, the text has no such lines and the
    // characters walk over every layer.
    m = load_text("size 2 2\n", nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->object_count, 0);
    EXPECT_EQ(m->objects_layer, MAP_OBJECTS_LAYER_TOP);
    EXPECT_EQ(map_player_start(m), -1);
    map_free(m);
}

// Past the limit the rest of the object lines are left out with one line, and
// the map (its tiles after them too) is kept. A later size line starts over,
// so its player start is not a second one.
TEST(MapObjects, ObjectsPastTheLimitAreLeftOutWithOneLineAndTheMapKept) {
    std::string text = "size 4 4\nobject player 1 1\n";
    for (int i = 0; i < MAP_MAX_OBJECTS + 2; i++) text += "object dummy 2 2\n";
    text += "tile 3 7\n";
    std::string printed;
    map* m = load_text(text, &printed);
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_EQ(m->object_count, MAP_MAX_OBJECTS);
    EXPECT_EQ(m->objects[0].kind, MAP_OBJECT_PLAYER);
    EXPECT_EQ(m->tiles[3], 7);
    EXPECT_EQ(line_count(printed), 1) << printed;
    EXPECT_NE(printed.find(":4098: a map holds at most 4096 objects; this line and 2 more"), std::string::npos)
        << printed;
    map_free(m);

    m = load_text("size 2 2\nobject player 1 1\nsize 3 3\nobject player 2 2\n", &printed);
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_EQ(m->object_count, 1);
    EXPECT_EQ(m->objects[0].pos.x, 2.0f);
    map_free(m);
}

// A file that cannot be opened gets the system's reason in one line, the same
// words the editor's status line and --convert show.
TEST(MapLoad, FilesThatCannotBeOpenedGiveTheSystemsReason) {
    const std::string missing = ::testing::TempDir() + map_test_file_name("no_such_map_", ".txt");
    const std::string loop = ::testing::TempDir() + map_test_file_name("loop_", ".txt");
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{missing, "No such file or directory"}, {loop, "Too many levels of symbolic links"}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        map* m = map_load(c.path.c_str());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cannot open map file " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(std::string(map_last_problem()), "cannot open map file " + c.path + ": " + c.reason);
        EXPECT_EQ(m, nullptr);
    }
    remove(loop.c_str());
}

TEST(MapLoad, BinaryGarbageNeverCrashes) {
    std::mt19937 random(12345);
    for (int round = 0; round < 200; round++) {
        std::string text;
        // Half the files start with a real size line so the garbage reaches the tile writes.
        if (round % 2) text = "size 3 3\n";
        int length = (int)(random() % 4096);
        for (int i = 0; i < length; i++) {
            // Mix raw bytes with command words and digits so lines parse often enough to matter.
            switch (random() % 8) {
                case 0: text += "tile "; break;
                case 1: text += "collision "; break;
                case 2: text += "size "; break;
                case 3: text += '\n'; break;
                case 4: text += (char)('0' + random() % 10); break;
                default: text += (char)(random() % 256); break;
            }
        }
        map* m = load_text(text, nullptr);
        if (m) {
            int64_t cells = (int64_t)m->width * m->height;
            EXPECT_GE(cells, 0);
            EXPECT_LE(cells, MAP_MAX_CELLS);
        }
        map_free(m);
    }
}

// Paths that are not regular files must come back at once with one line
// saying what they are: a FIFO would block in open() until a writer came, and
// /dev/zero would never end. The alarm turns a hang into a failed run rather
// than a stuck one.
TEST(MapLoad, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string dir = ::testing::TempDir() + test_file_name() + ".dir";
    const std::string fifo = ::testing::TempDir() + test_file_name() + ".fifo";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct kind_case {
        std::string path;
        const char* printed;
    };
    const kind_case cases[] = {
        {dir, ": is a directory\n"},
        {fifo, ": is not a regular file\n"},
        {"/dev/zero", ": is not a regular file\n"},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.path);
        alarm(10);
        ::testing::internal::CaptureStdout();
        map* m = map_load(c.path.c_str());
        std::string printed = ::testing::internal::GetCapturedStdout();
        alarm(0);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(printed, "map " + c.path + c.printed);
        EXPECT_EQ(std::string(map_last_problem()) + "\n", printed);  // what the editor's status line shows
    }
    rmdir(dir.c_str());
    unlink(fifo.c_str());
}

// A sparse file just over the limit: refused from its size alone, unread.
TEST(MapLoad, FileLargerThanAMapCanBeIsRefusedUnread) {
    const std::string path = ::testing::TempDir() + test_file_name();
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("size 2 2\n", f);
    fclose(f);
    ASSERT_EQ(truncate(path.c_str(), MAP_MAX_FILE_BYTES + 1), 0);
    ::testing::internal::CaptureStdout();
    map* m = map_load(path.c_str());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(printed, "map " + path + ": 268435457 bytes, more than the 268435456 a map file may hold\n");
    unlink(path.c_str());
}

// --- saving ---

// A fresh folder per test: saves are checked by what the folder holds after.
class MapSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + test_file_name() + ".d/";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
        m = map_alloc(2, 1);
        m->tiles[3] = 7;
    }
    void TearDown() override {
        map_free(m);
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    std::string read_text(const std::string& path) {
        std::string text;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return "(missing)";
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        fclose(f);
        return text;
    }
    void write_text(const std::string& path, const std::string& text) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // Names in the folder (and in its sub-folder "sub", if any), sorted, so a
    // temporary file left behind shows.
    std::vector<std::string> entries(const std::string& folder) {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string link_text(const std::string& path) {
        char buffer[4096];
        ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
        return n < 0 ? "(not a link)" : std::string(buffer, (size_t)n);
    }
    const std::string saved = "size 2 1\ntile 3 7\n";
    std::string dir;
    map* m = nullptr;
};

// A save is on the disk before it replaces the old file: the temporary file,
// holding the whole text, is flushed (fsync) before the rename that puts it
// in place; otherwise a crash right after a save could leave an empty file
// where the map was. Both kinds of writer: ours streams, Tiled's is whole.
TEST_F(MapSave, TheTextReachesTheDiskBeforeTheRenameReplacesTheFile) {
    for (const char* name : {"map.txt", "map.tmx"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        write_text(path, "size 9 9\n");
        save_calls::seen.clear();
        save_calls::listening = true;
        const char* reason = map_save(m, path.c_str());
        save_calls::listening = false;
        ASSERT_EQ(reason, nullptr) << reason;
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The file now in place is the temporary one, renamed: the same inode.
        const std::string inode = save_calls::inode_of(info);
        const std::vector<std::string> expected = {"fsync " + inode + " of " + std::to_string(info.st_size) + " bytes",
                                                   "rename " + inode + " to " + path};
        EXPECT_EQ(save_calls::seen, expected);
    }
}

TEST_F(MapSave, ReplacingAFileKeepsItsPermissionBits) {
    for (mode_t mode : {0600, 0640, 0755}) {
        SCOPED_TRACE(mode);
        const std::string path = dir + "map.txt";
        write_text(path, "size 9 9\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(map_save(m, path.c_str()), nullptr);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(read_text(path), saved);
        EXPECT_EQ(entries(dir), std::vector<std::string>{"map.txt"});
    }
}

TEST_F(MapSave, ANewFileGetsTheDefaultMode) {
    mode_t mask = umask(022);
    EXPECT_EQ(map_save(m, (dir + "new.txt").c_str()), nullptr);
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat((dir + "new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(read_text(dir + "new.txt"), saved);
}

// Links of each shape: the save rewrites the file at the end of the chain, in
// that file's folder, and every link stays a link with its text unchanged.
TEST_F(MapSave, SavingThroughALinkRewritesItsTargetAndKeepsTheLink) {
    ASSERT_EQ(mkdir((dir + "sub").c_str(), 0700), 0);
    struct link_case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link name in dir, its text
        std::string target;                                      // relative to dir
        bool target_exists;
    };
    const link_case cases[] = {
        {"absolute link", {{"abs", dir + "sub/a.txt"}}, "sub/a.txt", true},
        {"relative link into a sub-folder", {{"rel", "sub/b.txt"}}, "sub/b.txt", true},
        {"chain of two links", {{"first", "second"}, {"second", "sub/c.txt"}}, "sub/c.txt", true},
        {"link to a file not there yet", {{"dangling", "sub/d.txt"}}, "sub/d.txt", false},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target_exists) {
            write_text(dir + c.target, "size 9 9\n");
            ASSERT_EQ(chmod((dir + c.target).c_str(), 0600), 0);
        }
        for (const auto& [name, text] : c.links) ASSERT_EQ(symlink(text.c_str(), (dir + name).c_str()), 0);
        const std::string through = dir + c.links.front().first;
        EXPECT_EQ(map_save(m, through.c_str()), nullptr);
        for (const auto& [name, text] : c.links) EXPECT_EQ(link_text(dir + name), text);
        EXPECT_EQ(read_text(dir + c.target), saved);
        if (c.target_exists) {
            struct stat info;
            ASSERT_EQ(stat((dir + c.target).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
        }
    }
    // No temporary file left beside any target.
    EXPECT_EQ(entries(dir + "sub"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST_F(MapSave, TheLongestNameTheSystemAllowsCanBeSaved) {
    const std::string name(255, 'n');
    const std::string path = dir + name;
    write_text(path, "size 9 9\n");
    EXPECT_EQ(map_save(m, path.c_str()), nullptr);
    EXPECT_EQ(read_text(path), saved);
    EXPECT_EQ(entries(dir), std::vector<std::string>{name});
}

// A failed save gives the system's reason and leaves every file as it was.
TEST_F(MapSave, FailuresGiveTheReasonAndChangeNothing) {
    write_text(dir + "keep.txt", "size 9 9\n");
    ASSERT_EQ(mkdir((dir + "folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("loop", (dir + "loop").c_str()), 0);
    struct fail_case {
        std::string path;
        std::string reason;
    };
    const fail_case cases[] = {
        {dir + "missing/map.txt", "No such file or directory"}, {dir + "folder", "is a directory"},
        {dir + "loop", "Too many levels of symbolic links"},    {"/dev/null", "is not a regular file"},
        {dir + std::string(256, 'n'), "File name too long"},
    };
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* reason = map_save(m, c.path.c_str());
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(std::string(reason), c.reason);
    }
    EXPECT_EQ(read_text(dir + "keep.txt"), "size 9 9\n");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"folder", "keep.txt", "loop"}));
    EXPECT_EQ(entries(dir + "folder"), std::vector<std::string>{});
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Temporary files of saves killed before their rename go at the next save
// beside them; one of a process still running (this one's, or another live
// one) stays, as do other names and anything that is not a regular file.
TEST_F(MapSave, ASaveRemovesTheTemporariesOfDeadSaves) {
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string dead_name = ".tilecast-save-" + std::to_string(dead) + "-0";
    const std::string dead_second = ".tilecast-save-" + std::to_string(dead) + "-7";
    const std::string live_name = ".tilecast-save-" + std::to_string(getppid()) + "-0";
    const std::string odd_name = ".tilecast-save-" + std::to_string(dead) + "-0.keep";
    const std::string dead_folder = ".tilecast-save-" + std::to_string(dead) + "-1";
    for (const std::string& name : {dead_name, dead_second, live_name, odd_name}) write_text(dir + name, "size 9 9\n");
    ASSERT_EQ(mkdir((dir + dead_folder).c_str(), 0700), 0);
    EXPECT_EQ(map_save(m, (dir + "map.txt").c_str()), nullptr);
    std::vector<std::string> expected{dead_folder, odd_name, live_name, "map.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir), expected);
    rmdir((dir + dead_folder).c_str());
}

// A write that fails once part of the text is in the temporary file (here the
// file size limit, past the first buffer): the old file stays as it was, the
// temporary file is gone, and the reason is the system's.
TEST_F(MapSave, AWriteFailingMidwayLeavesTheOldFile) {
    map* big = map_alloc(256, 256);
    for (int64_t i = 0; i < 2 * MAP_MAX_CELLS; i++) big->tiles[i] = 200;  // about 2.3 MB of text
    write_text(dir + "keep.txt", "size 9 9\n");
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = 1536 << 10;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const char* reason = map_save(big, (dir + "keep.txt").c_str());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(std::string(reason), "File too large");
    EXPECT_EQ(read_text(dir + "keep.txt"), "size 9 9\n");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"keep.txt"});
    map_free(big);
}

// A file of several read blocks: lines cross the blocks' edges wherever they
// fall, and the line numbers, the empty-line rule and the line limit hold
// across them. Four painted layers make about 4 MB of text.
TEST(MapLoad, AFileOfManyReadBlocksReadsAsItsText) {
    map* m = map_alloc(256, 256);
    ASSERT_NE(m, nullptr);
    constexpr int64_t PAINTED = 4 * MAP_MAX_CELLS;
    for (int64_t i = 0; i < PAINTED; i++)
        m->tiles[i] = i % 1000 == 7 ? INT32_MAX - (int32_t)i : (int32_t)((i * 7919) % 1000003) + 1;
    const std::string text = map_test_export_text(m);
    ASSERT_GT(text.size(), (size_t)3 << 20);
    // The first line starting past 2.5 MiB, and the one nearest before 1 MiB, a block edge for any block size up to it.
    const size_t deep = text.find('\n', (size_t)5 << 19) + 1;
    const size_t edge = text.rfind('\n', ((size_t)1 << 20) - 60) + 1;
    auto line_at = [&](size_t offset) { return 1 + (int)std::count(text.begin(), text.begin() + (long)offset, '\n'); };
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    struct block_case {
        const char* name;
        std::string text;
        int64_t cells_kept;        // painted cells read, in index order; -1 for a load that fails
        std::string printed_part;  // in the output, or empty for none
    };
    const block_case cases[] = {
        {"as written", text, PAINTED, ""},
        {"with CRLF line ends", crlf, PAINTED, ""},
        {"an empty line deep in the file", text.substr(0, deep) + "\n" + text.substr(deep),
         // Every cell is painted, so the line number of cell k is k + 2.
         line_at(deep) - 2, ":" + std::to_string(line_at(deep)) + ": empty line ends the map"},
        {"a long line across the block edge at 1 MiB",
         text.substr(0, edge) + "tile 1" + std::string(5000, ' ') + "2\n" + text.substr(edge), -1,
         ":" + std::to_string(line_at(edge)) + ": line longer than 4096 bytes"},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string printed;
        map* loaded = load_text(c.text, &printed);
        if (c.cells_kept < 0) {
            EXPECT_EQ(loaded, nullptr);
        } else {
            ASSERT_NE(loaded, nullptr) << printed;
            int64_t differing = 0;
            for (int64_t i = 0; i < PAINTED; i++) differing += loaded->tiles[i] != (i < c.cells_kept ? m->tiles[i] : 0);
            EXPECT_EQ(differing, 0);
        }
        if (c.printed_part.empty()) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_NE(printed.find(c.printed_part), std::string::npos) << printed;
        }
        map_free(loaded);
    }
    map_free(m);
}

// --- layer names and marks ---

// Layer lines as they are read: the name is the rest of the line, marks are
// words between commas; what cannot be kept is noted and the map still loads.
TEST(MapLayers, TableOfLayerLinesRead) {
    struct layer_case {
        const char* name;
        std::string text;
        int32_t layer;
        const char* layer_name;
        uint32_t flags;
        const char* printed_part;  // a note the load prints, or null for none
    };
    const std::string long_name(40, 'n');
    const layer_case cases[] = {
        {"a name with spaces", "size 2 2\nlayer 3 back wall  left\n", 3, "back wall  left", 0, nullptr},
        {"a name with UTF-8", "size 2 2\nlayer 63 H\xc3\xa4user \xe2\x86\x92 Ost\n", 63,
         "H\xc3\xa4user \xe2\x86\x92 Ost", 0, nullptr},
        {"a name's leading space is kept", "size 2 2\nlayer 0  sky\n", 0, " sky", 0, nullptr},
        {"a CRLF line keeps no carriage return", "size 2 2\r\nlayer 5 roof\r\n", 5, "roof", 0, nullptr},
        {"a later line renames", "size 2 2\nlayer 2 a\nlayer 2 b\n", 2, "b", 0, nullptr},
        {"no name leaves it unnamed", "size 2 2\nlayer 2 a\nlayer 2\n", 2, "", 0, nullptr},
        {"a long name is cut at 32 characters", "size 2 2\nlayer 1 " + long_name + "\n", 1,
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 0, nullptr},
        {"a name cut between whole characters", "size 2 2\nlayer 1 " + std::string(31, 'a') + "\xc3\xa4\xc3\xa4\n", 1,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xc3\xa4", 0, nullptr},
        {"control characters are dropped",
         "size 2 2\nlayer 1 a\tb\x01"
         "c\n",
         1, "abc", 0, nullptr},
        {"a name that is not UTF-8", "size 2 2\nlayer 4 caf\xe9\n", 4, "", 0, "layer 4's name is not UTF-8"},
        {"hidden", "size 2 2\nlayer_flags 7 hidden\n", 7, "", MAP_LAYER_HIDDEN, nullptr},
        {"locked", "size 2 2\nlayer_flags 7 locked\n", 7, "", MAP_LAYER_LOCKED, nullptr},
        {"both", "size 2 2\nlayer_flags 7 hidden,locked\n", 7, "", MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED, nullptr},
        {"both the other way round", "size 2 2\nlayer_flags 7 locked,hidden\n", 7, "",
         MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED, nullptr},
        {"an unknown mark is passed over", "size 2 2\nlayer_flags 7 glowing,locked\n", 7, "", MAP_LAYER_LOCKED,
         "unknown layer mark glowing"},
        {"no marks clears them", "size 2 2\nlayer_flags 7 hidden\nlayer_flags 7\n", 7, "", 0, nullptr},
        {"a size line after them starts over", "size 2 2\nlayer 1 a\nlayer_flags 1 hidden\nsize 2 2\n", 1, "", 0,
         nullptr},
    };
    for (const layer_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string printed;
        map* m = load_text(c.text, &printed);
        ASSERT_NE(m, nullptr) << printed;
        EXPECT_STREQ(m->layers[c.layer].name, c.layer_name);
        EXPECT_EQ(m->layers[c.layer].flags, c.flags);
        for (int32_t other = 0; other < MAP_LAYERS; other++) {
            if (other != c.layer) {
                EXPECT_TRUE(map_layer_is_default(m, other)) << "layer " << other;
            }
        }
        if (c.printed_part) {
            EXPECT_NE(printed.find(c.printed_part), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        map_free(m);
    }
}

TEST(MapLayers, NamesAndMarksAreWrittenAfterTheSizeLineAndReadBack) {
    map* m = map_alloc(2, 1);
    m->tiles[2] = 5;
    strcpy(m->layers[1].name, "back wall");
    m->layers[1].flags = MAP_LAYER_HIDDEN;
    m->layers[9].flags = MAP_LAYER_LOCKED;
    strcpy(m->layers[63].name, "H\xc3\xa4user");
    m->layers[63].flags = MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED;
    const std::string text = map_test_export_text(m);
    EXPECT_EQ(text, "size 2 1\nlayer 1 back wall\nlayer_flags 1 hidden\nlayer_flags 9 locked\nlayer 63 H\xc3\xa4user\n"
                    "layer_flags 63 hidden,locked\ntile 2 5\n");
    map* loaded = load_text(text, nullptr);
    ASSERT_NE(loaded, nullptr);
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        EXPECT_STREQ(loaded->layers[layer].name, m->layers[layer].name) << layer;
        EXPECT_EQ(loaded->layers[layer].flags, m->layers[layer].flags) << layer;
    }
    EXPECT_EQ(loaded->tiles[2], 5);
    map_free(loaded);
    map_free(m);
}

// --- terrain definitions ---

TEST(MapTerrains, DefinitionLinesComeBeforeTheTilesAndReadBackAsWritten) {
    map* m = map_alloc(2, 1);
    m->tiles[0] = 5;
    const char terrains[] = "terrain a 1\ntile 5 a a - a\n";
    ASSERT_TRUE(map_set_terrains(m, terrains, strlen(terrains)));
    const std::string text = map_test_export_text(m);
    EXPECT_EQ(text, "size 2 1\nterrains terrain a 1\nterrains tile 5 a a - a\ntile 0 5\n");
    std::string printed;
    map* loaded = load_text(text, &printed);
    ASSERT_NE(loaded, nullptr) << printed;
    EXPECT_EQ(printed, "");
    ASSERT_NE(loaded->terrains, nullptr);
    EXPECT_STREQ(loaded->terrains, terrains);
    EXPECT_NE(loaded->terrains_serial, m->terrains_serial) << "each setting is told apart";
    map_free(loaded);
    map_free(m);
}

TEST(MapTerrains, TableOfTerrainLinesRead) {
    struct terrains_case {
        const char* name;
        std::string text;
        std::string kept;          // the map's definitions, "" for none
        const char* printed_part;  // a note the load prints, or null for none
    };
    // A line far longer than the writer's room for one piece of text.
    const std::string long_line = "# " + std::string(3000, 'x');
    const std::string too_many((size_t)MAP_TERRAINS_MAX_BYTES / 2000 + 1, 'y');
    std::string flood = "size 2 2\n";
    for (size_t i = 0; i < too_many.size(); i++) flood += "terrains " + std::string(1999, 'z') + "\n";
    const terrains_case cases[] = {
        {"none", "size 2 2\ntile 0 1\n", "", nullptr},
        {"kept as written, spaces too", "size 2 2\nterrains terrain  a 1\nterrains # c\n", "terrain  a 1\n# c\n",
         nullptr},
        {"a CRLF line keeps no carriage return", "size 2 2\r\nterrains terrain a 1\r\n", "terrain a 1\n", nullptr},
        {"a long line", "size 2 2\nterrains " + long_line + "\n", long_line + "\n", nullptr},
        {"a later size line starts over", "size 2 2\nterrains terrain a 1\nsize 2 2\n", "", nullptr},
        {"more than a set can be", flood, "", "the map keeps none"},
    };
    for (const terrains_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string printed;
        map* m = load_text(c.text, &printed);
        ASSERT_NE(m, nullptr) << printed;
        EXPECT_EQ(m->terrains ? std::string(m->terrains) : std::string(), c.kept);
        if (c.printed_part) {
            EXPECT_NE(printed.find(c.printed_part), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        // What is kept goes out again line for line.
        if (m->terrains) {
            map* again = load_text(map_test_export_text(m), nullptr);
            ASSERT_NE(again, nullptr);
            EXPECT_STREQ(again->terrains, m->terrains);
            map_free(again);
        }
        map_free(m);
    }
}

// --- round trip ---

TEST(MapRoundTrip, ExportLoadExportKeepsTheTextButReversesRectangles) {
    std::mt19937 random(7);
    map* m = map_alloc(23, 17);
    for (int i = 0; i < 600; i++) m->tiles[random() % (MAP_LAYERS * 23 * 17)] = (int32_t)(random() % 300) - 20;
    for (int i = 0; i < 5; i++) {
        auto* rect = static_cast<map_collision*>(malloc(sizeof(map_collision)));
        // Values on a 1/8 grid print and parse back exactly.
        *rect = {{(float)(random() % 200) / 8.0f, (float)(random() % 200) / 8.0f},
                 {(float)(1 + random() % 40) / 8.0f, (float)(1 + random() % 40) / 8.0f},
                 m->collisions};
        m->collisions = rect;
    }
    std::string first = map_test_export_text(m);
    map* loaded = load_text(first, nullptr);
    ASSERT_NE(loaded, nullptr);
    // Negative cells are not written, so they come back empty.
    for (int i = 0; i < MAP_LAYERS * 23 * 17; i++)
        if (m->tiles[i] < 0) m->tiles[i] = 0;
    EXPECT_EQ(memcmp(loaded->tiles, m->tiles, sizeof(int32_t) * MAP_LAYERS * 23 * 17), 0);
    std::string second = map_test_export_text(loaded);

    auto split = [](const std::string& text, std::vector<std::string>* others, std::vector<std::string>* rects) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            (line.rfind("collision", 0) == 0 ? rects : others)->push_back(line);
            start = end + 1;
        }
    };
    std::vector<std::string> first_other, first_rects, second_other, second_rects;
    split(first, &first_other, &first_rects);
    split(second, &second_other, &second_rects);
    EXPECT_EQ(first_other, second_other);
    ASSERT_EQ(first_rects.size(), 5u);
    std::reverse(second_rects.begin(), second_rects.end());
    EXPECT_EQ(first_rects, second_rects);
    map_free(loaded);
    map_free(m);
}

// --- bindings ---

std::vector<phx_contact> seen_contacts;
void record_contact(phx_contact* contact) {
    seen_contacts.push_back(*contact);
}

TEST(MapBindings, RectanglesBecomeStaticBodiesThatDynamicBoxesHit) {
    map* m = load_text("size 8 8\ncollision 2 2 1 1\ncollision 10 2 1 0.5\ncollision 20 20 2 2\n", nullptr);
    ASSERT_NE(m, nullptr);
    phx_init();
    seen_contacts.clear();
    phx_set_pre_solve(record_contact);
    map_set_phx_scene(m);
    map_free(m);  // the bodies copied the rectangles

    // List order is the reverse of the file: handles 1, 2, 3 are (20, 20), (10, 2), (2, 2).
    const vec2 expected_pos[] = {{20, 20}, {10, 2}, {2, 2}};
    const vec2 expected_half[] = {{2, 2}, {1, 0.5f}, {1, 1}};
    std::vector<uint32_t> dynamic_bodies;
    for (uint32_t h = 1; h <= 3; h++) {
        const phx_body* b = phx_data(h);
        EXPECT_EQ(b->pos.x, expected_pos[h - 1].x);
        EXPECT_EQ(b->pos.y, expected_pos[h - 1].y);
        EXPECT_EQ(b->half_size.x, expected_half[h - 1].x);
        EXPECT_EQ(b->half_size.y, expected_half[h - 1].y);
        EXPECT_EQ(b->category, 1u);
        EXPECT_EQ(b->mask, 0u);
        EXPECT_EQ(b->tag, PHX_TAG_NONE);
        EXPECT_TRUE(b->is_static);
        EXPECT_EQ(b->mass, 0.0f);
        EXPECT_EQ(b->restitution, 0.0f);
    }
    // One small dynamic box overlapping each wall, as an entity would make it.
    for (uint32_t h = 1; h <= 3; h++) {
        vec2 at = phx_data(h)->pos;
        uint32_t box = phx_new();
        phx_body* b = phx_data(box);
        b->pos = {at.x + 0.2f, at.y};
        b->half_size = {0.5f, 0.5f};
        b->mass = 1.0f;
        b->category = 2;
        b->mask = 3;
        dynamic_bodies.push_back(box);
    }
    phx_update(0.0021f);
    ASSERT_EQ(seen_contacts.size(), 3u);
    for (const phx_contact& c : seen_contacts) {
        EXPECT_TRUE(phx_data(c.body_b)->is_static);
        EXPECT_EQ(c.body_a, c.body_b + 3) << "each box meets the wall it was put on";
    }
    phx_set_pre_solve(nullptr);
    phx_end();
}

}  // namespace
