// Foundation: allocator records (the default and the cache-line one),
// growable byte arrays, the object pool,
// buffered text files, string views with the program's own number parsers,
// UTF-8 helpers, heap wrappers and the fatal exit.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Shared math records: colours are vec4 (r, g, b, a); rectangles are a centre
// and half extents; matrices are column-major.
// ---------------------------------------------------------------------------

struct vec2 {
    float x, y;
};
struct vec4 {
    float x, y, z, w;
};
struct mat4 {
    float m[16];  // column-major: m[column * 4 + row]
};
static_assert(sizeof(vec2) == 8 && sizeof(vec4) == 16 && sizeof(mat4) == 64);

// ---------------------------------------------------------------------------
// Allocators
// ---------------------------------------------------------------------------

using alloc_allocate_fn = void* (*)(size_t size, void* user_data);
using alloc_deallocate_fn = void (*)(void* block, void* user_data);

struct allocator {
    void* user_data;                 // context handed back to both functions
    alloc_allocate_fn allocate;      // returns a block of at least `size` bytes
    alloc_deallocate_fn deallocate;  // releases a block returned by allocate
};

allocator* allocator_default(allocator* out);                 // {null, malloc, free}
void* alloct_allocate(const allocator* alloc, size_t size);   // alloc->allocate(size, user_data)
void alloct_deallocate(const allocator* alloc, void* block);  // alloc->deallocate(block, user_data)

// The cache-line allocator that the object pools take their storage from, so
// no two pools' records share a CPU cache line.
allocator* cache_aligned_allocator(allocator* out);          // {null, cache_line_allocate, cache_line_deallocate}
void* cache_line_allocate(size_t size, void* user_data);     // CPU-cache-line aligned, whole lines; dies on exhaustion
void cache_line_deallocate(void* block, void* user_data);    // releases a cache_line_allocate block
void* defaultalloc_allocate(size_t size, void* user_data);   // malloc; dies on exhaustion
void defaultalloc_deallocate(void* block, void* user_data);  // free

// ---------------------------------------------------------------------------
// Heap wrappers and the fatal exit
// ---------------------------------------------------------------------------

[[noreturn]] void die(const char* format, ...) __attribute__((format(printf, 1, 2)));  // stderr, exit 1
void* emalloc_at(size_t size, const char* file, int line);                // malloc or die naming the call site
void* erealloc_at(void* block, size_t size, const char* file, int line);  // realloc or die naming the call site
void efree_at(void* block, const char* file, int line);                   // free; null prints "freeing null at"

#define emalloc(size) emalloc_at((size), __FILE__, __LINE__)
#define erealloc(block, size) erealloc_at((block), (size), __FILE__, __LINE__)
#define efree(block) efree_at((block), __FILE__, __LINE__)

// ---------------------------------------------------------------------------
// arrbuf: a growable array counted in bytes
// ---------------------------------------------------------------------------

struct strview;

struct arrbuf {
    bool initialized;   // true between init and arrbuf_free
    uint64_t size;      // bytes in use
    uint64_t capacity;  // bytes allocated; never 0 while initialised
    uint8_t* data;      // the block, capacity bytes long
    allocator alloc;    // where the block comes from
};

void arrbuf_init(arrbuf* buf);                                                   // capacity 1, default allocator
void arrbuf_init_allocator(arrbuf* buf, const allocator* alloc);                 // capacity 1, given allocator
void arrbuf_reserve(arrbuf* buf, uint64_t n);                                    // grow so n more bytes fit
void* arrbuf_insert(arrbuf* buf, uint64_t n, const void* src);                   // append n bytes from src
void* arrbuf_insert_at(arrbuf* buf, uint64_t n, const void* src, uint64_t pos);  // insert n bytes at pos
void* arrbuf_newptr(arrbuf* buf, uint64_t n);                                    // append n uninitialised bytes
void* arrbuf_newptr_at(arrbuf* buf, uint64_t n, uint64_t pos);                   // open an n-byte gap at pos
void arrbuf_remove(arrbuf* buf, uint64_t n, uint64_t pos);                       // drop n bytes at pos
uint64_t arrbuf_length(const arrbuf* buf, uint64_t n);                           // size / element size n
void arrbuf_clear(arrbuf* buf);                                                  // size 0, block kept
strview* arrbuf_span(strview* out, const arrbuf* buf);                           // {data, data + size}
void* arrbuf_peektop(const arrbuf* buf, uint64_t n);                             // last n bytes or null
void arrbuf_poptop(arrbuf* buf, uint64_t n);                                     // size -= n, floor 0
void arrbuf_free(arrbuf* buf);                                                   // release; uninitialised again
int arrbuf_printf(arrbuf* buf, const char* format, ...)
    __attribute__((format(printf, 2, 3)));  // append text, NUL kept past size

// ---------------------------------------------------------------------------
// objalloc: the object pool behind every collection of live things
// ---------------------------------------------------------------------------

struct objalloc;
using objalloc_clean_fn = void (*)(objalloc* pool, uint32_t handle);

struct objalloc_node {
    uint32_t prev;  // next older linked object, 0 at the oldest
    uint32_t next;  // next newer linked object, 0 at the newest
    bool dead;      // freed and waiting for the clean step
};

