// zlib (zlib and gzip framing) and zstd from the system libraries. Output is
// written into a buffer of expected + 1 bytes: the extra byte is how a stream
// that runs past its size is caught without ever holding more of it.
#include "decompress.hpp"

#include <algorithm>

#ifndef TILECAST_NO_DECOMPRESS
#include <zlib.h>
#include <zstd.h>
#endif

namespace {

const char* decompress_name(decompress_kind kind) {
    return kind == DECOMPRESS_ZLIB ? "zlib" : kind == DECOMPRESS_GZIP ? "gzip" : "zstd";
}

#ifndef TILECAST_NO_DECOMPRESS
// zstd's window is the memory a frame may ask for; a layer is at most a few
// hundred kilobytes, so a frame wanting more than 8 MB is no layer of ours.
constexpr int DECOMPRESS_ZSTD_WINDOW_LOG_MAX = 23;

bool zlib_exact(decompress_kind kind, const uint8_t* in, size_t len, size_t expected, std::vector<uint8_t>* out,
                std::string* problem) {
    z_stream stream{};
    // 15 is the largest window; +16 takes the gzip header and trailer instead of zlib's.
    if (inflateInit2(&stream, kind == DECOMPRESS_GZIP ? 15 + 16 : 15) != Z_OK) {
        *problem = "zlib could not start";
        return false;
    }
    out->assign(expected + 1, 0);
    stream.next_in = const_cast<Bytef*>(in);
    stream.next_out = out->data();
    size_t in_left = len, out_left = expected + 1;
    int result = Z_OK;
    // zlib counts in uInt: feed and drain in pieces it can count.
    while (result == Z_OK) {
        stream.avail_in = (uInt)std::min<size_t>(in_left, 1u << 30);
        stream.avail_out = (uInt)std::min<size_t>(out_left, 1u << 30);
        const uInt in_before = stream.avail_in, out_before = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        in_left -= in_before - stream.avail_in;
        out_left -= out_before - stream.avail_out;
        if (out_left == 0) break;
        if (result == Z_BUF_ERROR && in_left == 0) break;
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    inflateEnd(&stream);
    const size_t produced = expected + 1 - out_left;
    if (produced > expected) {
        *problem = std::string(decompress_name(kind)) + " data holds more than the layer's " +
                   std::to_string(expected) + " bytes";
        return false;
    }
    if (result != Z_STREAM_END) {
        *problem = std::string(decompress_name(kind)) + " data is broken or cut short";
        return false;
    }
    if (produced != expected) {
        *problem = std::string(decompress_name(kind)) + " data holds " + std::to_string(produced) +
                   " bytes, not the layer's " + std::to_string(expected);
        return false;
    }
    if (in_left != 0) {
        *problem = std::string(decompress_name(kind)) + " data has bytes after its end";
        return false;
    }
    out->resize(expected);
    return true;
}

bool zstd_exact(const uint8_t* in, size_t len, size_t expected, std::vector<uint8_t>* out, std::string* problem) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context) {
        *problem = "zstd could not start";
        return false;
    }
    ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, DECOMPRESS_ZSTD_WINDOW_LOG_MAX);
    out->assign(expected + 1, 0);
    ZSTD_inBuffer input{in, len, 0};
    ZSTD_outBuffer output{out->data(), expected + 1, 0};
    size_t result = 1;
    // A frame ends where the decoder returns 0; several frames in a row are
    // one stream to zstd, so the loop goes on while input remains.
    while (input.pos < input.size && output.pos < output.size) {
        result = ZSTD_decompressStream(context, &output, &input);
        if (ZSTD_isError(result)) break;
        if (result != 0 && input.pos == input.size) break;
    }
    ZSTD_freeDCtx(context);
    if (output.pos > expected) {
        *problem = "zstd data holds more than the layer's " + std::to_string(expected) + " bytes";
        return false;
    }
    if (ZSTD_isError(result)) {
        *problem = std::string("zstd data is broken: ") + ZSTD_getErrorName(result);
        return false;
    }
    if (result != 0 || len == 0) {
        *problem = "zstd data is cut short";
        return false;
    }
    if (output.pos != expected) {
        *problem =
            "zstd data holds " + std::to_string(output.pos) + " bytes, not the layer's " + std::to_string(expected);
        return false;
    }
    out->resize(expected);
    return true;
}
#endif

}  // namespace

bool decompress_kind_of(const std::string& name, decompress_kind* out) {
    if (name == "zlib")
        *out = DECOMPRESS_ZLIB;
    else if (name == "gzip")
        *out = DECOMPRESS_GZIP;
    else if (name == "zstd")
        *out = DECOMPRESS_ZSTD;
    else
        return false;
    return true;
}

bool decompress_available(decompress_kind) {
#ifdef TILECAST_NO_DECOMPRESS
    return false;
#else
    return true;
#endif
}

bool decompress_exact(decompress_kind kind, const uint8_t* in, size_t len, size_t expected, std::vector<uint8_t>* out,
                      std::string* problem) {
#ifdef TILECAST_NO_DECOMPRESS
    (void)in, (void)len, (void)expected, (void)out;
    *problem = std::string(decompress_name(kind)) + " compressed data is not read by this build";
    return false;
#else
    if (kind == DECOMPRESS_ZSTD) return zstd_exact(in, len, expected, out, problem);
    return zlib_exact(kind, in, len, expected, out, problem);
#endif
}
