// Tiled's layer data: CSV, and base64 of little-endian gids, plain or
// compressed with zlib, gzip or zstd (bounded to the layer's size). The cell
// loops are the bulk of a large map's load, so they stay tight.
#include "decompress.hpp"
#include "map_tiled_internal.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace tiled_internal {

namespace {

// Base64 of little-endian 32-bit gids, as Tiled writes it without compression.
// isspace of the C locale (the program never sets another), inline: the
// library call per byte was a third of a large TMX conversion.
inline bool tiled_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Base64 text to bytes; whitespace is skipped, padding taken at the end only.
// Decoding stops a little past max_bytes (the caller's check then words the
// refusal), so a long layer costs no more memory than a full one.
bool tiled_base64_bytes(tiled_reader* r, std::string_view text, size_t max_bytes, std::vector<uint8_t>* out) {
    auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    out->clear();
    out->reserve(std::min(text.size() / 4 * 3 + 3, max_bytes + 4));
    uint32_t bits = 0;
    int32_t bit_count = 0;
    bool padded = false;  // '=' pads the end only: nothing but more of it may follow
    for (char c : text) {
        if (tiled_is_space(c)) continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        int value = sextet(c);
        if (value < 0 || padded) {
            tiled_fail(r, "layer data is not valid base64");
            return false;
        }
        bits = (bits << 6) | (uint32_t)value;
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            out->push_back((uint8_t)(bits >> bit_count));
            if (out->size() > max_bytes + 4) break;
        }
    }
    return true;
}

// Little-endian 32-bit gids, as Tiled writes them before base64.
void tiled_words_layer(tiled_reader* r, const std::vector<uint8_t>& bytes) {
    if (bytes.size() % 4 != 0) {
        tiled_fail(r, "layer data is not a whole number of tiles");
        return;
    }
    for (size_t i = 0; i < bytes.size() && r->error.empty(); i += 4)
        tiled_layer_value(r, bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | (uint32_t)bytes[i + 3] << 24);
}

}  // namespace

// Base64 layer data, compressed or not. A compressed layer must inflate to
// exactly W x H gids: the decompressor stops one byte past that, so a zip
// bomb costs no more memory or time than a full layer.
void tiled_base64_layer(tiled_reader* r, std::string_view text, std::string_view compression) {
    std::vector<uint8_t> bytes;
    const size_t layer_bytes = (size_t)r->width * (size_t)r->height * 4;
    // Compressed data may be a little longer than what it holds (a stream of
    // noise), never twice as long.
    if (!tiled_base64_bytes(r, text, compression.empty() ? layer_bytes : layer_bytes * 2 + 1024, &bytes)) return;
    if (!compression.empty()) {
        decompress_kind kind = DECOMPRESS_ZLIB;
        decompress_kind_of(std::string(compression), &kind);  // checked by tiled_check_encoding
        std::vector<uint8_t> inflated;
        std::string problem;
        if (!decompress_exact(kind, bytes.data(), bytes.size(), layer_bytes, &inflated, &problem)) {
            tiled_fail(r, "layer %d: %s", r->layers.back().first, problem.c_str());
            return;
        }
        bytes.swap(inflated);
    }
    tiled_words_layer(r, bytes);
}

// Plain digits up to a separator, nearly every value of a large layer, are
// added here; anything else (a sign, a long number, a stray byte) goes to the
// general parser from the same place, which accepts or reports it as before.
constexpr size_t TILED_CSV_FAST_DIGITS = 10;  // below 10^10: no overflow in 64 bits

void tiled_csv_layer(tiled_reader* r, std::string_view text) {
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size && r->error.empty()) {
        while (i < size && (tiled_is_space(data[i]) || data[i] == ',')) i++;
        if (i == size) break;
        size_t start = i;
        uint64_t fast = 0;
        size_t stop = i;
        for (uint32_t digit;
             stop < size && stop - start < TILED_CSV_FAST_DIGITS && (digit = (uint32_t)(data[stop] - '0')) < 10; stop++)
            fast = fast * 10 + digit;
        if (stop > start && (stop == size || tiled_is_space(data[stop]) || data[stop] == ',') && fast <= UINT32_MAX) {
            i = stop;
            tiled_layer_value(r, (uint32_t)fast);
            continue;
        }
        while (i < size && !tiled_is_space(data[i]) && data[i] != ',') i++;
        int64_t gid = 0;
        if (!tiled_parse_int(text.substr(start, i - start), &gid) || gid < 0 || gid > UINT32_MAX) {
            tiled_fail(r, "layer data holds \"%.20s\", not a tile id",
                       std::string(text.substr(start, i - start)).c_str());
            return;
        }
        tiled_layer_value(r, (uint32_t)gid);
    }
}

bool tiled_check_encoding(tiled_reader* r, std::string_view encoding, std::string_view compression) {
    if (!encoding.empty() && encoding != "csv" && encoding != "base64") {
        tiled_fail(r, "layer encoding \"%.20s\" is not supported", std::string(encoding).c_str());
        return false;
    }
    if (compression.empty()) return true;
    decompress_kind kind = DECOMPRESS_ZLIB;
    if (encoding != "base64" || !decompress_kind_of(std::string(compression), &kind)) {
        tiled_fail(r, "layer compression \"%.20s\"%s is not supported; use CSV, or base64 with zlib, gzip or zstd",
                   std::string(compression).c_str(), encoding != "base64" ? " without base64" : "");
        return false;
    }
    if (!decompress_available(kind)) {
        tiled_fail(r, "compressed layer data (%.20s) is not read by this build; save the map with CSV layer format",
                   std::string(compression).c_str());
        return false;
    }
    return true;
}

}  // namespace tiled_internal