struct objalloc {
    arrbuf storage;              // objects, object_size bytes each, slot h - 1 for handle h
    arrbuf free_handles;         // recycled handles, a stack
    arrbuf dead_handles;         // handles freed since the last clean, in order
    arrbuf nodes;                // one objalloc_node per slot
    uint32_t last;               // newest linked object, 0 when empty
    uint64_t object_size;        // bytes per object
    objalloc_clean_fn on_clean;  // called for each dead object before it is unlinked
};

void objalloc_init(objalloc* pool, uint64_t object_size);                                    // default allocator
void objalloc_init_allocator(objalloc* pool, uint64_t object_size, const allocator* alloc);  // given allocator
uint32_t objalloc_alloc(objalloc* pool);                   // new object, newest in the walk; its handle
void* objalloc_data(const objalloc* pool, uint32_t h);     // object of h; null for 0
void objalloc_free(objalloc* pool, uint32_t h);            // mark dead, queue for clean; repeat ignored
bool objalloc_is_dead(const objalloc* pool, uint32_t h);   // dead flag of h (true for 0)
uint32_t objalloc_begin(const objalloc* pool);             // newest live handle or 0
uint32_t objalloc_next(const objalloc* pool, uint32_t h);  // next older live handle or 0
void objalloc_clean(objalloc* pool);                       // on_clean, unlink, recycle every dead handle
void objalloc_reset(objalloc* pool);                       // empty, numbering restarts at 1, no on_clean
void objalloc_end(objalloc* pool);                         // release the arrays

// ---------------------------------------------------------------------------
// strview: a non-owning view of UTF-8 bytes
// ---------------------------------------------------------------------------

struct strview {
    const uint8_t* begin;  // first byte
    const uint8_t* end;    // one past the last byte
};

strview* to_strview(strview* out, const char* text);                      // view of a NUL-terminated text
strview* to_strview_buffer(strview* out, const void* bytes, uint64_t n);  // view of n bytes
strview* strview_token(strview* out, strview* src, const char* delim);    // next token; advances src
int32_t strview_cmp(const strview* view, const char* text);               // 0 when equal
int strview_int(const strview* view, int32_t* out);  // 1 and value, or 0 (not all digits, out of range, lone -)
int strview_float(const strview* view, float* out);  // 1 and value, or 0 (no exponent, one point, 32-bit integer part)
char* strview_str(const strview* view);              // malloc'd NUL-terminated copy

// The one whole-token integer of the map reader, the Tiled reader and the
// editor's number fields: an optional '-' and at least one digit, nothing
// else (no '+', no blanks), with the value from min to max. On a refusal
// *out is 0, never a partial value. Inline: the map reader calls it twice a line.
inline bool strview_parse_int(const strview* view, int64_t min, int64_t max, int64_t* out) {
    const char* begin = reinterpret_cast<const char*>(view->begin);
    const char* end = reinterpret_cast<const char*>(view->end);
    int64_t value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    bool ok = error == std::errc() && stop == end && value >= min && value <= max;
    *out = ok ? value : 0;
    return ok;
}

// ---------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------

int32_t utf8_decode(const strview* view);                     // first code point or -1
void utf8_advance(const uint8_t** cursor);                    // step past one character by its lead byte
int32_t utf8_multibyte_next(const strview* view, int32_t i);  // byte length of the character at i
int32_t utf8_multibyte_prev(const strview* view, int32_t i);  // byte length of the character before i
int32_t utf8_lead_length(uint8_t lead);                       // 1 to 4 from the lead byte alone
bool utf8_is_valid(const strview* view);  // well-formed throughout: shortest forms, no surrogates, <= U+10FFFF

// ---------------------------------------------------------------------------
// fbuf: buffered text files read line by line
// ---------------------------------------------------------------------------

struct fbuf {
    FILE* file;     // the open file
    arrbuf buffer;  // the last line read, not NUL-terminated
};

int fbuf_open(fbuf* f, const char* path, const char* mode, const allocator* alloc);  // 0 ok, 1 cannot open
int32_t fbuf_read_line(fbuf* f, int delim);            // bytes stored, -1 when none (end or empty line)
uint8_t* fbuf_data(const fbuf* f);                     // the line's bytes
int32_t fbuf_data_size(const fbuf* f);                 // the line's length
strview* fbuf_data_view(strview* out, const fbuf* f);  // view of the line
void fbuf_close(fbuf* f);                              // release the buffer, close the file

void* read_file(const char* path, int32_t* len);  // whole file in a malloc'd block or null
// The whole of a regular file of at most max_bytes, NUL after it, malloc'd; or
// null with the reason in problem (the system's, "is a directory", "is not a
// regular file", or its size). The open never blocks, so a FIFO cannot hang.
uint8_t* read_regular_file(const char* path, int64_t max_bytes, int64_t* size, char* problem, size_t problem_size);

// ---------------------------------------------------------------------------
// diag_limit: a cap on the diagnostic lines one file load prints
// ---------------------------------------------------------------------------

// A hostile file can hold thousands of bad lines; the first few tell the user
// what is wrong, the rest only bury the terminal.
constexpr int32_t DIAG_LINES_PER_LOAD = 10;

struct diag_limit {
    int32_t printed;    // lines let through so far
    int32_t held_back;  // lines refused past the cap
};

bool diag_limit_take(diag_limit* limit);  // true while under the cap (print the line); else counts it held back
void diag_limit_end(diag_limit* limit);   // prints "... and N more" if any were held back; starts over
