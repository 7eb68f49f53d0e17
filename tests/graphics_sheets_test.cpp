// Tile sheets in the renderer: a map's own sheets decoded and drawn, tiles of
// another size than the cell overhanging from its bottom-left corner, and the
// missing-tile pattern for a sheet that cannot be read; checked on pixels
// read back from a real offscreen context.
#include "gl_fixture.hpp"
#include "graphics.hpp"
#include "graphics_tmap.hpp"
#include "map_fixtures.hpp"
#include "sheet_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr rgba8 MAGENTA = {255, 0, 255, 255};
constexpr rgba8 BLACK = {0, 0, 0, 255};
constexpr int32_t ZOOM = 16;  // pixels a cell on screen

rgba8 tile_pixel(int32_t seed, int32_t index) {
    const sheet_colour c = sheet_tile_colour(seed, index);
    return {c.r, c.g, c.b, c.a};
}

class GraphicsSheets : public GlTest {
protected:
    std::string small_path, large_path;
    void SetUp() override {
        GlTest::SetUp();
        const std::string folder = ::testing::TempDir();
        small_path = folder + map_test_file_name("sheets_small_", ".png");
        large_path = folder + map_test_file_name("sheets_large_", ".png");
        // 16-pixel tiles (the map's cell) and 32-pixel ones with a margin and spacing.
        ASSERT_TRUE(sheet_write_png(small_path, 4, 2, 16, 16, 1));
        ASSERT_TRUE(sheet_write_png(large_path, 2, 2, 32, 32, 2, 1, 3));
    }
    void TearDown() override {
        gfx_tile_sheets_set(nullptr, 0, 16, 16);  // the terrain sheet again for the next test
        GlTest::TearDown();
    }
    // The grid drawn with the camera at one cell = ZOOM pixels from the origin.
    void draw(const int32_t* grid, int32_t width, int32_t height) {
        gfx_tmap tmap = gfx_tmap_new(SPRITE_TERRAIN, width, height, grid);
        const vec2 offset = {0, 0}, zoom = {(float)ZOOM, (float)ZOOM};
        gfx_set_camera(&offset, &zoom);
        gfx_camera_set_enabled(true);
        gfx_draw_begin(&tmap);
        gfx_draw_end();
        gfx_tmap_free(&tmap);
    }
};

struct pixel_case {
    int x, y;
    rgba8 expected;
    const char* what;
};

void expect_pixels(const std::vector<pixel_case>& cases) {
    for (const pixel_case& c : cases)
        EXPECT_TRUE(gl_near(gl_read_pixel(c.x, c.y), c.expected))
            << c.what << ": pixel (" << c.x << ", " << c.y << ") is " << gl_read_pixel(c.x, c.y) << ", expected "
            << c.expected;
}

}  // namespace

// Two sheets of different tile sizes in one layer: each value draws its own
// sheet's tile, the large one covering two by two cells up and to the right
// of its cell, and a value past every tile shows the missing-tile pattern.
TEST_F(GraphicsSheets, TwoSheetsOfDifferentTileSizesDrawTheirOwnTiles) {
    const gfx_tile_sheet_desc sheets[] = {
        {small_path.c_str(), 1, 16, 16, 0, 0, -1, 0, 0},
        {large_path.c_str(), 20, 32, 32, 1, 3, -1, 0, 0},
    };
    gfx_tile_sheets_set(sheets, 2, 16, 16);
    ASSERT_EQ(gfx_tile_sheet_count(), 2);
    EXPECT_EQ(gfx_tile_sheet_get(0)->count, 8);
    EXPECT_EQ(gfx_tile_sheet_get(1)->count, 4);
    // 4 x 4 cells: small tile 1 at (0, 0), small tile 6 at (3, 0), large tile
    // index 3 (value 23) at (1, 3), value 9 (past the small sheet) at (0, 2).
    int32_t grid[16] = {};
    grid[0] = 1;
    grid[3] = 6;
    grid[3 * 4 + 1] = 23;
    grid[2 * 4 + 0] = 9;
    draw(grid, 4, 4);
    expect_pixels({
        {8, 8, tile_pixel(1, 0), "small tile 1"},
        {3 * 16 + 8, 8, tile_pixel(1, 5), "small tile 6"},
        {16 + 2, 3 * 16 + 14, tile_pixel(2, 3), "large tile, its own cell"},
        {16 + 30, 2 * 16 + 2, tile_pixel(2, 3), "large tile, over the cell up and right"},
        {16 + 8, 16 + 8, GL_FIXTURE_CLEAR, "above the large tile's reach"},
        {3 * 16 + 8, 3 * 16 + 8, GL_FIXTURE_CLEAR, "right of the large tile's reach"},
        {1, 2 * 16 + 1, MAGENTA, "past the sheet: the pattern's first square"},
        {5, 2 * 16 + 1, BLACK, "and the next"},
    });
}

