// Map file against plain iostream readers and a writer of the same format:
// map_load and map_save's writer (to a file) of a 256 x 256 map with 1, 8 and 64
// layers fully painted and 10,000 collision rectangles, beside the time to
// read the same file whole. The reader peer is the plain `in >> word >> a >> b`
// one; a getline-and-istringstream reader, the slowest common idiom, is a
// second row. Then, for the 64-layer map, each against the machine's floor for
// the same bytes, measured in the same run: a load in a fresh process (this
// program run again, as a user's program meets the file) against read() plus
// memcpy of its bytes through a 1 MiB block, the writer against write() of
// its text, and `--convert` of the map's TMX to our format (fresh process,
// with the save's fsync and rename) against reading and writing the bytes
// the same way. Then the bindings (64 tile maps to the scene,
// one static body per rectangle) through Google Benchmark. Ends with one
// "bench:" line per comparison and size.
#include "bench_compare.hpp"
#include "bench_gl.hpp"
#include "graphics_scene.hpp"
#include "graphics_tmap.hpp"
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
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t SIDE = 256;  // 256 x 256 = MAP_MAX_CELLS
static_assert((int64_t)SIDE * SIDE == MAP_MAX_CELLS);
constexpr int32_t RECTANGLES = 10000;
constexpr int32_t LAYER_COUNTS[] = {1, 8, 64};
constexpr double TARGET_SPEEDUP = 5.0;  // against the getline reader and the iostream writer
constexpr double TARGET_PLAIN_READER_SPEEDUP = 3.0;
constexpr double TARGET_LOAD_FLOOR = 0.4;        // within 2.5 times read() plus memcpy
constexpr double TARGET_SAVE_FLOOR = 1.0 / 1.5;  // within 1.5 times write()
constexpr double TARGET_CONVERT_FLOOR = 1.0 / 3.0;
constexpr int FRESH_ROUNDS = 7;  // fresh processes per side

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
        const int32_t row = r / 100;
        *rect = {{0.5f + (float)(r % 100) * 2.5f, 0.25f + (float)row * 2.5f},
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
        // Bit for bit, as a round trip must keep them (-0 is not 0 here).
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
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

// --- peers: what straightforward C++ readers and a writer of the format look like ---

// Word by word from the stream, no line buffers: the reader most would write.
// Unlike ours it ends only at the end of the file (no empty-line rule), which
// the bench's files do not need.
map* plain_load(const std::string& path) {
    std::ifstream in(path);
    if (!in) return nullptr;
    map* m = nullptr;
    std::string command;
    while (in >> command) {
        if (command == "tile") {
            int32_t index = 0, value = 0;
            if (!(in >> index >> value) || !m || index < 0 ||
                (int64_t)index >= (int64_t)MAP_LAYERS * m->width * m->height) {
                map_free(m);
                return nullptr;
            }
            m->tiles[index] = value;
        } else if (command == "size") {
            int32_t width = 0, height = 0;
            if (!(in >> width >> height)) break;
            map_free(m);
            m = map_alloc(width, height);
            if (!m) return nullptr;
        } else if (command == "collision") {
            vec2 pos, half_size;
            if (!(in >> pos.x >> pos.y >> half_size.x >> half_size.y) || !m) {
                map_free(m);
                return nullptr;
            }
            auto* rect = static_cast<map_collision*>(malloc(sizeof(map_collision)));
            *rect = {pos, half_size, m->collisions};
            m->collisions = rect;
        } else {
            std::cout << "unknown command " << command << '\n';
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
    }
    return m;
}

// A line at a time into a fresh istringstream.
map* getline_load(const std::string& path) {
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
    double target;
};

std::vector<comparison> compare_files(const std::string& dir) {
    std::vector<comparison> results;
    printf("Same work: all sides read the same file into a map record (one block of 64 x 256 x 256 tiles, one\n"
           "heap block per rectangle), checked equal; both format the same map and write it into a file (no fsync\n"
           "on either side), checked byte-identical with each other and with map_export's text.\n");
    printf("%-8s %9s | %10s %10s %8s %10s %8s | %10s %10s %8s | %10s %10s %10s\n", "layers", "file MB", "load ours",
           "plain", "speedup", "getline", "speedup", "save ours", "peer", "speedup", "ours MB/s", "plain MB/s",
           "read MB/s");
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
        map* b = plain_load(file);
        map* c = getline_load(file);
        peer_save(m, peer_out);
        // A loaded map holds its rectangles in reverse file order, so the
        // loads are compared with each other and their tiles with the source.
        bool tiles_match = a && memcmp(a->tiles, m->tiles, sizeof(int32_t) * MAP_LAYERS * MAP_MAX_CELLS) == 0;
        uint64_t export_len = 0;
        char* exported = map_export(m, &export_len);
        bool export_match = std::string(exported, export_len) == text;
        free(exported);
        if (!tiles_match || !same_map(a, b) || !same_map(a, c) || read_whole(peer_out) != text || !export_match) {
            fprintf(stderr, "map_bench: the sides disagree at %d layers\n", layers);
            exit(1);
        }
        map_free(a);
        map_free(b);
        map_free(c);

        // Interleaved: each round times ours, then the peers, then the plain read.
        const int rounds = layers >= 64 ? 5 : 9;
        std::vector<double> load_ours, load_plain, load_getline, save_ours, save_peer, reads;
        std::vector<char> buffer(text.size() + 1);
        auto time_load = [](std::vector<double>* into, auto load) {
            double t = now_ms();
            map* loaded = load();
            into->push_back(now_ms() - t);
            map_free(loaded);
        };
        for (int round = 0; round < rounds; round++) {
            time_load(&load_ours, [&] { return map_load(file.c_str()); });
            time_load(&load_plain, [&] { return plain_load(file); });
            time_load(&load_getline, [&] { return getline_load(file); });
            reads.push_back(read_bandwidth_ms(file, &buffer));
            double t = now_ms();
            ours_save(m, ours_out);
            save_ours.push_back(now_ms() - t);
            t = now_ms();
            peer_save(m, peer_out);
            save_peer.push_back(now_ms() - t);
        }
        const std::string suffix = std::to_string(layers) + "layers";
        comparison load{"map-load-" + suffix, median(load_ours), median(load_plain), TARGET_PLAIN_READER_SPEEDUP};
        comparison getline{"map-load-" + suffix + "-getline-peer", load.ours_ms, median(load_getline), TARGET_SPEEDUP};
        comparison save{"map-save-" + suffix, median(save_ours), median(save_peer), TARGET_SPEEDUP};
        double read_ms = median(reads);
        printf("%-8d %9.1f | %8.1fms %8.1fms %7.2fx %8.1fms %7.2fx | %8.1fms %8.1fms %7.2fx | %10.0f %10.0f %10.0f\n",
               layers, megabytes, load.ours_ms, load.peer_ms, load.peer_ms / load.ours_ms, getline.peer_ms,
               getline.peer_ms / getline.ours_ms, save.ours_ms, save.peer_ms, save.peer_ms / save.ours_ms,
               megabytes / (load.ours_ms / 1e3), megabytes / (load.peer_ms / 1e3), megabytes / (read_ms / 1e3));
        printf("         save MB/s: ours %.0f, peer %.0f\n", megabytes / (save.ours_ms / 1e3),
               megabytes / (save.peer_ms / 1e3));
        results.push_back(load);
        results.push_back(getline);
        results.push_back(save);
        unlink(file.c_str());
        unlink(ours_out.c_str());
        unlink(peer_out.c_str());
        map_free(m);
    }
    return results;
}

// --- against the machine's floor ---

std::string self_path;  // this program, run again for the fresh-process sides

// Runs this program with `--child <args>` and returns the milliseconds it
// prints (its own timing of the work, so process start-up counts on neither side).
double run_child(const std::string& args) {
    const std::string command = self_path + " --child " + args;
    FILE* child = popen(command.c_str(), "r");
    double ms = -1;
    if (!child || fscanf(child, "%lf", &ms) != 1 || pclose(child) != 0 || ms < 0) {
        fprintf(stderr, "map_bench: %s failed\n", command.c_str());
        exit(1);
    }
    return ms;
}

// Streaming through one buffer of this size: the bytes move through the
// cache, and no fresh memory in proportion to the file is faulted in.
constexpr size_t FLOOR_BLOCK_BYTES = 1 << 20;

// Reads the whole file through a block, handing each chunk to use.
template <typename Use>
void read_through_block(const char* path, Use use) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) exit(1);
    std::vector<char> block(FLOOR_BLOCK_BYTES);
    for (;;) {
        ssize_t n = read(fd, block.data(), block.size());
        if (n < 0) exit(1);
        if (n == 0) break;
        use(block.data(), (size_t)n);
    }
    close(fd);
}

