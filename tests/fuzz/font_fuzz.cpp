// libFuzzer target for the bitmap font descriptor reader: any bytes as a
// descriptor load (or are refused) without crashing, leave a table of at most
// the glyphs read, sorted by id, and lay out and measure text with it.
#include "graphics.hpp"
#include "graphics_font.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string fuzz_path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports on standard output; keep the fuzzer's own log readable.
    if (!freopen("/dev/null", "w", stdout)) return 1;
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    fuzz_path = std::string(dir) + "/tilecast-font-fuzz-" + std::to_string(getpid()) + ".fnt";
    return 0;
}

static void count_glyph(const chardata*, int32_t, const vec2*, void* user) {
    ++*static_cast<int*>(user);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(fuzz_path.c_str(), "wb");
    if (!file) abort();
    fwrite(data, 1, size, file);
    fclose(file);
    gfx_font_load(fuzz_path.c_str());
    const font_info* font = gfx_font_get(1);
    if (font->count < 0 || font->count > FONT_MAX_GLYPHS || (font->count > 0 && !font->chars)) abort();
    for (int32_t i = 1; i < font->count; i++)
        if (font->chars[i - 1].id > font->chars[i].id) abort();
    static const char text[] = "Tile A\n\xC3\xA9\xE2\x82\xAC 0123 \x01\xFF";
    strview view{reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + sizeof text - 1};
    int placed = 0;
    parse_buffer(&view, 1, &placed, count_glyph);
    vec2 extent;
    gfx_font_size_view(&extent, 1, 1.0f, &view);
    return 0;
}
