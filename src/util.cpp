// Foundation: allocator records, arrbuf, the objalloc pool, fbuf line reading,
// strview tokenizing and number parsing, UTF-8 helpers and the heap wrappers.
// Relies on the C standard library, and on SDL for the CPU's cache-line size.
// Sections: heap, allocators, arrbuf, objalloc, strview, utf8, fbuf, diag_limit
#include "util.hpp"

#include <SDL_cpuinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// --- heap ---

void die(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
    exit(1);
}

void* emalloc_at(size_t size, const char* file, int line) {
    void* block = malloc(size);
    if (!block) die("malloc failed at %s:%d\n", file, line);
    return block;
}

void* erealloc_at(void* block, size_t size, const char* file, int line) {
    void* grown = realloc(block, size);
    if (!grown) die("realloc failed at %s:%d\n", file, line);
    return grown;
}

void efree_at(void* block, const char* file, int line) {
    if (!block) {
        fprintf(stderr, "freeing null at %s:%d\n", file, line);
        return;
    }
    free(block);
}

// --- allocators ---

// Callers of the allocators assume success, so exhaustion stops the program
// here with the size named instead of letting anyone write through null.
void* defaultalloc_allocate(size_t size, void* user_data) {
    (void)user_data;
    void* block = malloc(size ? size : 1);
    if (!block) die("out of memory allocating %zu bytes\n", size);
    return block;
}

void defaultalloc_deallocate(void* block, void* user_data) {
    (void)user_data;
    free(block);
}

allocator* allocator_default(allocator* out) {
    out->user_data = nullptr;
    out->allocate = defaultalloc_allocate;
    out->deallocate = defaultalloc_deallocate;
    return out;
}

void* alloct_allocate(const allocator* alloc, size_t size) {
    return alloc->allocate(size, alloc->user_data);
}

void alloct_deallocate(const allocator* alloc, void* block) {
    alloc->deallocate(block, alloc->user_data);
}

void* cache_line_allocate(size_t size, void* user_data) {
    (void)user_data;
    size_t line = (size_t)SDL_GetCPUCacheLineSize();
    // aligned_alloc needs a power of two at least the size of a pointer.
    if (line < sizeof(void*) || (line & (line - 1)) != 0) line = 64;
    if (size == 0) size = 1;
    if (size > SIZE_MAX - line) die("out of memory allocating %zu cache-aligned bytes\n", size);
    size_t rounded = (size + line - 1) / line * line;
    void* block = aligned_alloc(line, rounded);
    if (!block) die("out of memory allocating %zu cache-aligned bytes\n", rounded);
    return block;
}

void cache_line_deallocate(void* block, void* user_data) {
    (void)user_data;
    free(block);
}

allocator* cache_aligned_allocator(allocator* out) {
    out->user_data = nullptr;
    out->allocate = cache_line_allocate;
    out->deallocate = cache_line_deallocate;
    return out;
}

// --- arrbuf ---

static void check_buffer_initialized(const arrbuf* buffer) {
    assert(buffer->initialized && "You didn't initialize the buffer, you idiot!");
}

void arrbuf_init_allocator(arrbuf* buf, const allocator* alloc) {
    buf->initialized = true;
    buf->size = 0;
    buf->capacity = 1;
    buf->alloc = *alloc;
    buf->data = static_cast<uint8_t*>(alloct_allocate(&buf->alloc, 1));
}

void arrbuf_init(arrbuf* buf) {
    allocator alloc;
    arrbuf_init_allocator(buf, allocator_default(&alloc));
}

// Doubling growth; a capacity that would overflow 64 bits is a size no heap can give.
static void arrbuf_grow(arrbuf* buf, uint64_t n) {
    if (n > UINT64_MAX - buf->size) die("arrbuf cannot grow by %llu bytes\n", (unsigned long long)n);
    uint64_t need = buf->size + n;
    if (buf->capacity >= need) return;
    uint64_t capacity = buf->capacity;
    while (capacity < need) {
        if (capacity > UINT64_MAX / 2) die("arrbuf cannot grow to %llu bytes\n", (unsigned long long)need);
        capacity *= 2;
    }
    if (capacity > SIZE_MAX) die("arrbuf cannot grow to %llu bytes\n", (unsigned long long)capacity);
    auto* block = static_cast<uint8_t*>(alloct_allocate(&buf->alloc, capacity));
    if (!block) die("out of memory growing a buffer to %llu bytes\n", (unsigned long long)capacity);
    if (buf->size) memcpy(block, buf->data, buf->size);
    alloct_deallocate(&buf->alloc, buf->data);
    buf->data = block;
    buf->capacity = capacity;
}

