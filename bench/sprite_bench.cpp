// Sprite comparison: N textured, tinted, rotated sprites from one atlas per
// frame (cells of the terrain sheet that cover their square, so every pixel
// drawn is a real texel to fetch and blend), drawn by our renderer (one batch, as the main loop draws), by
// SDL_Renderer (opengles2, batching on) and by a bare instanced draw of the
// same 72-byte records. Offscreen 800 x 600, no vsync; a frame is clear,
// draw, glFinish and swap, timed whole. Run from the repository root.
#include "bench_gl.hpp"
#include "glutil.hpp"
#include "graphics.hpp"

#include <SDL.h>
#include <glad/gles2.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Interleaved rounds; the median is reported. 21 rather than 7: on a shared
// machine a run's median of 7 moved about 10 % from run to run; the whole
// bench still takes well under a minute.
constexpr int BENCH_REPETITIONS = 21;
constexpr double BENCH_ROUND_MS = 40.0;  // each renderer draws at least this long per round
// Floor for slow renderers: at 25 ms a frame the 40 ms budget would allow a single frame, and a
// round averages at least three.
constexpr int BENCH_MIN_FRAMES = 3;
constexpr int BENCH_WARMUP_FRAMES = 3;
constexpr int ATLAS_CELLS = 16;  // textures/terrain.png is cut 16 x 16
constexpr const char* ATLAS_PATH = "textures/terrain.png";
constexpr int32_t ATLAS_SPRITES = SPRITE_TERRAIN;
constexpr float PI_F = 3.14159265358979f;

// The cells whose every pixel is opaque; the sprites draw only these.
struct atlas_cell {
    int col, row;
};

// Tests the alpha byte of each texel, cell by cell. The list it returns is never empty, because a
// sheet that fails to load or has no opaque cell ends the program; make_jobs relies on that when
// it computes cells.size() - 1.
std::vector<atlas_cell> covered_cells() {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(ATLAS_PATH, &width, &height, &channels, 4);
    if (!pixels) {
        fprintf(stderr, "cannot load %s\n", ATLAS_PATH);
        exit(1);
    }
    // Integer division: pixels left over at the right and bottom edges belong to no cell. sdl_open
    // divides the same way, so a column and row mean the same rectangle there.
    const int cell_width = width / ATLAS_CELLS, cell_height = height / ATLAS_CELLS;
    std::vector<atlas_cell> cells;
    for (int row = 0; row < ATLAS_CELLS; row++) {
        for (int col = 0; col < ATLAS_CELLS; col++) {
            bool opaque = true;
            // Both loop conditions test the flag, so the first texel with alpha below 255 ends the
            // scan of this cell.
            for (int y = row * cell_height; y < (row + 1) * cell_height && opaque; y++)
                for (int x = col * cell_width; x < (col + 1) * cell_width && opaque; x++)
                    opaque = pixels[((size_t)y * width + x) * 4 + 3] == 255;
            if (opaque) cells.push_back({col, row});
        }
    }
    stbi_image_free(pixels);
    if (cells.empty()) {
        fprintf(stderr, "%s has no opaque cell to draw\n", ATLAS_PATH);
        exit(1);
    }
    return cells;
}

// One sprite of the workload, the same for every renderer.
struct sprite_job {
    float x, y;      // centre, window pixels
    float rotation;  // radians, our sense (x axis to (cos r, -sin r))
    int col, row;    // atlas cell
    vec4 color;
};

