// Foundation: arrbuf growth and stack use, objalloc handles and walks,
// fbuf line reading, the tokenizer, the number parsers and UTF-8 helpers.
#include "util.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The length comes from the pointer pair, so NUL bytes inside the view are copied too, and the
// string stays valid after the viewed bytes are gone.
std::string view_text(const strview& v) {
    return std::string(reinterpret_cast<const char*>(v.begin), (size_t)(v.end - v.begin));
}

// The view only points at bytes held by `s`, so `s` must outlive it. The tests keep their text in
// a named variable for that reason; a temporary string would be gone before the view is read.
strview view_of(const std::string& s) {
    strview v;
    to_strview_buffer(&v, s.data(), s.size());
    return v;
}

// A second call with the same name overwrites the first file, so a test that needs several files
// has to vary the name.
std::string temp_file(const std::string& name, const std::string& contents) {
    // The process id keeps concurrent test runs of other checkouts apart.
    std::string path = ::testing::TempDir() + "tilecast-" + std::to_string(getpid()) + "-" + name;
    // Binary mode keeps CR and LF exactly as given, which the CRLF cases of the line reader depend
    // on.
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
    return path;
}

// --- arrbuf ---

TEST(Arrbuf, FreshBufferHoldsOneByteBlock) {
    arrbuf buf;
    arrbuf_init(&buf);
    EXPECT_TRUE(buf.initialized);
    EXPECT_EQ(buf.size, 0u);
    // Capacity starts at one, not zero, because doubling zero would never get anywhere.
    EXPECT_EQ(buf.capacity, 1u);
    EXPECT_NE(buf.data, nullptr);
    arrbuf_free(&buf);
    EXPECT_FALSE(buf.initialized);
}

// Three bytes take the capacity from 1 through 2 to 4. Five more make 8, which one doubling meets
// exactly: a full block counts as fitting, so it does not go on to 16.
TEST(Arrbuf, GrowthDoublesUntilTheNeedFits) {
    arrbuf buf;
    arrbuf_init(&buf);
    arrbuf_insert(&buf, 3, "abc");
    EXPECT_EQ(buf.capacity, 4u);
    arrbuf_insert(&buf, 5, "defgh");
    EXPECT_EQ(buf.capacity, 8u);
    EXPECT_EQ(memcmp(buf.data, "abcdefgh", 8), 0);
    // Clearing drops the contents but keeps the block, so refilling up to 8 bytes needs no new
    // allocation.
    arrbuf_clear(&buf);
    EXPECT_EQ(buf.size, 0u);
    EXPECT_EQ(buf.capacity, 8u);
    arrbuf_free(&buf);

    // A freed buffer can be used again, but only after another init.
    arrbuf_init(&buf);
    arrbuf_reserve(&buf, 64);
    EXPECT_EQ(buf.capacity, 64u);
    EXPECT_EQ(buf.size, 0u);
    arrbuf_free(&buf);
}

TEST(Arrbuf, PrintfAppendsAndKeepsTheNulPastSize) {
    arrbuf buf;
    arrbuf_init(&buf);
    EXPECT_EQ(arrbuf_printf(&buf, "%s", "ab"), 2);
    EXPECT_EQ(arrbuf_printf(&buf, "%c%c", 'c', 'd'), 2);
    EXPECT_EQ(buf.size, 4u);
    // Five bytes are compared though size is 4: the fifth is the terminating NUL, which sits just
    // past the counted bytes. The next printf starts at `data + size` and so overwrites it, which
    // is why the pieces join into one string.
    EXPECT_EQ(memcmp(buf.data, "abcd", 5), 0);
    arrbuf_printf(&buf, "%d", 12345);
    EXPECT_STREQ(reinterpret_cast<char*>(buf.data), "abcd12345");
    arrbuf_free(&buf);
}

TEST(Arrbuf, StackOperationsAndLength) {
    arrbuf buf;
    arrbuf_init(&buf);
    arrbuf_insert(&buf, 3, "xyz");
    // Asking for more bytes than the buffer holds gives null, not a pointer before the block. With
    // 3 bytes held, the top 2 start at offset 3 - 2 = 1.
    EXPECT_EQ(arrbuf_peektop(&buf, 4), nullptr);
    EXPECT_EQ(arrbuf_peektop(&buf, 2), buf.data + 1);
    // Popping more than is held empties the buffer. A plain subtraction, 3 - 4, would wrap the
    // unsigned size to a huge number.
    arrbuf_poptop(&buf, 4);
    EXPECT_EQ(buf.size, 0u);

    for (uint32_t v : {1u, 2u, 3u}) arrbuf_insert(&buf, sizeof v, &v);
    // Length is counted in elements of the given size: 12 bytes / 4 = 3. Push, peek and pop have
    // to agree on that element size, since the buffer itself only counts bytes.
    EXPECT_EQ(arrbuf_length(&buf, 4), 3u);
    EXPECT_EQ(*static_cast<uint32_t*>(arrbuf_peektop(&buf, 4)), 3u);
    arrbuf_poptop(&buf, 4);
    EXPECT_EQ(*static_cast<uint32_t*>(arrbuf_peektop(&buf, 4)), 2u);
    arrbuf_free(&buf);
}