void arrbuf_reserve(arrbuf* buf, uint64_t n) {
    check_buffer_initialized(buf);
    arrbuf_grow(buf, n);
}

void* arrbuf_newptr(arrbuf* buf, uint64_t n) {
    check_buffer_initialized(buf);
    arrbuf_grow(buf, n);
    uint8_t* at = buf->data + buf->size;
    buf->size += n;
    return at;
}

void* arrbuf_newptr_at(arrbuf* buf, uint64_t n, uint64_t pos) {
    check_buffer_initialized(buf);
    assert(pos <= buf->size);
    arrbuf_grow(buf, n);
    uint8_t* at = buf->data + pos;
    memmove(at + n, at, buf->size - pos);
    buf->size += n;
    return at;
}

void* arrbuf_insert(arrbuf* buf, uint64_t n, const void* src) {
    void* at = arrbuf_newptr(buf, n);
    if (n) memcpy(at, src, n);
    return at;
}

void* arrbuf_insert_at(arrbuf* buf, uint64_t n, const void* src, uint64_t pos) {
    void* at = arrbuf_newptr_at(buf, n, pos);
    if (n) memcpy(at, src, n);
    return at;
}

void arrbuf_remove(arrbuf* buf, uint64_t n, uint64_t pos) {
    check_buffer_initialized(buf);
    assert(pos <= buf->size && n <= buf->size - pos);
    memmove(buf->data + pos, buf->data + pos + n, buf->size - pos - n);
    buf->size -= n;
}

uint64_t arrbuf_length(const arrbuf* buf, uint64_t n) {
    check_buffer_initialized(buf);
    return buf->size / n;
}

void arrbuf_clear(arrbuf* buf) {
    check_buffer_initialized(buf);
    buf->size = 0;
}

strview* arrbuf_span(strview* out, const arrbuf* buf) {
    out->begin = buf->data;
    out->end = buf->data + buf->size;
    return out;
}

void* arrbuf_peektop(const arrbuf* buf, uint64_t n) {
    check_buffer_initialized(buf);
    if (buf->size < n) return nullptr;
    return buf->data + buf->size - n;
}

void arrbuf_poptop(arrbuf* buf, uint64_t n) {
    check_buffer_initialized(buf);
    buf->size = buf->size < n ? 0 : buf->size - n;
}

void arrbuf_free(arrbuf* buf) {
    alloct_deallocate(&buf->alloc, buf->data);
    buf->data = nullptr;
    buf->size = 0;
    buf->capacity = 0;
    buf->initialized = false;
}

int arrbuf_printf(arrbuf* buf, const char* format, ...) {
    check_buffer_initialized(buf);
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int len = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (len < 0) {
        va_end(args);
        return len;
    }
    arrbuf_grow(buf, (uint64_t)len + 1);
    vsnprintf(reinterpret_cast<char*>(buf->data + buf->size), (size_t)len + 1, format, args);
    va_end(args);
    buf->size += (uint64_t)len;
    return len;
}

// --- objalloc ---

// Every handle lookup goes through here, so a pool used before its init or
// after its end stops at the buffer assertion instead of reading stray memory.
static objalloc_node* objalloc_node_of(const objalloc* pool, uint32_t h) {
    check_buffer_initialized(&pool->nodes);
    return reinterpret_cast<objalloc_node*>(pool->nodes.data) + (h - 1);
}

void objalloc_init_allocator(objalloc* pool, uint64_t object_size, const allocator* alloc) {
    arrbuf_init_allocator(&pool->storage, alloc);
    arrbuf_init_allocator(&pool->free_handles, alloc);
    arrbuf_init_allocator(&pool->dead_handles, alloc);
    arrbuf_init_allocator(&pool->nodes, alloc);
    pool->last = 0;
    pool->object_size = object_size;
    pool->on_clean = nullptr;
}

void objalloc_init(objalloc* pool, uint64_t object_size) {
    allocator alloc;
    objalloc_init_allocator(pool, object_size, allocator_default(&alloc));
}

