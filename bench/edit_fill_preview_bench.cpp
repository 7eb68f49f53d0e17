// Hovering the fill tool over a 256 x 256 layer of one tile, the whole map
// in view: the editor's frame with the fill's preview (ours) against the same
// frame with the pencil's (peer), both through the editor's own render. The
// preview must not make the frame more than 1.5 times the pencil's: one
// "bench:" line, target speedup 1 / 1.5.
#include "bench_compare.hpp"
#include "bench_gl.hpp"
#include "game_state.hpp"
#include "init.hpp"
#include "tile_map_editor.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t SIDE = 256;
constexpr int FRAMES_TIMED = 60;

void send_key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    init_dispatch_event(&e);
    e.type = SDL_KEYUP;
    init_dispatch_event(&e);
}

// The tool's key with the pointer over the map's middle, then frames as the loop draws them.
double frame_ms(SDL_Keycode tool) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = BENCH_WIDTH / 2;
    motion.motion.y = BENCH_HEIGHT / 2;
    init_dispatch_event(&motion);
    send_key(tool);
    auto draw = [] {
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        ui_draw();
        glFinish();
    };
    draw();  // untimed: the layers' chunks are built
    const double start = bench_now_ns();
    for (int i = 0; i < FRAMES_TIMED; i++) draw();
    return (bench_now_ns() - start) * 1e-6 / FRAMES_TIMED;
}

}  // namespace

int main() {
    bench_gl gl = bench_gl_open();
    ui_init();
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
    GAME_STATE_LEVEL_EDIT_init();
    ui_cleanup();
    map* m = map_alloc(SIDE, SIDE);
    if (!m) return 1;
    for (int64_t i = 0; i < (int64_t)SIDE * SIDE; i++) m->tiles[i] = 1;  // layer 0: one field of grass
    map_free(editor.map);
    editor.map = m;
    editor.current_tile = 2;
    editor_zoom_fit(editor.map);
    const bench_medians medians = bench_interleave(
        BENCH_MIN_ROUNDS, [] { return frame_ms(SDLK_f); }, [] { return frame_ms(SDLK_b); });
    bench_report("editor_frame_fill_preview_vs_pencil_256x256", medians, "ms", 1 / 1.5);
    GAME_STATE_LEVEL_EDIT_end();
    ui_terminate();
    bench_gl_close(&gl);
    return 0;
}