// The seed is fixed and each job takes eight draws in the same order, so equal arguments give
// equal jobs from run to run, and a smaller count yields the leading part of a larger one. Adding
// or reordering a draw changes the whole workload.
std::vector<sprite_job> make_jobs(int count, const std::vector<atlas_cell>& cells) {
    std::vector<sprite_job> jobs((size_t)count);
    uint32_t state = 12345;
    auto next = [&state]() {
        // Unsigned wrap-around supplies the modulus of 2^32. The low eight bits, the least random
        // in such a generator, are dropped; the 24 left fit a float exactly, so the result stays
        // in [0, 1).
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / (float)(1u << 24);
    };
    for (sprite_job& job : jobs) {
        job.x = next() * BENCH_WIDTH;
        job.y = next() * BENCH_HEIGHT;
        job.rotation = next() * 2.0f * PI_F;
        // Truncation picks the index: with 100 cells a draw of 0.5 gives 50. The min holds the
        // index in range whatever the float product rounds to.
        const atlas_cell& cell = cells[std::min(cells.size() - 1, (size_t)(next() * (float)cells.size()))];
        job.col = cell.col;
        job.row = cell.row;
        // Tints run from 0.5 up to 1 and alpha from 0.75 up to 1, so each sprite stays visible
        // while nearly all still need real blending.
        job.color = {0.5f + 0.5f * next(), 0.5f + 0.5f * next(), 0.5f + 0.5f * next(), 0.75f + 0.25f * next()};
    }
    return jobs;
}

// The steady clock has an arbitrary origin, so just differences between two calls mean anything;
// it never jumps when the system time is set.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- ours ---

struct ours_peer {
    // Borrowed from the bench_gl that main opens and closes; raw_peer holds the same window and
    // context.
    SDL_Window* window;
    SDL_GLContext context;
};

void ours_frame(const ours_peer* p, const std::vector<sprite_job>& jobs, float half) {
    // The SDL peer draws in a context of its own between our rounds, so ours has to be made
    // current again before any GL call.
    SDL_GL_MakeCurrent(p->window, p->context);
    gfx_make_framebuffers(BENCH_WIDTH, BENCH_HEIGHT);
    gfx_clear();
    gfx_camera_set_enabled(false);
    gfx_draw_begin(nullptr);
    const vec2 size = {half, half};
    for (const sprite_job& job : jobs) {
        sprite cell;
        // The lookup is part of the timed frame on purpose of parity: raw_frame does the same one
        // per sprite.
        get_sprite(&cell, ATLAS_SPRITES, job.col, job.row);
        const vec2 position = {job.x, job.y};
        gfx_draw_texture_rect(&cell, &position, &size, job.rotation, &job.color);
    }
    gfx_draw_end();
    // GL queues work and returns early; waiting here puts the drawing itself into the measured
    // time, not just its submission.
    glFinish();
    SDL_GL_SwapWindow(p->window);
}

// --- the bare instanced draw: the same records, one buffer upload, one draw ---

constexpr const char* RAW_VERTEX = R"(#version 300 es
precision highp float;
uniform vec2 u_PixelToClip;
in vec2 v_Position;
in vec2 v_Texcoord;
in float v_InstRotation;
in vec2 v_InstPosition;
in vec2 v_InstSize;
in vec2 v_InstTexPosition;
in vec2 v_InstTexSize;
in vec4 v_InstColor;
out vec2 f_Texcoord;
out vec4 f_Color;
void main() {
    vec2 local = v_Position * v_InstSize;
    float c = cos(v_InstRotation), s = sin(v_InstRotation);
    vec2 p = vec2(local.x * c + local.y * s, local.y * c - local.x * s) + v_InstPosition;
    gl_Position = vec4(p * u_PixelToClip + vec2(-1.0, 1.0), 0.0, 1.0);
    f_Texcoord = v_InstTexPosition + v_Texcoord * v_InstTexSize;
    f_Color = v_InstColor;
}
)";

// The tint multiplies alpha too. As the cells drawn are opaque, the alpha that reaches the blend
// is the tint's own.
constexpr const char* RAW_FRAGMENT = R"(#version 300 es
precision highp float;
uniform sampler2D u_Texture;
in vec2 f_Texcoord;
in vec4 f_Color;
out vec4 o_Color;
void main() { o_Color = texture(u_Texture, f_Texcoord) * f_Color; }
)";

