// Start-up against bare programs: from exec to the first presented frame, for
// the game (build/tilecast) and for build/startup_bare, which opens the same
// window and GLES context and presents one cleared frame; a second row gives
// the bare program the game's shaders to compile and link first (--shaders).
// A preloaded probe (startup_probe) records the time of the first buffer swap
// and ends the process there. Run from the repository root.
#include "bench_compare.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int ROUNDS = 9;
constexpr double TARGET_SPEEDUP_BARE = 0.8;      // ours within 1.25 times a window that only clears
constexpr double TARGET_SPEEDUP_SHADERS = 0.77;  // ours within 1.3 times the bare window with our shaders

std::string build_dir;
std::string probe_file;

// Milliseconds from the spawn to the child's first presented frame; dies when
// the child ends without presenting one.
double run_to_first_frame(const std::string& program, const char* option = nullptr) {
    remove(probe_file.c_str());
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; e++) env_strings.emplace_back(*e);
    env_strings.push_back("LD_PRELOAD=" + build_dir + "/libstartup_probe.so");
    env_strings.push_back("TILECAST_STARTUP_PROBE=" + probe_file);
    std::vector<char*> env;
    env.reserve(env_strings.size() + 1);
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string path = build_dir + "/" + program;
    char* argv[] = {path.data(), const_cast<char*>(option), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    double start = bench_now_ns();
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data()) != 0) {
        fprintf(stderr, "startup_peer_bench: cannot start %s\n", path.c_str());
        exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    FILE* f = fopen(probe_file.c_str(), "r");
    long long presented = 0;
    if (!f || fscanf(f, "%lld", &presented) != 1) {
        fprintf(stderr, "startup_peer_bench: %s ended without presenting a frame\n", path.c_str());
        exit(1);
    }
    fclose(f);
    return ((double)presented - start) / 1e6;
}

}  // namespace

int main(int, char** argv) {
    std::string self = argv[0];
    build_dir = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
    probe_file = "/tmp/tilecast-startup-probe-" + std::to_string(getpid());
    // Headless, like the tests, unless the caller chose drivers.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TILECAST_UNCAPPED", "1", 1);  // the loop as fast as it goes, as the peer's
    printf("startup: same work both sides: exec to the first presented frame of an 800 x 600 GLES 3.1 window "
           "(video driver %s); ours also compiles its shaders, starts every subsystem and the editor; the "
           "second row's peer compiles and links the game's shaders too; figures are ms\n",
           getenv("SDL_VIDEODRIVER"));
    bench_medians bare = bench_interleave(
        ROUNDS, [] { return run_to_first_frame("tilecast"); }, [] { return run_to_first_frame("startup_bare"); });
    bench_report("startup_vs_bare_window", bare, "ms", TARGET_SPEEDUP_BARE);
    bench_medians shaders = bench_interleave(
        ROUNDS, [] { return run_to_first_frame("tilecast"); },
        [] { return run_to_first_frame("startup_bare", "--shaders"); });
    bench_report("startup_vs_bare_window_with_shaders", shaders, "ms", TARGET_SPEEDUP_SHADERS);
    remove(probe_file.c_str());
    return 0;
}
