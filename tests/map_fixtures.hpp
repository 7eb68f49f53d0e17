// Helpers shared by the map tests: file names of this process and test alone,
// writing a file in one call, and a map's export as a string.
#pragma once

#include "map.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// prefix, process id, test name, suffix: CTest runs the cases in parallel
// processes, and other checkouts on the machine share the temporary folder.
// A parameterised test's name holds a slash, which a file name cannot.
inline std::string map_test_file_name(const std::string& prefix, const std::string& suffix) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return prefix + std::to_string(getpid()) + "_" + name + suffix;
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

// The whole file at `path`, or "" where it cannot be read.
inline std::string map_test_read_file(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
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
