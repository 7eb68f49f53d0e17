// Program entry and main loop: assembles the game-state table from the
// editor's and the level's rows, routes events, keeps the statistics window.
// Relies on SDL, the GL loader and every subsystem's init/update/draw/end calls.
// Sections: game states, event routing, statistics, program.
#include "init.hpp"

#include "assets.hpp"

#include "audio.hpp"
#include "entity.hpp"
#include "graphics.hpp"
#include "graphics_font.hpp"
#include "graphics_scene.hpp"
#include "leak_check.hpp"
#include "level.hpp"
#include "physics.hpp"
#include "tile_map_editor.hpp"
#include "ui.hpp"

#include <glad/gles2.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// --- game states ---

global_state GLOBAL;

const game_state_handlers state_vtable[GAME_STATE_COUNT] = {
    // GAME_STATE_LEVEL_EDIT
    {GAME_STATE_LEVEL_EDIT_init, GAME_STATE_LEVEL_EDIT_end, GAME_STATE_LEVEL_EDIT_update, GAME_STATE_LEVEL_EDIT_render,
     GAME_STATE_LEVEL_EDIT_keyboard, GAME_STATE_LEVEL_EDIT_mouse_move, GAME_STATE_LEVEL_EDIT_mouse_button,
     GAME_STATE_LEVEL_EDIT_mouse_wheel, GAME_STATE_LEVEL_EDIT_close},
    // GAME_STATE_LEVEL
    {GAME_STATE_LEVEL_init, GAME_STATE_LEVEL_end, GAME_STATE_LEVEL_update, GAME_STATE_LEVEL_render,
     GAME_STATE_LEVEL_keyboard, GAME_STATE_LEVEL_mouse_move, GAME_STATE_LEVEL_mouse_button,
     GAME_STATE_LEVEL_mouse_wheel, GAME_STATE_LEVEL_close},
};

// --- event routing ---

namespace {

struct key_route {
    SDL_Scancode scancode;
    int32_t ui_code;
};

// Key presses that the UI's text fields use; every other key reaches only the state.
constexpr key_route UI_KEYS[] = {
    {SDL_SCANCODE_RETURN, INIT_UI_KEY_RETURN}, {SDL_SCANCODE_BACKSPACE, INIT_UI_KEY_BACKSPACE},
    {SDL_SCANCODE_RIGHT, INIT_UI_KEY_RIGHT},   {SDL_SCANCODE_LEFT, INIT_UI_KEY_LEFT},
    {SDL_SCANCODE_DOWN, INIT_UI_KEY_DOWN},     {SDL_SCANCODE_UP, INIT_UI_KEY_UP},
};

// The routing codes are the UI toolkit's own key and button numbers.
constexpr bool same_code(int32_t route_code, uint32_t ui_code) {
    return route_code >= 0 && (uint32_t)route_code == ui_code;
}
static_assert(same_code(INIT_UI_KEY_LEFT, UI_KEY_LEFT) && same_code(INIT_UI_KEY_RIGHT, UI_KEY_RIGHT) &&
              same_code(INIT_UI_KEY_UP, UI_KEY_UP) && same_code(INIT_UI_KEY_DOWN, UI_KEY_DOWN) &&
              same_code(INIT_UI_KEY_BACKSPACE, UI_KEY_BACKSPACE) && same_code(INIT_UI_KEY_RETURN, UI_KEY_RETURN));
static_assert(same_code(INIT_UI_MOUSE_LEFT, UI_MOUSE_LEFT) && same_code(INIT_UI_MOUSE_MIDDLE, UI_MOUSE_MIDDLE) &&
              same_code(INIT_UI_MOUSE_RIGHT, UI_MOUSE_RIGHT));

int32_t ui_button_code(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return INIT_UI_MOUSE_LEFT;
        case SDL_BUTTON_MIDDLE: return INIT_UI_MOUSE_MIDDLE;
        case SDL_BUTTON_RIGHT: return INIT_UI_MOUSE_RIGHT;
        default: return -1;
    }
}

}  // namespace