// The floor of a load: every byte of the file read() and copied once more, as
// a parser that writes as much as it reads would.
double child_read_copy(const char* path) {
    double start = now_ms();
    std::vector<char> copy(FLOOR_BLOCK_BYTES);
    read_through_block(path, [&](const char* bytes, size_t length) {
        memcpy(copy.data(), bytes, length);
        benchmark::DoNotOptimize(copy.data());
    });
    return now_ms() - start;
}

void write_all_or_die(int fd, const char* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t n = write(fd, bytes + done, length - done);
        if (n <= 0) exit(1);
        done += (size_t)n;
    }
}

// The floor of a conversion: the input read, output_bytes written to a
// temporary file beside out a block at a time, fsync'd and renamed over out,
// as a safe save does. Prints the time before the fsync on stderr.
double child_read_write(const char* in, const char* out, size_t output_bytes) {
    double start = now_ms();
    read_through_block(in, [](const char* bytes, size_t) { benchmark::DoNotOptimize(bytes); });
    std::vector<char> block(FLOOR_BLOCK_BYTES, 'x');
    const std::string temp = std::string(out) + ".floor-temp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) exit(1);
    for (size_t done = 0; done < output_bytes; done += FLOOR_BLOCK_BYTES)
        write_all_or_die(fd, block.data(), std::min(FLOOR_BLOCK_BYTES, output_bytes - done));
    fprintf(stderr, "floor: read and write without fsync %.1f ms\n", now_ms() - start);
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), out) != 0) exit(1);
    return now_ms() - start;
}

