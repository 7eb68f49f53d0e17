// End-to-end driver: a private Xvfb display, the real build/tilecast in it
// with its standard output captured, xdotool input, window screenshots
// decoded with stb_image, and a graceful close (WM_DELETE_WINDOW) sent with
// libX11 opened at run time, since bare Xvfb has no window manager.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

using clock = std::chrono::steady_clock;

// Descriptor number on which a child receives the one extra pipe it is given.
constexpr int E2E_PASSED_FD = 3;
// Generous deadlines: a loaded 2-core machine renders with llvmpipe slowly,
// and a wait only runs to its deadline when the check is failing anyway.
constexpr double E2E_START_TIMEOUT_S = 60.0;
constexpr double E2E_WAIT_TIMEOUT_S = 30.0;
constexpr int E2E_POLL_MS = 20;
// Input the UI reads from events arrives in order whatever the frame rate, so
// this pause is only courtesy; input read once a frame (the player's keys and
// held buttons) is held until its effect is seen (hold_key_until, hold_button_until).
constexpr int E2E_PRESS_MS = 50;

inline void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until `done` holds or the time runs out; says which.
inline bool wait_for(const std::function<bool()>& done, double timeout_s = E2E_WAIT_TIMEOUT_S) {
    const auto deadline = clock::now() + std::chrono::duration<double>(timeout_s);
    while (clock::now() < deadline) {
        if (done()) return true;
        sleep_ms(E2E_POLL_MS);
    }
    return done();
}

// --- child processes (argument vectors only, never a shell) ---

struct child {
    pid_t pid = -1;
    int out_fd = -1;  // read end of the child's stdout+stderr, or -1
};

// Starts argv[0] (looked up on PATH) with `env` added to this process's
// environment; with `capture`, stdout and stderr go to a pipe; a `pass_fd`
// other than -1 reaches the child as descriptor E2E_PASSED_FD.
inline child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool capture,
                   int pass_fd = -1) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& add : env)
            if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0) replaced = true;
        if (!replaced) env_strings.push_back(entry);
    }
    for (const std::string& add : env) env_strings.push_back(add);
    std::vector<char*> envp, args;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (capture) {
        if (pipe2(fds, O_CLOEXEC) != 0) return {};
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, E2E_PASSED_FD);  // dup2 drops close-on-exec
    child c;
    if (posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
        close(fds[1]);
        c.out_fd = fds[0];
    }
    return c;
}