init_event_route init_route_event(const SDL_Event* event) {
    init_event_route route = {INIT_UI_NONE, 0, INIT_SLOT_NONE};
    switch (event->type) {
        case SDL_QUIT: route.slot = INIT_SLOT_QUIT; break;
        case SDL_KEYDOWN:
            // Repeats included: the repeat flag is not looked at.
            for (const key_route& key : UI_KEYS) {
                if (key.scancode == event->key.keysym.scancode) route = {INIT_UI_KEY, key.ui_code, INIT_SLOT_NONE};
            }
            route.slot = INIT_SLOT_KEYBOARD;
            break;
        case SDL_KEYUP: route.slot = INIT_SLOT_KEYBOARD; break;
        case SDL_TEXTINPUT: route.ui = INIT_UI_TEXT; break;
        case SDL_MOUSEMOTION:
            route.ui = INIT_UI_MOUSE_MOTION;
            route.slot = INIT_SLOT_MOUSE_MOVE;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int32_t code = ui_button_code(event->button.button);
            if (code >= 0) {
                route.ui = INIT_UI_MOUSE_BUTTON;
                route.ui_code = code;
            }
            route.slot = INIT_SLOT_MOUSE_BUTTON;
            break;
        }
        case SDL_MOUSEWHEEL: route.slot = INIT_SLOT_MOUSE_WHEEL; break;
        case SDL_WINDOWEVENT:
            if (event->window.event == SDL_WINDOWEVENT_CLOSE) route.slot = INIT_SLOT_CLOSE;
            break;
        default: break;
    }
    return route;
}

bool init_dispatch_event(SDL_Event* event) {
    init_event_route route = init_route_event(event);
    // The UI sees the event first and never stops it from reaching the state.
    switch (route.ui) {
        case INIT_UI_KEY: ui_key((uint32_t)route.ui_code); break;
        case INIT_UI_TEXT: ui_text(event->text.text, strlen(event->text.text)); break;
        case INIT_UI_MOUSE_MOTION: ui_mouse_motion((float)event->motion.x, (float)event->motion.y); break;
        case INIT_UI_MOUSE_BUTTON: ui_mouse_button((uint32_t)route.ui_code, event->type == SDL_MOUSEBUTTONDOWN); break;
        case INIT_UI_NONE: break;
    }
    const game_state_handlers* state = gstate_handlers();
    switch (route.slot) {
        case INIT_SLOT_QUIT: state->end(); return false;
        case INIT_SLOT_KEYBOARD: state->keyboard(event); break;
        case INIT_SLOT_MOUSE_MOVE: state->mouse_move(event); break;
        case INIT_SLOT_MOUSE_BUTTON: state->mouse_button(event); break;
        case INIT_SLOT_MOUSE_WHEEL: state->mouse_wheel(event); break;
        case INIT_SLOT_CLOSE:
            if (state->close()) gstate_request_quit();
            break;
        case INIT_SLOT_NONE: break;
    }
    if (gstate_take_quit_request()) {
        gstate_handlers()->end();
        return false;
    }
    return true;
}

// --- statistics ---

bool frame_stats_add(frame_stats* stats, float dt, uint64_t work_ticks, uint64_t frequency, int sprites_rendered,
                     int draw_count, char* line, size_t line_size) {
    stats->fps_time += dt;
    stats->fps += 1;
    stats->rendering_time += work_ticks;
    if (!(stats->fps_time > 1.0f)) return false;
    double frame_seconds = (double)stats->rendering_time / (double)frequency / (double)stats->fps;
    // No draw calls gives the floating-point quotient as printf shows it (inf or nan).
    double sprites_per_draw = (double)sprites_rendered / (double)draw_count;
    snprintf(line, line_size,
             "FPS: %d | Avg rend time: %f ms (%0.2f estimated FPS) | sprites rendered: %d | draw count: %d | "
             "sprites per draw call: %0.2f \n",
             stats->fps, frame_seconds * 1000.0, 1.0 / frame_seconds, sprites_rendered, draw_count, sprites_per_draw);
    // The leftover beyond one second is dropped, not carried into the next window.
    *stats = {};
    return true;
}

// --- program ---

init_gl_proc load_proc(const char* name) {
    return (init_gl_proc)SDL_GL_GetProcAddress(name);
}

namespace {

// The main loop's clock and statistics, kept between frames.
uint64_t frame_frequency;
uint64_t frame_last;
frame_stats frame_statistics;

bool create_gl_context() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
#ifdef __EMSCRIPTEN__
    // Browsers offer WebGL2, which is OpenGL ES 3.0; the renderer needs no more.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    GLOBAL.gl_context = SDL_GL_CreateContext(GLOBAL.window);
    if (!GLOBAL.gl_context) printf("SDL_GL_CreateContext() with WebGL2 failed: %s\n", SDL_GetError());
    return GLOBAL.gl_context != nullptr;
#endif
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    GLOBAL.gl_context = SDL_GL_CreateContext(GLOBAL.window);
    if (GLOBAL.gl_context) return true;
    printf("SDL_GL_CreateContext() with OpenGL ES 3.1 failed: %s\n", SDL_GetError());
    printf("Trying OpenGL 3.3\n");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    GLOBAL.gl_context = SDL_GL_CreateContext(GLOBAL.window);
    if (GLOBAL.gl_context) return true;
    printf("SDL_GL_CreateContext() with OpenGL 3.3 failed: %s\n", SDL_GetError());
    return false;
}