TEST(Arrbuf, InsertAtAndRemoveMoveTheTail) {
    arrbuf buf;
    arrbuf_init(&buf);
    arrbuf_insert(&buf, 4, "abef");
    // The arguments are the byte count, the source and then the offset. "ef" shifts up by two to
    // open the gap.
    char* at = static_cast<char*>(arrbuf_insert_at(&buf, 2, "cd", 2));
    // Four bytes filled the block, so this insert had to grow it. The returned pointer must lie in
    // the new block, and pointers taken before the insert are stale.
    EXPECT_EQ(at, reinterpret_cast<char*>(buf.data) + 2);
    EXPECT_EQ(memcmp(buf.data, "abcdef", 6), 0);
    arrbuf_insert_at(&buf, 2, "gh", buf.size);  // at the end: an append
    EXPECT_EQ(memcmp(buf.data, "abcdefgh", 8), 0);
    // `arrbuf_newptr_at` moves the tail and returns the gap for the caller to fill, here one byte
    // at offset 0.
    memset(arrbuf_newptr_at(&buf, 1, 0), '_', 1);
    EXPECT_EQ(memcmp(buf.data, "_abcdefgh", 9), 0);
    // Removing 3 bytes at offset 1 takes out "abc" and closes the gap: "_abcdefgh" becomes
    // "_defgh".
    arrbuf_remove(&buf, 3, 1);
    EXPECT_EQ(memcmp(buf.data, "_defgh", 6), 0);
    arrbuf_remove(&buf, 2, buf.size - 2);  // the last bytes: size only
    EXPECT_EQ(buf.size, 4u);
    EXPECT_EQ(memcmp(buf.data, "_def", 4), 0);

    strview span;
    arrbuf_span(&span, &buf);
    EXPECT_EQ(view_text(span), "_def");
    arrbuf_free(&buf);
}

// Growth works out the final capacity first and allocates once. Init takes a 1-byte block, and ten
// bytes then need a single 16-byte one, not one block for each doubling. That gives two
// allocations, and a free for each: the old block on growth, the last one in `arrbuf_free`.
TEST(Arrbuf, CustomAllocatorIsUsedForEveryBlock) {
    struct counts {
        int allocs = 0, frees = 0;
    } c;
    // The callbacks are captureless lambdas, so the counters can reach them only through the
    // `user` pointer.
    allocator alloc{&c,
                    [](size_t size, void* user) -> void* {
                        static_cast<counts*>(user)->allocs++;
                        return malloc(size);
                    },
                    [](void* block, void* user) {
                        static_cast<counts*>(user)->frees++;
                        free(block);
                    }};
    arrbuf buf;
    arrbuf_init_allocator(&buf, &alloc);
    arrbuf_insert(&buf, 10, "0123456789");
    arrbuf_free(&buf);
    EXPECT_EQ(c.allocs, 2);
    EXPECT_EQ(c.frees, 2);
}

TEST(ArrbufDeathTest, UninitialisedBufferStopsWithTheAssertionText) {
    // The braces zero the struct, so `initialized` is definitely false. Without them the flag
    // would be indeterminate and the test could go either way.
    arrbuf buf{};
    EXPECT_DEATH(arrbuf_newptr(&buf, 1), "You didn't initialize the buffer, you idiot!");
    EXPECT_DEATH(arrbuf_clear(&buf), "buffer->initialized");
}

void grow_past_every_size() {
    arrbuf buf;
    arrbuf_init(&buf);
    // The byte held here matters: 1 + UINT64_MAX wraps to 0 in 64 bits, so an unchecked sum would
    // look as if it already fitted.
    arrbuf_insert(&buf, 1, "x");
    arrbuf_reserve(&buf, UINT64_MAX);
}

// An allocator that runs dry on its second block.
void grow_with_a_dry_allocator() {
    // A static can be used in a lambda without a capture. It is 0 for the first block, which
    // succeeds, and nonzero from then on.
    static int blocks;
    allocator dry{nullptr, [](size_t size, void*) -> void* { return blocks++ ? nullptr : malloc(size); },
                  [](void* block, void*) { free(block); }};
    arrbuf buf;
    arrbuf_init_allocator(&buf, &dry);
    // Five bytes take the capacity from 1 to 8, so the failing request, and the size in the
    // message, is 8 and not 5.
    arrbuf_insert(&buf, 5, "abcde");
}

