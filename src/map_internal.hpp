// What the map's own files share and nobody else calls: the last-problem
// text and its reporter, the silent allocation the readers word themselves,
// and the text reader and writer pieces the file module calls.
#pragma once

#include "map.hpp"

#include <cstdint>

// --- record (map.cpp) ---
constexpr int32_t MAP_PROBLEM_BYTES = 512;
extern char map_problem[MAP_PROBLEM_BYTES];  // the last diagnostic line, "" when none
void map_report(const char* format, ...)
    __attribute__((format(printf, 1, 2)));  // printed line, also kept in map_problem
int64_t map_layer_cells(int32_t width,
                        int32_t height);  // W x H in 64 bits, or -1 when a side or the count is out of range
map* map_alloc_block(int32_t width, int32_t height);       // map_alloc without a word; null when out of range or memory
void map_prefer_large_pages(void* block, uint64_t bytes);  // a hint for a large block about to be written whole

// --- our text format (map_text.cpp) ---
map* map_text_read_file(
    const char* path, int fd,
    int64_t file_bytes);  // the map the file holds, read up to file_bytes; or null (diagnostic printed)
int map_write_all(int fd, const char* text, uint64_t length);  // every byte written, EINTR retried; 0 or errno
