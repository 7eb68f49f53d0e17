// Bounded decompression of the compressed streams other tools write (Tiled's
// layer data: zlib, gzip, zstd). The caller knows how many bytes the stream
// must give; more than that is refused as soon as it appears, so a small
// hostile file cannot make the reader allocate or inflate past that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum decompress_kind { DECOMPRESS_ZLIB, DECOMPRESS_GZIP, DECOMPRESS_ZSTD };

// The kind named by Tiled's `compression` attribute ("zlib", "gzip", "zstd");
// false for any other name.
bool decompress_kind_of(const std::string& name, decompress_kind* out);

// False where this build cannot decompress the kind (the browser build reads
// none of them); the refusal line then says so.
bool decompress_available(decompress_kind kind);

// Decompresses in[0..len) into out, which holds exactly `expected` bytes on
// success. Fewer or more bytes, a broken stream, trailing data or a kind this
// build lacks give false and one reason (no path, no newline) in *problem.
// Memory used is `expected` plus the codec's fixed state.
bool decompress_exact(decompress_kind kind, const uint8_t* in, size_t len, size_t expected, std::vector<uint8_t>* out,
                      std::string* problem);
