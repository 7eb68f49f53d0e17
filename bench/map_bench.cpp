// Map file against a plain iostream reader and writer of the same format:
// map_load and map_save's writer (to a file) of a 256 x 256 map with 1, 8 and 64
// layers fully painted and 10,000 collision rectangles, beside the time to
// read the same file whole. Then the bindings (64 tile maps to the scene, one
// static body per rectangle) through Google Benchmark. Ends with one
// "bench:" line per comparison and size.
#include "bench_gl.hpp"
#include "graphics_scene.hpp"
#include "map.hpp"
#include "physics.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t SIDE = 256;  // 256 x 256 = MAP_MAX_CELLS
static_assert((int64_t)SIDE * SIDE == MAP_MAX_CELLS);
constexpr int32_t RECTANGLES = 10000;
constexpr int32_t LAYER_COUNTS[] = {1, 8, 64};
constexpr double TARGET_SPEEDUP = 5.0;

double now_ms() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The first `layers` layers painted in every cell with values 1 to 255, as the
// terrain sheet has them, and rectangles on a grid with quarter-unit sizes
// (printed and read back exactly by both sides).
map* make_map(int32_t layers) {
    map* m = map_alloc(SIDE, SIDE);
    if (!m) exit(1);
    for (int64_t i = 0; i < (int64_t)layers * MAP_MAX_CELLS; i++) m->tiles[i] = (int32_t)(i % 255) + 1;
    for (int32_t r = 0; r < RECTANGLES; r++) {
        auto* rect = static_cast<map_collision*>(malloc(sizeof(map_collision)));
        *rect = {{0.5f + (float)(r % 100) * 2.5f, 0.25f + (float)(r / 100) * 2.5f},
                 {0.25f * (float)(1 + r % 8), 0.5f + 0.25f * (float)(r % 3)},
                 m->collisions};
        m->collisions = rect;
    }
    return m;
}

bool same_map(const map* a, const map* b) {
    if (!a || !b || a->width != b->width || a->height != b->height) return false;
    size_t tile_bytes = sizeof(int32_t) * MAP_LAYERS * (size_t)a->width * (size_t)a->height;
    if (memcmp(a->tiles, b->tiles, tile_bytes) != 0) return false;
    const map_collision *ra = a->collisions, *rb = b->collisions;
    for (; ra && rb; ra = ra->next, rb = rb->next)
        if (memcmp(&ra->pos, &rb->pos, sizeof(vec2)) != 0 || memcmp(&ra->half_size, &rb->half_size, sizeof(vec2)) != 0)
            return false;
    return !ra && !rb;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// --- ours: the map module, the text streamed to the file as map_save does ---

// map_save's own writer, without the temporary file, fsync and rename around
// it: the peer does none of those either.
void ours_save(const map* m, const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || map_write_text(m, fd) != 0 || close(fd) != 0) exit(1);
}

// --- peer: what a straightforward C++ reader and writer of the format look like ---

map* peer_load(const std::string& path) {
    std::ifstream in(path);
    if (!in) return nullptr;
    map* m = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "size") {
            int32_t width = 0, height = 0;
            if (!(words >> width >> height)) break;
            map_free(m);
            m = map_alloc(width, height);
            if (!m) return nullptr;
        } else if (command == "tile") {
            int32_t index = 0, value = 0;
            if (!(words >> index >> value) || !m || index < 0 ||
                (int64_t)index >= (int64_t)MAP_LAYERS * m->width * m->height) {
                map_free(m);
                return nullptr;
            }
            m->tiles[index] = value;
        } else if (command == "collision") {
            vec2 pos, half_size;
            if (!(words >> pos.x >> pos.y >> half_size.x >> half_size.y) || !m) {
                map_free(m);
                return nullptr;
            }
            auto* rect = static_cast<map_collision*>(malloc(sizeof(map_collision)));
            *rect = {pos, half_size, m->collisions};
            m->collisions = rect;
        } else {
            std::cout << "unknown command " << command << '\n';
        }
    }
    return m;
}

void peer_save(const map* m, const std::string& path) {
    std::ofstream out(path);
    out << "size " << m->width << ' ' << m->height << '\n';
    int64_t tile_count = (int64_t)MAP_LAYERS * m->width * m->height;
    for (int64_t i = 0; i < tile_count; i++)
        if (m->tiles[i] > 0) out << "tile " << i << ' ' << m->tiles[i] << '\n';
    out << std::fixed << std::setprecision(6);
    for (const map_collision* r = m->collisions; r; r = r->next)
        out << "collision " << r->pos.x << ' ' << r->pos.y << ' ' << r->half_size.x << ' ' << r->half_size.y << '\n';
    out.close();
    if (!out) exit(1);
}

// The floor of any reader: the file into memory with read(2), from the page cache.
double read_bandwidth_ms(const std::string& path, std::vector<char>* buffer) {
    double start = now_ms();
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) exit(1);
    size_t got = 0;
    ssize_t n;
    while ((n = read(fd, buffer->data() + got, buffer->size() - got)) > 0) got += (size_t)n;
    close(fd);
    benchmark::DoNotOptimize(buffer->data());
    return now_ms() - start;
}

struct comparison {
    std::string name;  // "map-load-8layers"
    double ours_ms, peer_ms;
};