uint32_t objalloc_alloc(objalloc* pool) {
    uint32_t h;
    auto* recycled = static_cast<uint32_t*>(arrbuf_peektop(&pool->free_handles, sizeof(uint32_t)));
    if (recycled) {
        h = *recycled;
        arrbuf_poptop(&pool->free_handles, sizeof(uint32_t));
    } else {
        arrbuf_newptr(&pool->nodes, sizeof(objalloc_node));
        arrbuf_newptr(&pool->storage, pool->object_size);
        h = (uint32_t)arrbuf_length(&pool->nodes, sizeof(objalloc_node));
    }
    objalloc_node* node = objalloc_node_of(pool, h);
    *node = objalloc_node{};
    node->prev = pool->last;
    node->next = 0;
    if (pool->last) objalloc_node_of(pool, pool->last)->next = h;
    pool->last = h;
    return h;
}

void* objalloc_data(const objalloc* pool, uint32_t h) {
    if (h == 0) return nullptr;
    check_buffer_initialized(&pool->storage);
    return pool->storage.data + (uint64_t)(h - 1) * pool->object_size;
}

// Handle 0 names nothing: freeing it is a no-op and it reads as dead.
void objalloc_free(objalloc* pool, uint32_t h) {
    if (h == 0) return;
    objalloc_node* node = objalloc_node_of(pool, h);
    if (node->dead) return;
    node->dead = true;
    arrbuf_insert(&pool->dead_handles, sizeof(uint32_t), &h);
}

bool objalloc_is_dead(const objalloc* pool, uint32_t h) {
    if (h == 0) return true;
    return objalloc_node_of(pool, h)->dead;
}

static uint32_t objalloc_first_live(const objalloc* pool, uint32_t h) {
    while (h && objalloc_node_of(pool, h)->dead) h = objalloc_node_of(pool, h)->prev;
    return h;
}

uint32_t objalloc_begin(const objalloc* pool) {
    check_buffer_initialized(&pool->nodes);
    return objalloc_first_live(pool, pool->last);
}

uint32_t objalloc_next(const objalloc* pool, uint32_t h) {
    if (h == 0) return 0;
    return objalloc_first_live(pool, objalloc_node_of(pool, h)->prev);
}

void objalloc_clean(objalloc* pool) {
    // on_clean may free further objects; they join the list and are cleaned in this pass.
    for (uint64_t i = 0; i < arrbuf_length(&pool->dead_handles, sizeof(uint32_t)); i++) {
        uint32_t h = reinterpret_cast<uint32_t*>(pool->dead_handles.data)[i];
        if (pool->on_clean) pool->on_clean(pool, h);
        objalloc_node* node = objalloc_node_of(pool, h);
        if (node->prev) objalloc_node_of(pool, node->prev)->next = node->next;
        if (node->next) objalloc_node_of(pool, node->next)->prev = node->prev;
        if (pool->last == h) pool->last = node->prev;
        arrbuf_insert(&pool->free_handles, sizeof(uint32_t), &h);
    }
    arrbuf_clear(&pool->dead_handles);
}

void objalloc_reset(objalloc* pool) {
    arrbuf_clear(&pool->storage);
    arrbuf_clear(&pool->free_handles);
    arrbuf_clear(&pool->dead_handles);
    arrbuf_clear(&pool->nodes);
    pool->last = 0;
}

void objalloc_end(objalloc* pool) {
    arrbuf_free(&pool->storage);
    arrbuf_free(&pool->free_handles);
    arrbuf_free(&pool->dead_handles);
    arrbuf_free(&pool->nodes);
    pool->last = 0;
}

// --- strview ---

strview* to_strview(strview* out, const char* text) {
    out->begin = reinterpret_cast<const uint8_t*>(text);
    out->end = out->begin + strlen(text);
    return out;
}

strview* to_strview_buffer(strview* out, const void* bytes, uint64_t n) {
    out->begin = static_cast<const uint8_t*>(bytes);
    out->end = out->begin + n;
    return out;
}

// End of the character at p: its lead byte and the continuation bytes that
// follow it, at most as many as the lead announces, cut short by the end of
// the view. A broken sequence thus never swallows the delimiter after it.
static inline const uint8_t* strview_char_end(const uint8_t* p, const uint8_t* end) {
    const uint8_t* q = p + 1;
    if (*p < 0xC0) return q;
    const int32_t len = utf8_lead_length(*p);
    while (q < end && q - p < len && (*q & 0xC0) == 0x80) q++;
    return q;
}

