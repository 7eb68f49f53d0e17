// Whole frames of the editor and the level with a small map and one at the
// size limit, as the main loop draws them: update, scene, state drawing, UI,
// swap. Prints what the statistics line shows (frames per second and the
// average time before the swap) plus the CPU time a frame costs, in all and
// on the main thread alone, and the CPU time of painting one cell. Own
// harness: a frame at the size limit used to take seconds, and the figures
// must come from the same loop as the game's.
//
//   tilemap_draw_bench                  every scenario, a short run each
//   tilemap_draw_bench <scenario> [s]   one scenario for s seconds (peak RSS
//                                       measurements run one at a time)
#include "bench_gl.hpp"
#include "edit_tiles.hpp"
#include "entity.hpp"
#include "graphics_scene.hpp"
#include "init.hpp"
#include "map.hpp"
#include "physics.hpp"
#include "tile_map_editor.hpp"
#include "ui.hpp"

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double BENCH_DEFAULT_SECONDS = 3.0;
constexpr int32_t BENCH_OPAQUE_TILES = 12;  // terrain values 1 to 12 are opaque all over

struct scenario {
    const char* name;
    bool level;        // the play state, else the editor
    int32_t side;      // map cells per side
    int32_t layers;    // painted layers from 0 up
    int32_t layer;     // editor: layer chosen
    float zoom;        // editor: pixels per cell (16 is the start zoom)
    bool mixed_tiles;  // every terrain value, transparent ones too, instead of opaque ones
    float pan;         // editor: pixels the camera moves each frame (a drag), 0 for a still view
};

constexpr scenario SCENARIOS[] = {
    {"editor-16x16x1", false, 16, 1, 0, 16, false, 0},
    {"editor-256x256x64-layer63", false, 256, 64, 63, 16, false, 0},
    {"editor-256x256x64-layer63-zoom2", false, 256, 64, 63, 2, false, 0},
    // A still view copies the layers it drew last; a moving one draws them every frame.
    {"editor-256x256x64-layer63-zoom2-panning", false, 256, 64, 63, 2, false, 1},
    {"editor-256x256x64-layer63-mixed", false, 256, 64, 63, 16, true, 0},
    {"level-16x16x1", true, 16, 1, 0, 0, false, 0},
    {"level-256x256x64", true, 256, 64, 0, 0, false, 0},
};

double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The calling thread alone: the renderer's vertex work and triangle setup
// run on it, the rasteriser's threads do not count.
double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

map* painted_map(const scenario& s) {
    map* m = map_alloc(s.side, s.side);
    if (!m) exit(1);
    const int64_t cells = (int64_t)s.side * s.side;
    for (int64_t l = 0; l < s.layers; l++) {
        for (int64_t i = 0; i < cells; i++) {
            const int64_t x = i % s.side, y = i / s.side;
            m->tiles[l * cells + i] = s.mixed_tiles ? (int32_t)((l * cells + i) % 255) + 1
                                                    : (int32_t)((x + y + l) % BENCH_OPAQUE_TILES) + 1;
        }
    }
    return m;
}

// The main loop's frame, with the swap and a finish standing in for the
// display; returns the time before the swap (the statistics' render time).
double frame(bench_gl* gl, float dt) {
    const double start = now_seconds();
    ui_cleanup();
    gstate_handlers()->update(dt);
    gfx_scene_update(dt);
    phx_update(dt);
    ent_update(dt);
    glViewport(0, 0, BENCH_WIDTH, BENCH_HEIGHT);
    gfx_make_framebuffers(BENCH_WIDTH, BENCH_HEIGHT);
    gfx_clear();
    gfx_camera_set_enabled(true);
    gfx_scene_draw();
    ent_render();
    gstate_handlers()->render();
    gfx_camera_set_enabled(false);
    ui_draw();
    const double work = now_seconds() - start;
    SDL_GL_SwapWindow(gl->window);
    glFinish();
    gstate_apply_pending();
    return work;
}

void start(const scenario& s) {
    map_free(editor.map);
    editor.map = painted_map(s);
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
    GAME_STATE_LEVEL_EDIT_init();
    editor_delta_zoom(s.level ? 0 : s.zoom - editor_get_zoom());
    edit_tiles_set_layer(s.layer);
    if (s.level) {
        gstate_set(GAME_STATE_LEVEL);
        gstate_apply_pending();
    }
}

void stop() {
    gstate_handlers()->end();
    ui_cleanup();
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Pencil on one visible cell, then the frame that shows it, against a frame
// without the edit: the difference is what one painted cell costs.
void paint_one_cell(bench_gl* gl) {
    constexpr int PAINTS = 20;
    double with_edit = 0, without = 0;
    for (int i = 0; i < PAINTS; i++) {
        double c0 = cpu_seconds();
        frame(gl, 0.001f);
        double c1 = cpu_seconds();
        editor.current_tile = 1 + i % BENCH_OPAQUE_TILES;
        pencil_apply(3 + i, 4);
        frame(gl, 0.001f);
        double c2 = cpu_seconds();
        without += c1 - c0;
        with_edit += c2 - c1;
    }
    printf("  paint one cell: frame with the edit %.3f ms CPU, frame without %.3f ms CPU, difference %.3f ms\n",
           with_edit * 1000 / PAINTS, without * 1000 / PAINTS, (with_edit - without) * 1000 / PAINTS);
}

void run(bench_gl* gl, const scenario& s, double seconds) {
    const double build_start = cpu_seconds();
    start(s);
    frame(gl, 0.001f);  // the first frame builds what later frames reuse
    const double build = cpu_seconds() - build_start;
    gfx_debug_reset();
    int frames = 0;
    double work = 0;
    const double wall0 = now_seconds(), cpu0 = cpu_seconds(), thread0 = thread_cpu_seconds();
    while (now_seconds() - wall0 < seconds || frames < 3) {
        if (s.pan != 0) {
            // Back and forth over 64 pixels, so the map stays in view.
            const vec2 delta{(frames / 64) % 2 ? -s.pan : s.pan, 0};
            editor_move_camera(&delta);
        }
        work += frame(gl, 0.001f);
        frames++;
    }
    const double wall = now_seconds() - wall0, cpu = cpu_seconds() - cpu0, thread = thread_cpu_seconds() - thread0;
    printf("%-36s frames %5d  FPS %8.1f  avg rend time %8.3f ms  CPU/frame %8.3f ms  main thread %7.3f ms  start %7.1f "
           "ms  "
           "sprites/frame %d  draws/frame %d\n",
           s.name, frames, frames / wall, work * 1000 / frames, cpu * 1000 / frames, thread * 1000 / frames,
           build * 1000, gfx_debug_sprites_rendered() / frames, gfx_debug_draw_count() / frames);
    if (!s.level && s.side == 256 && !s.mixed_tiles && s.zoom == 16) paint_one_cell(gl);
    stop();
    gfx_debug_reset();
    printf("  peak RSS so far %ld MiB\n", peak_rss_kib() / 1024);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    bench_gl gl = bench_gl_open();
    gfx_scene_setup();
    phx_init();
    ent_init();
    ui_init();
    gfx_debug_reset();
    const double seconds = argc > 2 ? atof(argv[2]) : argc > 1 ? BENCH_DEFAULT_SECONDS : 1.0;
    for (const scenario& s : SCENARIOS) {
        if (argc > 1 && strcmp(argv[1], s.name) != 0) continue;
        run(&gl, s, seconds);
    }
    map_free(editor.map);
    editor.map = nullptr;
    ui_terminate();
    ent_end();
    phx_end();
    bench_gl_close(&gl);
    return 0;
}