// The sprite batch draws a value's picture from its own sheet's texture:
// records of two sheets (and the UI's white) interleaved keep their order,
// each change of sheet starting a draw of its own; a large tile's sprite
// covers the cells up and right of its own; 0 and values past the tiles
// give no sprite.
TEST_F(GraphicsSheets, SpritesOfTwoSheetsDrawFromTheirOwnTexturesInOrder) {
    const gfx_tile_sheet_desc sheets[] = {
        {small_path.c_str(), 1, 16, 16, 0, 0, -1, 0, 0},
        {large_path.c_str(), 20, 32, 32, 1, 3, -1, 0, 0},
    };
    gfx_tile_sheets_set(sheets, 2, 16, 16);
    sprite spr;
    vec4 place;
    struct no_sprite_case {
        int32_t id;
        const char* what;
    };
    for (const no_sprite_case& c :
         {no_sprite_case{0, "the empty tile"}, {9, "past the small sheet"}, {24, "past the large sheet"}})
        EXPECT_FALSE(gfx_tile_sprite(c.id, &spr, &place)) << c.what;
    ASSERT_TRUE(gfx_tile_sprite(23, &spr, &place));
    EXPECT_EQ(spr.texture, GFX_TEXTURE_SHEET);
    EXPECT_EQ(spr.sheet_texture, gfx_tile_sheet_get(1)->texture);
    EXPECT_FLOAT_EQ(place.y, -1) << "two cells high, standing on its own cell";
    EXPECT_FLOAT_EQ(place.z, 2);

    const vec2 offset = {0, 0}, zoom = {(float)ZOOM, (float)ZOOM}, cell{1, 1};
    gfx_set_camera(&offset, &zoom);
    gfx_camera_set_enabled(true);
    gfx_debug_reset();
    gfx_draw_begin(nullptr);
    const vec4 white{1, 1, 1, 1};
    const vec2 a{0, 1}, b{1, 1}, c{2, 1}, d{3, 1};
    ASSERT_TRUE(gfx_draw_tile(2, 0, &a, &cell, &white));   // small tile index 1 at (0, 1)
    ASSERT_TRUE(gfx_draw_tile(22, 0, &b, &cell, &white));  // large tile index 2 over (1..2, 0..1)
    ASSERT_TRUE(gfx_draw_tile(6, 0, &c, &cell, &white));   // small tile 6 at (2, 1), over the large one
    const vec2 box_centre{3.5f, 1.5f}, box_half{0.5f, 0.5f};
    gfx_draw_texture_rect(gfx_white_texture(), &box_centre, &box_half, 0, &white);  // the UI's white beside
    ASSERT_TRUE(gfx_draw_tile(1, 0, &d, &cell, &white));  // and small tile 1 over that, at (3, 1)
    gfx_draw_end();
    gfx_camera_set_enabled(false);
    EXPECT_EQ(gfx_debug_draw_count(), 3) << "small, large, then small (with the white) again";
    expect_pixels({
        {8, 16 + 8, tile_pixel(1, 1), "small tile 2"},
        {16 + 8, 8, tile_pixel(2, 2), "large tile, up from its cell"},
        {16 + 8, 16 + 8, tile_pixel(2, 2), "large tile, its own cell"},
        {2 * 16 + 8, 16 + 8, tile_pixel(1, 5), "small tile 6 drawn after the large one lies over it"},
        {2 * 16 + 8, 8, tile_pixel(2, 2), "the large tile's top right"},
        {3 * 16 + 8, 16 + 8, tile_pixel(1, 0), "small tile 1 over the white"},
    });
}