// Both cases expect a normal exit with status 1 and a message on stderr, unlike the assertion
// tests, which accept any kind of death. Each statement runs in a child process, so the test
// itself carries on.
TEST(ArrbufDeathTest, GrowthThatCannotBeMetStopsNamingTheSize) {
    EXPECT_EXIT(grow_past_every_size(), ::testing::ExitedWithCode(1),
                "arrbuf cannot grow by 18446744073709551615 bytes");
    // The buffer stops instead of copying into null.
    EXPECT_EXIT(grow_with_a_dry_allocator(), ::testing::ExitedWithCode(1), "out of memory growing a buffer to 8 bytes");
}

// --- heap wrappers and allocators ---

TEST(Heap, EfreeOfNullNamesTheCallSite) {
    ::testing::internal::CaptureStderr();
    // Freeing null is reported but not fatal: control returns here and the test goes on to use the
    // heap.
    efree_at(nullptr, "f", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "freeing null at f:7\n");
    void* block = emalloc(16);
    block = erealloc(block, 32);
    efree(block);
}

TEST(HeapDeathTest, ExhaustionNamesTheCallSite) {
    // More than any heap can give: malloc and realloc answer null.
    const size_t huge = SIZE_MAX / 2;
    // The expected text is a regular expression, so the dot in the file name is escaped, and `$`
    // requires the message to end with its newline.
    EXPECT_EXIT(emalloc_at(huge, "map.cpp", 12), ::testing::ExitedWithCode(1), "malloc failed at map\\.cpp:12\n$");
    // Reallocating null acts as a plain allocation, so no earlier block is at stake when it fails.
    EXPECT_EXIT(erealloc_at(nullptr, huge, "ui.cpp", 3), ::testing::ExitedWithCode(1),
                "realloc failed at ui\\.cpp:3\n$");
}

TEST(HeapDeathTest, DiePrintsAndExitsWithStatusOne) {
    // The text is matched against stderr, so this also fails if `die` prints to stdout.
    EXPECT_EXIT(die("bad %d\n", 3), ::testing::ExitedWithCode(1), "bad 3");
}

TEST(Heap, CacheLineAllocatorAlignsAndRoundsToWholeLines) {
    allocator alloc;
    cache_aligned_allocator(&alloc);
    size_t line = (size_t)SDL_GetCPUCacheLineSize();
    // The sizes cover less than a line, exactly one line, one byte over, and a size unrelated to
    // the line.
    for (size_t size : {size_t{1}, line, line + 1, size_t{1000}}) {
        void* block = alloct_allocate(&alloc, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % line, 0u) << size;
        // The expression rounds up to whole lines: with 64-byte lines, 65 bytes become (65 + 63) /
        // 64 * 64 = 128.
        memset(block, 0xAB, (size + line - 1) / line * line);  // whole lines are ours
        alloct_deallocate(&alloc, block);
    }
}

// --- objalloc ---

struct PoolFixture : ::testing::Test {
    objalloc pool;
    void SetUp() override {
        allocator alloc;
        objalloc_init_allocator(&pool, sizeof(uint64_t), cache_aligned_allocator(&alloc));
    }
    void TearDown() override { objalloc_end(&pool); }
    // Collects live handles from the newest to the oldest. Handle 0 is never an object, so it
    // serves as the end of the loop.
    std::vector<uint32_t> walk() {
        std::vector<uint32_t> seen;
        for (uint32_t h = objalloc_begin(&pool); h; h = objalloc_next(&pool, h)) seen.push_back(h);
        return seen;
    }
    // Returns the handle and not the data pointer: objects lie in one contiguous block, which
    // growth may move, while handles stay good.
    uint32_t make(uint64_t value) {
        uint32_t h = objalloc_alloc(&pool);
        *static_cast<uint64_t*>(objalloc_data(&pool, h)) = value;
        return h;
    }
};

// Freeing only marks an object; its handle becomes available again at the next clean. Reuse works
// as a stack.
TEST_F(PoolFixture, HandlesAreRecycledLastFreedCleanedFirst) {
    EXPECT_EQ(make(1), 1u);
    EXPECT_EQ(make(2), 2u);
    EXPECT_EQ(make(3), 3u);
    objalloc_free(&pool, 2);
    objalloc_clean(&pool);
    EXPECT_EQ(objalloc_alloc(&pool), 2u);
    // Clean takes 1 and then 3, in the order they were freed, so 3 ends up on top and is handed
    // out first.
    objalloc_free(&pool, 1);
    objalloc_free(&pool, 3);
    objalloc_clean(&pool);
    EXPECT_EQ(objalloc_alloc(&pool), 3u);
    EXPECT_EQ(objalloc_alloc(&pool), 1u);
}

