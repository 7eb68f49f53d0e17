// Physics world: the fixed-step accumulator, force clearing, the contact rule
// and its tolerance, normals, impulses, position correction, the grid's edges
// and bodies deleted or created from inside the contact callback.
#include "physics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr float STEP = (float)PHX_STEP_SECONDS;

// The pre-solve callback is a plain function pointer; tests plug a closure in here.
std::function<void(phx_contact*)> on_contact;
std::vector<phx_contact> contacts;

void record_contact(phx_contact* c) {
    contacts.push_back(*c);
    if (on_contact) on_contact(c);
}

struct box {
    vec2 pos;
    vec2 half_size{0.5f, 0.5f};
    float mass = 1.0f;
    bool is_static = false;
    uint32_t category = 2;
    uint32_t mask = 3;
    vec2 vel{0.0f, 0.0f};
    float restitution = 0.0f;
};

uint32_t make(const box& spec) {
    uint32_t h = phx_new();
    phx_body* b = phx_data(h);
    b->pos = spec.pos;
    b->half_size = spec.half_size;
    b->mass = spec.mass;
    b->is_static = spec.is_static;
    b->category = spec.category;
    b->mask = spec.mask;
    b->vel = spec.vel;
    b->restitution = spec.restitution;
    return h;
}

class Physics : public ::testing::Test {
protected:
    void SetUp() override {
        phx_init();
        contacts.clear();
        on_contact = nullptr;
        phx_set_pre_solve(record_contact);
    }
    void TearDown() override {
        phx_set_pre_solve(nullptr);
        on_contact = nullptr;
        phx_end();
    }
    // One step: 0.0021 s is a step plus a sliver, so the remainder carried by
    // the accumulator stays far below a step for any test's number of calls.
    static void step_once() { phx_update(0.0021f); }
    // Table cases start from an empty world with an empty accumulator.
    static void fresh_world() {
        phx_end();
        phx_init();
        contacts.clear();
    }
};

// Two overlapping bodies whose contact is always cancelled: one contact per step.
void make_step_counter() {
    make({.pos = {100.0f, 100.0f}});
    make({.pos = {100.5f, 100.0f}});
    on_contact = [](phx_contact* c) { c->enabled = false; };
}

TEST_F(Physics, ShortFrameRunsNoStepUntilTheAccumulatorHoldsOne) {
    make_step_counter();
    phx_update(0.001f);
    EXPECT_EQ(contacts.size(), 0u);
    phx_update(0.0015f);
    EXPECT_EQ(contacts.size(), 1u);
}

TEST_F(Physics, OneSecondFromEmptyRuns479Steps) {
    make_step_counter();
    phx_update(1.0f);
    EXPECT_EQ(contacts.size(), 479u);
}

TEST_F(Physics, ForcesActOnEveryStepOfOneCallAndAreThenCleared) {
    uint32_t h = make({.pos = {50.0f, 50.0f}});
    phx_data(h)->force = {10.0f, -20.0f};
    phx_update(0.001f);  // no step, but the force is still dropped
    EXPECT_EQ(phx_data(h)->force.x, 0.0f);
    EXPECT_EQ(phx_data(h)->force.y, 0.0f);
    EXPECT_EQ(phx_data(h)->vel.x, 0.0f);

    phx_data(h)->force = {480.0f, 0.0f};
    phx_update(0.004f);  // with the 0.001 carried over: two steps
    EXPECT_NEAR(phx_data(h)->vel.x, 2.0f * 480.0f * STEP, 1e-5);
    EXPECT_EQ(phx_data(h)->force.x, 0.0f);
    // Semi-implicit Euler: each step moves by the velocity it has just gained.
    EXPECT_NEAR(phx_data(h)->pos.x, 50.0f + 480.0f * STEP * STEP * 3.0f, 2e-5);
}

