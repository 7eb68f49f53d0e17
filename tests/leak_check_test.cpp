// The leak checker of a sanitizer build over windowed runs: the program in an
// X display (where Mesa's driver unloads itself at exit with blocks still
// allocated) must end with status 0 when it leaks nothing of its own, and a
// buffer SDL hands the game that the game drops must still fail the run. In
// the normal build the first is a plain clean-exit check and the second is
// skipped.
#include "e2e_driver.hpp"
#include "needs_tool.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LEAK_TEST_SANITIZED 1
#endif

#ifdef LEAK_TEST_SANITIZED
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Buffers from SDL, dropped in a frame that has returned by the time the
// checker runs, so no live stack word still points at them.
__attribute__((noinline)) void drop_buffers_from_sdl() {
    for (int i = 0; i < 16; i++) {
        char* volatile copy = SDL_strdup("a buffer the game owns");
        (void)copy;
    }
}

}  // namespace

TEST(LeakCheck, AWindowedRunEndsWithStatusZero) {
    using namespace e2e;
    for (const char* tool : {"Xvfb", "xdotool"}) NEEDS_TOOL(tool);
    if (access(game_path().c_str(), X_OK) != 0) NEEDS_TOOL_MISSING("no game binary at " << game_path());
    display x = start_display();
    ASSERT_GT(x.pid, 0) << "Xvfb did not start";
    program game;
    const bool started = start_program(&game, x.name, {});
    const bool drew = started && wait_for_stats(&game);
    if (started) kill(game.proc.pid, SIGTERM);
    const bool ended = started && wait_for([&] { return program_ended(&game); }, E2E_START_TIMEOUT_S);
    finish_program(&game);
    stop(x.pid);
    ASSERT_TRUE(drew) << "the game did not start and draw: " << program_output(&game);
    ASSERT_TRUE(ended) << "the game did not end after SIGTERM";
    EXPECT_EQ(game.exit_status, 0) << program_output(&game);
}

// The suppressions name the GL driver's libraries, never SDL: its buffers are
// the game's to free, and one dropped is a leak like any of ours.
TEST(LeakCheck, ABufferFromSDLThatIsDroppedFailsTheRun) {
    if (!SANITIZED) GTEST_SKIP() << "only a sanitizer build checks for leaks";
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        drop_buffers_from_sdl();
        exit(0);  // the checker runs at exit
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status;
}
