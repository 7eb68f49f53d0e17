// Physics world cost: one fixed step, and one 60 Hz frame of steps, for a
// walled 256 x 256 arena with scattered static boxes and a crowd of pushed
// dynamic bodies (characters and particles), the contact callback installed.
#include "physics.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr float ARENA_UNITS = 256.0f;

// A float step of 1/480 s is a hair above the double one, so every call to
// phx_update with it runs exactly one step.
constexpr float ONE_STEP_SECONDS = (float)PHX_STEP_SECONDS;

uint64_t contact_count = 0;
void count_contact(phx_contact*) {
    contact_count++;
}

uint32_t add_static(vec2 pos, vec2 half) {
    uint32_t h = phx_new();
    phx_body* b = phx_data(h);
    b->pos = pos;
    b->half_size = half;
    b->category = 1;
    b->is_static = true;
    return h;
}

// Every fourth dynamic body is a particle, the rest are character-sized.
uint32_t add_dynamic(std::mt19937& rng, int index) {
    std::uniform_real_distribution<float> where(8.0f, ARENA_UNITS - 8.0f), speed(-10.0f, 10.0f);
    bool particle = index % 4 == 3;
    uint32_t h = phx_new();
    phx_body* b = phx_data(h);
    b->pos = {where(rng), where(rng)};
    b->vel = {speed(rng), speed(rng)};
    b->half_size = particle ? vec2{0.1f, 0.1f} : vec2{1.0f, 1.0f};
    b->mass = particle ? 1e-7f : 10.0f;
    b->restitution = particle ? 1.0f : 0.01f;
    b->damping = 5.0f;
    b->category = 2;
    b->mask = 3;
    b->tag = phx_tag_entity((uint32_t)index + 1);
    return h;
}

struct arena {
    std::vector<uint32_t> dynamic;
    std::vector<vec2> pushes;  // a force per dynamic body, re-applied before every call
};

arena build_arena(int dynamic_count, int static_count) {
    phx_init();
    phx_set_pre_solve(count_contact);
    std::mt19937 rng(1234);
    const float mid = ARENA_UNITS * 0.5f;
    add_static({mid, 0.5f}, {mid, 0.5f});
    add_static({mid, ARENA_UNITS - 0.5f}, {mid, 0.5f});
    add_static({0.5f, mid}, {0.5f, mid});
    add_static({ARENA_UNITS - 0.5f, mid}, {0.5f, mid});
    std::uniform_real_distribution<float> where(4.0f, ARENA_UNITS - 4.0f), size(0.5f, 4.0f);
    for (int i = 4; i < static_count; i++) add_static({where(rng), where(rng)}, {size(rng), size(rng)});
    arena a;
    std::uniform_real_distribution<float> push(-50.0f, 50.0f);
    for (int i = 0; i < dynamic_count; i++) {
        a.dynamic.push_back(add_dynamic(rng, i));
        a.pushes.push_back({push(rng), push(rng)});
    }
    return a;
}

void push_all(const arena& a) {
    for (size_t i = 0; i < a.dynamic.size(); i++) phx_data(a.dynamic[i])->force = a.pushes[i];
}

// The constant pushes drive the crowd against walls, obstacles and each other;
// after 20 simulated seconds it is packed and the cost per step stays level,
// so the timing does not depend on how many iterations the library picks.
void settle(const arena& a) {
    for (int frame = 0; frame < 20 * 60; frame++) {
        push_all(a);
        phx_update(8.0f * ONE_STEP_SECONDS);
    }
}

void finish(benchmark::State& state, uint64_t steps_per_iteration) {
    state.SetItemsProcessed((int64_t)(state.iterations() * steps_per_iteration));
    state.counters["contacts/step"] =
        benchmark::Counter((double)contact_count / (double)(state.iterations() * steps_per_iteration));
    phx_set_pre_solve(nullptr);
    phx_end();
}

void BM_PhysicsStep(benchmark::State& state) {
    arena a = build_arena((int)state.range(0), (int)state.range(1));
    settle(a);
    contact_count = 0;
    for (auto _ : state) {
        push_all(a);
        phx_update(ONE_STEP_SECONDS);
    }
    finish(state, 1);
}

void BM_PhysicsFrame60Hz(benchmark::State& state) {
    arena a = build_arena((int)state.range(0), (int)state.range(1));
    settle(a);
    contact_count = 0;
    for (auto _ : state) {
        push_all(a);
        phx_update(8.0f * ONE_STEP_SECONDS);  // a 1/60 s frame is eight steps
    }
    finish(state, 8);
}

}  // namespace

BENCHMARK(BM_PhysicsStep)->ArgNames({"dynamic", "static"})->Args({100, 100})->Args({300, 200})->Args({1000, 500});
BENCHMARK(BM_PhysicsFrame60Hz)->ArgNames({"dynamic", "static"})->Args({300, 200});
BENCHMARK_MAIN();