struct raw_peer {
    SDL_Window* window;
    SDL_GLContext context;
    GLuint program;
    GLuint quad;
    GLuint instances;
    GLuint vao;
    // Kept between frames so that its memory is reused; it reallocates just when a frame has more
    // sprites than the capacity allows.
    std::vector<sprite_instance> records;
};

// Two triangles, four floats a vertex: position, then texture coordinate. Corners lie at -1 and 1,
// so the instance size acts as a half extent: 4 gives a sprite 8 pixels wide.
constexpr float RAW_QUAD[24] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, -1, 1, 0, 1, -1, -1, 0, 0};

// Builds the program, buffers and vertex array in whichever context is current, without switching
// to the one passed in. That context must therefore be current already, which is why main calls
// this before sdl_open brings in another.
raw_peer raw_open(SDL_Window* window, SDL_GLContext context) {
    raw_peer p{};
    p.window = window;
    p.context = context;
    const bool desktop = ugl_context_is_desktop();
    std::string vs = RAW_VERTEX, fs = RAW_FRAGMENT;
    // The literals are copied into strings because the version line is edited in place. The edit
    // has to keep the length, since the same size goes to the compiler below.
    ugl_adapt_shader_version(vs.data(), (int32_t)vs.size(), desktop);
    ugl_adapt_shader_version(fs.data(), (int32_t)fs.size(), desktop);
    GLuint shaders[2] = {ugl_compile_shader("raw.vsh", GL_VERTEX_SHADER, (int32_t)vs.size(), vs.data()),
                         ugl_compile_shader("raw.fsh", GL_FRAGMENT_SHADER, (int32_t)fs.size(), fs.data())};
    p.program = glCreateProgram();
    const char* names[] = {"v_Position", "v_Texcoord",        "v_InstRotation", "v_InstPosition",
                           "v_InstSize", "v_InstTexPosition", "v_InstTexSize",  "v_InstColor"};
    // Locations take effect at link time, so they are bound before it. The order of the names must
    // match the first number of each row in attribs.
    for (GLuint i = 0; i < 8; i++) glBindAttribLocation(p.program, i, names[i]);
    ugl_link_program(p.program, "raw", 2, shaders);
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    glUseProgram(p.program);
    // With the shader's offset of (-1, 1) this maps pixel (0, 0) to the top left corner of clip
    // space and the window's far corner to (1, -1); the negative y scale makes y grow downwards.
    // The program keeps its uniforms, so frames need not set them again.
    glUniform2f(glGetUniformLocation(p.program, "u_PixelToClip"), 2.0f / BENCH_WIDTH, -2.0f / BENCH_HEIGHT);
    glUniform1i(glGetUniformLocation(p.program, "u_Texture"), 0);
    glUseProgram(0);
    p.quad = ugl_create_buffer(GL_STATIC_DRAW, sizeof(RAW_QUAD), RAW_QUAD);
    // Reserves just the name; raw_frame gives the buffer its storage, sized to the sprites of that
    // frame.
    glGenBuffers(1, &p.instances);
    constexpr int32_t stride = (int32_t)sizeof(sprite_instance);
    // The sixth number is the divisor: 0 steps through the quad's 16-byte vertices, 1 moves to the
    // next record once per sprite. Offsets come from sprite_instance, so they follow its layout.
    const ugl_attrib attribs[8] = {
        {0, 2, GL_FLOAT, 16, 0, 0, p.quad},
        {1, 2, GL_FLOAT, 16, 8, 0, p.quad},
        {2, 1, GL_FLOAT, stride, offsetof(sprite_instance, rotation), 1, p.instances},
        {3, 2, GL_FLOAT, stride, offsetof(sprite_instance, position), 1, p.instances},
        {4, 2, GL_FLOAT, stride, offsetof(sprite_instance, size), 1, p.instances},
        {5, 2, GL_FLOAT, stride, offsetof(sprite_instance, tex_position), 1, p.instances},
        {6, 2, GL_FLOAT, stride, offsetof(sprite_instance, tex_size), 1, p.instances},
        {7, 4, GL_FLOAT, stride, offsetof(sprite_instance, color), 1, p.instances},
    };
    p.vao = ugl_create_vao(8, attribs);
    return p;
}

