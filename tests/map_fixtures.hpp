// Helpers shared by the map tests: file names of this process and test alone,
// writing a file in one call, and a map's export as a string.
#pragma once

#include "map.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// prefix, process id, test name, suffix: CTest runs the cases in parallel
// processes, and other checkouts on the machine share the temporary folder.
inline std::string map_test_file_name(const std::string& prefix, const std::string& suffix) {
    return prefix + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           suffix;
}

// Writes `contents` to `path` (replacing it) and returns the path.
inline std::string map_test_write_file(const std::string& path, const std::string& contents) {
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return path;
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
    return path;
}

// The map's export text; the export is terminated and holds no zero byte.
inline std::string map_test_export_text(const map* m) {
    uint64_t len = 0;
    char* text = map_export(m, &len);
    std::string out(text, len);
    EXPECT_EQ(text[len], '\0');
    EXPECT_EQ(strlen(text), len);
    free(text);
    return out;
}
