// Program entry, main loop, game-state machine and the cache-line allocator.
#pragma once

#include "util.hpp"

// --- cache-line allocator (object pools) ---
allocator* cache_aligned_allocator(allocator* out);         // {null, cache_line_allocate, cache_line_deallocate}
void* cache_line_allocate(size_t size, void* user_data);    // CPU-cache-line aligned, whole lines; dies on exhaustion
void cache_line_deallocate(void* block, void* user_data);   // releases a cache_line_allocate block