TEST_F(PoolFixture, DeadObjectsAreSkippedButReadableUntilClean) {
    make(10), make(20), make(30);
    objalloc_free(&pool, 2);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 1}));
    EXPECT_TRUE(objalloc_is_dead(&pool, 2));
    EXPECT_EQ(*static_cast<uint64_t*>(objalloc_data(&pool, 2)), 20u);
    objalloc_clean(&pool);
    // The walk gives the same answer as before the clean, now because 2 is unlinked and 3 leads
    // straight to 1, not because 2 is skipped as dead.
    EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 1}));
}

// The callback is a captureless lambda, so the count has to be static, and it is reset by hand
// because a static keeps its value if the test is repeated in one process.
TEST_F(PoolFixture, DoubleFreeCleansOnce) {
    static int calls;
    calls = 0;
    pool.on_clean = [](objalloc*, uint32_t) { calls++; };
    make(1), make(2);
    objalloc_free(&pool, 2);
    objalloc_free(&pool, 2);
    objalloc_clean(&pool);
    EXPECT_EQ(calls, 1);
    // One entry of 4 bytes is expected. If handle 2 were listed twice, two later allocations would
    // share the same object.
    EXPECT_EQ(arrbuf_length(&pool.free_handles, 4), 1u);
}

// `last` is where walks start, so cleaning the newest object must move it back to the older
// neighbour, and to 0 once the pool is empty.
TEST_F(PoolFixture, FreeingLastMakesItsNeighbourLast) {
    make(1), make(2);
    objalloc_free(&pool, 2);
    objalloc_clean(&pool);
    EXPECT_EQ(pool.last, 1u);
    objalloc_free(&pool, 1);
    objalloc_clean(&pool);
    EXPECT_EQ(pool.last, 0u);
    EXPECT_EQ(objalloc_begin(&pool), 0u);
}

// The walk runs from newer to older, and freed objects keep their links until the clean. Object 4
// is therefore behind the walk from the start, 3 can still lead onward after it is freed, and 2 is
// passed over as dead.
TEST_F(PoolFixture, WalkIgnoresCreationsAndToleratesFreesOfItsOwnObject) {
    make(1), make(2), make(3);
    std::vector<uint32_t> seen;
    for (uint32_t h = objalloc_begin(&pool); h; h = objalloc_next(&pool, h)) {
        seen.push_back(h);
        if (h == 3) {
            make(4);                  // newer than the walk: not visited
            objalloc_free(&pool, 3);  // the object the walk stands on
            objalloc_free(&pool, 2);  // ahead of the walk: skipped
        }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 1}));
    // Cleaning waits until the loop is over, since it unlinks the objects that the walk steps
    // through.
    objalloc_clean(&pool);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{4, 1}));
}

TEST_F(PoolFixture, OnCleanSeesTheObjectStillLinked) {
    static std::vector<uint64_t> cleaned;
    cleaned.clear();
    // The callback reads the object's data, so it has to run before the slot is given up. Only
    // freed objects get the call, in the order they were freed: 9, then 7, and no 8.
    pool.on_clean = [](objalloc* p, uint32_t h) { cleaned.push_back(*static_cast<uint64_t*>(objalloc_data(p, h))); };
    make(7), make(8), make(9);
    objalloc_free(&pool, 3);
    objalloc_free(&pool, 1);
    objalloc_clean(&pool);
    EXPECT_EQ(cleaned, (std::vector<uint64_t>{9, 7}));
}

TEST_F(PoolFixture, ResetRestartsNumberingWithoutCleanCallbacks) {
    static int calls;
    calls = 0;
    pool.on_clean = [](objalloc*, uint32_t) { calls++; };
    make(1), make(2);
    objalloc_free(&pool, 1);
    // The reset also forgets the pending free of handle 1. If it did not, the clean below would
    // run the callback for the new object that now has this handle.
    objalloc_reset(&pool);
    EXPECT_EQ(objalloc_begin(&pool), 0u);
    EXPECT_EQ(objalloc_alloc(&pool), 1u);
    objalloc_clean(&pool);
    EXPECT_EQ(calls, 0);
}

// Each call accepts 0 as "no object": the lookup gives null, the walk ends, and the free queues
// nothing, so the live object 1 is unaffected.
TEST_F(PoolFixture, HandleZeroNamesNothing) {
    make(1);
    EXPECT_EQ(objalloc_data(&pool, 0), nullptr);
    EXPECT_TRUE(objalloc_is_dead(&pool, 0));
    EXPECT_EQ(objalloc_next(&pool, 0), 0u);
    objalloc_free(&pool, 0);
    objalloc_clean(&pool);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{1}));
}

