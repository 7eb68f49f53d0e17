// Tests that need a program the machine may lack (Xvfb, xdotool, tiled, the
// game beside the test): where it is missing they are skipped, and CTest says
// "Skipped", not "Passed". In CI (CI=true) scripts/install-deps.sh has
// installed every one of them, so a missing one is a failure there: a suite
// that skipped its end-to-end cases must not come out green.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

// CI sets CI=true; "false", "0" or nothing is a developer's machine.
inline bool needs_tool_in_ci() {
    const char* ci = getenv("CI");
    return ci && *ci && strcmp(ci, "false") != 0 && strcmp(ci, "0") != 0;
}

// Whether `name` is an executable in one of PATH's folders.
inline bool needs_tool_installed(const char* name) {
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Skips the test (or, in CI, fails it) and returns from the calling function.
// The message is a chain of << pieces, as gtest's own macros take, so it
// cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define NEEDS_TOOL_MISSING(message)                                                                                    \
    do {                                                                                                               \
        if (needs_tool_in_ci())                                                                                        \
            GTEST_FAIL() << message << " (in CI every tool a test needs is installed)";                                \
        else                                                                                                           \
            GTEST_SKIP() << message;                                                                                   \
    } while (0)
// NOLINTEND(bugprone-macro-parentheses)

// Skips or fails, as above, unless the program `name` is installed.
#define NEEDS_TOOL(name)                                                                                               \
    do {                                                                                                               \
        if (!needs_tool_installed(name)) NEEDS_TOOL_MISSING((name) << " is not installed");                            \
    } while (0)
