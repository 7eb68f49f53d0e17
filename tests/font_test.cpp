// Bitmap font: the descriptor reader, the layout walker, measuring, the glyph
// quad geometry and the formatting limit, on small hand-written descriptors;
// then the game's own font drawn in an offscreen context and read back.
#include "gl_fixture.hpp"
#include "graphics.hpp"
#include "graphics_font.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

namespace {

constexpr const char* SMALL_FONT = "tests/data/font_small.fnt";
constexpr const char* MALFORMED_FONT = "tests/data/font_malformed.fnt";

strview view_of(const std::string& s) {
    strview v;
    to_strview_buffer(&v, s.data(), s.size());
    return v;
}

struct placed_glyph {
    int32_t id;
    vec2 pen;
};

void record_glyph(const chardata* glyph, int32_t font, const vec2* pen, void* user) {
    EXPECT_EQ(font, 1);
    static_cast<std::vector<placed_glyph>*>(user)->push_back({glyph->id, *pen});
}

std::vector<placed_glyph> layout(const std::string& text) {
    std::vector<placed_glyph> placed;
    strview view = view_of(text);
    parse_buffer(&view, 1, &placed, record_glyph);
    return placed;
}

vec2 measure(const std::string& text, float scale) {
    vec2 size{-1.0f, -1.0f};
    strview view = view_of(text);
    gfx_font_size_view(&size, 1, scale, &view);
    return size;
}

class FontSmall : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gfx_font_load(SMALL_FONT), 1); }
};

// --- reading the descriptor ---

TEST_F(FontSmall, ReadsMetricsAndSortsTheGlyphTableById) {
    const font_info* font = gfx_font_get(1);
    EXPECT_EQ(font->count, 4);
    EXPECT_EQ(font->texture, 4);
    EXPECT_EQ(font->base, 30);
    EXPECT_EQ(font->line_height, 38);
    const int32_t ids[] = {32, 65, 66, 233};
    for (int i = 0; i < 4; i++) EXPECT_EQ(font->chars[i].id, ids[i]) << "record " << i;
    const chardata& a = font->chars[1];
    EXPECT_EQ(a.x, 12);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.width, 9);
    EXPECT_EQ(a.height, 20);
    EXPECT_EQ(a.xoffset, 1);
    EXPECT_EQ(a.yoffset, 5);
    EXPECT_EQ(a.xadvance, 10);
    EXPECT_EQ(font->chars[3].yoffset, -1);  // negative values parse
    EXPECT_EQ(gfx_font_get(0)->count, 0);   // font 0 stays empty
}

TEST(FontDescriptor, MalformedWordEndsTheLineButTheGlyphIndexAdvances) {
    ASSERT_EQ(gfx_font_load(MALFORMED_FONT), 1);
    const font_info* font = gfx_font_get(1);
    EXPECT_EQ(font->base, 16);
    EXPECT_EQ(font->line_height, 20);
    // The "char" line before "chars" (Z), the line past count (D) and the line
    // after the empty line (E) are all ignored.
    ASSERT_EQ(font->count, 3);
    const chardata& a = font->chars[0];
    EXPECT_EQ(a.id, 65);
    EXPECT_EQ(a.x, 12);
    EXPECT_EQ(a.xoffset, -1);
    EXPECT_EQ(a.xadvance, 7);
    const chardata& b = font->chars[1];  // "junk" ended its line after x
    EXPECT_EQ(b.id, 66);
    EXPECT_EQ(b.x, 3);
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.width, 0);
    const chardata& c = font->chars[2];  // "=4" ended its line after width
    EXPECT_EQ(c.id, 67);
    EXPECT_EQ(c.width, 4);
    EXPECT_EQ(c.height, 0);
}

// A count no font can have is refused with one line naming the file, the font
// left empty as for a missing file, instead of ending the program.
TEST(FontDescriptor, ImpossibleGlyphCountRefusesTheFileWithOneLine) {
    struct count_case {
        const char* count;
        const char* reason;
    };
    const count_case cases[] = {
        {"2000000000", "the glyph count is larger than any font can hold"},
        {"1114113", "the glyph count is larger than any font can hold"},
        {"99999999999", "the glyph count is not a number"},
        {"12x", "the glyph count is not a number"},
    };
    const std::string path = ::testing::TempDir() + "tilecast-font-" + std::to_string(getpid()) + ".fnt";
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_EQ(gfx_font_load(SMALL_FONT), 1);
        FILE* f = fopen(path.c_str(), "w");
        fprintf(f, "common lineHeight=20 base=16\nchars count=%s\nchar id=65 x=1\n", c.count);
        fclose(f);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(gfx_font_load(path.c_str()), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Could not read the font descriptor " + path + ": " + c.reason + "\n");
        EXPECT_EQ(gfx_font_get(1)->count, 0);
        EXPECT_EQ(gfx_font_get(1)->chars, nullptr);
    }
    // The largest possible count is still taken.
    FILE* f = fopen(path.c_str(), "w");
    fprintf(f, "chars count=1114112\nchar id=65 x=1\n");
    fclose(f);
    EXPECT_EQ(gfx_font_load(path.c_str()), 1);
    EXPECT_EQ(gfx_font_get(1)->count, 1);
    unlink(path.c_str());
}