// A sheet that cannot be read loads the map all the same: one line names
// the file, and its cells show the pattern in every square of four by four.
TEST_F(GraphicsSheets, AMissingSheetSaysSoOnceAndDrawsThePattern) {
    const std::string gone = ::testing::TempDir() + "no-such-sheet.png";
    const std::string not_png = map_test_write_file(::testing::TempDir() + map_test_file_name("sheets_", ".png"), "x");
    struct missing_case {
        const char* what;
        std::string path;
    };
    const missing_case cases[] = {
        {"a missing file", gone}, {"a file that is no image", not_png}, {"a folder", ::testing::TempDir()}};
    for (const missing_case& c : cases) {
        const gfx_tile_sheet_desc sheets[] = {{c.path.c_str(), 1, 16, 16, 0, 0, -1, 0, 0},
                                              {small_path.c_str(), 50, 16, 16, 0, 0, -1, 0, 0}};
        ::testing::internal::CaptureStdout();
        gfx_tile_sheets_set(sheets, 2, 16, 16);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << c.what << ": " << printed;
        EXPECT_NE(printed.find(c.path), std::string::npos) << c.what << ": " << printed;
        EXPECT_TRUE(gfx_tile_sheet_get(0)->missing) << c.what;
        gfx_clear();
        const int32_t grid[2] = {3, 50};
        draw(grid, 2, 1);
        expect_pixels({
            {1, 1, MAGENTA, c.what},
            {5, 1, BLACK, c.what},
            {5, 5, MAGENTA, c.what},
            {13, 13, MAGENTA, c.what},
            {16 + 8, 8, tile_pixel(1, 0), "the readable sheet beside it"},
        });
        gfx_tile_sheets_set(nullptr, 0, 16, 16);
    }
}

// The colour key is drawn transparent; setting the same sheets again decodes
// nothing (the level and the editor set them at every switch).
TEST_F(GraphicsSheets, TheColourKeyIsTransparentAndTheSameSheetsAreKept) {
    const sheet_colour key = sheet_tile_colour(1, 1);
    const gfx_tile_sheet_desc sheets[] = {
        {small_path.c_str(), 1, 16, 16, 0, 0, key.r << 16 | key.g << 8 | key.b, 0, 0}};
    gfx_tile_sheets_set(sheets, 1, 16, 16);
    const uint32_t texture = gfx_tile_sheet_get(0)->texture;
    EXPECT_FALSE(gfx_tile_sheet_get(0)->opaque[1]);
    EXPECT_TRUE(gfx_tile_sheet_get(0)->opaque[0]);
    gfx_tile_sheets_set(sheets, 1, 16, 16);
    EXPECT_EQ(gfx_tile_sheet_get(0)->texture, texture);
    const int32_t grid[2] = {1, 2};
    draw(grid, 2, 1);
    expect_pixels({{8, 8, tile_pixel(1, 0), "unkeyed tile"}, {16 + 8, 8, GL_FIXTURE_CLEAR, "keyed tile"}});
}

// Tiled's tile offset moves every tile of its sheet by so many pixels of the
// map's cell: half a cell right and a whole one up here.
TEST_F(GraphicsSheets, ATileOffsetMovesTheSheetsTilesByItsPixels) {
    const gfx_tile_sheet_desc sheets[] = {{small_path.c_str(), 1, 16, 16, 0, 0, -1, 8, -16}};
    gfx_tile_sheets_set(sheets, 1, 16, 16);
    int32_t grid[9] = {};
    grid[1 * 3 + 1] = 1;  // cell (1, 1)
    draw(grid, 3, 3);
    expect_pixels({
        {16 + 4, 16 + 8, GL_FIXTURE_CLEAR, "its own cell is left"},
        {16 + 4, 8, GL_FIXTURE_CLEAR, "the cell above, left of the half"},
        {16 + 12, 8, tile_pixel(1, 0), "moved half a cell right and one up"},
        {32 + 4, 8, tile_pixel(1, 0), "reaching into the next column"},
    });
}
