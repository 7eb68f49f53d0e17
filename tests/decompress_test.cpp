// Bounded decompression: each kind gives back exactly the bytes compressed,
// and a stream of any other size, broken or followed by junk is refused
// without holding more than the expected size.
#include "decompress.hpp"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <vector>

namespace {

// Compresses known bytes with zlib or zstd directly, then checks that decompress_exact restores
// them or refuses the stream with a fitting reason. The helpers build the input: one makes a
// repeatable byte pattern, the other packs it in the format asked for. The tests run each format
// through the same cases, covering name lookup, round trips, wrong sizes, damaged streams and a
// highly compressible input. They share only the constant list of kinds, so they can run in any
// order.
std::vector<uint8_t> compress(decompress_kind kind, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    if (kind == DECOMPRESS_ZSTD) {
        out.resize(ZSTD_compressBound(raw.size()));
        size_t size = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3);
        EXPECT_FALSE(ZSTD_isError(size));
        out.resize(size);
        return out;
    }
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer; plain 15 gives the
    // zlib wrapper.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, kind == DECOMPRESS_GZIP ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    out.resize(deflateBound(&stream, raw.size()) + 32);
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = (uInt)raw.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    // One Z_FINISH call returns Z_STREAM_END only if the whole stream fits, so the buffer must be
    // sized for the worst case beforehand.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> raw(size);
    // The values repeat every 13 bytes (0, 7, 1, 8, ...), so the data compresses yet a shifted or
    // misplaced byte still shows.
    for (size_t i = 0; i < size; i++) raw[i] = (uint8_t)(i * 7 % 13);
    return raw;
}

const decompress_kind KINDS[] = {DECOMPRESS_ZLIB, DECOMPRESS_GZIP, DECOMPRESS_ZSTD};

TEST(Decompress, NamesAreTiledsOwn) {
    // Each successful lookup expects a value other than the one already held, so a lookup that
    // returns true without writing fails. That is why zlib, the starting value, comes last.
    decompress_kind kind = DECOMPRESS_ZLIB;
    EXPECT_TRUE(decompress_kind_of("gzip", &kind));
    EXPECT_EQ(kind, DECOMPRESS_GZIP);
    EXPECT_TRUE(decompress_kind_of("zstd", &kind));
    EXPECT_EQ(kind, DECOMPRESS_ZSTD);
    EXPECT_TRUE(decompress_kind_of("zlib", &kind));
    EXPECT_EQ(kind, DECOMPRESS_ZLIB);
    EXPECT_FALSE(decompress_kind_of("lz4", &kind));
    EXPECT_FALSE(decompress_kind_of("", &kind));
}

TEST(Decompress, EachKindGivesBackWhatWasCompressed) {
    for (decompress_kind kind : KINDS)
        for (size_t size : {4u, 1000u, 262144u}) {
            std::vector<uint8_t> raw = pattern(size), out;
            std::vector<uint8_t> packed = compress(kind, raw);
            std::string problem;
            ASSERT_TRUE(decompress_exact(kind, packed.data(), packed.size(), raw.size(), &out, &problem))
                << kind << " " << size << ": " << problem;
            EXPECT_EQ(out, raw) << kind << " " << size;
        }
}

// Every stream that is not exactly the expected bytes is refused with a reason.
TEST(Decompress, StreamsOfAnotherSizeOrBrokenAreRefused) {
    for (decompress_kind kind : KINDS) {
        const std::vector<uint8_t> raw = pattern(400);
        const std::vector<uint8_t> packed = compress(kind, raw);
        std::vector<uint8_t> cut(packed.begin(), packed.begin() + (long)packed.size() / 2);
        std::vector<uint8_t> trailing = packed;
        trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8});
        // An empty vector's data() may be null, so this case can also pass a null pointer with
        // length 0.
        const std::vector<uint8_t> empty;
        std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'};
        struct {
            const char* name;
            // A reference, so the vectors above must outlive the table.
            const std::vector<uint8_t>& in;
            size_t expected;
            const char* reason;
        } cases[] = {
            {"larger than expected", packed, 399, "more than the layer's 399 bytes"},
            {"smaller than expected", packed, 404, "holds 400 bytes, not the layer's 404"},
            {"cut short", cut, 400, kind == DECOMPRESS_ZSTD ? "cut short" : "broken or cut short"},
            {"junk after the end", trailing, 400, kind == DECOMPRESS_ZSTD ? "broken" : "after its end"},
            {"not a stream", junk, 400, "broken"},
            {"nothing", empty, 400, "cut short"},
        };
        for (const auto& c : cases) {
            // Fresh for each case, so a reason left by an earlier one cannot satisfy the check.
            std::vector<uint8_t> out;
            std::string problem;
            EXPECT_FALSE(decompress_exact(kind, c.in.data(), c.in.size(), c.expected, &out, &problem))
                << kind << " " << c.name;
            // Matches a substring: "cut short" also accepts "broken or cut short".
            EXPECT_NE(problem.find(c.reason), std::string::npos) << kind << " " << c.name << ": " << problem;
        }
    }
}

// A few kilobytes that would inflate to 64 MB stop one byte past the layer:
// the buffer never grows past the size asked for.
TEST(Decompress, ABombStopsAtTheExpectedSize) {
    const std::vector<uint8_t> zeros(64u << 20, 0);
    for (decompress_kind kind : KINDS) {
        std::vector<uint8_t> bomb = compress(kind, zeros);
        ASSERT_LT(bomb.size(), 100000u) << kind;
        std::vector<uint8_t> out;
        std::string problem;
        const size_t layer = 65536 * 4;
        EXPECT_FALSE(decompress_exact(kind, bomb.data(), bomb.size(), layer, &out, &problem)) << kind;
        EXPECT_NE(problem.find("more than"), std::string::npos) << kind << ": " << problem;
        // Checks capacity, not size, because shrinking a vector keeps its memory. The limit here
        // is 262144 + 1 bytes.
        EXPECT_LE(out.capacity(), layer + 1) << kind;
    }
}

}  // namespace