TEST(FontDescriptor, MissingFilePrintsOneLineAndLeavesTheFontEmpty) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(gfx_font_load("tests/data/no-such-font.fnt"), 0);
    vec2 size = measure("AB", 1.0f);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        out.rfind("Could not open the font descriptor tests/data/no-such-font.fnt: No such file or directory\n", 0), 0u)
        << out;
    const font_info* font = gfx_font_get(1);
    EXPECT_EQ(font->count, 0);
    EXPECT_EQ(font->chars, nullptr);
    EXPECT_EQ(size.x, 0.0f);
    EXPECT_EQ(size.y, 0.0f);
}

// Paths that are no descriptor file are refused at once with one line, as
// map files are: a FIFO would block start-up forever, a directory or a file
// without a chars line would load as an empty font without a word.
TEST(FontDescriptor, WhatIsNoDescriptorFileIsRefusedAtOnceWithOneLine) {
    const std::string base = ::testing::TempDir() + "tilecast-font-" + std::to_string(getpid());
    const std::string fifo = base + ".fifo", folder = base + ".d", empty = base + ".fnt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    FILE* f = fopen(empty.c_str(), "w");
    fputs("common lineHeight=20 base=16\n", f);
    fclose(f);
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {fifo, "Could not open the font descriptor " + fifo + ": is not a regular file\n"},
        {folder, "Could not open the font descriptor " + folder + ": is a directory\n"},
        {empty, "Could not read the font descriptor " + empty + ": no chars line\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(gfx_font_load(SMALL_FONT), 1);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(gfx_font_load(c.path.c_str()), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(gfx_font_get(1)->count, 0);
    }
    unlink(fifo.c_str());
    rmdir(folder.c_str());
    unlink(empty.c_str());
}

// A blank line (an editor's habit between sections) does not end the
// descriptor: the glyphs after it are read.
TEST(FontDescriptor, GlyphsAfterABlankLineAreRead) {
    const std::string path = ::testing::TempDir() + "tilecast-font-blank-" + std::to_string(getpid()) + ".fnt";
    FILE* f = fopen(path.c_str(), "w");
    fputs("common lineHeight=20 base=16\n\nchars count=2\nchar id=65 x=1\n\r\nchar id=66 x=2\n", f);
    fclose(f);
    ASSERT_EQ(gfx_font_load(path.c_str()), 1);
    ASSERT_EQ(gfx_font_get(1)->count, 2);
    EXPECT_EQ(gfx_font_get(1)->chars[1].id, 66);
    EXPECT_EQ(gfx_font_get(1)->line_height, 20);
    unlink(path.c_str());
}

// --- layout ---

TEST_F(FontSmall, LineFeedReturnsThePenToTheNextLine) {
    std::vector<placed_glyph> placed = layout("A\nB");
    ASSERT_EQ(placed.size(), 2u);
    // The first line's pen sits at base - line_height = -8.
    EXPECT_FLOAT_EQ(placed[0].pen.x, 1.0f);
    EXPECT_FLOAT_EQ(placed[0].pen.y, -3.0f);
    // B's pen is at (0, base); the point adds its offsets (0, 5).
    EXPECT_EQ(placed[1].id, 66);
    EXPECT_FLOAT_EQ(placed[1].pen.x, 0.0f);
    EXPECT_FLOAT_EQ(placed[1].pen.y, 35.0f);
}

TEST_F(FontSmall, MultibyteCharactersAreDecoded) {
    std::vector<placed_glyph> placed = layout("A\xC3\xA9 B");  // "Aé B"
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[1].id, 233);
    EXPECT_FLOAT_EQ(placed[1].pen.x, 10.0f + 1.0f);
    EXPECT_FLOAT_EQ(placed[3].pen.x, 10.0f + 9.0f + 6.0f);
}

