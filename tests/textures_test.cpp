// Committed textures: the sheet sizes match the renderer's cell grids, the white
// cell of the UI sheet is opaque white, and every cell the game draws has a picture.
#define STB_IMAGE_STATIC  // private copy: the renderer links its own stb_image
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"  // a static copy leaves most of it unused
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "graphics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct image {
    int width = 0;
    int height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};

    const unsigned char* at(int x, int y) const { return pixels.get() + ((size_t)y * width + x) * 4; }
};

image load(const std::string& path) {
    image img;
    int channels = 0;
    img.pixels.reset(stbi_load(path.c_str(), &img.width, &img.height, &channels, 4));
    return img;
}

// Counts the pixels of cell (col, row) whose alpha is above 0.
int opaque_pixels(const image& img, int cell, int col, int row) {
    int count = 0;
    for (int y = row * cell; y < (row + 1) * cell; ++y)
        for (int x = col * cell; x < (col + 1) * cell; ++x) count += img.at(x, y)[3] > 0;
    return count;
}

struct sheet_case {
    const char* path;
    int cell;  // pixels per cell
    int grid;  // cells per row and per column, as the renderer cuts the sheet
};

constexpr sheet_case SHEETS[] = {
    {"textures/entities.png", 16, 16},
    {"textures/terrain.png", 16, 16},
    {"textures/charmap-cellphone.png", 16, 16},
    {"textures/ui.png", 32, GFX_UI_CELLS},
};

TEST(Textures, EverySheetIsItsCellGridExactly) {
    for (const sheet_case& s : SHEETS) {
        image img = load(s.path);
        ASSERT_TRUE(img.pixels) << s.path << ": " << stbi_failure_reason();
        EXPECT_EQ(img.width, s.cell * s.grid) << s.path;
        EXPECT_EQ(img.height, s.cell * s.grid) << s.path;
    }
}

TEST(Textures, UiTopLeftCellIsOpaqueWhite) {
    image img = load("textures/ui.png");
    ASSERT_TRUE(img.pixels);
    int wrong = 0;
    for (int y = 0; y < img.height / 32; ++y)
        for (int x = 0; x < img.width / 32; ++x)
            for (int c = 0; c < 4; ++c) wrong += img.at(x, y)[c] != 255;
    EXPECT_EQ(wrong, 0);
}

TEST(Textures, CellsTheGameDrawsHavePictures) {
    struct used_cell {
        const char* path;
        int cell, col, row;
        const char* what;
    };
    const used_cell cells[] = {
        {"textures/entities.png", 16, 0, 0, "player standing"},
        {"textures/entities.png", 16, 1, 0, "player walking"},
        {"textures/entities.png", 16, 0, 1, "fireball"},
        {"textures/entities.png", 16, 0, 2, "training dummy"},
        {"textures/ui.png", 32, 2, 0, "tile painting mode"},
        {"textures/ui.png", 32, 3, 0, "collision mode and rectangle tool"},
        {"textures/ui.png", 32, 0, 1, "checkbox off"},
        {"textures/ui.png", 32, 1, 1, "checkbox on"},
        {"textures/ui.png", 32, 0, 2, "pencil"},
        {"textures/ui.png", 32, 1, 2, "fill bucket"},
        {"textures/charmap-cellphone.png", 16, 'A' % 16, 'A' / 16, "glyph A"},
        {"textures/charmap-cellphone.png", 16, '0' % 16, '0' / 16, "glyph 0"},
    };
    for (const used_cell& c : cells) {
        image img = load(c.path);
        ASSERT_TRUE(img.pixels) << c.path;
        EXPECT_GT(opaque_pixels(img, c.cell, c.col, c.row), 0) << c.what;
    }
    image font = load("textures/charmap-cellphone.png");
    ASSERT_TRUE(font.pixels);
    EXPECT_EQ(opaque_pixels(font, 16, ' ' % 16, ' ' / 16), 0) << "space must draw nothing";
}

TEST(Textures, FirstTerrainTileCoversItsWholeCell) {
    // Tile value 1 is the first one painted on a fresh map; a hole in it would
    // show the clear colour through the ground.
    image img = load("textures/terrain.png");
    ASSERT_TRUE(img.pixels);
    int solid = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) solid += img.at(x, y)[3] == 255;
    EXPECT_EQ(solid, 16 * 16);
}

TEST(Textures, EmptyTilePreviewCellIsClear) {
    // The tileset selector shows tile value 0 (empty) through the texture wrapping
    // to the last cell of row 0, so that cell must show nothing.
    image img = load("textures/terrain.png");
    ASSERT_TRUE(img.pixels);
    EXPECT_EQ(opaque_pixels(img, 16, 15, 0), 0);
}

}  // namespace

// A row of a sprite with opaque pixels that are all outline ink.
bool row_is_only_ink(const image& img, int cell, int col, int row, int y) {
    bool any = false;
    for (int x = col * cell; x < (col + 1) * cell; ++x) {
        const unsigned char* p = img.at(x, row * cell + y);
        if (p[3] == 0) continue;
        any = true;
        if (p[0] != 26 || p[1] != 20 || p[2] != 34) return false;  // not the outline colour
    }
    return any;
}

// Each entity sprite stays in its own cell (the cell below the walking player
// is unused, the fireball's top row is clear), and the player has no stray
// outline stripe across its body.
TEST(Textures, EntitySpritesStayInTheirCellsWithoutStripes) {
    image img = load("textures/entities.png");
    ASSERT_TRUE(img.pixels);
    EXPECT_EQ(opaque_pixels(img, 16, 1, 1), 0) << "below the walking player";
    int fireball_top = 0;
    for (int x = 0; x < 16; ++x) fireball_top += img.at(x, 16)[3] > 0;
    EXPECT_EQ(fireball_top, 0) << "top row of the fireball cell";
    for (int col = 0; col < 2; ++col)
        for (int y = 4; y < 14; ++y)  // hat brim down to the feet
            EXPECT_FALSE(row_is_only_ink(img, 16, col, 0, y)) << "player cell " << col << " row " << y;
}