TEST_F(PoolFixture, StorageIsContiguousAcrossGrowth) {
    // A thousand objects force the storage to grow repeatedly; the second loop shows that old
    // handles still find their values afterwards.
    for (uint64_t i = 1; i <= 1000; i++) make(i * 3);
    for (uint32_t h = 1; h <= 1000; h++) ASSERT_EQ(*static_cast<uint64_t*>(objalloc_data(&pool, h)), h * 3u);
    // A difference of one element means neighbouring handles are exactly 8 bytes apart, with no
    // header between objects.
    EXPECT_EQ(static_cast<uint64_t*>(objalloc_data(&pool, 2)) - static_cast<uint64_t*>(objalloc_data(&pool, 1)), 1);
}

// This does not use the fixture, whose TearDown would end the pool a second time. Each expectation
// runs in its own child process, so the ended pool is in the same state for all of them.
TEST(PoolDeathTest, PoolUsedAfterItsEndStopsAtTheBufferAssertion) {
    objalloc pool;
    objalloc_init(&pool, 8);
    uint32_t h = objalloc_alloc(&pool);
    objalloc_end(&pool);
    EXPECT_DEATH(objalloc_alloc(&pool), "You didn't initialize the buffer");
    EXPECT_DEATH(objalloc_free(&pool, h), "You didn't initialize the buffer");
    EXPECT_DEATH(objalloc_data(&pool, h), "You didn't initialize the buffer");
    EXPECT_DEATH(objalloc_is_dead(&pool, h), "You didn't initialize the buffer");
    EXPECT_DEATH(objalloc_begin(&pool), "You didn't initialize the buffer");
    EXPECT_DEATH(objalloc_next(&pool, h), "You didn't initialize the buffer");
}

// --- fbuf and read_file ---

std::vector<std::string> read_lines(const std::string& path) {
    fbuf f;
    allocator alloc;
    EXPECT_EQ(fbuf_open(&f, path.c_str(), "r", allocator_default(&alloc)), 0);
    std::vector<std::string> lines;
    // -1 stands for both the end of the file and an empty line, so reading stops at whichever
    // comes first.
    while (fbuf_read_line(&f, '\n') != -1) {
        strview v;
        // The line is copied out at once, because the next read replaces the buffer's contents.
        lines.push_back(view_text(*fbuf_data_view(&v, &f)));
        EXPECT_EQ(fbuf_data_size(&f), (int32_t)lines.back().size());
    }
    fbuf_close(&f);
    // Closing the file also releases the line buffer.
    EXPECT_FALSE(f.buffer.initialized);
    return lines;
}

// In "ab\n\ncd" the second line is empty and ends the input, so "cd" is never returned. A last
// line without a delimiter, as in "xyz", still counts.
TEST(Fbuf, LinesEndAtTheDelimiterAnEmptyLineOrTheEnd) {
    struct Case {
        const char* contents;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ab\n\ncd", {"ab"}},
        {"xyz", {"xyz"}},
        {"one\ntwo\n", {"one", "two"}},
        {"a\r\nb\r\n", {"a", "b"}},  // CRLF reads like LF
        {"ab\r\n\r\ncd", {"ab"}},    // an empty CRLF line ends the input too
        {"a\rb\n", {"a\rb"}},        // a lone CR inside a line stays
        {"", {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The index gives each case a file of its own.
        std::string path = temp_file("fbuf" + std::to_string(i++), c.contents);
        EXPECT_EQ(read_lines(path), c.lines) << c.contents;
    }
}

TEST(Fbuf, MissingFileFailsToOpen) {
    fbuf f;
    allocator alloc;
    EXPECT_EQ(fbuf_open(&f, "/nonexistent/dir/file", "r", allocator_default(&alloc)), 1);
}

TEST(ReadFile, ReturnsTheWholeFileAndItsLength) {
    std::string path = temp_file("readfile", "hello\nworld");
    // Starting at -1 makes a length that was never written stand out.
    int32_t len = -1;
    char* data = static_cast<char*>(read_file(path.c_str(), &len));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, (size_t)len), "hello\nworld");
    // The block belongs to the caller and is released with plain `free`.
    free(data);
    EXPECT_EQ(read_file("/nonexistent/file", &len), nullptr);
}

// --- strview ---