// An ASCII byte is its own code point, so nearly every byte of a map or font
// file is told apart without decoding; the rest take the general path.
static inline bool strview_is_delim(const uint8_t* p, const uint8_t* end, const char* delim) {
    if (*p < 0x80) {
        if (*p == 0) return true;
        for (const char* d = delim; *d; d++)
            if ((uint8_t)*d == *p) return true;
        return false;
    }
    strview ch{p, end};
    int32_t cp = utf8_decode(&ch);
    if (cp < 0) return false;
    for (const char* d = delim; *d; d++)
        if ((int32_t)(uint8_t)*d == cp) return true;
    return false;
}

strview* strview_token(strview* out, strview* src, const char* delim) {
    if (src->begin == src->end) {
        *out = strview{src->begin, src->begin};
        return out;
    }
    while (src->begin < src->end && strview_is_delim(src->begin, src->end, delim))
        src->begin = strview_char_end(src->begin, src->end);
    if (src->begin == src->end) {
        *out = strview{src->end, src->end};
        return out;
    }
    const uint8_t* p = src->begin;
    while (p < src->end && !strview_is_delim(p, src->end, delim)) p = strview_char_end(p, src->end);
    *out = strview{src->begin, p};
    src->begin = (p < src->end) ? strview_char_end(p, src->end) : src->end;
    return out;
}

int32_t strview_cmp(const strview* view, const char* text) {
    int64_t view_len = view->end - view->begin;
    int64_t text_len = (int64_t)strlen(text);
    if (view_len != text_len) return (int32_t)(view_len - text_len);
    if (view_len == 0) return 0;
    return memcmp(view->begin, text, (size_t)view_len);
}

// Decimal digits in [p, end) into *value, stopping at the first byte that is
// not a digit or at the digit that would take the value past limit: a number
// that wrapped would load as some other number. 1 when every byte was taken.
static int strview_digits(const uint8_t* p, const uint8_t* end, int64_t limit, int64_t* value) {
    *value = 0;
    for (; p < end; p++) {
        if (*p < '0' || *p > '9') return 0;
        int64_t next = *value * 10 + (*p - '0');
        if (next > limit) return 0;
        *value = next;
    }
    return 1;
}

// An empty view is 0 (a missing number in a map line reads as 0), but a lone
// '-' is no number: refusing it keeps "size - 4" from reading as 0 x 4.
int strview_int(const strview* view, int32_t* out) {
    const uint8_t* p = view->begin;
    bool negative = p < view->end && *p == '-';
    if (negative) p++;
    int64_t value = 0;
    int ok = strview_digits(p, view->end, negative ? -(int64_t)INT32_MIN : INT32_MAX, &value);
    *out = (int32_t)(negative ? -value : value);
    return ok && !(negative && p == view->end);
}

// The integer part must fit 32 bits with its sign, as in strview_int. The
// value is the float nearest the decimal text (as strtod then a cast would
// give): the fraction's digits are read as one integer, and whole and
// fraction meet as one exact numerator over a power of ten, so the one
// division rounds once in double and the cast to float once more. Summing
// digit by digit in floats moved about one six-digit fraction in a hundred to
// a neighbouring float, so a rectangle saved with "%f" came back shifted.
// At most one point, so "1.2.3" is refused, and ".5" is a half.
int strview_float(const strview* view, float* out) {
    // Powers of ten that doubles hold exactly.
    static constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int32_t EXACT_POW10_MAX = 22;
    constexpr int32_t FRACTION_DIGITS_KEPT = 19;  // fit a uint64_t; later ones are far below float resolution
    constexpr uint64_t DOUBLE_EXACT_LIMIT = 1ull << 53;
    const uint8_t* p = view->begin;
    const uint8_t* end = view->end;
    *out = 0.0f;
    bool negative = p < end && *p == '-';
    if (negative) p++;
    const uint8_t* dot = p < end ? static_cast<const uint8_t*>(memchr(p, '.', (size_t)(end - p))) : nullptr;
    const uint8_t* integer_end = dot ? dot : end;
    const uint8_t* fraction = dot ? dot + 1 : end;
    if (fraction < end && memchr(fraction, '.', (size_t)(end - fraction))) return 0;
    // "-", "." and "-." hold no digit at all.
    if ((negative || dot) && p == integer_end && fraction == end) return 0;
    int64_t whole = 0;
    if (!strview_digits(p, integer_end, negative ? -(int64_t)INT32_MIN : INT32_MAX, &whole)) return 0;
    *out = (float)whole;
    // The fraction is digits / 10^exponent; leading zeros only raise the exponent.
    uint64_t digits = 0;
    int32_t kept = 0, exponent = 0;
    for (const uint8_t* q = fraction; q < end; q++) {
        if (*q < '0' || *q > '9') return 0;
        if (kept == FRACTION_DIGITS_KEPT) continue;
        if (digits == 0 && *q == '0') {
            exponent++;
            continue;
        }
        digits = digits * 10 + (uint64_t)(*q - '0');
        kept++;
        exponent++;
    }
    const auto unsigned_whole = (uint64_t)whole;
    bool exact = digits < DOUBLE_EXACT_LIMIT && exponent <= EXACT_POW10_MAX &&
                 (whole == 0 || (exponent <= FRACTION_DIGITS_KEPT &&
                                 unsigned_whole <= (DOUBLE_EXACT_LIMIT - digits) / (uint64_t)POW10[exponent]));
    double value;
    if (exact)
        value = (double)(whole == 0 ? digits : unsigned_whole * (uint64_t)POW10[exponent] + digits) / POW10[exponent];
    else
        value = (double)whole + (double)digits / std::pow(10.0, exponent);  // beyond 15 or so digits in all
    if (negative) value = -value;
    *out = (float)value;
    return 1;
}