TEST_F(Physics, DampingSlowsADynamicBodyAndStaticBodiesNeverMove) {
    uint32_t moving = make({.pos = {50.0f, 50.0f}, .vel = {10.0f, 0.0f}});
    phx_data(moving)->damping = 5.0f;
    uint32_t wall = make({.pos = {80.0f, 80.0f}, .is_static = true, .vel = {3.0f, 3.0f}});
    phx_data(wall)->force = {100.0f, 100.0f};
    step_once();
    EXPECT_NEAR(phx_data(moving)->vel.x, 10.0f - 5.0f * 10.0f * STEP, 1e-5);
    EXPECT_EQ(phx_data(wall)->pos.x, 80.0f);
    EXPECT_EQ(phx_data(wall)->vel.x, 0.0f);
    EXPECT_EQ(phx_data(wall)->vel.y, 0.0f);
}

struct overlap_case {
    const char* name;
    float overlap;  // on both axes, for two unit boxes
    bool touches;
};

TEST_F(Physics, ContactNeedsPenetrationDeeperThanTolerance) {
    const overlap_case cases[] = {
        {"edge to edge", 0.0f, false},
        {"0.005 deep", 0.005f, false},
        {"0.02 deep", 0.02f, true},
    };
    for (const overlap_case& c : cases) {
        fresh_world();
        make({.pos = {100.5f, 100.5f}});
        make({.pos = {101.5f - c.overlap, 101.5f - c.overlap}});
        step_once();
        EXPECT_EQ(contacts.size(), c.touches ? 1u : 0u) << c.name;
    }
}

struct normal_case {
    const char* name;
    vec2 offset;  // of B from A; both unit boxes
    vec2 normal;
    vec2 penetration;
};

TEST_F(Physics, NormalFollowsTheAxisOfLeastPenetration) {
    const normal_case cases[] = {
        {"B right, 0.3 x 0.5", {0.7f, 0.5f}, {1.0f, 0.0f}, {0.3f, 0.0f}},
        {"B left, 0.3 x 0.5", {-0.7f, -0.5f}, {-1.0f, 0.0f}, {-0.3f, 0.0f}},
        {"B below, 0.5 x 0.3", {0.5f, 0.7f}, {0.0f, 1.0f}, {0.0f, 0.3f}},
        {"B above, 0.5 x 0.3", {0.5f, -0.7f}, {0.0f, -1.0f}, {0.0f, -0.3f}},
        {"equal overlaps", {0.6f, 0.6f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const normal_case& c : cases) {
        fresh_world();
        uint32_t a = make({.pos = {8.0f, 8.0f}});
        uint32_t b = make({.pos = {8.0f + c.offset.x, 8.0f + c.offset.y}});
        step_once();
        ASSERT_EQ(contacts.size(), 1u) << c.name;
        const phx_contact& k = contacts[0];
        EXPECT_EQ(k.body_a, a) << c.name;  // the older body is A
        EXPECT_EQ(k.body_b, b) << c.name;
        EXPECT_EQ(k.normal.x, c.normal.x) << c.name;
        EXPECT_EQ(k.normal.y, c.normal.y) << c.name;
        EXPECT_NEAR(k.penetration.x, c.penetration.x, 1e-5) << c.name;
        EXPECT_NEAR(k.penetration.y, c.penetration.y, 1e-5) << c.name;
    }
}

TEST_F(Physics, EqualOverlapsPushNothingApart) {
    uint32_t a = make({.pos = {8.0f, 8.0f}});
    uint32_t b = make({.pos = {8.6f, 8.6f}});
    step_once();
    EXPECT_EQ(phx_data(a)->pos.x, 8.0f);
    EXPECT_EQ(phx_data(b)->pos.x, 8.6f);
    EXPECT_EQ(phx_data(b)->pos.y, 8.6f);
}

TEST_F(Physics, DynamicBoxIsPushedOutOfStaticBoxByFullPenetration) {
    make({.pos = {20.0f, 20.0f}, .half_size = {2.0f, 2.0f}, .mass = 0.0f, .is_static = true, .category = 1, .mask = 0});
    uint32_t player = make({.pos = {22.2f, 20.0f}, .mass = 10.0f});
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].body_a, player);  // the dynamic body is A
    EXPECT_NEAR(phx_data(player)->pos.x, 22.5f, 1e-5);
    EXPECT_EQ(phx_data(player)->pos.y, 20.0f);
}