// `--child load FILE`, `--child read FILE`, `--child convert IN OUT`,
// `--child copy IN OUT BYTES`: one piece of work in this fresh process; prints
// its milliseconds. `--child save FILE OUT` times the writer alone on FILE's
// map. `--child make FILE` writes the 64-layer map in our format
// (FILE.tmx beside it in Tiled's), for profiling a load or conversion alone.
int child_main(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[2] : "";
    double ms = -1;
    if (what == "load" && argc == 4) {
        double start = now_ms();
        map* m = map_load(argv[3]);
        ms = now_ms() - start;
        if (!m) return 1;
        map_free(m);
    } else if (what == "read" && argc == 4) {
        ms = child_read_copy(argv[3]);
    } else if (what == "convert" && argc == 5) {
        double start = now_ms();
        if (map_convert(argv[3], argv[4]) != 0) return 1;
        ms = now_ms() - start;
    } else if (what == "save" && argc == 5) {
        map* m = map_load(argv[3]);
        if (!m) return 1;
        double start = now_ms();
        ours_save(m, argv[4]);
        ms = now_ms() - start;
        map_free(m);
    } else if (what == "make" && argc == 4) {
        map* m = make_map(MAP_LAYERS);
        ours_save(m, argv[3]);
        const std::string tmx = std::string(argv[3]) + ".tmx";
        uint64_t length = 0;
        char* text = map_export_as(m, tmx.c_str(), &length);
        std::ofstream out(tmx, std::ios::binary);
        out.write(text, (std::streamsize)length);
        free(text);
        map_free(m);
        ms = 0;
    } else if (what == "copy" && argc == 6) {
        ms = child_read_write(argv[3], argv[4], (size_t)strtoull(argv[5], nullptr, 10));
    } else {
        return 2;
    }
    fflush(stdout);
    // The map's own lines (none on success) come before the figure, which is last.
    printf("\n%.3f\n", ms);
    return 0;
}