TEST(Strview, TokenizerSkipsRunsOfDelimiters) {
    struct Case {
        const char* text;
        const char* delim;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"size 12 7", " ", {"size", "12", "7"}},
        {"  a  b ", " ", {"a", "b"}},
        {".5", ".", {"5"}},
        {"1.2.3", ".", {"1", "2", "3"}},
        {"\xC3\xA9 \xC3\xA9x", " ", {"\xC3\xA9", "\xC3\xA9x"}},
        {"a\0b", " ", {"a", "b"}},  // NUL is a delimiter too
        // A broken sequence is no longer than its bytes: it never swallows the delimiter after it.
        {"size\xFF"
         "9 4",
         " ",
         {"size\xFF"
          "9",
          "4"}},
        {"a\xE2 b\x80 c", " ", {"a\xE2", "b\x80", "c"}},
        {"", " ", {}},
    };
    for (const Case& c : cases) {
        // The table holds C strings, so the "a\0b" entry reads as just "a" there. It is the only
        // entry that does, and it is replaced here by all three bytes.
        std::string text = (std::string(c.text) == "a") ? std::string("a\0b", 3) : std::string(c.text);
        strview src = view_of(text), tok;
        std::vector<std::string> got;
        // The guard ends the loop if the tokenizer stops advancing; ten rounds are more than any
        // entry needs.
        for (int guard = 0; guard < 10; guard++) {
            strview_token(&tok, &src, c.delim);
            // An empty token is the sign that nothing is left. Runs of delimiters never produce
            // one in between.
            if (tok.begin == tok.end) break;
            got.push_back(view_text(tok));
        }
        EXPECT_EQ(got, c.tokens) << c.text;
        EXPECT_EQ(src.begin, src.end) << c.text;
    }
}

TEST(Strview, TokenizerLeavesTheRestAfterOneDelimiter) {
    std::string text = "size 12  7";
    strview src = view_of(text), tok;
    strview_token(&tok, &src, " ");
    EXPECT_EQ(view_text(src), "12  7");
    strview_token(&tok, &src, " ");
    // Only the single delimiter right after "12" is consumed. The second space stays in the
    // source, and the next call skips it before its token.
    EXPECT_EQ(view_text(src), " 7");
}

TEST(Strview, TruncatedCharacterAtTheEndEndsTheToken) {
    // E2 announces a three-byte character but only two bytes are there. The token keeps both and
    // stops at the end of the view without stepping over it.
    std::string text = "ab\xE2\x82";
    strview src = view_of(text), tok;
    strview_token(&tok, &src, " ");
    EXPECT_EQ(view_text(tok), text);
    EXPECT_EQ(src.begin, src.end);
}

// When lengths differ, the result is view length minus text length: 4 - 5 = -1 and 4 - 2 = 2. Only
// equal lengths compare bytes, and then just the sign is checked.
TEST(Strview, CompareGivesLengthDifferenceOrBytes) {
    std::string s = "size";
    strview v = view_of(s);
    EXPECT_EQ(strview_cmp(&v, "size"), 0);
    EXPECT_EQ(strview_cmp(&v, "sizes"), -1);
    EXPECT_EQ(strview_cmp(&v, "si"), 2);
    EXPECT_LT(strview_cmp(&v, "sizf"), 0);
}