TEST_F(Physics, HeavierBodyMovesLessOfThePenetration) {
    uint32_t light = make({.pos = {8.0f, 8.0f}, .mass = 10.0f});
    uint32_t heavy = make({.pos = {8.8f, 8.0f}, .mass = 30.0f});
    step_once();  // penetration 0.2 along +x
    EXPECT_NEAR(phx_data(light)->pos.x, 8.0f - 0.2f * 0.75f, 1e-5);
    EXPECT_NEAR(phx_data(heavy)->pos.x, 8.8f + 0.2f * 0.25f, 1e-5);
}

struct bounce_case {
    const char* name;
    box a, b;
    float a_vel_after, b_vel_after;
};

TEST_F(Physics, RestitutionScalesTheImpulse) {
    constexpr float v = 4.0f;
    const box wall{.pos = {9.0f, 8.0f}, .mass = 0.0f, .is_static = true, .category = 1, .mask = 0};
    const bounce_case cases[] = {
        {"particle off a wall keeps its speed",
         {.pos = {8.1f, 8.0f}, .mass = 1e-7f, .vel = {v, 0.0f}, .restitution = 1.0f},
         wall,
         -v,
         0.0f},
        {"fireball off a wall keeps 0.55 of it",
         {.pos = {8.1f, 8.0f}, .vel = {v, 0.0f}, .restitution = 0.55f},
         wall,
         -0.55f * v,
         0.0f},
        {"two particles head-on use the factor 3",
         {.pos = {8.1f, 8.0f}, .mass = 1e-7f, .vel = {v, 0.0f}, .restitution = 1.0f},
         {.pos = {9.0f, 8.0f}, .mass = 1e-7f, .vel = {-v, 0.0f}, .restitution = 1.0f},
         -2.0f * v,
         2.0f * v},
    };
    for (const bounce_case& c : cases) {
        fresh_world();
        uint32_t a = make(c.a);
        uint32_t b = make(c.b);
        step_once();
        EXPECT_NEAR(phx_data(a)->vel.x, c.a_vel_after, 1e-3) << c.name;
        EXPECT_NEAR(phx_data(b)->vel.x, c.b_vel_after, 1e-3) << c.name;
        EXPECT_EQ(phx_data(a)->vel.y, 0.0f) << c.name;
    }
}

struct approach_case {
    const char* name;
    box a, b;
    float a_vel_after, b_vel_after;  // along x, the contact's normal
};

TEST_F(Physics, OnlyBodiesApproachingAlongTheNormalGetTheImpulse) {
    const box wall{.pos = {9.0f, 8.0f}, .mass = 0.0f, .is_static = true, .category = 1, .mask = 0};
    // B overlaps A by 0.2 on x, so the normal is (+1, 0) from A to B; the
    // restitutions of each dynamic pair add to 1, an elastic factor of 2.
    const approach_case cases[] = {
        {"closing head-on: bounced",
         {.pos = {8.0f, 8.0f}, .vel = {2.0f, 0.0f}, .restitution = 0.5f},
         {.pos = {8.8f, 8.0f}, .vel = {-2.0f, 0.0f}, .restitution = 0.5f},
         -2.0f,
         2.0f},
        {"separating: both keep their speeds",
         {.pos = {8.0f, 8.0f}, .vel = {-2.0f, 0.0f}, .restitution = 0.5f},
         {.pos = {8.8f, 8.0f}, .vel = {2.0f, 0.0f}, .restitution = 0.5f},
         -2.0f,
         2.0f},
        {"one chasing a faster one ahead: untouched",
         {.pos = {8.0f, 8.0f}, .vel = {1.0f, 0.0f}, .restitution = 0.5f},
         {.pos = {8.8f, 8.0f}, .vel = {3.0f, 0.0f}, .restitution = 0.5f},
         1.0f,
         3.0f},
        {"catching up with a slower one: bounced",
         {.pos = {8.0f, 8.0f}, .vel = {3.0f, 0.0f}, .restitution = 0.5f},
         {.pos = {8.8f, 8.0f}, .vel = {1.0f, 0.0f}, .restitution = 0.5f},
         1.0f,
         3.0f},
        {"both at rest: nothing", {.pos = {8.0f, 8.0f}}, {.pos = {8.8f, 8.0f}}, 0.0f, 0.0f},
        {"leaving a wall: keeps its speed",
         {.pos = {8.1f, 8.0f}, .vel = {-4.0f, 0.0f}, .restitution = 1.0f},
         wall,
         -4.0f,
         0.0f},
        {"into a wall: bounced", {.pos = {8.1f, 8.0f}, .vel = {4.0f, 0.0f}, .restitution = 1.0f}, wall, -4.0f, 0.0f},
    };
    for (const approach_case& c : cases) {
        fresh_world();
        uint32_t a = make(c.a);
        uint32_t b = make(c.b);
        step_once();
        ASSERT_EQ(contacts.size(), 1u) << c.name;
        EXPECT_NEAR(phx_data(a)->vel.x, c.a_vel_after, 1e-3) << c.name;
        EXPECT_NEAR(phx_data(b)->vel.x, c.b_vel_after, 1e-3) << c.name;
    }
}