// Runs a short command to its end; returns its exit status (-1 on a signal
// or a failed start) and, if asked, its standard output.
inline int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    child c = spawn(argv, {}, out != nullptr);
    if (c.pid < 0) return -1;
    if (out) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(c.out_fd, buffer, sizeof buffer)) > 0) out->append(buffer, (size_t)got);
        close(c.out_fd);
    }
    int status = 0;
    if (waitpid(c.pid, &status, 0) != c.pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reaps the child if it has ended; *status gets its exit code (or -1 for a signal).
inline bool reap(pid_t pid, int* status) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

inline void stop(pid_t pid) {
    if (pid <= 0) return;
    int status;
    if (reap(pid, &status)) return;
    kill(pid, SIGTERM);
    if (wait_for([&] { return reap(pid, &status); }, 3.0)) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// --- the X display ---

struct display {
    pid_t pid = -1;
    std::string name;  // ":N"
};

// Starts Xvfb on a display it picks itself (-displayfd): the server claims a
// free number by binding its socket, which only one process can do, and then
// writes the number down a pipe. Choosing a number here and starting a server
// on it would race other suites started at the same moment.
inline display start_display() {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    // Larger than the window so a grown window stays on screen.
    child x =
        spawn({"Xvfb", "-displayfd", std::to_string(E2E_PASSED_FD), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
              {}, false, fds[1]);
    close(fds[1]);
    if (x.pid < 0) {
        close(fds[0]);
        return {};
    }
    // The number arrives as a line once the server accepts connections; an
    // end of file first means the server gave up.
    std::string number;
    const auto deadline = clock::now() + std::chrono::duration<double>(E2E_START_TIMEOUT_S);
    while (number.find('\n') == std::string::npos && clock::now() < deadline) {
        pollfd readable{fds[0], POLLIN, 0};
        if (poll(&readable, 1, E2E_POLL_MS) <= 0) continue;
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, (size_t)got);
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos || end == 0 || number.find_first_not_of("0123456789") != end) {
        stop(x.pid);
        return {};
    }
    return {x.pid, ":" + number.substr(0, end)};
}

// --- the game ---

struct program {
    child proc;
    std::string display_name;
    std::string window;  // X window id as xdotool prints it
    std::mutex out_mutex;
    std::string out;  // everything the program printed so far
    std::thread reader;
    bool exited = false;
    int exit_status = -1;
};

inline std::string program_output(program* p) {
    std::lock_guard<std::mutex> lock(p->out_mutex);
    return p->out;
}

inline bool output_has(program* p, const std::string& text) {
    return program_output(p).find(text) != std::string::npos;
}

inline bool wait_output(program* p, const std::string& text, double timeout_s = E2E_WAIT_TIMEOUT_S) {
    return wait_for([&] { return output_has(p, text); }, timeout_s);
}

// The complete lines (with their line feeds) of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

// Complete output lines that contain `text`.
inline int count_lines(program* p, const std::string& text) {
    int n = 0;
    for (const std::string& line : lines_of(program_output(p)))
        if (line.find(text) != std::string::npos) n++;
    return n;
}

// Waits for a complete line containing `text`, beyond the first `seen` such
// lines (count_lines before an action gives `seen`, so only a new line counts).
inline bool wait_for_line(program* p, const std::string& text, int seen = 0, double timeout_s = E2E_WAIT_TIMEOUT_S) {
    return wait_for([&] { return count_lines(p, text) > seen; }, timeout_s);
}

// Statistics lines printed so far (one a second while frames are drawn).
inline int stats_count(program* p) {
    return count_lines(p, "FPS: ");
}

// Waits for `more` statistics lines beyond those printed now: proof that the
// main loop has run for about that many seconds since.
inline bool wait_for_stats(program* p, int more = 1, double timeout_s = E2E_WAIT_TIMEOUT_S) {
    const int seen = stats_count(p);
    return wait_for([&] { return stats_count(p) >= seen + more; }, timeout_s);
}

inline std::string xdo_display_env(const program* p) {
    return "DISPLAY=" + p->display_name;
}

inline int xdo(const program* p, std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "xdotool");
    // xdotool reads the display from the environment; the tests own theirs.
    setenv("DISPLAY", p->display_name.c_str(), 1);
    return run(args, out);
}

// The window's title as xdotool reads it, without its line break.
inline std::string window_title(const program* p) {
    std::string out;
    if (xdo(p, {"getwindowname", p->window}, &out) != 0) return "";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The game binary beside this test executable, started from the current
// folder (CTest runs tests from the repository root, where the assets are).
inline std::string game_path() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "build/tilecast";
    self[n] = 0;
    std::string path = self;
    return path.substr(0, path.rfind('/')) + "/tilecast";
}

// Starts the game, then waits for its framebuffer line and its window.
inline bool start_program(program* p, const std::string& display_name, const std::vector<std::string>& extra_env,
                          const std::vector<std::string>& args = {}) {
    p->display_name = display_name;
    // Uncapped unless a test says otherwise: the suite waits on statistics
    // lines, which an idle, paced editor would not print.
    std::vector<std::string> env = {"DISPLAY=" + display_name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                    "TILECAST_UNCAPPED=1"};
    // An extra setting replaces a default of the same name (the first of two would win).
    for (const std::string& add : extra_env) {
        const std::string key = add.substr(0, add.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; });
        env.push_back(add);
    }
    std::vector<std::string> argv = {game_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    p->proc = spawn(argv, env, true);
    if (p->proc.pid < 0) return false;
    p->reader = std::thread([p] {
        char buffer[4096];
        ssize_t got;
        while ((got = read(p->proc.out_fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard<std::mutex> lock(p->out_mutex);
            p->out.append(buffer, (size_t)got);
        }
    });
    if (!wait_output(p, "framebuffer status GL_FRAMEBUFFER_COMPLETE", E2E_START_TIMEOUT_S)) return false;
    return wait_for(
        [&] {
            std::string ids;
            if (xdo(p, {"search", "--class", "^tilecast$"}, &ids) != 0 || ids.empty()) return false;
            p->window = ids.substr(0, ids.find('\n'));
            return true;
        },
        E2E_START_TIMEOUT_S);
}

inline bool program_ended(program* p) {
    if (!p->exited && p->proc.pid > 0) p->exited = reap(p->proc.pid, &p->exit_status);
    return p->exited;
}

inline void finish_program(program* p) {
    if (p->proc.pid > 0 && !program_ended(p)) {
        stop(p->proc.pid);
        p->exited = true;
    }
    if (p->reader.joinable()) p->reader.join();
    if (p->proc.out_fd >= 0) close(p->proc.out_fd);
    p->proc.out_fd = -1;
}

// --- input ---

inline void move_to(program* p, int x, int y) {
    xdo(p, {"mousemove", "--window", p->window, std::to_string(x), std::to_string(y)});
}

// A press and its release in one xdotool call, no delay between: both
// usually reach the program within one frame, as a touchpad tap does.
inline void tap(program* p, int button = 1) {
    xdo(p, {"mousedown", std::to_string(button), "mouseup", std::to_string(button)});
}

inline void press(program* p, int button) {
    xdo(p, {"mousedown", std::to_string(button)});
    sleep_ms(E2E_PRESS_MS);
    xdo(p, {"mouseup", std::to_string(button)});
}

inline void click(program* p, int x, int y, int button = 1) {
    move_to(p, x, y);
    sleep_ms(E2E_PRESS_MS);  // let a frame see the pointer there (hot) before the press
    press(p, button);
    sleep_ms(E2E_PRESS_MS);
}

// Press at one point, move in steps, release at the other.
inline void drag(program* p, int x0, int y0, int x1, int y1, int button = 1) {
    move_to(p, x0, y0);
    sleep_ms(E2E_PRESS_MS);
    xdo(p, {"mousedown", std::to_string(button)});
    sleep_ms(E2E_PRESS_MS);
    constexpr int steps = 4;
    for (int i = 1; i <= steps; i++) {
        move_to(p, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        sleep_ms(20);
    }
    sleep_ms(E2E_PRESS_MS);
    xdo(p, {"mouseup", std::to_string(button)});
    sleep_ms(E2E_PRESS_MS);
}

inline void type_text(program* p, const std::string& text) {
    xdo(p, {"type", "--delay", "15", "--", text});
    sleep_ms(E2E_PRESS_MS);
}

inline void hold_key(program* p, const std::string& key, int ms) {
    xdo(p, {"keydown", key});
    sleep_ms(ms);
    xdo(p, {"keyup", key});
}

// Keeps a key down until `done` holds (it is polled, typically on a
// screenshot) or the deadline passes; the key is released either way.
inline bool hold_key_until(program* p, const std::string& key, const std::function<bool()>& done,
                           double timeout_s = E2E_WAIT_TIMEOUT_S) {
    xdo(p, {"keydown", key});
    const bool seen = wait_for(done, timeout_s);
    xdo(p, {"keyup", key});
    return seen;
}

// The same for a mouse button, pressed where the pointer is.
inline bool hold_button_until(program* p, int button, const std::function<bool()>& done,
                              double timeout_s = E2E_WAIT_TIMEOUT_S) {
    xdo(p, {"mousedown", std::to_string(button)});
    const bool seen = wait_for(done, timeout_s);
    xdo(p, {"mouseup", std::to_string(button)});
    return seen;
}

// --- screenshots ---

struct rgb {
    int r, g, b;
};

struct shot {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // RGB rows
    rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const unsigned char* p = &pixels[((size_t)y * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// The window's content now, through ImageMagick's import.
inline shot screenshot(program* p, const std::string& save_as = "") {
    char name[] = "/tmp/tilecast_e2e_XXXXXX.png";
    int fd = mkstemps(name, 4);
    shot s;
    if (fd < 0) return s;
    close(fd);
    setenv("DISPLAY", p->display_name.c_str(), 1);
    if (run({"import", "-window", p->window, name}) == 0) {
        int channels = 0;
        unsigned char* data = stbi_load(name, &s.width, &s.height, &channels, 3);
        if (data) {
            s.pixels.assign(data, data + (size_t)s.width * s.height * 3);
            stbi_image_free(data);
        }
    }
    if (!save_as.empty())
        rename(name, save_as.c_str());
    else
        unlink(name);
    return s;
}

// Takes screenshots until one passes `check` or the deadline passes; *out
// gets the last one taken either way, so a failing check can still report it.
inline bool wait_for_shot(program* p, const std::function<bool(const shot&)>& check, shot* out = nullptr,
                          double timeout_s = E2E_WAIT_TIMEOUT_S) {
    shot last;
    const bool seen = wait_for(
        [&] {
            last = screenshot(p);
            return last.width > 0 && check(last);
        },
        timeout_s);
    if (out) *out = std::move(last);
    return seen;
}

// Pixels of the region [x0, x1) x [y0, y1) whose colour differs between two shots.
inline int pixels_changed(const shot& a, const shot& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            rgb c = a.at(x, y), d = b.at(x, y);
            if (c.r != d.r || c.g != d.g || c.b != d.b) n++;
        }
    return n;
}

// Waits until more than `at_least` pixels of the region differ from `before`
// (the whole window when no region is given).
inline bool wait_for_pixels_change(program* p, const shot& before, shot* out = nullptr, int x0 = 0, int y0 = 0,
                                   int x1 = 1 << 20, int y1 = 1 << 20, int at_least = 0,
                                   double timeout_s = E2E_WAIT_TIMEOUT_S) {
    return wait_for_shot(
        p,
        [&](const shot& s) {
            if (s.width != before.width || s.height != before.height) return true;
            return pixels_changed(before, s, x0, y0, std::min(x1, s.width), std::min(y1, s.height)) > at_least;
        },
        out, timeout_s);
}

// Waits until two screenshots in a row are the same: the frames have caught
// up with the input sent so far and nothing moves. The last one is returned.
inline shot wait_for_still_shot(program* p, double timeout_s = E2E_WAIT_TIMEOUT_S) {
    shot previous = screenshot(p), current;
    wait_for(
        [&] {
            current = screenshot(p);
            const bool same = current.width > 0 && current.width == previous.width &&
                              current.height == previous.height && current.pixels == previous.pixels;
            previous = current;
            return same;
        },
        timeout_s);
    return current;
}

// --- closing like a user: the window manager's close message ---

// Bare Xvfb has no window manager, so no title-bar close button exists and
// xdotool's windowclose destroys the window under the program. The message a
// window manager sends for the close button is sent here instead. Xlib's own
// header defines macros (None, Bool, Status) that break GoogleTest, so the
// few types needed are declared here with Xlib's layout on LP64.
struct x_client_message {
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    unsigned long window;
    unsigned long message_type;
    int format;
    long data[5];
};
union x_event {
    x_client_message client;
    long pad[24];  // XEvent's size
};
static_assert(sizeof(x_event) == 192, "XEvent is 24 longs");
static_assert(offsetof(x_client_message, window) == 32 && offsetof(x_client_message, message_type) == 40 &&
                  offsetof(x_client_message, format) == 48 && offsetof(x_client_message, data) == 56,
              "XClientMessageEvent layout on LP64");
constexpr int X_CLIENT_MESSAGE = 33;  // ClientMessage

inline bool send_close_request(const program* p) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return false;
    auto open_display = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(x11, "XInternAtom"));
    auto send_event = reinterpret_cast<int (*)(void*, unsigned long, int, long, x_event*)>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
    auto close_display = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (open_display && intern_atom && send_event && flush && close_display) {
        if (void* dpy = open_display(p->display_name.c_str())) {
            x_event event;
            memset(&event, 0, sizeof event);
            event.client.type = X_CLIENT_MESSAGE;
            event.client.window = strtoul(p->window.c_str(), nullptr, 10);
            event.client.message_type = intern_atom(dpy, "WM_PROTOCOLS", 0);
            event.client.format = 32;
            event.client.data[0] = (long)intern_atom(dpy, "WM_DELETE_WINDOW", 0);
            event.client.data[1] = 0;  // CurrentTime
            sent = send_event(dpy, event.client.window, 0, 0, &event) != 0;
            flush(dpy);
            close_display(dpy);
        }
    }
    dlclose(x11);
    return sent;
}

// --- sound: SDL's disk audio driver writes the mixed output, raw s16 stereo ---

// The samples the program has mixed so far (16-bit values, left and right interleaved).
inline std::vector<int16_t> disk_audio(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Index of the first non-zero value at or after `from`, or -1 when all is silent.
inline long first_sound(const std::vector<int16_t>& samples, size_t from = 0) {
    for (size_t i = from; i < samples.size(); i++)
        if (samples[i] != 0) return (long)i;
    return -1;
}

// --- files ---

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Waits until the file exists and, if given, its content passes `check`.
inline bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& check = nullptr,
                          double timeout_s = E2E_WAIT_TIMEOUT_S) {
    return wait_for(
        [&] {
            if (access(path.c_str(), F_OK) != 0) return false;
            return !check || check(read_file(path));
        },
        timeout_s);
}

}  // namespace e2e