TEST_F(FontSmall, MissingGlyphPrintsOneLineAndDoesNotMoveThePen) {
    ::testing::internal::CaptureStdout();
    std::vector<placed_glyph> placed = layout("A\xE2\x82\xAC"
                                              "B");  // "A€B"
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "cannot print character: 8364 (\xE2\x82\xAC)\n");
    std::vector<placed_glyph> without = layout("AB");
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FLOAT_EQ(placed[1].pen.x, without[1].pen.x);
    EXPECT_FLOAT_EQ(placed[1].pen.y, without[1].pen.y);
}

// A label is laid out every frame: its missing character is said once per
// font, not once per frame, until the font is loaded again.
TEST_F(FontSmall, EachMissingCharacterIsReportedOncePerFontLoad) {
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; frame++) {
        layout("\xE2\x82\xAC"
               "7\xE2\x82\xAC");  // "€7€"
        measure("7", 1.0f);
    }
    layout("\x01");  // a control character is shown as '?'
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cannot print character: 8364 (\xE2\x82\xAC)\n"
                                                        "cannot print character: 55 (7)\n"
                                                        "cannot print character: 1 (?)\n");

    ASSERT_EQ(gfx_font_load(SMALL_FONT), 1);
    ::testing::internal::CaptureStdout();
    measure("7", 1.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cannot print character: 55 (7)\n");
}

TEST_F(FontSmall, ReportsStopAfterTheirTableFillsWithOneLineSayingSo) {
    std::string text;
    for (int32_t c = 0x4E00; c < 0x4E00 + FONT_MISSING_REPORTED_MAX + 10; c++) {
        const char utf8[] = {(char)(0xE0 | (c >> 12)), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F)), 0};
        text += utf8;
    }
    ::testing::internal::CaptureStdout();
    layout(text);
    layout(text);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), FONT_MISSING_REPORTED_MAX + 1);
    EXPECT_NE(out.find("font 1: further missing characters are not reported\n"), std::string::npos);
}

TEST_F(FontSmall, SequenceCutByTheEndOfTheTextEndsTheWalk) {
    ::testing::internal::CaptureStdout();
    std::vector<placed_glyph> placed = layout("A\xE2\x82");
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(placed.size(), 1u);
}

// --- measuring ---

TEST_F(FontSmall, MeasuresHalfExtentsOfTheTextBlock) {
    struct measure_case {
        const char* text;
        float scale;
        vec2 expected;
    };
    const measure_case cases[] = {
        {"", 0.375f, {0.0f, 0.0f}},         {"A", 1.0f, {5.5f, 8.5f}},   // extents (11, 17)
        {"A", 0.375f, {2.0625f, 3.1875f}},  {"AB", 1.0f, {9.5f, 8.5f}},  // B's pen x 10, + xadvance 9
        {"A\nB", 1.0f, {5.5f, 27.5f}},                                   // B at y 35, + height 20
        {"A\n", 1.0f, {5.5f, 8.5f}},                                     // a trailing line feed adds nothing
        {"\xC3\xA9", 2.0f, {10.0f, 17.0f}},                              // é: point (1, -9), extents (10, 17)
    };
    for (const measure_case& c : cases) {
        vec2 size = measure(c.text, c.scale);
        EXPECT_FLOAT_EQ(size.x, c.expected.x) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(size.y, c.expected.y) << '"' << c.text << '"';
    }
}

TEST_F(FontSmall, FormattedTextIsLaidOutUpToItsFirst1023Bytes) {
    auto formatted_width = [](size_t letters) {
        vec2 size;
        gfx_font_size(&size, 1, 2.0f, "%s", std::string(letters, 'A').c_str());
        return size.x;  // at scale 2 the half extent equals the extent
    };
    // n letters A reach (n - 1) * 10 + 1 + 10.
    EXPECT_FLOAT_EQ(formatted_width(1022), 10221.0f);
    EXPECT_FLOAT_EQ(formatted_width(1023), 10231.0f);
    EXPECT_FLOAT_EQ(formatted_width(1024), 10231.0f);
    EXPECT_FLOAT_EQ(formatted_width(3000), 10231.0f);

    vec2 size;
    gfx_font_size(&size, 1, 1.0f, "%c%d", 'A', 7);  // '7' has no glyph: only A counts
    EXPECT_FLOAT_EQ(size.x, 5.5f);
}

// --- glyph quads ---