// Ten particles of one fireball burst, made as the burst makes them: speeds up
// to the fireball's, starting 0.01 s along their way, bouncing off each other.
TEST_F(Physics, ABurstOfTenParticlesStaysNearItsPointForItsWholeLife) {
    constexpr float BURST_SPEED = 5.0f, LIFE_SECONDS = 0.5f, FRAME_SECONDS = 1.0f / 60.0f;
    const vec2 origin{100.0f, 100.0f};
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        fresh_world();
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<uint32_t> particles;
        for (int i = 0; i < 10; i++) {
            float angle = unit(random) * 6.2831853f, speed = BURST_SPEED * unit(random);
            vec2 v{std::cos(angle) * speed, std::sin(angle) * speed};
            uint32_t h = make({.pos = {origin.x + v.x * 0.01f, origin.y + v.y * 0.01f},
                               .half_size = {0.1f, 0.1f},
                               .mass = 1e-7f,
                               .vel = v,
                               .restitution = 1.0f});
            phx_data(h)->damping = 5.0f;
            particles.push_back(h);
        }
        float farthest = 0.0f;
        for (float t = 0.0f; t < LIFE_SECONDS; t += FRAME_SECONDS) {
            phx_update(FRAME_SECONDS);
            for (uint32_t h : particles) {
                const vec2 p = phx_data(h)->pos;
                farthest = std::max(farthest, std::hypot(p.x - origin.x, p.y - origin.y));
            }
        }
        EXPECT_LT(farthest, 2.0f);
    }
}

TEST_F(Physics, ContactWithoutAnyInverseMassGetsNoImpulse) {
    uint32_t a = make({.pos = {8.0f, 8.0f}, .mass = 0.0f, .vel = {1.0f, 0.0f}});
    uint32_t b = make({.pos = {8.8f, 8.0f}, .mass = 0.0f});
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(phx_data(a)->vel.x, 1.0f);
    EXPECT_EQ(phx_data(b)->vel.x, 0.0f);
    EXPECT_TRUE(std::isfinite(phx_data(a)->pos.x));
    EXPECT_TRUE(std::isfinite(phx_data(b)->pos.x));
}

TEST_F(Physics, DisabledContactLeavesBothBodiesAlone) {
    uint32_t a = make({.pos = {8.0f, 8.0f}, .vel = {0.0f, 0.0f}});
    uint32_t b = make({.pos = {8.8f, 8.0f}, .vel = {-2.0f, 0.0f}});
    on_contact = [](phx_contact* c) { c->enabled = false; };
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(phx_data(a)->pos.x, 8.0f);
    EXPECT_EQ(phx_data(a)->vel.x, 0.0f);
    EXPECT_EQ(phx_data(b)->vel.x, -2.0f);
    EXPECT_FLOAT_EQ(phx_data(b)->pos.x, 8.8f - 2.0f * STEP);  // only its own motion
}

struct filter_case {
    const char* name;
    box a, b;
    size_t contacts;
};

