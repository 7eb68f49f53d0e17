// Installed program: `cmake --install` into a temporary prefix, then the
// installed binary started from another folder (offscreen video, dummy audio)
// must find every asset and run to its first statistics line, and end with
// status 0 on SIGTERM; with the installed assets gone it must say where it
// looked in one line and end with status 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

struct run_result {
    std::string output;  // everything the program printed on standard output
    int status = -1;     // exit status, or -1 if it did not exit normally
    bool saw_stats = false;
};

// Starts `program` in `cwd` and reads its output until the first statistics
// line (then SIGTERM) or its exit; a generous deadline, since a busy machine
// compiles the shaders slowly.
run_result run_until_stats(const std::string& program, const std::string& cwd) {
    constexpr auto DEADLINE = std::chrono::seconds(120);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TILECAST_UNCAPPED", "1", 1);  // a statistics line comes only while frames are drawn
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    run_result result;
    auto start = std::chrono::steady_clock::now();
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, (size_t)n);
        if (!result.saw_stats && result.output.find("FPS: ") != std::string::npos) {
            result.saw_stats = true;
            kill(pid, SIGTERM);
        }
        if (std::chrono::steady_clock::now() - start > DEADLINE) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string make_temp_dir(const char* name) {
    std::string pattern = ::testing::TempDir() + name + "_XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
}

}  // namespace

TEST(Install, InstalledProgramFindsItsAssetsFromAnyFolderAndSaysWhenTheyAreGone) {
    std::string prefix = make_temp_dir("tilecast_prefix"), elsewhere = make_temp_dir("tilecast_elsewhere");
    std::string install =
        std::string("cmake --install '") + TILECAST_BUILD_DIR + "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(system(install.c_str()), 0) << install;
    for (const char* file :
         {"/bin/tilecast", "/share/tilecast/shaders/default.vsh", "/share/tilecast/fonts/bmfiles/roboto-slab.fnt",
          "/share/applications/tilecast.desktop", "/share/icons/hicolor/64x64/apps/tilecast.png",
          "/share/tilecast/maps/demo.txt", "/share/tilecast/maps/demo.tmx"})
        EXPECT_EQ(access((prefix + file).c_str(), R_OK), 0) << file;

    run_result installed = run_until_stats(prefix + "/bin/tilecast", elsewhere);
    EXPECT_TRUE(installed.saw_stats) << installed.output;
    EXPECT_EQ(installed.status, 0) << installed.output;
    for (const char* complaint : {"cannot load", "file not found", "Could not", "cannot find", "cannot open"})
        EXPECT_EQ(installed.output.find(complaint), std::string::npos) << complaint << " in:\n" << installed.output;

    std::string remove_assets = "rm -rf '" + prefix + "/share/tilecast'";
    ASSERT_EQ(system(remove_assets.c_str()), 0);
    run_result bare = run_until_stats(prefix + "/bin/tilecast", elsewhere);
    EXPECT_FALSE(bare.saw_stats);
    EXPECT_EQ(bare.status, 1) << bare.output;
    EXPECT_EQ(std::count(bare.output.begin(), bare.output.end(), '\n'), 1) << bare.output;
    EXPECT_NE(bare.output.find("cannot find the game's assets"), std::string::npos) << bare.output;
    EXPECT_NE(bare.output.find(prefix + "/bin/../share/tilecast/"), std::string::npos) << bare.output;

    std::string cleanup = "rm -rf '" + prefix + "' '" + elsewhere + "'";
    ASSERT_EQ(system(cleanup.c_str()), 0);
}