TEST_F(FontSmall, GlyphQuadPutsTheTopLeftAtOriginPlusScaledPen) {
    const chardata* a = &gfx_font_get(1)->chars[1];
    ASSERT_EQ(a->id, 65);
    std::vector<placed_glyph> placed = layout("A");
    ASSERT_EQ(placed.size(), 1u);
    font_render_ctx ctx{0.5f, {100.0f, 50.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    font_glyph_quad quad;
    gfx_font_glyph_place(&quad, a, &placed[0].pen, &ctx, vec2{256.0f, 256.0f});
    EXPECT_FLOAT_EQ(quad.centre.x, 102.75f);
    EXPECT_FLOAT_EQ(quad.centre.y, 53.5f);
    EXPECT_FLOAT_EQ(quad.half.x, 2.25f);
    EXPECT_FLOAT_EQ(quad.half.y, 5.0f);
    EXPECT_FLOAT_EQ(quad.tex_position.x, 0.046875f);
    EXPECT_FLOAT_EQ(quad.tex_position.y, 0.15625f);
    EXPECT_FLOAT_EQ(quad.tex_size.x, 0.03515625f);
    EXPECT_FLOAT_EQ(quad.tex_size.y, 0.078125f);
}

// --- the game's font on screen ---

struct pixel_box {
    int left, top, right, bottom;  // inclusive pixel columns and rows
};

// Pixels whose colour differs from the cleared frame.
pixel_box ink_box(const std::vector<rgba8>& frame, int* ink_count) {
    pixel_box box{GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, -1, -1};
    *ink_count = 0;
    for (int y = 0; y < GL_FIXTURE_HEIGHT; y++) {
        for (int x = 0; x < GL_FIXTURE_WIDTH; x++) {
            // glReadPixels rows run bottom-up.
            if (gl_near(frame[(size_t)(GL_FIXTURE_HEIGHT - 1 - y) * GL_FIXTURE_WIDTH + (size_t)x], GL_FIXTURE_CLEAR, 8))
                continue;
            (*ink_count)++;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    }
    return box;
}

class FontGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_EQ(gfx_font_load(FONT_DESCRIPTOR_PATH), 1);
    }
};

// The drawing path end to end: the glyph becomes one record of the batch,
// its texture rectangle normalised by the loaded page (512 x 128 here), not
// by the descriptor's scaleW and scaleH (256 x 256).
using FontDraw = GlTest;

TEST_F(FontDraw, SmallFontGlyphBecomesOneSpriteRecord) {
    ASSERT_EQ(gfx_font_load(SMALL_FONT), 1);
    gl_install_texture(TEXTURE_FONT, 512, 128, std::vector<rgba8>(512 * 128, rgba8{255, 255, 255, 255}));
    const vec2 origin{100.0f, 50.0f};
    const vec4 tint{0.5f, 0.25f, 1.0f, 0.75f};
    gfx_draw_begin(nullptr);
    gfx_draw_font2(1, &origin, 0.5f, &tint, "%c", 'A');
    ASSERT_EQ(gfx_debug_sprite_count(), 1u);
    const sprite_instance* r = gfx_debug_record(0);
    EXPECT_EQ(r->sprite_type, (uint32_t)TEXTURE_FONT);
    EXPECT_FLOAT_EQ(r->rotation, 0.0f);
    EXPECT_FLOAT_EQ(r->position.x, 102.75f);
    EXPECT_FLOAT_EQ(r->position.y, 53.5f);
    EXPECT_FLOAT_EQ(r->size.x, 2.25f);
    EXPECT_FLOAT_EQ(r->size.y, 5.0f);
    EXPECT_FLOAT_EQ(r->tex_position.x, 12.0f / 512.0f);
    EXPECT_FLOAT_EQ(r->tex_position.y, 40.0f / 128.0f);
    EXPECT_FLOAT_EQ(r->tex_size.x, 9.0f / 512.0f);
    EXPECT_FLOAT_EQ(r->tex_size.y, 20.0f / 128.0f);
    EXPECT_FLOAT_EQ(r->color.y, 0.25f);
    EXPECT_FLOAT_EQ(r->color.w, 0.75f);
    gfx_draw_end();

    // An empty text adds no record.
    strview empty;
    to_strview_buffer(&empty, "", 0);
    gfx_draw_begin(nullptr);
    gfx_draw_font(1, &origin, 0.5f, &tint, &empty);
    EXPECT_EQ(gfx_debug_sprite_count(), 0u);
    gfx_draw_end();
}

TEST_F(FontGl, GameFontCoversPrintableAsciiAndLatin1) {
    ASSERT_GT(gfx_texture(TEXTURE_FONT)->width, 0) << "fonts/textures/roboto-slab_0.png did not load";
    ::testing::internal::CaptureStdout();
    std::string all;
    for (int c = 0x20; c <= 0x7E; c++) all += (char)c;
    for (int c = 0xA0; c <= 0xFF; c++) all += {(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
    EXPECT_EQ(layout(all).size(), 95u + 96u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(FontGl, HelloDrawsInsideItsMeasuredBoxWithOneDrawCall) {
    const std::string text = "Hello";
    const struct {
        float scale;
        vec2 origin;
    } cases[] = {{1.0f, {100.0f, 200.0f}}, {0.375f, {403.0f, 51.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        // A fresh frame for each case; the font loaded by FontGl stays.
        GlTest::SetUp();  // NOLINT(bugprone-parent-virtual-call)
        strview view = view_of(text);
        vec2 half;
        gfx_font_size_view(&half, 1, c.scale, &view);
        const vec4 white{1.0f, 1.0f, 1.0f, 1.0f};
        gfx_draw_begin(nullptr);
        gfx_draw_font(1, &c.origin, c.scale, &white, &view);
        ASSERT_EQ(gfx_debug_sprite_count(), 5u);
        EXPECT_EQ(gfx_debug_record(0)->sprite_type, (uint32_t)TEXTURE_FONT);
        gfx_draw_end();
        EXPECT_EQ(gfx_debug_draw_count(), 1);

        std::vector<rgba8> frame((size_t)GL_FIXTURE_WIDTH * GL_FIXTURE_HEIGHT);
        glReadPixels(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        int ink_count = 0;
        pixel_box ink = ink_box(frame, &ink_count);
        // The measured block, in window pixels.
        const float left = c.origin.x, top = c.origin.y;
        const float right = c.origin.x + 2.0f * half.x, bottom = c.origin.y + 2.0f * half.y;
        ASSERT_GT(ink_count, 0);
        // Nothing outside the block...
        EXPECT_GE(ink.left, (int)std::floor(left));
        EXPECT_GE(ink.top, (int)std::floor(top));
        EXPECT_LE(ink.right, (int)std::ceil(right));
        EXPECT_LE(ink.bottom, (int)std::ceil(bottom));
        // ...and the ink reaches it: H starts at the pen, the letters stand on
        // the block's bottom (no descenders), o ends within its side bearing.
        const float slack = 3.0f * c.scale + 1.0f;
        EXPECT_LE(ink.left, left + slack);
        EXPECT_GE(ink.bottom, bottom - slack - 1.0f);
        EXPECT_GE(ink.right, right - 2.0f * slack);
        // Capitals and ascenders are most of the block's height.
        EXPECT_GT(ink.bottom - ink.top, (bottom - top) * 0.7f);
    }
}

}  // namespace

namespace {

// The greeting is drawn up to eight screen pixels per font texel: the font
// page is filtered linearly there, so a glyph's edge is a ramp of shades, not
// steps of texel-sized blocks (what a nearest-filtered page shows).
TEST_F(FontGl, MagnifiedTextEdgesRampBetweenTexels) {
    const std::string text = "Ho";
    strview view = view_of(text);
    const vec2 origin{20.5f, 40.25f};
    const vec4 white{1.0f, 1.0f, 1.0f, 1.0f};
    gfx_draw_begin(nullptr);
    gfx_draw_font(1, &origin, 4.0f, &white, &view);
    gfx_draw_end();
    std::vector<rgba8> frame((size_t)GL_FIXTURE_WIDTH * GL_FIXTURE_HEIGHT);
    glReadPixels(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    // Pixels between the clear colour and full white: the glyphs' edges.
    auto is_edge = [](rgba8 p) {
        return !gl_near(p, GL_FIXTURE_CLEAR, 8) && !gl_near(p, rgba8{255, 255, 255, 255}, 8);
    };
    // An edge pixel equal to its right and lower neighbours sits in a flat block.
    int edge_pixels = 0, in_flat_block = 0;
    for (size_t y = 0; y + 1 < (size_t)GL_FIXTURE_HEIGHT; y++)
        for (size_t x = 0; x + 1 < (size_t)GL_FIXTURE_WIDTH; x++) {
            const rgba8 p = frame[y * GL_FIXTURE_WIDTH + x];
            if (!is_edge(p)) continue;
            edge_pixels++;
            in_flat_block += p == frame[y * GL_FIXTURE_WIDTH + x + 1] && p == frame[(y + 1) * GL_FIXTURE_WIDTH + x];
        }
    ASSERT_GT(edge_pixels, 200);
    // Nearest filtering makes blocks of four by four pixels, where most edge pixels qualify.
    EXPECT_LT(in_flat_block, edge_pixels / 10)
        << in_flat_block << " of " << edge_pixels << " edge pixels in flat blocks";
}

}  // namespace