TEST_F(Physics, CategoriesMasksAndStaticPairsDecideWhoMeets) {
    const box fireball{.pos = {8.0f, 8.0f}, .category = 0, .mask = 3};
    const box player{.pos = {8.5f, 8.0f}, .category = 2, .mask = 3};
    const box wall{.pos = {8.5f, 8.0f}, .is_static = true, .category = 1, .mask = 0};
    const box wall2{.pos = {8.0f, 8.0f}, .is_static = true, .category = 1, .mask = 0};
    const box ghost{.pos = {8.5f, 8.0f}, .category = 4, .mask = 4};
    const filter_case cases[] = {
        {"two fireballs pass through each other", fireball, {.pos = {8.5f, 8.0f}, .category = 0, .mask = 3}, 0},
        {"a fireball meets the player", fireball, player, 1},
        {"a wall with mask 0 meets a body whose mask has 1", player, wall, 1},
        {"walls never meet walls", wall2, wall, 0},
        {"unrelated layers never meet", player, ghost, 0},
    };
    for (const filter_case& c : cases) {
        fresh_world();
        make(c.a);
        make(c.b);
        step_once();
        EXPECT_EQ(contacts.size(), c.contacts) << c.name;
    }
}

struct grid_edge_case {
    const char* name;
    vec2 pos;  // of the first box; the second overlaps it by 0.5 on x
    size_t contacts_per_step;
};

TEST_F(Physics, GridCellsDecideWhereAndHowOftenPairsAreTested) {
    const grid_edge_case cases[] = {
        {"negative coordinates are outside the grid", {-5.0f, -5.0f}, 0},
        {"beyond 2048 is outside the grid", {2100.0f, 10.0f}, 0},
        {"a box straddling the origin still touches cell 0", {-0.2f, 0.3f}, 1},
        {"a pair sharing two cells is tested in each", {15.6f, 8.0f}, 2},
    };
    for (const grid_edge_case& c : cases) {
        fresh_world();
        on_contact = [](phx_contact* k) { k->enabled = false; };
        make({.pos = c.pos});
        make({.pos = {c.pos.x + 0.5f, c.pos.y}});
        step_once();
        EXPECT_EQ(contacts.size(), c.contacts_per_step) << c.name;
    }
}

TEST_F(Physics, ResizedGridCoversOnlyItsOwnCells) {
    phx_set_grid_size(3, 2);  // world 0 to 48 by 0 to 32
    on_contact = [](phx_contact* k) { k->enabled = false; };
    make({.pos = {40.0f, 20.0f}});  // last cell, (2, 1)
    make({.pos = {40.5f, 20.0f}});
    make({.pos = {56.0f, 20.0f}});  // column 3 is outside now
    make({.pos = {56.5f, 20.0f}});
    step_once();
    EXPECT_EQ(contacts.size(), 1u);
}

// A box whose far edge lies beyond any int cell index still covers the grid's
// last cells: the edge is clamped, not wrapped, before it becomes an index.
TEST_F(Physics, HugeBoxReachingFarBeyondTheGridCoversItsLastCells) {
    phx_set_grid_size(3, 2);
    const float huge = 34359738368.0f;  // 2^35: the far edge, 2^36, is 2^32 cells away
    make({.pos = {huge, 10.0f}, .half_size = {huge + 8388608.0f, 2.0f}, .is_static = true, .category = 1});
    make({.pos = {40.0f, 10.0f}});  // cell (2, 0), the grid's last column
    step_once();
    EXPECT_EQ(contacts.size(), 1u);
}
// The cells' lists are carried from step to step while they fit: a static
// body that is gone must leave its cell's list even when nothing else there
// changed, or its handle's next owner would be tested twice over.
TEST_F(Physics, StaticBodyMovedBetweenCellsMeetsOnlyTheBodiesOfItsNewCell) {
    on_contact = [](phx_contact* k) { k->enabled = false; };
    const uint32_t fixed = make({.pos = {8.5f, 8.0f}, .is_static = true, .category = 1});
    make({.pos = {8.0f, 8.0f}});                          // cell (0, 0)
    const uint32_t there = make({.pos = {24.0f, 8.0f}});  // cell (1, 0)
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    phx_data(fixed)->pos = {24.5f, 8.0f};
    contacts.clear();
    for (int step = 0; step < 2; step++) step_once();
    ASSERT_EQ(contacts.size(), 2u);
    for (const phx_contact& c : contacts) {
        EXPECT_EQ(c.body_a, there);
        EXPECT_EQ(c.body_b, fixed);
    }
}

