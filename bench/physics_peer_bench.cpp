// Physics world against Box2D 2.4.1 on the same scene: N dynamic 1 x 1 boxes
// (mass 1, damping 5, random velocities within +-10 units/s per axis, no
// gravity) among static boxes in a walled square arena, stepped 480 times at
// 1/480 s. Box2D runs with fixed rotation, friction 0, restitution 0 and 8
// velocity / 3 position iterations. The arena grows with N so the crowd's
// density, and with it the work per body, stays the same at every size.
#include "bench_compare.hpp"
#include "physics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int STEPS = 480;                     // one simulated second
constexpr float STEP_SECONDS = 1.0f / 480.0f;  // a hair above the double step: one step per phx_update
constexpr float SLOT_UNITS = 3.0f;             // lattice spacing of the start positions
constexpr float ARENA_ORIGIN_UNITS = 16.0f;    // the arena's corner inside our grid
constexpr int STATIC_EVERY = 20;               // one static box per this many dynamic ones
constexpr float DAMPING = 5.0f;
constexpr float SPEED_UNITS = 10.0f;
constexpr int ROUNDS = 5;
constexpr double TARGET_SPEEDUP = 10.0;

struct box {
    float x, y, half_w, half_h, vx, vy;
};

struct scene {
    float side;                // arena inner side in units
    std::vector<box> statics;  // the four walls first
    std::vector<box> dynamics;
};

// Start positions on a jittered lattice, so nothing starts deeply overlapped;
// a shuffled share of the slots holds static boxes instead.
scene make_scene(int dynamic_count) {
    std::mt19937 rng(20240 + (uint32_t)dynamic_count);
    const int static_count = dynamic_count / STATIC_EVERY;
    const int per_side = (int)std::ceil(std::sqrt((double)(dynamic_count + static_count)));
    scene s;
    s.side = (float)per_side * SLOT_UNITS;
    const float lo = ARENA_ORIGIN_UNITS, hi = ARENA_ORIGIN_UNITS + s.side, mid = 0.5f * (lo + hi);
    const float half = 0.5f * s.side;
    s.statics.push_back({mid, lo - 0.5f, half + 1.0f, 0.5f, 0, 0});
    s.statics.push_back({mid, hi + 0.5f, half + 1.0f, 0.5f, 0, 0});
    s.statics.push_back({lo - 0.5f, mid, 0.5f, half + 1.0f, 0, 0});
    s.statics.push_back({hi + 0.5f, mid, 0.5f, half + 1.0f, 0, 0});
    std::vector<int> slots((size_t)per_side * per_side);
    for (size_t i = 0; i < slots.size(); i++) slots[i] = (int)i;
    std::shuffle(slots.begin(), slots.end(), rng);
    std::uniform_real_distribution<float> jitter(-0.4f, 0.4f), speed(-SPEED_UNITS, SPEED_UNITS), size(0.5f, 1.0f);
    for (int i = 0; i < dynamic_count + static_count; i++) {
        float x = lo + ((float)(slots[(size_t)i] % per_side) + 0.5f) * SLOT_UNITS + jitter(rng);
        const int row = slots[(size_t)i] / per_side;
        float y = lo + ((float)row + 0.5f) * SLOT_UNITS + jitter(rng);
        if (i < dynamic_count)
            s.dynamics.push_back({x, y, 0.5f, 0.5f, speed(rng), speed(rng)});
        else
            s.statics.push_back({x, y, size(rng), size(rng), 0, 0});
    }
    return s;
}

// --- ours ---

double run_ours(const scene& s) {
    phx_init();
    for (const box& b : s.statics) {
        phx_body* body = phx_data(phx_new());
        body->pos = {b.x, b.y};
        body->half_size = {b.half_w, b.half_h};
        body->category = body->mask = 1;
        body->is_static = true;
    }
    for (const box& b : s.dynamics) {
        phx_body* body = phx_data(phx_new());
        body->pos = {b.x, b.y};
        body->half_size = {b.half_w, b.half_h};
        body->vel = {b.vx, b.vy};
        body->mass = 1.0f;
        body->damping = DAMPING;
        body->category = body->mask = 1;
    }
    double start = bench_now_ns();
    for (int step = 0; step < STEPS; step++) phx_update(STEP_SECONDS);
    double elapsed = bench_now_ns() - start;
    phx_end();
    return elapsed / STEPS / 1e3;  // us per step
}

// --- Box2D ---

void add_box2d_body(b2World* world, const box& b, bool is_static) {
    b2BodyDef def;
    def.type = is_static ? b2_staticBody : b2_dynamicBody;
    def.position.Set(b.x, b.y);
    def.linearVelocity.Set(b.vx, b.vy);
    def.linearDamping = is_static ? 0.0f : DAMPING;
    def.fixedRotation = true;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(b.half_w, b.half_h);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;  // 1 x 1 box: mass 1
    fixture.friction = 0.0f;
    fixture.restitution = 0.0f;
    body->CreateFixture(&fixture);
}

double run_box2d(const scene& s) {
    b2World* world = new b2World(b2Vec2(0.0f, 0.0f));
    for (const box& b : s.statics) add_box2d_body(world, b, true);
    for (const box& b : s.dynamics) add_box2d_body(world, b, false);
    double start = bench_now_ns();
    for (int step = 0; step < STEPS; step++) world->Step(STEP_SECONDS, 8, 3);
    double elapsed = bench_now_ns() - start;
    delete world;
    return elapsed / STEPS / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    // `physics_peer_bench ours|box2d N` runs one side alone, for a profiler.
    if (argc == 3) {
        const scene s = make_scene(atoi(argv[2]));
        printf("%.1f us per step\n", std::string(argv[1]) == "box2d" ? run_box2d(s) : run_ours(s));
        return 0;
    }
    printf("physics: same work both sides: N dynamic 1 x 1 boxes (mass 1, damping 5, velocities within +-10/s) "
           "and N/%d static boxes in a walled arena of constant density, %d steps of 1/480 s; Box2D with fixed "
           "rotation, friction 0, no gravity, 8 velocity and 3 position iterations; figures are us per step\n",
           STATIC_EVERY, STEPS);
    for (int dynamic_count : {1000, 5000, 20000}) {
        const scene s = make_scene(dynamic_count);
        bench_medians m = bench_interleave(
            ROUNDS, [&] { return run_ours(s); }, [&] { return run_box2d(s); });
        printf("physics: %d bodies: ours %.1f ns per body per step, Box2D %.1f\n", dynamic_count,
               m.ours * 1e3 / dynamic_count, m.peer * 1e3 / dynamic_count);
        char name[64];
        snprintf(name, sizeof(name), "physics_vs_Box2D_%d_bodies", dynamic_count);
        bench_report(name, m, "us", TARGET_SPEEDUP);
    }
    return 0;
}
