// A level's physics frame with many collision rectangles against the same
// level with few: the map's rectangles become static bodies through the
// level's own binding, and a player-sized body walks in a walled room with a
// dummy beside it. Static bodies never move, so a frame should cost about
// what the rectangles near the moving bodies cost, however many the map holds.
// Sparks come and go every few frames, as a cast's particles do: making or
// deleting a body must not cost a walk over the map's rectangles either.
// Prints one "bench:" line: the frame time with 100,000 rectangles (ours)
// against 100 (peer); the target is at least half the frame rate of the small
// level, a speedup of 0.5.
#include "bench_compare.hpp"
#include "map.hpp"
#include "physics.hpp"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int32_t SIDE = 256;
constexpr int FRAMES_TIMED = 240;  // four seconds of play at 60 Hz
constexpr float FRAME_SECONDS = 8.0f * (float)PHX_STEP_SECONDS;
constexpr int SPARKS = 8;        // alive at once
constexpr int SPARK_FRAMES = 3;  // a spark made (and the oldest deleted) every this many frames

void ignore_contact(phx_contact*) {}

// The same room in both levels: 100 rectangles walling a 40 x 40 area around
// the player. The larger level has the rest of its rectangles over the
// remainder of the map, one a cell row by row and wrapping as often as the
// count needs (overlapping ones are as a careless map holds them), away from
// the room: what a huge map is to a player who sees only the room he is in.
constexpr float ROOM_LOW = 108.0f, ROOM_HIGH = 148.0f;
map* map_with_rectangles(int32_t count) {
    map* m = map_alloc(SIDE, SIDE);
    for (int32_t i = 0; i < 100; i++) {
        const float along = ROOM_LOW + (ROOM_HIGH - ROOM_LOW) * (float)(i % 25) / 25.0f + 0.8f;
        const vec2 centre = i < 25   ? vec2{along, ROOM_LOW}
                            : i < 50 ? vec2{along, ROOM_HIGH}
                            : i < 75 ? vec2{ROOM_LOW, along}
                                     : vec2{ROOM_HIGH, along};
        map_add_collision(m, centre, vec2{0.8f, 0.8f});
    }
    for (int32_t i = 0, placed = 100; placed < count; i++) {
        const float x = (float)(i % SIDE) + 0.5f, y = (float)(i / SIDE % SIDE) + 0.5f;
        if (x > ROOM_LOW - 20 && x < ROOM_HIGH + 20 && y > ROOM_LOW - 20 && y < ROOM_HIGH + 20) continue;
        map_add_collision(m, vec2{x, y}, vec2{0.5f, 0.5f});
        placed++;
    }
    return m;
}

uint32_t add_walker(vec2 pos, vec2 vel) {
    const uint32_t h = phx_new();
    phx_body* b = phx_data(h);
    b->pos = pos;
    b->vel = vel;
    b->half_size = {0.4f, 0.4f};
    b->mass = 10.0f;
    b->damping = 0.0f;
    b->category = PHX_CATEGORY_BODY;
    b->mask = PHX_CATEGORY_BODY | PHX_CATEGORY_MAP;
    return h;
}

// Seconds per frame over FRAMES_TIMED frames, the set-up untimed.
double frame_seconds(int32_t rectangles) {
    phx_init();
    phx_set_pre_solve(ignore_contact);
    map* m = map_with_rectangles(rectangles);
    phx_set_world_size((float)SIDE, (float)SIDE);
    map_set_phx_scene(m);
    map_free(m);
    const uint32_t player = add_walker({128.5f, 128.5f}, {3.0f, 1.0f});
    add_walker({130.5f, 128.5f}, {0.0f, 0.0f});
    phx_update(FRAME_SECONDS);  // the first frame bins the map
    uint32_t sparks[SPARKS] = {};
    const double start = bench_now_ns();
    for (int frame = 0; frame < FRAMES_TIMED; frame++) {
        phx_data(player)->force = {(frame / 60 % 2) ? -30.0f : 30.0f, 10.0f};
        if (frame % SPARK_FRAMES == 0) {
            uint32_t* spark = &sparks[frame / SPARK_FRAMES % SPARKS];
            phx_del(*spark);  // the oldest (handle 0 at first: nothing)
            *spark = add_walker(phx_data(player)->pos, {(float)(frame % 7) - 3.0f, 2.0f});
            phx_data(*spark)->half_size = {0.05f, 0.05f};
        }
        phx_update(FRAME_SECONDS);
    }
    const double seconds = (bench_now_ns() - start) * 1e-9 / FRAMES_TIMED;
    phx_set_pre_solve(nullptr);
    phx_end();
    return seconds;
}

}  // namespace

int main() {
    const bench_medians m = bench_interleave(
        BENCH_MIN_ROUNDS, [] { return frame_seconds(100000) * 1e3; }, [] { return frame_seconds(100) * 1e3; });
    bench_report("level_physics_frame_100000_rectangles_vs_100", m, "ms", 0.5);
    return 0;
}
