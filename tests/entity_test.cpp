// Entity system: the update walk's order with creation and deletion inside
// handlers, repeated deletion, components by type, reset and relative
// pointers across pool growth. Behaviour is scripted through a test table
// installed with ent_test_set_descr, so the kinds' own handlers stay out of it.
#include "entity.hpp"

#include "entities/damage_number.hpp"
#include "entities/dummy.hpp"
#include "entities/fireball.hpp"
#include "entities/particle.hpp"
#include "entities/player.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// What the scripted handlers saw, and what each entity does when updated.
std::vector<uint32_t> updated, rendered, deleted;
// Keyed by handle, not by entity: a recycled handle would pick up the action left by its former
// owner. Handles without an entry are only recorded.
std::map<uint32_t, std::function<void(uint32_t)>> on_update;

void script_update(uint32_t h, float) {
    updated.push_back(h);
    // A lookup with find leaves the map unchanged; operator[] would insert an empty std::function,
    // and calling that throws.
    auto it = on_update.find(h);
    if (it != on_update.end()) {
        auto action = it->second;  // the action may add to the map
        action(h);
    }
}
void script_render(uint32_t h) {
    rendered.push_back(h);
}
void script_del(uint32_t h) {
    deleted.push_back(h);
}

constexpr ent_descr scripted = {script_update, script_render, script_del};
// Indexed by entity type. The first row belongs to ENTITY_NONE and keeps every handler null, which
// EmptySlotsAreNotCalled relies on.
constexpr ent_descr test_rows[ENTITY_TYPE_COUNT] = {
    {nullptr, nullptr, nullptr}, scripted, scripted, scripted, scripted, scripted,
};
// The five scripted rows are identical, so this choice only has to avoid ENTITY_NONE.
constexpr uint32_t SCRIPTED = ENTITY_PLAYER;

class Entities : public ::testing::Test {
protected:
    // The records live at namespace scope and outlast each test. They must be emptied along with
    // the pool, because handles start again at 1 and would match old entries in on_update.
    void SetUp() override {
        ent_init();
        ent_test_set_descr(test_rows);
        updated.clear();
        rendered.clear();
        deleted.clear();
        on_update.clear();
    }
    void TearDown() override {
        ent_test_set_descr(nullptr);
        ent_end();
    }
};

TEST_F(Entities, EntityCreatedDuringTheWalkIsUpdatedFromTheNextFrame) {
    uint32_t caster = ent_new(SCRIPTED);
    uint32_t spawned = 0;
    // The guard limits the caster to one spawn, so the second frame shows the walk over exactly
    // two entities.
    on_update[caster] = [&spawned](uint32_t) {
        if (!spawned) spawned = ent_new(SCRIPTED);
    };
    ent_update(0.016f);
    EXPECT_EQ(updated, (std::vector<uint32_t>{caster}));
    updated.clear();
    ent_update(0.016f);
    EXPECT_EQ(updated, (std::vector<uint32_t>{spawned, caster}));  // newest first
}

TEST_F(Entities, EntityDeletedAheadOfTheWalkIsSkippedAndRecycledAtItsEnd) {
    uint32_t older = ent_new(SCRIPTED);
    uint32_t self_deleting = ent_new(SCRIPTED);
    uint32_t killer = ent_new(SCRIPTED);
    // The walk goes from newest to oldest, so killer (3) runs first and older (1) is deleted
    // before its turn, while self_deleting (2) is deleted during its own.
    on_update[killer] = [older](uint32_t) { ent_del(older); };
    on_update[self_deleting] = [](uint32_t h) { ent_del(h); };
    ent_update(0.016f);
    EXPECT_EQ(updated, (std::vector<uint32_t>{killer, self_deleting}));
    EXPECT_EQ(deleted, (std::vector<uint32_t>{older, self_deleting}));
    // Both handles were recycled by that update; the free list is last in, first out.
    EXPECT_EQ(ent_new(SCRIPTED), self_deleting);
    // Handle 2 came back before handle 1, so 1 was freed first, in the order of the deletions.
    EXPECT_EQ(ent_new(SCRIPTED), older);
}

TEST_F(Entities, DeletingTwiceBeforeTheCleanRunsDelTwiceAndRecyclesOnce) {
    ent_new(SCRIPTED);
    uint32_t hit = ent_new(SCRIPTED);
    ent_new(SCRIPTED);
    // As a contact callback inside the physics step would, before ent_update.
    ent_del(hit);
    // The handler runs again, so a del handler has to tolerate a second call for the same handle
    // before the next update.
    ent_del(hit);
    EXPECT_EQ(deleted, (std::vector<uint32_t>{hit, hit}));
    ent_update(0.016f);
    EXPECT_EQ(updated.size(), 2u);
    EXPECT_EQ(ent_new(SCRIPTED), hit);
    // Handles 1 to 3 were already in use, so a fresh 4 proves that hit (2) was on the free list
    // once. A second entry would hand out 2 again and give two entities one slot.
    EXPECT_EQ(ent_new(SCRIPTED), 4u);
}

