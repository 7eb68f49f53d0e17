// libFuzzer target for the UTF-8 helpers: over any bytes, stepping forward and
// back stays inside the text and moves at least one byte; on valid UTF-8 the
// two walks meet the same character boundaries and decoding gives each
// character's code point; the strict check agrees with a reference decoder.
#include "util.hpp"

#include <cstdlib>
#include <vector>

namespace {

// Lengths of the characters of valid UTF-8 (shortest forms, no surrogates), or empty when invalid.
std::vector<int32_t> reference_lengths(const uint8_t* p, size_t size, std::vector<int32_t>* code_points) {
    std::vector<int32_t> lengths;
    for (size_t i = 0; i < size;) {
        uint8_t b = p[i];
        int32_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > size) return {};
        int32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (int32_t k = 1; k < n; k++) {
            if ((p[i + k] & 0xC0) != 0x80) return {};
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static const int32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return {};
        lengths.push_back(n);
        code_points->push_back(cp);
        i += n;
    }
    return lengths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    strview view;
    to_strview_buffer(&view, data, size);
    const int32_t length = (int32_t)size;

    std::vector<int32_t> forward;
    for (int32_t i = 0; i < length;) {
        int32_t step = utf8_multibyte_next(&view, i);
        if (step < 1 || i + step > length) abort();
        strview at{data + i, data + size};
        int32_t cp = utf8_decode(&at);
        if (cp < -1 || cp > 0x1FFFFF) abort();
        forward.push_back(step);
        i += step;
    }
    std::vector<int32_t> backward;
    for (int32_t i = length; i > 0;) {
        int32_t step = utf8_multibyte_prev(&view, i);
        if (step < 1 || i - step < 0) abort();
        backward.insert(backward.begin(), step);
        i -= step;
    }
    // Lead-byte stepping never leaves a walk that stops at the end.
    for (const uint8_t* cursor = data; cursor < data + size;) {
        const uint8_t* before = cursor;
        if (utf8_lead_length(*cursor) > data + size - cursor) break;
        utf8_advance(&cursor);
        if (cursor <= before || cursor > data + size) abort();
    }

    std::vector<int32_t> code_points;
    const std::vector<int32_t> lengths = reference_lengths(data, size, &code_points);
    if (utf8_is_valid(&view) != (size == 0 || !lengths.empty())) abort();
    if (!lengths.empty()) {
        if (forward != lengths || backward != lengths) abort();
        size_t offset = 0;
        for (size_t k = 0; k < lengths.size(); k++) {
            strview at{data + offset, data + size};
            if (utf8_decode(&at) != code_points[k]) abort();
            offset += lengths[k];
        }
    }
    return 0;
}