// Deletes in the current context, so the one given to raw_open must be current. The window and
// context stay with their owner.
void raw_close(raw_peer* p) {
    glDeleteVertexArrays(1, &p->vao);
    glDeleteBuffers(1, &p->instances);
    glDeleteBuffers(1, &p->quad);
    glDeleteProgram(p->program);
}

// Fills one record per job, uploads them together and issues a single instanced draw, which leaves
// little beyond the data itself to pay for.
void raw_frame(raw_peer* p, const std::vector<sprite_job>& jobs, float half) {
    SDL_GL_MakeCurrent(p->window, p->context);
    glClearColor(0.2f, 0.3f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    p->records.resize(jobs.size());
    // The raw shader has no input for this field; it is filled so that the records written and
    // uploaded are the same size as the renderer's own.
    const vec4 window = {BENCH_WIDTH * 0.5f, BENCH_HEIGHT * 0.5f, BENCH_WIDTH * 0.5f, BENCH_HEIGHT * 0.5f};
    for (size_t i = 0; i < jobs.size(); i++) {
        const sprite_job& job = jobs[i];
        sprite cell;
        get_sprite(&cell, ATLAS_SPRITES, job.col, job.row);
        p->records[i] = {job.rotation,      (uint32_t)cell.texture, {job.x, job.y}, {half, half},
                         cell.tex_position, cell.tex_size,          job.color,      window};
    }
    glBindBuffer(GL_ARRAY_BUFFER, p->instances);
    // Respecifying the whole store each frame lets the driver hand out fresh memory instead of
    // waiting for the GPU to finish with the last frame's.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(p->records.size() * sizeof(sprite_instance)), p->records.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    sprite sheet;
    // The jobs all draw from one sheet, so the texture behind cell (0, 0) serves every instance
    // and one bind is enough.
    get_sprite(&sheet, ATLAS_SPRITES, 0, 0);
    glBindTexture(GL_TEXTURE_2D, gfx_texture(sheet.texture)->gl_name);
    ugl_draw_instanced(p->program, p->vao, GL_TRIANGLES, 6, (int32_t)jobs.size());
    // The context is shared with ours_frame, so the binding and blend state are put back rather
    // than left for it to find.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glFinish();
    SDL_GL_SwapWindow(p->window);
}

// --- SDL_Renderer ---

struct sdl_peer {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* atlas;
    int cell_width, cell_height;
};

sdl_peer sdl_open() {
    // Hints are read when the renderer and, for the scale quality, the texture are created, so
    // they have to be set before both.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest, as our atlas is sampled
    sdl_peer p{};
    p.window = SDL_CreateWindow("sdl peer", 0, 0, BENCH_WIDTH, BENCH_HEIGHT, SDL_WINDOW_OPENGL);
    p.renderer = p.window ? SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    // The driver hint is a preference and SDL may fall back to another backend; checking the name
    // stops the run from timing a different renderer. A failed window also lands here, with a null
    // renderer.
    if (!p.renderer || SDL_GetRendererInfo(p.renderer, &info) != 0 || strcmp(info.name, "opengles2") != 0) {
        fprintf(stderr, "no opengles2 SDL_Renderer: %s\n", SDL_GetError());
        exit(1);
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(ATLAS_PATH, &width, &height, &channels, 4);
    if (!pixels) {
        fprintf(stderr, "cannot load %s\n", ATLAS_PATH);
        exit(1);
    }
    // SDL names packed formats from the high byte down, so on a little-endian machine ABGR8888 is
    // the R, G, B, A byte order that stb_image returns.
    p.atlas = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    SDL_UpdateTexture(p.atlas, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(p.atlas, SDL_BLENDMODE_BLEND);
    stbi_image_free(pixels);
    p.cell_width = width / ATLAS_CELLS;
    p.cell_height = height / ATLAS_CELLS;
    return p;
}

void sdl_close(sdl_peer* p) {
    // The texture goes first: destroying the renderer would free it as well and leave this handle
    // dangling.
    SDL_DestroyTexture(p->atlas);
    SDL_DestroyRenderer(p->renderer);
    SDL_DestroyWindow(p->window);
}

void sdl_frame(const sdl_peer* p, const std::vector<sprite_job>& jobs, float half) {
    // The clear colour of raw_frame in bytes: 0.2, 0.3 and 0.7 times 255, rounded.
    SDL_SetRenderDrawColor(p->renderer, 51, 77, 179, 255);
    SDL_RenderClear(p->renderer);
    for (const sprite_job& job : jobs) {
        const SDL_Rect source = {job.col * p->cell_width, job.row * p->cell_height, p->cell_width, p->cell_height};
        // SDL wants the top left corner and full size where the job holds a centre: x = 100 with
        // half = 4 becomes 96, 8 wide.
        const SDL_FRect target = {job.x - half, job.y - half, 2 * half, 2 * half};
        // Colour and alpha modulation are state of the texture, so they are set before each copy,
        // which takes the values then in force. The cast truncates: 0.5 becomes 127.
        SDL_SetTextureColorMod(p->atlas, (Uint8)(job.color.x * 255), (Uint8)(job.color.y * 255),
                               (Uint8)(job.color.z * 255));
        SDL_SetTextureAlphaMod(p->atlas, (Uint8)(job.color.w * 255));
        // SDL turns clockwise in degrees; ours turns the other way in radians.
        SDL_RenderCopyExF(p->renderer, p->atlas, &source, &target, -job.rotation * 180.0 / PI_F, nullptr,
                          SDL_FLIP_NONE);
    }
    SDL_RenderFlush(p->renderer);  // the batch goes to GL; its context is current now
    glFinish();
    SDL_RenderPresent(p->renderer);
}

// --- the comparison ---

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Mean milliseconds per frame over one round; frames must be above zero.
template <typename Frame>
double time_round(Frame frame, int frames) {
    double start = now_ms();
    for (int i = 0; i < frames; i++) frame();
    return (now_ms() - start) / frames;
}

// Sizes a round from one timed frame taken after the warm-up: 0.5 ms gives 80 frames, 20 ms gives
// 2, which is raised to 3. The 0.01 ms floor avoids dividing by zero and caps a round at about
// 4000 frames.
template <typename Frame>
int frames_for_round(Frame frame) {
    for (int i = 0; i < BENCH_WARMUP_FRAMES; i++) frame();
    double per_frame = time_round(frame, 1);
    return std::max(BENCH_MIN_FRAMES, (int)(BENCH_ROUND_MS / std::max(per_frame, 0.01)));
}

// One size and count: median milliseconds per frame for each renderer, and the speedup over
// SDL_Renderer to reach.
struct result_row {
    char name[48];
    double ours, sdl, raw;
    double sdl_target;
};

}  // namespace

int main(int argc, char** argv) {
    bench_gl gl = bench_gl_open();
    ours_peer ours{gl.window, gl.context};
    raw_peer raw = raw_open(gl.window, gl.context);
    sdl_peer sdl = sdl_open();

    // `sprite_bench ours|sdl|raw <half extent> <count> <frames>` draws only one
    // renderer, for profilers.
    const std::vector<atlas_cell> cells = covered_cells();
    fprintf(stderr, "sprites: %zu of the %d cells of %s are opaque and drawn\n", cells.size(),
            ATLAS_CELLS * ATLAS_CELLS, ATLAS_PATH);
    if (argc == 5) {
        const std::vector<sprite_job> jobs = make_jobs(atoi(argv[3]), cells);
        const float half = (float)atof(argv[2]);
        const int frames = atoi(argv[4]);
        for (int i = 0; i < frames; i++) {
            // A first argument other than ours or sdl selects the raw draw.
            if (strcmp(argv[1], "ours") == 0)
                ours_frame(&ours, jobs, half);
            else if (strcmp(argv[1], "sdl") == 0)
                sdl_frame(&sdl, jobs, half);
            else
                raw_frame(&raw, jobs, half);
        }
        return 0;
    }

    // Targets the issue names (10,000 and 100,000 sprites of 8 x 8); the other
    // sizes are reported against "no slower" than the peer.
    struct size_case {
        const char* name;
        float half;
    };
    // Half extents in pixels, so 4.0 is the 8 x 8 case and 0.5 the 1 x 1 case.
    const size_case sizes[] = {{"8x8", 4.0f}, {"1x1", 0.5f}};
    const int counts[] = {1000, 10000, 100000};
    std::vector<result_row> rows;
    for (const size_case& size : sizes) {
        for (int count : counts) {
            const std::vector<sprite_job> jobs = make_jobs(count, cells);
            auto run_ours = [&] { ours_frame(&ours, jobs, size.half); };
            auto run_raw = [&] { raw_frame(&raw, jobs, size.half); };
            auto run_sdl = [&] { sdl_frame(&sdl, jobs, size.half); };
            // Frame counts are settled once per case, so a renderer's rounds are all of equal
            // length and their medians comparable, while a faster renderer draws more frames to
            // fill its time.
            const int frames_ours = frames_for_round(run_ours);
            const int frames_raw = frames_for_round(run_raw);
            const int frames_sdl = frames_for_round(run_sdl);
            std::vector<double> t_ours, t_raw, t_sdl;
            // Taking the renderers in turn within each round spreads a slow spell of the machine
            // over all three instead of loading it onto one.
            for (int round = 0; round < BENCH_REPETITIONS; round++) {
                t_ours.push_back(time_round(run_ours, frames_ours));
                t_sdl.push_back(time_round(run_sdl, frames_sdl));
                t_raw.push_back(time_round(run_raw, frames_raw));
            }
            result_row row{};
            snprintf(row.name, sizeof(row.name), "%s-%d", size.name, count);
            row.ours = median(t_ours);
            row.sdl = median(t_sdl);
            row.raw = median(t_raw);
            // The exact comparison holds because the value is copied unchanged from the table
            // above.
            const bool is_8x8 = size.half == 4.0f;
            row.sdl_target = is_8x8 && count == 100000 ? 2.0 : is_8x8 && count == 10000 ? 1.5 : 1.0;
            rows.push_back(row);
            // Progress goes to stderr, which leaves stdout to the table and the bench lines.
            fprintf(stderr, "sprites %-12s ours %8.3f ms  SDL_Renderer %8.3f ms  raw %8.3f ms\n", row.name, row.ours,
                    row.sdl, row.raw);
        }
    }

    sdl_close(&sdl);
    // raw_close deletes by name in the current context, so ours is made current after the SDL peer
    // has gone and before bench_gl_close ends it.
    SDL_GL_MakeCurrent(gl.window, gl.context);
    raw_close(&raw);
    bench_gl_close(&gl);

    printf("%-14s %10s %14s %10s\n", "sprites", "ours ms", "SDL_Renderer", "raw ms");
    for (const result_row& row : rows) printf("%-14s %10.3f %14.3f %10.3f\n", row.name, row.ours, row.sdl, row.raw);
    for (const result_row& row : rows) {
        // Speedup is peer time over our time, so above 1 means ours is faster: 2 ms against 5 ms
        // prints 2.50.
        printf("bench: sprites-%s ours=%.3f peer=%.3f speedup=%.2f target=%g\n", row.name, row.ours, row.sdl,
               row.sdl / row.ours, row.sdl_target);
    }
    for (const result_row& row : rows) {
        printf("bench: sprites-raw-%s ours=%.3f peer=%.3f speedup=%.2f target=1\n", row.name, row.ours, row.raw,
               row.raw / row.ours);
    }
    return 0;
}