TEST_F(Entities, RenderWalksLiveEntitiesAndRecyclesNothing) {
    uint32_t a = ent_new(SCRIPTED);
    uint32_t b = ent_new(SCRIPTED);
    ent_del(a);
    ent_render();
    EXPECT_EQ(rendered, (std::vector<uint32_t>{b}));
    EXPECT_EQ(ent_new(SCRIPTED), 3u);  // a is still waiting for ent_update
}

TEST_F(Entities, EmptySlotsAreNotCalled) {
    uint32_t none = ent_new(ENTITY_NONE);
    ent_update(0.016f);
    ent_render();
    ent_del(none);
    EXPECT_TRUE(updated.empty() && rendered.empty() && deleted.empty());
}

struct component_case {
    uint32_t type;
    uint32_t kind;
    std::ptrdiff_t offset;  // within the payload, or -1 for none
};

TEST_F(Entities, ComponentsAreFoundByTypeAndKind) {
    constexpr std::ptrdiff_t NONE = -1;
    const component_case cases[] = {
        {ENTITY_DUMMY, ENT_COMPONENT_HEALTH, offsetof(dummy_data, health)},
        {ENTITY_DUMMY, ENT_COMPONENT_BODY, offsetof(dummy_data, body)},
        {ENTITY_DUMMY, ENT_COMPONENT_DAMAGE, NONE},
        {ENTITY_FIREBALL, ENT_COMPONENT_DAMAGE, offsetof(fireball_data, damage)},
        {ENTITY_FIREBALL, ENT_COMPONENT_BODY, offsetof(fireball_data, body)},
        {ENTITY_FIREBALL, ENT_COMPONENT_HEALTH, NONE},
        {ENTITY_PLAYER, ENT_COMPONENT_BODY, offsetof(player_data, body)},
        {ENTITY_PLAYER, ENT_COMPONENT_HEALTH, NONE},  // it has health, but no component
        {ENTITY_PARTICLE, ENT_COMPONENT_BODY, offsetof(particle_data, body)},
        {ENTITY_DAMAGE_NUMBER, ENT_COMPONENT_BODY, NONE},
        {ENTITY_NONE, ENT_COMPONENT_BODY, NONE},
        {ENTITY_DUMMY, 7, NONE},
    };
    for (const component_case& c : cases) {
        uint32_t h = ent_new(c.type);
        EXPECT_EQ(ent_type(h), c.type);
        // Cast to char* so that the subtraction below yields bytes, the unit of offsetof. The
        // payload address is fetched after ent_new, which may move the pool.
        auto* found = static_cast<char*>(ent_component(h, c.kind));
        if (c.offset == NONE) {
            EXPECT_EQ(found, nullptr) << "type " << c.type << " kind " << c.kind;
        } else {
            EXPECT_EQ(found - static_cast<char*>(ent_data(h)), c.offset) << "type " << c.type << " kind " << c.kind;
        }
    }
    // Handle 0 is the null handle: lookups on it give null or ENTITY_NONE.
    EXPECT_EQ(ent_component(0, ENT_COMPONENT_BODY), nullptr);
    EXPECT_EQ(ent_data(0), nullptr);
    EXPECT_EQ(ent_type(0), ENTITY_NONE);
}

TEST_F(Entities, HealthComponentIsFollowedByMaxHealth) {
    uint32_t h = ent_new(ENTITY_DUMMY);
    auto* dummy = static_cast<dummy_data*>(ent_data(h));
    dummy->max_health = 10.0f;
    // Index 1 reads the float directly after health, so this fails if a field is put between
    // health and max_health in dummy_data.
    EXPECT_EQ(static_cast<float*>(ent_component(h, ENT_COMPONENT_HEALTH))[1], 10.0f);
}

TEST_F(Entities, ResetRunsNoDelHandlerAndRestartsAtOne) {
    ent_new(SCRIPTED);
    ent_new(SCRIPTED);
    // Leaves one deletion pending when the reset comes. Its own handler call is cleared from the
    // record, so any later entry could only come from ent_reset.
    ent_del(ent_new(SCRIPTED));
    deleted.clear();
    ent_reset();
    EXPECT_TRUE(deleted.empty());
    ent_update(0.016f);
    EXPECT_TRUE(updated.empty());
    EXPECT_EQ(ent_new(SCRIPTED), 1u);
}

TEST_F(Entities, RelativePointerFollowsThePayloadWhenThePoolMoves) {
    uint32_t number = ent_new(ENTITY_DAMAGE_NUMBER);
    auto* data = static_cast<damage_number_data*>(ent_data(number));
    strcpy(data->text_buf, "-1.00");
    relptr text;
    ent_relptr(&text, data->text_buf);
    // Kept only to compare addresses. Once the pool has grown, the payload must be reached through
    // ent_data again, as the checks below do.
    const void* before = ent_data(number);
    for (int i = 0; i < 1000; i++) ent_new(ENTITY_PARTICLE);
    // Without a move, even a plain pointer would pass the checks that follow, so the test stops
    // here.
    ASSERT_NE(ent_data(number), before) << "the pool should have moved its storage";
    EXPECT_EQ(relptr_get(&text), static_cast<damage_number_data*>(ent_data(number))->text_buf);
    EXPECT_STREQ(relptr_get(&text), "-1.00");
    // The scene reads it as a base variable and an offset.
    EXPECT_STREQ(*text.base + text.offset, "-1.00");
}

}  // namespace
