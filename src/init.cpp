// Program entry, main loop and game-state machine; also the cache-line
// allocator that every object pool takes its storage from. Relies on SDL.
#include "init.hpp"

#include <SDL.h>

#include <cstdlib>

// --- cache-line allocator ---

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