// Static bodies crowding a cell without dynamic bodies have no list there and
// must not spill into the lists of other cells.
TEST_F(Physics, StaticBodiesInACellWithoutDynamicBodiesLeaveOtherCellsAlone) {
    on_contact = [](phx_contact* k) { k->enabled = false; };
    for (int i = 0; i < 8; i++) make({.pos = {17.0f + 1.5f * (float)i, 8.0f}, .is_static = true, .category = 1});
    const uint32_t a = make({.pos = {8.0f, 8.0f}});
    const uint32_t b = make({.pos = {8.5f, 8.0f}});
    for (int step = 0; step < 2; step++) step_once();
    ASSERT_EQ(contacts.size(), 2u);
    for (const phx_contact& c : contacts) {
        EXPECT_EQ(c.body_a, a);
        EXPECT_EQ(c.body_b, b);
    }
}

// Static bodies are binned once, not every step: a change the caller makes to
// one (or a body turned static) must still reach the next step. Each case
// starts with a moving body in cell (0, 0) and another body, B, in cell (2, 0)
// where nothing moves, steps once, changes B and steps again.
struct static_change_case {
    const char* name;
    bool b_static;                   // B as made
    void (*change)(phx_body* b);     // between the steps
    bool announce;                   // phx_statics_changed after the change
    bool b_moves;                    // B's position changes in the second step
    size_t contacts_in_second_step;  // each with the moving body as A and B as B
};

TEST_F(Physics, ChangesToStaticBodiesBetweenStepsTakeEffectInTheNextStep) {
    const static_change_case cases[] = {
        {"a static body moved beside a moving one, announced", true,
         [](phx_body* b) {
             b->pos = {8.5f, 8.0f};
         },
         true, false, 1},
        {"a static body grown over a moving one, announced", true,
         [](phx_body* b) {
             b->half_size = {33.0f, 0.5f};  // reaching x = 7
         },
         true, false, 1},
        {"a moving body turned static beside another", false,
         [](phx_body* b) {
             b->pos = {8.5f, 8.0f};
             b->vel = {480.0f, 0.0f};  // at rest from now on
             b->is_static = true;
         },
         false, false, 1},
        {"a static body turned dynamic, announced", true,
         [](phx_body* b) {
             b->is_static = false;
             b->vel = {480.0f, 0.0f};
         },
         true, true, 0},
    };
    for (const static_change_case& c : cases) {
        fresh_world();
        on_contact = [](phx_contact* k) { k->enabled = false; };
        const uint32_t moving = make({.pos = {8.0f, 8.0f}});
        const uint32_t b = make({.pos = {40.0f, 8.0f}, .is_static = c.b_static, .category = 1, .mask = 0});
        step_once();
        ASSERT_EQ(contacts.size(), 0u) << c.name;
        c.change(phx_data(b));
        if (c.announce) phx_statics_changed();
        const vec2 before = phx_data(b)->pos;
        contacts.clear();
        step_once();
        EXPECT_EQ(contacts.size(), c.contacts_in_second_step) << c.name;
        for (const phx_contact& k : contacts) {
            EXPECT_EQ(k.body_a, moving) << c.name;
            EXPECT_EQ(k.body_b, b) << c.name;
        }
        EXPECT_EQ(phx_data(b)->pos.x != before.x, c.b_moves) << c.name;
    }
}

// Bodies made between steps join the lists where the pool's order puts them:
// the older of a pair is A, as for bodies made before the first step.
TEST_F(Physics, BodiesMadeBetweenStepsPairOldestFirst) {
    on_contact = [](phx_contact* k) { k->enabled = false; };
    make({.pos = {100.0f, 100.0f}});
    step_once();
    const uint32_t older = make({.pos = {8.0f, 8.0f}});
    const uint32_t newer = make({.pos = {8.5f, 8.0f}});
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].body_a, older);
    EXPECT_EQ(contacts[0].body_b, newer);
}

