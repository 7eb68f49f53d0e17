// Font generator: rasterises printable ASCII and Latin-1 from an OpenType font
// with FreeType into one page of white glyphs (alpha = coverage) and writes the
// BMFont text descriptor the renderer reads. Used only to regenerate assets.
// Usage: gen_font <font.otf> <pixel size> <out.fnt> <out.png>
#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Page width in pixels; the height is the smallest power of two that fits.
constexpr int FONT_PAGE_WIDTH_PX = 512;
// Transparent pixels between glyphs (and at the page border) so the linear
// filter of the renderer never pulls a neighbour's coverage into a glyph.
constexpr int FONT_SPACING_PX = 2;

struct glyph {
    int id;
    int width, height;
    int x, y;
    int xoffset, yoffset, xadvance;
    std::vector<unsigned char> coverage;  // width * height, row by row
};

bool wanted_code_point(int id) {
    return (id >= 0x20 && id <= 0x7E) || (id >= 0xA0 && id <= 0xFF);
}

// Renders every wanted code point the face has; the pen's y origin is the top
// of the line, so yoffset = base - bitmap_top.
bool render_glyphs(FT_Face face, int base, std::vector<glyph>* out) {
    for (int id = 0x20; id <= 0xFF; id++) {
        if (!wanted_code_point(id)) continue;
        FT_UInt index = FT_Get_Char_Index(face, (FT_ULong)id);
        // Roboto Slab maps its macron only to the spacing modifier letter.
        if (index == 0 && id == 0xAF) index = FT_Get_Char_Index(face, 0x02C9);
        if (index == 0) {
            fprintf(stderr, "gen_font: the font has no glyph for U+%04X, skipped\n", id);
            continue;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER)) {
            fprintf(stderr, "gen_font: cannot render U+%04X\n", id);
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph g{};
        g.id = id;
        g.width = (int)bitmap.width;
        g.height = (int)bitmap.rows;
        g.xoffset = slot->bitmap_left;
        g.yoffset = base - slot->bitmap_top;
        g.xadvance = (int)((slot->advance.x + 32) >> 6);
        if (g.width == 0 || g.height == 0) {
            // Blank glyphs (space, no-break space) keep their advance and take no page room.
            g.width = g.height = 0;
            g.xoffset = g.yoffset = 0;
        }
        g.coverage.resize((size_t)g.width * (size_t)g.height);
        for (int row = 0; row < g.height; row++)
            memcpy(&g.coverage[(size_t)row * (size_t)g.width], bitmap.buffer + (ptrdiff_t)row * bitmap.pitch,
                   (size_t)g.width);
        out->push_back(std::move(g));
    }
    return true;
}

// Shelf packing, tallest glyphs first; returns the used height.
int pack_glyphs(std::vector<glyph>* glyphs) {
    std::vector<glyph*> order;
    for (glyph& g : *glyphs) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(), [](const glyph* a, const glyph* b) { return a->height > b->height; });
    int x = FONT_SPACING_PX, y = FONT_SPACING_PX, shelf_height = 0;
    for (glyph* g : order) {
        if (g->width == 0) continue;
        if (x + g->width + FONT_SPACING_PX > FONT_PAGE_WIDTH_PX) {
            x = FONT_SPACING_PX;
            y += shelf_height + FONT_SPACING_PX;
            shelf_height = 0;
        }
        g->x = x;
        g->y = y;
        x += g->width + FONT_SPACING_PX;
        shelf_height = std::max(shelf_height, g->height);
    }
    return y + shelf_height + FONT_SPACING_PX;
}

bool write_page(const char* path, const std::vector<glyph>& glyphs, int width, int height) {
    // White everywhere, so linear filtering at glyph edges never darkens the
    // colour; only alpha carries the coverage.
    std::vector<unsigned char> rgba((size_t)width * (size_t)height * 4, 255);
    for (size_t i = 0; i < (size_t)width * (size_t)height; i++) rgba[i * 4 + 3] = 0;
    for (const glyph& g : glyphs)
        for (int row = 0; row < g.height; row++)
            for (int col = 0; col < g.width; col++)
                rgba[((size_t)(g.y + row) * (size_t)width + (size_t)(g.x + col)) * 4 + 3] =
                    g.coverage[(size_t)row * (size_t)g.width + (size_t)col];
    return stbi_write_png(path, width, height, 4, rgba.data(), width * 4) != 0;
}

bool write_descriptor(const char* path, const char* page_name, const std::vector<glyph>& glyphs, int pixel_size,
                      int line_height, int base, int width, int height) {
    FILE* file = fopen(path, "w");
    if (!file) return false;
    // No blank lines: the reader stops at the first empty line.
    fprintf(file,
            "info face=\"Roboto Slab\" size=%d bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
            "padding=0,0,0,0 spacing=%d,%d outline=0\n",
            pixel_size, FONT_SPACING_PX, FONT_SPACING_PX);
    fprintf(file,
            "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0 alphaChnl=0 redChnl=4 greenChnl=4 "
            "blueChnl=4\n",
            line_height, base, width, height);
    fprintf(file, "page id=0 file=\"%s\"\n", page_name);
    fprintf(file, "chars count=%zu\n", glyphs.size());
    for (const glyph& g : glyphs)
        fprintf(file,
                "char id=%-5d x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d xadvance=%-5d page=0  "
                "chnl=15\n",
                g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
    return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: gen_font <font.otf> <pixel size> <out.fnt> <out.png>\n");
        return 2;
    }
    const char* font_path = argv[1];
    const int pixel_size = atoi(argv[2]);
    const char* fnt_path = argv[3];
    const char* png_path = argv[4];
    if (pixel_size <= 0) {
        fprintf(stderr, "gen_font: bad pixel size %s\n", argv[2]);
        return 2;
    }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, font_path, 0, &face)) {
        fprintf(stderr, "gen_font: cannot open %s\n", font_path);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixel_size);
    const int base = (int)((face->size->metrics.ascender + 32) >> 6);
    const int line_height = (int)((face->size->metrics.height + 32) >> 6);

    std::vector<glyph> glyphs;
    if (!render_glyphs(face, base, &glyphs)) return 1;
    const int used_height = pack_glyphs(&glyphs);
    int page_height = 1;
    while (page_height < used_height) page_height *= 2;

    std::string page_name = png_path;
    page_name = page_name.substr(page_name.find_last_of('/') + 1);
    if (!write_page(png_path, glyphs, FONT_PAGE_WIDTH_PX, page_height)) {
        fprintf(stderr, "gen_font: cannot write %s\n", png_path);
        return 1;
    }
    if (!write_descriptor(fnt_path, page_name.c_str(), glyphs, pixel_size, line_height, base, FONT_PAGE_WIDTH_PX,
                          page_height)) {
        fprintf(stderr, "gen_font: cannot write %s\n", fnt_path);
        return 1;
    }
    printf("gen_font: %zu glyphs, line height %d, base %d, page %dx%d (%d rows used)\n", glyphs.size(), line_height,
           base, FONT_PAGE_WIDTH_PX, page_height, used_height);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