std::vector<comparison> compare_files(const std::string& dir) {
    std::vector<comparison> results;
    printf("Same work: both sides read the same file into a map record (one block of 64 x 256 x 256 tiles, one\n"
           "heap block per rectangle), checked equal; both format the same map and write it into a file (no fsync\n"
           "on either side), checked byte-identical with each other and with map_export's text.\n");
    printf("%-8s %9s | %10s %10s %8s | %10s %10s %8s | %10s %10s %10s\n", "layers", "file MB", "load ours", "peer",
           "speedup", "save ours", "peer", "speedup", "ours MB/s", "peer MB/s", "read MB/s");
    for (int32_t layers : LAYER_COUNTS) {
        map* m = make_map(layers);
        const std::string file = dir + "/map_bench_" + std::to_string(layers) + ".txt";
        const std::string ours_out = dir + "/map_bench_ours.txt";
        const std::string peer_out = dir + "/map_bench_peer.txt";
        ours_save(m, file);
        std::string text = read_whole(file);
        double megabytes = (double)text.size() / 1e6;

        // The same work, checked once before timing.
        map* a = map_load(file.c_str());
        map* b = peer_load(file);
        peer_save(m, peer_out);
        // A loaded map holds its rectangles in reverse file order, so the two
        // loads are compared with each other and their tiles with the source.
        bool tiles_match = a && memcmp(a->tiles, m->tiles, sizeof(int32_t) * MAP_LAYERS * MAP_MAX_CELLS) == 0;
        uint64_t export_len = 0;
        char* exported = map_export(m, &export_len);
        bool export_match = std::string(exported, export_len) == text;
        free(exported);
        if (!tiles_match || !same_map(a, b) || read_whole(peer_out) != text || !export_match) {
            fprintf(stderr, "map_bench: the two sides disagree at %d layers\n", layers);
            exit(1);
        }
        map_free(a);
        map_free(b);

        // Interleaved: each round times ours, then the peer, then the plain read.
        const int rounds = layers >= 64 ? 5 : 9;
        std::vector<double> load_ours, load_peer, save_ours, save_peer, reads;
        std::vector<char> buffer(text.size() + 1);
        for (int round = 0; round < rounds; round++) {
            double t = now_ms();
            map* loaded = map_load(file.c_str());
            load_ours.push_back(now_ms() - t);
            map_free(loaded);
            t = now_ms();
            loaded = peer_load(file);
            load_peer.push_back(now_ms() - t);
            map_free(loaded);
            reads.push_back(read_bandwidth_ms(file, &buffer));
            t = now_ms();
            ours_save(m, ours_out);
            save_ours.push_back(now_ms() - t);
            t = now_ms();
            peer_save(m, peer_out);
            save_peer.push_back(now_ms() - t);
        }
        comparison load{"map-load-" + std::to_string(layers) + "layers", median(load_ours), median(load_peer)};
        comparison save{"map-save-" + std::to_string(layers) + "layers", median(save_ours), median(save_peer)};
        double read_ms = median(reads);
        printf("%-8d %9.1f | %8.1fms %8.1fms %7.2fx | %8.1fms %8.1fms %7.2fx | %10.0f %10.0f %10.0f\n", layers,
               megabytes, load.ours_ms, load.peer_ms, load.peer_ms / load.ours_ms, save.ours_ms, save.peer_ms,
               save.peer_ms / save.ours_ms, megabytes / (load.ours_ms / 1e3), megabytes / (load.peer_ms / 1e3),
               megabytes / (read_ms / 1e3));
        printf("         save MB/s: ours %.0f, peer %.0f\n", megabytes / (save.ours_ms / 1e3),
               megabytes / (save.peer_ms / 1e3));
        results.push_back(load);
        results.push_back(save);
        unlink(file.c_str());
        unlink(ours_out.c_str());
        unlink(peer_out.c_str());
        map_free(m);
    }
    return results;
}

// --- bindings ---

map* binding_map = nullptr;  // all 64 layers painted, RECTANGLES rectangles

// 64 static tile buffers built from the layers; glFinish so the upload counts.
void BM_MapSetGfxScene(benchmark::State& state) {
    for (auto _ : state) {
        map_set_gfx_scene(binding_map);
        glFinish();
    }
    int64_t instances = 0;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        const gfx_tmap* t = gfx_scene_tilemap(layer);
        instances += t ? t->count : 0;
    }
    if (instances != (int64_t)MAP_LAYERS * MAP_MAX_CELLS) state.SkipWithError("the scene's tile maps miss painted cells");
    state.counters["tiles"] = (double)instances;
}
BENCHMARK(BM_MapSetGfxScene)->Unit(benchmark::kMillisecond);

// One static body per rectangle; the world is emptied between calls untimed.
void BM_MapSetPhxScene(benchmark::State& state) {
    uint32_t last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        phx_reset();
        state.ResumeTiming();
        map_set_phx_scene(binding_map);
        last = phx_new();  // the next free handle: one past the rectangles
        benchmark::DoNotOptimize(last);
    }
    if (last != RECTANGLES + 1) state.SkipWithError("not one body per rectangle");
    state.counters["bodies"] = RECTANGLES;
}
BENCHMARK(BM_MapSetPhxScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    dir += "/tilecast_map_bench_" + std::to_string(getpid());
    if (mkdir(dir.c_str(), 0700) != 0) return 1;
    std::vector<comparison> results = compare_files(dir);
    rmdir(dir.c_str());

    bench_gl gl = bench_gl_open();
    gfx_scene_setup();
    phx_init();
    binding_map = make_map(MAP_LAYERS);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    map_free(binding_map);
    gfx_scene_reset();
    phx_end();
    bench_gl_close(&gl);

    printf("Map file figures below: median milliseconds per load or save of the whole file.\n");
    for (const comparison& c : results)
        printf("bench: %s ours=%.1f peer=%.1f speedup=%.2f target=%g\n", c.name.c_str(), c.ours_ms, c.peer_ms,
               c.peer_ms / c.ours_ms, TARGET_SPEEDUP);
    return 0;
}