TEST_F(Physics, DeletedStaticBodyLeavesNothingBehindForItsHandlesNextOwner) {
    on_contact = [](phx_contact* k) { k->enabled = false; };
    const uint32_t dynamic = make({.pos = {8.0f, 8.0f}});
    const uint32_t fixed = make({.pos = {8.5f, 8.0f}, .is_static = true, .category = 1});
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    phx_del(fixed);
    step_once();  // recycles the static body's slot
    const uint32_t next_owner = make({.pos = {8.5f, 8.0f}});
    ASSERT_EQ(next_owner, fixed);
    contacts.clear();
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].body_a, dynamic);
    EXPECT_EQ(contacts[0].body_b, next_owner);
}

TEST_F(Physics, BodyDeletedByItsFirstContactIsNotTestedFurther) {
    uint32_t a = make({.pos = {8.0f, 8.0f}});
    uint32_t b1 = make({.pos = {8.5f, 7.5f}});
    make({.pos = {8.5f, 8.6f}});                                               // overlaps A, not B1
    make({.pos = {7.4f, 8.0f}, .is_static = true, .category = 1, .mask = 0});  // overlaps A only
    on_contact = [a](phx_contact* c) {
        if (c->body_a == a) phx_del(a);
    };
    step_once();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].body_a, a);
    EXPECT_EQ(contacts[0].body_b, b1);
    EXPECT_TRUE(phx_is_dead(a));
    EXPECT_EQ(phx_data(a)->pos.x, 8.0f);  // dead until the next step, still readable

    contacts.clear();
    step_once();  // recycles A first, so nothing meets it any more
    for (const phx_contact& c : contacts) {
        EXPECT_NE(c.body_a, a);
        EXPECT_NE(c.body_b, a);
    }
    EXPECT_EQ(phx_new(), a);
    EXPECT_EQ(phx_data(a)->pos.x, 0.0f);  // a recycled record starts zero-filled
    EXPECT_EQ(phx_data(a)->mask, 0u);
}

TEST_F(Physics, BodiesCreatedInACallbackAreIntegratedInThatStep) {
    uint32_t a = make({.pos = {8.0f, 8.0f}});
    uint32_t b = make({.pos = {8.8f, 8.0f}});
    std::vector<uint32_t> spawned;
    // The fixture's TearDown clears on_contact before spawned goes.
    // cppcheck-suppress danglingLifetime
    on_contact = [&spawned](phx_contact*) {
        if (!spawned.empty()) return;
        // Enough bodies to move the pool's storage under the running step.
        for (int i = 0; i < 200; i++) spawned.push_back(make({.pos = {300.0f, 300.0f}, .vel = {480.0f, 0.0f}}));
    };
    step_once();
    ASSERT_EQ(spawned.size(), 200u);
    EXPECT_NEAR(phx_data(a)->pos.x, 7.9f, 1e-5);  // the response still ran on the moved records
    EXPECT_NEAR(phx_data(b)->pos.x, 8.9f, 1e-5);
    for (uint32_t h : spawned) EXPECT_FLOAT_EQ(phx_data(h)->pos.x, 300.0f + 480.0f * STEP);
}

TEST_F(Physics, ResetEmptiesTheWorldAndKeepsTheCallback) {
    make({.pos = {8.0f, 8.0f}});
    make({.pos = {9.0f, 8.0f}});
    phx_reset();
    uint32_t first = make({.pos = {8.0f, 8.0f}});
    EXPECT_EQ(first, 1u);
    make({.pos = {8.5f, 8.0f}});
    step_once();
    EXPECT_EQ(contacts.size(), 1u);
}

TEST_F(Physics, EntityTagPacksKindAndHandle) {
    EXPECT_EQ(phx_tag_entity(0), PHX_TAG_NONE);
    EXPECT_EQ(phx_tag_entity(7) >> PHX_TAG_KIND_SHIFT, PHX_TAG_ENTITY);
    EXPECT_EQ(phx_tag_entity(7) & PHX_TAG_PAYLOAD_MASK, 7u);
}

// --- a recorded crowded run ---

