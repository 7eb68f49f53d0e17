// Tile sheets made by the tests: a PNG of solid-coloured tiles, cut as Tiled
// cuts sheets (margin outside, spacing between), written with stb's writer.
#pragma once

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

struct sheet_colour {
    uint8_t r, g, b, a;
};

// Tile i of a made sheet: a colour no two tiles of one sheet share.
inline sheet_colour sheet_tile_colour(int32_t seed, int32_t index) {
    return {(uint8_t)(40 + 50 * seed), (uint8_t)(20 + 13 * index), (uint8_t)(250 - 17 * index), 255};
}

// A columns x rows sheet of tile_w x tile_h tiles, each filled with
// sheet_tile_colour(seed, index); margin and spacing in a grey no tile has.
inline bool sheet_write_png(const std::string& path, int32_t columns, int32_t rows, int32_t tile_w, int32_t tile_h,
                            int32_t seed, int32_t margin = 0, int32_t spacing = 0) {
    const int32_t width = 2 * margin + columns * tile_w + (columns - 1) * spacing;
    const int32_t height = 2 * margin + rows * tile_h + (rows - 1) * spacing;
    std::vector<uint8_t> pixels((size_t)width * height * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 1] = pixels[i + 2] = 128, pixels[i + 3] = 255;
    for (int32_t row = 0; row < rows; row++)
        for (int32_t col = 0; col < columns; col++) {
            const sheet_colour c = sheet_tile_colour(seed, row * columns + col);
            for (int32_t y = 0; y < tile_h; y++)
                for (int32_t x = 0; x < tile_w; x++) {
                    const int32_t px = margin + col * (tile_w + spacing) + x;
                    const int32_t py = margin + row * (tile_h + spacing) + y;
                    uint8_t* p = &pixels[((size_t)py * width + px) * 4];
                    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
                }
        }
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}