std::vector<comparison> compare_floors(const std::string& dir) {
    map* m = make_map(MAP_LAYERS);
    const std::string file = dir + "/map_bench_floor.txt";
    const std::string tmx = dir + "/map_bench_floor.tmx";
    const std::string converted = dir + "/map_bench_converted.txt";
    const std::string copied = dir + "/map_bench_copied.txt";
    const std::string saved = dir + "/map_bench_saved.txt";
    ours_save(m, file);
    const std::string text = read_whole(file);
    uint64_t tmx_length = 0;
    char* tmx_text = map_export_as(m, tmx.c_str(), &tmx_length);
    if (!tmx_text) exit(1);
    {
        std::ofstream out(tmx, std::ios::binary);
        out.write(tmx_text, (std::streamsize)tmx_length);
    }
    free(tmx_text);
    // The conversion must give our text of the same map.
    run_child("convert " + tmx + " " + converted);
    if (read_whole(converted) != text) {
        fprintf(stderr, "map_bench: --convert of the TMX differs from our text of the map\n");
        exit(1);
    }
    printf("Against the floor, %d layers: our file %.1f MB, its TMX %.1f MB; loads and conversions each in a fresh "
           "process\n",
           MAP_LAYERS, (double)text.size() / 1e6, (double)tmx_length / 1e6);

    const std::string size_arg = std::to_string(text.size());
    bench_medians load = bench_interleave(
        FRESH_ROUNDS, [&] { return run_child("load " + file); }, [&] { return run_child("read " + file); });
    bench_medians convert = bench_interleave(
        FRESH_ROUNDS, [&] { return run_child("convert " + tmx + " " + converted); },
        [&] { return run_child("copy " + tmx + " " + copied + " " + size_arg); });
    bench_medians save = bench_interleave(
        FRESH_ROUNDS,
        [&] {
            double t = now_ms();
            ours_save(m, saved);
            return now_ms() - t;
        },
        [&] {
            double t = now_ms();
            int fd = open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) exit(1);
            write_all_or_die(fd, text.data(), text.size());
            if (close(fd) != 0) exit(1);
            return now_ms() - t;
        });
    printf("load %.1f ms, read()+memcpy %.1f ms; convert %.1f ms, read+write+fsync %.1f ms; save %.1f ms, "
           "write() %.1f ms\n",
           load.ours, load.peer, convert.ours, convert.peer, save.ours, save.peer);
    for (const std::string& path : {file, tmx, converted, copied, saved}) unlink(path.c_str());
    map_free(m);
    return {
        {"map-load-fresh-process-vs-read-memcpy", load.ours, load.peer, TARGET_LOAD_FLOOR},
        {"map-save-vs-write", save.ours, save.peer, TARGET_SAVE_FLOOR},
        {"convert-tmx-to-ours-vs-read-write", convert.ours, convert.peer, TARGET_CONVERT_FLOOR},
    };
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
    if (instances != (int64_t)MAP_LAYERS * MAP_MAX_CELLS)
        state.SkipWithError("the scene's tile maps miss painted cells");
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
    if (argc > 1 && strcmp(argv[1], "--child") == 0) return child_main(argc, argv);
    self_path = argv[0];
    const char* tmp = getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    dir += "/tilecast_map_bench_" + std::to_string(getpid());
    if (mkdir(dir.c_str(), 0700) != 0) return 1;
    std::vector<comparison> results = compare_files(dir);
    for (const comparison& c : compare_floors(dir)) results.push_back(c);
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

    printf("Map file figures below: median milliseconds per load, save or conversion of the whole file.\n");
    for (const comparison& c : results)
        printf("bench: %s ours=%.1f peer=%.1f speedup=%.2f target=%.2f\n", c.name.c_str(), c.ours_ms, c.peer_ms,
               c.peer_ms / c.ours_ms, c.target);
    return 0;
}