// Folds raw bits into an FNV-1a hash, so a one-ulp change anywhere shows.
struct run_hash {
    uint64_t value = 1469598103934665603ull;
    void add(const void* data, size_t size) {
        for (size_t i = 0; i < size; i++) value = (value ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    }
    void add_vec(vec2 v) { add(&v, sizeof(v)); }
};

// A crowd of mixed sizes (some spanning many cells, some beyond the grid's
// edge), masses (zero too), bounces and layers in a small grid, with a callback
// that cancels, deletes, creates and moves bodies. Every contact handed over
// and every body's final state goes into one hash: the step's pair order and
// arithmetic must stay exactly as they are, so a faster step has to reproduce
// this run. A deliberate change of the contact rules changes the hash: record
// the new value from the run before the faster code goes in.
// The hash of the run, with the callback below installed or with none (the
// step takes different paths with and without one).
uint64_t crowded_run(bool with_callback, int* callbacks_out, uint32_t* live_out) {
    phx_set_grid_size(12, 10);
    uint32_t seed = 99;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; i++) {
        make({.pos = {next(-10.0f, 200.0f), next(-10.0f, 170.0f)},
              .half_size = {next(0.5f, i % 9 == 0 ? 30.0f : 4.0f), next(0.5f, 4.0f)},
              .is_static = true,
              .category = 1 + (uint32_t)(i % 2)});
    }
    uint32_t last_handle = 0;
    for (int i = 0; i < 600; i++) {
        last_handle = make({.pos = {next(0.0f, 120.0f), next(0.0f, 100.0f)},
                            .half_size = {next(0.1f, i % 25 == 0 ? 12.0f : 1.5f), next(0.1f, 1.5f)},
                            .mass = i % 17 == 0 ? 0.0f : next(0.1f, 10.0f),
                            .category = 2 + (uint32_t)(i % 3) * 2,
                            .mask = i % 11 == 0 ? 4u : 7u,
                            .vel = {next(-40.0f, 40.0f), next(-40.0f, 40.0f)},
                            .restitution = next(0.0f, 1.0f)});
        phx_data(last_handle)->damping = next(0.0f, 5.0f);
    }
    run_hash hash;
    int callbacks = 0;
    // The fixture's TearDown clears on_contact before hash goes.
    // cppcheck-suppress danglingLifetime
    on_contact = [&](phx_contact* c) {
        hash.add(&c->body_a, sizeof(c->body_a));
        hash.add(&c->body_b, sizeof(c->body_b));
        hash.add_vec(c->normal);
        hash.add_vec(c->penetration);
        callbacks++;
        if (callbacks % 7 == 0) c->enabled = false;
        if (callbacks % 101 == 0 && !phx_data(c->body_b)->is_static) phx_del(c->body_b);
        if (callbacks % 251 == 0) {
            uint32_t h = make({.pos = {next(0.0f, 120.0f), next(0.0f, 100.0f)}, .vel = {3.0f, -2.0f}});
            last_handle = h > last_handle ? h : last_handle;
        }
        if (callbacks % 53 == 0) phx_data(c->body_a)->pos.x += 0.25f;
    };
    if (!with_callback) phx_set_pre_solve(nullptr);
    for (int frame = 0; frame < 100; frame++) phx_update(3.0f * STEP);
    uint32_t live = 0;
    for (uint32_t h = 1; h <= last_handle; h++) {
        if (phx_is_dead(h)) continue;
        live++;
        hash.add_vec(phx_data(h)->pos);
        hash.add_vec(phx_data(h)->vel);
    }
    *callbacks_out = callbacks;
    *live_out = live;
    return hash.value;
}

TEST_F(Physics, CrowdedRunReproducesTheRecordedContactsAndStates) {
    int callbacks = 0;
    uint32_t live = 0;
    EXPECT_EQ(crowded_run(true, &callbacks, &live), 883506961940841503ull)
        << "contacts " << callbacks << ", live bodies " << live;
    EXPECT_GT(callbacks, 3000);  // the crowd really is crowded
    EXPECT_GT(live, 500u);
    fresh_world();
    EXPECT_EQ(crowded_run(false, &callbacks, &live), 1398028496523746574ull);
    EXPECT_EQ(live, 640u);  // nothing deleted without the callback
}

}  // namespace