char* strview_str(const strview* view) {
    size_t len = (size_t)(view->end - view->begin);
    const void* nul = len ? memchr(view->begin, 0, len) : nullptr;
    if (nul) len = (size_t)(static_cast<const uint8_t*>(nul) - view->begin);
    char* text = static_cast<char*>(emalloc(len + 1));
    if (len) memcpy(text, view->begin, len);
    text[len] = 0;
    return text;
}

// --- utf8 ---

int32_t utf8_lead_length(uint8_t lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

int32_t utf8_decode(const strview* view) {
    if (view->begin >= view->end) return -1;
    uint8_t lead = view->begin[0];
    if (lead < 0x80) return lead;
    if (lead < 0xC0) return -1;
    int32_t len = utf8_lead_length(lead);
    if (view->end - view->begin < len) return -1;
    static constexpr uint8_t payload_mask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    int32_t cp = lead & payload_mask[len];
    for (int32_t i = 1; i < len; i++) cp = (cp << 6) | (view->begin[i] & 0x3F);
    return cp;
}

void utf8_advance(const uint8_t** cursor) {
    *cursor += utf8_lead_length(**cursor);
}

static bool utf8_is_continuation(uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

int32_t utf8_multibyte_next(const strview* view, int32_t i) {
    int32_t length = (int32_t)(view->end - view->begin);
    int32_t at = i + 1;
    while (at < length && utf8_is_continuation(view->begin[at])) at++;
    if (at > length) at = length;
    return at - i;
}

int32_t utf8_multibyte_prev(const strview* view, int32_t i) {
    int32_t at = i - 1;
    while (at >= 0 && utf8_is_continuation(view->begin[at])) at--;
    if (at < 0) at = 0;
    return i - at;
}

// The decoder above is lenient, being fed only from files and events it
// steps through; text that is kept (typed into a field, then a path) is held
// to the strict form first, so every lead byte is followed by exactly its
// continuation bytes and each code point has one encoding.
bool utf8_is_valid(const strview* view) {
    static constexpr int32_t smallest_of_length[5] = {0, 0, 0x80, 0x800, 0x10000};
    constexpr int32_t UTF8_LAST_CODE_POINT = 0x10FFFF;
    constexpr int32_t UTF8_SURROGATE_FIRST = 0xD800, UTF8_SURROGATE_LAST = 0xDFFF;
    const uint8_t* p = view->begin;
    while (p < view->end) {
        const uint8_t lead = *p;
        if (lead < 0x80) {
            p++;
            continue;
        }
        if (lead < 0xC0) return false;  // a continuation byte without a lead
        if (lead > 0xF4) return false;  // would start a code point past U+10FFFF, or is no lead at all
        const int32_t len = utf8_lead_length(lead);
        if (view->end - p < len) return false;  // cut short
        static constexpr uint8_t payload_mask[5] = {0, 0, 0x1F, 0x0F, 0x07};
        int32_t cp = lead & payload_mask[len];
        for (int32_t i = 1; i < len; i++) {
            if (!utf8_is_continuation(p[i])) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < smallest_of_length[len] || cp > UTF8_LAST_CODE_POINT) return false;  // overlong, or past Unicode
        if (cp >= UTF8_SURROGATE_FIRST && cp <= UTF8_SURROGATE_LAST) return false;
        p += len;
    }
    return true;
}

// --- fbuf ---

int fbuf_open(fbuf* f, const char* path, const char* mode, const allocator* alloc) {
    f->file = fopen(path, mode);
    if (!f->file) return 1;
    arrbuf_init_allocator(&f->buffer, alloc);
    return 0;
}

// A carriage return just before the delimiter is dropped, so files written on
// systems with CRLF line ends read exactly like their LF twins.
int32_t fbuf_read_line(fbuf* f, int delim) {
    check_buffer_initialized(&f->buffer);
    arrbuf_clear(&f->buffer);
    int c;
    while ((c = fgetc(f->file)) != EOF && c != delim) {
        uint8_t byte = (uint8_t)c;
        arrbuf_insert(&f->buffer, 1, &byte);
    }
    if (c == delim && f->buffer.size && f->buffer.data[f->buffer.size - 1] == '\r') f->buffer.size--;
    if (f->buffer.size == 0) return -1;
    return (int32_t)f->buffer.size;
}

uint8_t* fbuf_data(const fbuf* f) {
    return f->buffer.data;
}

int32_t fbuf_data_size(const fbuf* f) {
    return (int32_t)f->buffer.size;
}

strview* fbuf_data_view(strview* out, const fbuf* f) {
    out->begin = f->buffer.data;
    out->end = f->buffer.data + f->buffer.size;
    return out;
}

void fbuf_close(fbuf* f) {
    arrbuf_free(&f->buffer);
    fclose(f->file);
    f->file = nullptr;
}

// The length comes from seeking; the count actually read is what len reports,
// so a file that shrinks (or translates line ends) never leaves garbage counted.
void* read_file(const char* path, int32_t* len) {
    FILE* file = fopen(path, "r");
    if (!file) return nullptr;
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    fseek(file, 0, SEEK_SET);
    if (length < 0) length = 0;
    int32_t expected = (int32_t)length;
    if (expected < 0) expected = 0;
    void* block = emalloc((size_t)expected + 1);
    size_t got = fread(block, 1, (size_t)expected, file);
    fclose(file);
    if (len) *len = (int32_t)got;
    return block;
}

uint8_t* read_regular_file(const char* path, int64_t max_bytes, int64_t* size, char* problem, size_t problem_size) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        snprintf(problem, problem_size, "%s", strerror(errno));
        return nullptr;
    }
    struct stat info;
    uint8_t* text = nullptr;
    if (fstat(fd, &info) != 0)
        snprintf(problem, problem_size, "%s", strerror(errno));
    else if (S_ISDIR(info.st_mode))
        snprintf(problem, problem_size, "is a directory");
    else if (!S_ISREG(info.st_mode))
        snprintf(problem, problem_size, "is not a regular file");
    else if (info.st_size > max_bytes)
        snprintf(problem, problem_size, "%lld bytes, more than the %lld it may hold", (long long)info.st_size,
                 (long long)max_bytes);
    else if (!(text = static_cast<uint8_t*>(malloc((size_t)info.st_size + 1))))
        snprintf(problem, problem_size, "out of memory for %lld bytes", (long long)info.st_size);
    int64_t got = 0;
    while (text && got < info.st_size) {
        ssize_t n = read(fd, text + got, (size_t)(info.st_size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            snprintf(problem, problem_size, "%s", strerror(errno));
            free(text);
            text = nullptr;
        }
        if (n <= 0) break;  // a file that shrank meanwhile is read as far as it goes
        got += n;
    }
    close(fd);
    if (!text) return nullptr;
    text[got] = 0;
    *size = got;
    return text;
}

// --- diag_limit ---

bool diag_limit_take(diag_limit* limit) {
    if (limit->printed < DIAG_LINES_PER_LOAD) {
        limit->printed++;
        return true;
    }
    limit->held_back++;
    return false;
}

void diag_limit_end(diag_limit* limit) {
    if (limit->held_back > 0) printf("... and %d more\n", limit->held_back);
    *limit = {};
}