// The result is written even on refusal, with the digits read so far. For "2147483648" that is
// 214748364, because the final 8 would pass INT32_MAX. An empty view is accepted as 0, so callers
// that need a digit must check for it themselves.
TEST(Strview, IntegerParserTable) {
    struct Case {
        const char* text;
        int ok;
        int32_t value;
    };
    const Case cases[] = {
        {"42", 1, 42},
        {"-7", 1, -7},
        {"", 1, 0},
        {"0", 1, 0},
        {"4x", 0, 4},
        {"+4", 0, 0},
        {" 4", 0, 0},
        {"12a3", 0, 12},
        {"2147483647", 1, 2147483647},
        {"-2147483648", 1, INT32_MIN},
        {"000000000000000000042", 1, 42},  // leading zeros do not count toward the range
        // Not a number in full, or one that would wrap: refused, the digits that fit kept.
        {"-", 0, 0},
        {"--5", 0, 0},
        {"4-", 0, 4},
        {"2147483648", 0, 214748364},
        {"-2147483649", 0, -214748364},
        {"4294967296", 0, 429496729},
        {"4294967297", 0, 429496729},
        {"99999999999999999999", 0, 999999999},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        strview v = view_of(text);
        // A starting value that no entry expects shows whether the parser wrote its output.
        int32_t out = -99;
        EXPECT_EQ(strview_int(&v, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

// The shared whole-token integer: nothing but a number in full and in range,
// and never a partial value left behind.
TEST(Strview, WholeTokenIntegerTable) {
    // In contrast to `strview_int`, an empty view is refused here and each refusal stores 0, so a
    // partial number cannot be mistaken for a result.
    struct Case {
        const char* text;
        int64_t min, max;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"42", INT32_MIN, INT32_MAX, true, 42},
        {"-7", INT32_MIN, INT32_MAX, true, -7},
        {"007", 0, 10, true, 7},
        {"-0", 0, 10, true, 0},
        {"2147483647", INT32_MIN, INT32_MAX, true, INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
        {"9223372036854775807", INT64_MIN, INT64_MAX, true, INT64_MAX},
        // Range ends are inclusive; one past either is refused.
        {"3", 3, 5, true, 3},
        {"5", 3, 5, true, 5},
        {"2", 3, 5, false, 0},
        {"6", 3, 5, false, 0},
        {"2147483648", INT32_MIN, INT32_MAX, false, 0},
        {"-2147483649", INT32_MIN, INT32_MAX, false, 0},
        {"9223372036854775808", INT64_MIN, INT64_MAX, false, 0},
        // Not a number in full.
        {"", INT32_MIN, INT32_MAX, false, 0},
        {"-", INT32_MIN, INT32_MAX, false, 0},
        {"+4", INT32_MIN, INT32_MAX, false, 0},
        {" 4", INT32_MIN, INT32_MAX, false, 0},
        {"4 ", INT32_MIN, INT32_MAX, false, 0},
        {"4x", INT32_MIN, INT32_MAX, false, 0},
        {"--5", INT32_MIN, INT32_MAX, false, 0},
        {"1.5", INT32_MIN, INT32_MAX, false, 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        strview v = view_of(text);
        int64_t out = -99;
        EXPECT_EQ(strview_parse_int(&v, c.min, c.max, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

TEST(Strview, DecimalParserTable) {
    struct Case {
        const char* text;
        int ok;
        // Also checked on refusal: "1.2x" leaves its whole part, 1, while the other refused texts
        // leave 0.
        float value;
    };
    const Case cases[] = {
        {"1.5", 1, 1.5f},
        {"-0.5", 1, -0.5f},
        {"3", 1, 3.0f},
        {"3.", 1, 3.0f},
        {".5", 1, 0.5f},
        {"-.5", 1, -0.5f},
        {"1e3", 0, 0.0f},
        {"1.2x", 0, 1.0f},
        {"", 1, 0.0f},
        {"12.500000", 1, 12.5f},
        {"-0.250000", 1, -0.25f},
        {"-3.75", 1, -3.75f},
        {"2147483647.5", 1, 2147483647.5f},
        {"-2147483648.25", 1, -2147483648.25f},
        // Not a number in full, or an integer part that would wrap.
        {"1.2.3", 0, 0.0f},
        {"-", 0, 0.0f},
        {".", 0, 0.0f},
        {"-.", 0, 0.0f},
        {"--5", 0, 0.0f},
        {"1-.5", 0, 0.0f},
        {"2147483648.0", 0, 0.0f},
        {"99999999999999999999", 0, 0.0f},
        {"4294967297.25", 0, 0.0f},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        strview v = view_of(text);
        float out = -99.0f;
        EXPECT_EQ(strview_float(&v, &out), c.ok) << c.text;
        // This comparison allows a few units in the last place; the exact match with `strtod` is
        // tested separately below.
        EXPECT_FLOAT_EQ(out, c.value) << c.text;
        EXPECT_EQ(view_text(v), text);  // the caller's view is untouched
    }
}

// A map's rectangles are written with "%f": every such text must read back as
// the float nearest to it, the one strtod and a cast give, or rectangles move
// on load. Whole parts across the float range, each with six-digit fractions.
TEST(Strview, DecimalsReadAsTheNearestFloat) {
    // The list runs up to INT32_MAX, the largest whole part the parser accepts. 16777215 is 2^24 -
    // 1; beyond it a float can no longer hold every integer.
    const int64_t wholes[] = {0, 1, 7, 255, 4096, 65535, 1000003, 16777215, 2147483647};
    // Mismatches are counted and only the first text is kept, as the loops try over two million
    // texts and a message for each would bury the result.
    int wrong = 0;
    std::string first_wrong;
    char text[48];
    for (int64_t whole : wholes) {
        for (int32_t fraction = 0; fraction < 1000000; fraction += 7) {
            for (const char* sign : {"", "-"}) {
                // The sign is a separate string because a whole part of 0 cannot carry one. `%06d`
                // keeps leading zeros, so a fraction of 7 is written as .000007 and not .7.
                snprintf(text, sizeof text, "%s%lld.%06d", sign, (long long)whole, fraction);
                strview v{reinterpret_cast<const uint8_t*>(text),
                          reinterpret_cast<const uint8_t*>(text) + strlen(text)};
                float out = 0.0f;
                ASSERT_EQ(strview_float(&v, &out), 1) << text;
                // The comparison is exact, and `wrong` goes up only on a mismatch, so
                // `first_wrong` is set once.
                if (out != (float)strtod(text, nullptr) && wrong++ == 0) first_wrong = text;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first: " << first_wrong;
    // Longer fractions than a uint64_t holds, and more digits than a double has.
    for (const char* long_text : {"0.1000000000000000055511151231257827", "2147483647.99999999999999999999",
                                  "0.000000000000000000000000001", "3.14159265358979323846264338327950288"}) {
        std::string t = long_text;
        strview v = view_of(t);
        float out = 0.0f;
        ASSERT_EQ(strview_float(&v, &out), 1) << long_text;
        EXPECT_EQ(out, (float)strtod(long_text, nullptr)) << long_text;
    }
}

TEST(Strview, CopyStopsAtAnEmbeddedNul) {
    // The explicit length keeps the bytes after the NUL in the view, so it is the resulting C
    // string that ends early, not the input.
    std::string text("ab\0cd", 5);
    strview v = view_of(text);
    char* copy = strview_str(&v);
    EXPECT_STREQ(copy, "ab");
    free(copy);
    // Even a view of two null pointers gives an allocated empty string, so callers can free the
    // result without a special case.
    strview empty{nullptr, nullptr};
    copy = strview_str(&empty);
    EXPECT_STREQ(copy, "");
    free(copy);
}

// --- utf8 ---

TEST(Utf8, DecodeTable) {
    struct Case {
        std::string bytes;
        int32_t cp;
    };
    const Case cases[] = {
        {"A", 65},     {"\xC3\xA9", 233}, {"\xE2\x82\xAC", 0x20AC}, {"\xF0\x9F\x98\x80", 0x1F600}, {"\xC3", -1},
        {"\xA9x", -1}, {"", -1},          {"\xE2\x82", -1},
    };
    for (const Case& c : cases) {
        // The three bytes E2 82 AC carry the bits 2, 02 and 2C: 0x2000 + 0x80 + 0x2C = 0x20AC. A
        // lone continuation byte, a cut-off sequence and an empty view all give -1.
        strview v = view_of(c.bytes);
        EXPECT_EQ(utf8_decode(&v), c.cp) << c.cp;
    }
}

TEST(Utf8, SteppingOverCharacters) {
    std::string ee = "\xC3\xA9\xC3\xA9";
    strview v = view_of(ee);
    // Both functions return the length of the step in bytes, not the new offset: from offset 2 the
    // next step is 2, although it lands on 4. At the start there is nothing before, so the step
    // back is 0.
    EXPECT_EQ(utf8_multibyte_next(&v, 0), 2);
    EXPECT_EQ(utf8_multibyte_next(&v, 2), 2);
    EXPECT_EQ(utf8_multibyte_prev(&v, 4), 2);
    EXPECT_EQ(utf8_multibyte_prev(&v, 2), 2);
    EXPECT_EQ(utf8_multibyte_prev(&v, 0), 0);

    // The literal is split because a hex escape takes as many hex digits as follow, and "b" would
    // be read as part of \xAC.
    std::string mixed = "a\xE2\x82\xAC"
                        "b";
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(mixed.data());
    // Only the cursor is passed, with no end, so the caller must make sure a whole character is
    // there.
    utf8_advance(&cursor);
    EXPECT_EQ(*cursor, 0xE2);
    utf8_advance(&cursor);
    EXPECT_EQ(*cursor, 'b');
}

}  // namespace

// A file load prints at most DIAG_LINES_PER_LOAD lines, then one line for the rest.
TEST(DiagLimit, LetsTheFirstLinesThroughThenSaysHowManyMore) {
    struct limit_case {
        int32_t lines;
        int32_t taken;
        const char* closing;
    };
    const limit_case cases[] = {
        {0, 0, ""},
        {DIAG_LINES_PER_LOAD, DIAG_LINES_PER_LOAD, ""},
        {DIAG_LINES_PER_LOAD + 1, DIAG_LINES_PER_LOAD, "... and 1 more\n"},
        {402, DIAG_LINES_PER_LOAD, "... and 392 more\n"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A zeroed struct is the starting state; there is no init call.
        diag_limit limit = {};
        int32_t taken = 0;
        // A true result means the line may be printed. Refused lines must still ask, since the
        // closing line reports how many there were.
        for (int32_t i = 0; i < c.lines; i++) taken += diag_limit_take(&limit) ? 1 : 0;
        testing::internal::CaptureStdout();
        // Nothing is printed when no line was held back, including when the count lands exactly on
        // the limit.
        diag_limit_end(&limit);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.closing);
        EXPECT_EQ(taken, c.taken);
        // The end starts a fresh count for the next load.
        EXPECT_TRUE(diag_limit_take(&limit));
    }
}