void draw_frame() {
    int width = 0, height = 0;
    SDL_GetWindowSize(GLOBAL.window, &width, &height);
    glViewport(0, 0, width, height);
    gfx_make_framebuffers(width, height);
    gfx_clear();
    gfx_camera_set_enabled(true);
    gfx_scene_draw();
    ent_render();
    gstate_handlers()->render();
    gfx_camera_set_enabled(false);
    ui_draw();
    // The editor's status line goes over its windows: a message under a
    // panel or the tile picker is a message not read.
    if (gstate_current() == GAME_STATE_LEVEL_EDIT) editor_draw_overlay();
}

void shutdown() {
    // The current state's end has already run (quit event).
    ui_terminate();
    phx_end();
    ent_end();
    gfx_end();
    audio_end();
    SDL_GL_DeleteContext(GLOBAL.gl_context);
    SDL_DestroyWindow(GLOBAL.window);
    GLOBAL = {};
    SDL_Quit();
}

}  // namespace

namespace {

// Pacing. By default the loop keeps to the display: vertical sync where the
// driver offers it, and a sleep to the display's rate (60 if unknown) in any
// case, since some drivers accept a swap interval and never wait; with real
// vertical sync the swap has already used the frame's time and nothing is
// slept. An editor with nothing changing draws nothing and waits for input.
// Uncapped keeps the as-fast-as-possible loop that benchmarks and the
// statistics line's figures are made with.
bool uncapped = false;
bool redraw_pending = true;   // a frame must be drawn whether or not input came (start, state change)
uint64_t frame_period_ticks;  // one display refresh in performance-counter ticks
uint64_t frame_started;       // when the last drawn frame began

constexpr int INIT_DEFAULT_REFRESH_HZ = 60;

void choose_frame_period() {
    int hz = INIT_DEFAULT_REFRESH_HZ;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(GLOBAL.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    frame_period_ticks = SDL_GetPerformanceFrequency() / (uint64_t)hz;
}

#ifndef __EMSCRIPTEN__
// The browser paces its own frame callback and has no idle wait: these are the desktop's.
constexpr int INIT_IDLE_WAIT_MS = 250;  // an idle wait is cut this often to look again (cheap: no drawing)

// Sleeps what is left of this frame's refresh period, to the millisecond below.
void pace_frame() {
    if (uncapped) return;
    const uint64_t elapsed = SDL_GetPerformanceCounter() - frame_started;
    if (elapsed >= frame_period_ticks) return;
    const uint64_t left_ms = (frame_period_ticks - elapsed) * 1000 / SDL_GetPerformanceFrequency();
    if (left_ms > 0) SDL_Delay((uint32_t)left_ms);
}
#endif

}  // namespace

void init_set_uncapped(bool on) {
    uncapped = on;
}
bool init_uncapped() {
    return uncapped;
}

// One pass of the main loop; false once a quit event has been handled (the
// state's end has run then and nothing else of the frame happens).
bool init_frame() {
#ifndef __EMSCRIPTEN__
    // The idle editor: sleep in the event queue until something comes. The
    // time waited is not a frame's: the next dt starts after it, so a
    // message shown by the waking input keeps its whole time on screen.
    if (!uncapped && !redraw_pending && gstate_current() == GAME_STATE_LEVEL_EDIT && editor_is_still()) {
        if (!SDL_WaitEventTimeout(nullptr, INIT_IDLE_WAIT_MS) && editor_is_still()) return true;
        frame_last = SDL_GetPerformanceCounter();
    }
#endif
    redraw_pending = false;
    ui_cleanup();
    SDL_Event event;
    bool quit = false;
    while (!quit && SDL_PollEvent(&event)) quit = !init_dispatch_event(&event);
    if (quit) return false;  // events behind the quit and a pending state change are dropped

    // Hidden or minimised, no frame shows: wait for events instead of
    // drawing (the audio thread plays on). The time waited counts neither
    // in the next frame's dt nor in the statistics, so the game does not
    // leap ahead and the FPS line still counts drawn frames.
    if (SDL_GetWindowFlags(GLOBAL.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
#ifndef __EMSCRIPTEN__
        // A page must never block; the browser stops calling hidden tabs' frames itself.
        SDL_WaitEventTimeout(nullptr, INIT_HIDDEN_WAIT_MS);
#endif
        frame_last = SDL_GetPerformanceCounter();
        return true;
    }

    uint64_t now = SDL_GetPerformanceCounter();
    frame_started = now;
    float dt = (float)(now - frame_last) / (float)frame_frequency;
    // The world moves by at most INIT_MAX_FRAME_SECONDS a frame, the rest of a
    // late frame dropped, as fixed-step loops do: a frame whose physics steps
    // take longer than the time they simulate would otherwise leave the next
    // frame more steps still, until the game crawls. The game then runs
    // slower than the clock instead. The statistics keep the real dt.
    const float world_dt = std::min(dt, INIT_MAX_FRAME_SECONDS);
    uint64_t work_start = SDL_GetPerformanceCounter();
    gstate_handlers()->update(world_dt);
    gfx_scene_update(world_dt);
    phx_update(world_dt);
    ent_update(world_dt);
    draw_frame();
    uint64_t work_end = SDL_GetPerformanceCounter();
    SDL_GL_SwapWindow(GLOBAL.window);
#ifndef __EMSCRIPTEN__
    pace_frame();
#endif

    const uint32_t state_before = gstate_current();
    gstate_apply_pending();
    if (gstate_current() != state_before) redraw_pending = true;

    char line[256];
    if (frame_stats_add(&frame_statistics, dt, work_end - work_start, frame_frequency, gfx_debug_sprites_rendered(),
                        gfx_debug_draw_count(), line, sizeof(line))) {
        fputs(line, stdout);
        fflush(stdout);  // readers of a pipe see each line as it comes
        gfx_debug_reset();
    }
    frame_last = now;
    return true;
}

#ifdef __EMSCRIPTEN__
namespace {

// Saved maps: the working directory is /maps, an IndexedDB-backed folder, so
// a path typed without a folder survives a reload. Its contents arrive
// asynchronously; a Load typed in the first moments may not see them yet.
void web_mount_saves() {
    // JavaScript, not C++: left as written.
    // clang-format off
    EM_ASM({
        FS.mkdir('/maps');
        FS.mount(IDBFS, {}, '/maps');
        FS.syncfs(true, function(err) {
            if (err) console.log('saved maps could not be read: ' + err);
            else console.log('saved maps ready');
        });
    });
    // clang-format on
    chdir("/maps");
}

void web_frame() {
    if (init_frame()) return;
    emscripten_cancel_main_loop();
    shutdown();
}

}  // namespace

// The page's frame around the canvas was resized (the browser's stand-in for
// resizing the window): the window takes its size, each frame reads it back.
extern "C" EMSCRIPTEN_KEEPALIVE void web_resize(int width, int height) {
    if (GLOBAL.window && width > 0 && height > 0) SDL_SetWindowSize(GLOBAL.window, width, height);
}
#endif

#ifndef __EMSCRIPTEN__
namespace {

// SDL turns SIGTERM and SIGINT into SDL_QUIT, which the loop reads between
// frames, so a frame that takes seconds (a map of a million rectangles, a
// stalled driver) would keep a signalled program running as long. Each such
// signal therefore also arms a one-second alarm, which ends the process by
// that signal if the loop has not ended by then: at any load a signal ends
// the program within a second, and at an ordinary one the loop quits first.
struct sigaction sdl_quit_actions[2];  // SDL's own, for SIGTERM and SIGINT
volatile sig_atomic_t quit_signal = SIGTERM;

void init_on_quit_signal(int sig) {
    const struct sigaction& sdl = sdl_quit_actions[sig == SIGINT];
    if (sdl.sa_handler != SIG_DFL && sdl.sa_handler != SIG_IGN) sdl.sa_handler(sig);
    quit_signal = sig;
    alarm(1);
}

void init_on_quit_alarm(int) {
    signal(quit_signal, SIG_DFL);
    raise(quit_signal);
}

// SDL installs its handlers only where none is (SIG_DFL): after a start that
// ended before the loop (tests start the program many times in one process)
// ours may still be in place, and is then not taken for SDL's.
void init_bound_quit_signals() {
    struct sigaction action = {};
    action.sa_handler = init_on_quit_signal;
    sigemptyset(&action.sa_mask);
    const int signals[2] = {SIGTERM, SIGINT};
    for (int i = 0; i < 2; i++) {
        struct sigaction previous = {};
        sigaction(signals[i], &action, &previous);
        if (previous.sa_handler != init_on_quit_signal) sdl_quit_actions[i] = previous;
    }
    struct sigaction alarm_action = {};
    alarm_action.sa_handler = init_on_quit_alarm;
    sigemptyset(&alarm_action.sa_mask);
    sigaction(SIGALRM, &alarm_action, nullptr);
}

// SDL's own handlers back, so its shutdown finds them as it left them.
void init_unbound_quit_signals() {
    alarm(0);  // the loop ended in time: the shutdown is not cut short
    sigaction(SIGTERM, &sdl_quit_actions[0], nullptr);
    sigaction(SIGINT, &sdl_quit_actions[1], nullptr);
}

}  // namespace
#else
static void init_bound_quit_signals() {}  // a page gets no signals
#endif

int init_main(int argc, char** argv) {
    (void)argc;  // the command line has been read by main (cli)
    (void)argv;
#ifdef __EMSCRIPTEN__
    web_mount_saves();  // first: the assets are then found at "/", beside the program
#endif
    // Before any window: without its assets the game has nothing to show.
    char* exe_dir = SDL_GetBasePath();
    bool found = assets_find_root(exe_dir);
    SDL_free(exe_dir);
    if (!found) return 1;

    // The window's close button arrives as a window event only, so the editor
    // can ask about unsaved work; SDL_QUIT then means a signal (SIGTERM,
    // SIGINT), which still quits at once.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) {
        printf("SDL_Init() failed: %s\n", SDL_GetError());
        return -1;
    }
    GLOBAL.window = SDL_CreateWindow("Tilecast", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!GLOBAL.window) {
        printf("SDL_CreateWindow() failed: %s\n", SDL_GetError());
        return -1;
    }
    init_bound_quit_signals();
    // Decoded while the GL context starts and the shaders compile. Not
    // earlier: opening the window loads the GL libraries, and a thread that
    // faults in memory beside that slowed the loading by more than the
    // decoding gained (window open 5 to 10 ms later; the 20 ms of decoding
    // still end before gfx_init needs them).
    gfx_prefetch_textures();
    // GLOBAL.renderer is left null: nothing draws through an SDL renderer, and
    // an accelerated one brings its own GL context that competes with ours.
    if (!create_gl_context()) {
        gfx_prefetch_cancel();  // the decoder is not left running, its images not left behind
        return -1;
    }
    // Vertical sync unless uncapped; a driver without it leaves the sleep to pace.
    const char* uncapped_setting = getenv("TILECAST_UNCAPPED");
    if (uncapped_setting && strcmp(uncapped_setting, "1") == 0) uncapped = true;
    if (uncapped || SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    choose_frame_period();
    redraw_pending = true;
    SDL_GL_MakeCurrent(GLOBAL.window, GLOBAL.gl_context);
    // Without the functions every GL call would go through a null pointer.
    if (!gladLoadGLES2((GLADloadfunc)load_proc)) {
        printf("Could not load the OpenGL ES functions of the context\n");
        gfx_prefetch_cancel();
        return -1;
    }
    printf("OpenGL Version: %s\n", (const char*)glGetString(GL_VERSION));
    leak_check_keep_driver_loaded();

    gfx_start_up_frame();  // before gfx_init: the first frame draws with one program, and only it is built now
    gfx_init();
    gfx_font_init();
    gfx_scene_setup();
    phx_init();
    ent_init();
    ui_init();
    // SDL starts with text input on; no field is text-active yet, so it stays
    // off (no on-screen keyboard or IME) until the UI turns it on for a field.
    disable_text_input();
    audio_init();
    gstate_handlers()->init();
    fflush(stdout);

    frame_frequency = SDL_GetPerformanceFrequency();
    frame_last = SDL_GetPerformanceCounter();
#ifdef __EMSCRIPTEN__
    // The browser owns the loop: one frame per animation frame, so the page
    // never blocks (no ASYNCIFY). main returns here and the runtime stays.
    emscripten_set_main_loop(web_frame, 0, false);
#else
    while (init_frame()) {
    }
    init_unbound_quit_signals();
    shutdown();
#endif
    return 0;
}
