// Level goal: the counter counts the run's dummies down and the last fall
// clears the run with its time and the best of the program's run; through
// the level, a map's dummies set the goal, a fallen dummy counts, R starts
// the run again from the map, and a map without dummies shows no counter.
// Offscreen GL for the drawn counter, device-less mixer.
#include "entity_kinds.hpp"

#include "game_state.hpp"
#include "level_goal.hpp"
#include "map.hpp"
#include "tile_map_editor.hpp"
#include "widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

class LevelGoal : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ui_init();
        level_goal_test_forget_best();
    }
    void TearDown() override {
        level_goal_end();
        ui_terminate();
        GameTest::TearDown();
    }
};

TEST_F(LevelGoal, CountsTheDummiesDownAndTheLastFallClearsTheRun) {
    struct fall_case {
        int32_t dummies, falls;
        const char* counter;
        bool cleared;
    };
    static const fall_case CASES[] = {
        {5, 0, "Dummies: 5 / 5", false},
        {5, 2, "Dummies: 3 / 5", false},
        {5, 4, "Dummies: 1 / 5", false},
        {5, 5, "Dummies: 0 / 5", true},
        {5, 7, "Dummies: 0 / 5", true},  // a fall past the last changes nothing
        {1, 1, "Dummies: 0 / 1", true},
        {0, 0, "", false},  // no dummies: no goal, no counter
        {0, 1, "", false},
    };
    for (const fall_case& c : CASES) {
        level_goal_start(c.dummies);
        for (int32_t i = 0; i < c.falls; i++) level_goal_fell();
        const std::string what = std::to_string(c.dummies) + " dummies, " + std::to_string(c.falls) + " falls";
        EXPECT_STREQ(level_goal_counter_text(), c.counter) << what;
        EXPECT_EQ(level_goal_state()->cleared, c.cleared) << what;
        EXPECT_EQ(level_goal_state()->counter != 0, c.dummies > 0) << what;
        EXPECT_EQ(level_goal_state()->panel != 0, c.cleared) << what;
        EXPECT_EQ(level_goal_time_text()[0] != 0, c.cleared) << what;
        level_goal_end();
        ui_reset();
    }
}

TEST_F(LevelGoal, TheClockStopsAtTheClearAndTheBestIsTheFastestRunOfTheProgram) {
    struct run_case {
        float seconds;
        const char* time;
        const char* best;
    };
    static const run_case RUNS[] = {
        {42.3f, "Cleared in 42.3 s", "Best this run: 42.3 s"},
        {50.0f, "Cleared in 50.0 s", "Best this run: 42.3 s"},  // slower: the best stays
        {30.04f, "Cleared in 30.0 s", "Best this run: 30.0 s"},
    };
    for (const run_case& r : RUNS) {
        level_goal_start(2);
        level_goal_update(r.seconds - 1.0f);
        level_goal_fell();
        level_goal_update(1.0f);
        EXPECT_STREQ(level_goal_time_text(), "") << "not cleared yet";
        level_goal_fell();
        level_goal_update(5.0f);  // after the clear: the time stands
        EXPECT_STREQ(level_goal_time_text(), r.time);
        EXPECT_STREQ(level_goal_best_text(), r.best);
        EXPECT_NEAR(level_goal_state()->elapsed, r.seconds, 1e-3f);
        level_goal_end();
        ui_reset();
    }
    // A run without dummies has no clock and leaves the best alone.
    level_goal_start(0);
    level_goal_update(1.0f);
    EXPECT_FLOAT_EQ(level_goal_state()->elapsed, 0.0f);
    EXPECT_NEAR(level_goal_best(), 30.04f, 1e-3f);
}

// --- through the level ---

// A 40 x 30 map with a player start and, when asked, dummies in a row.
map* goal_map(int32_t dummies) {
    map* m = map_alloc(40, 30);
    map_insert_object(m, 0, MAP_OBJECT_PLAYER, {10.0f, 15.0f});
    for (int32_t i = 0; i < dummies; i++)
        map_insert_object(m, m->object_count, MAP_OBJECT_DUMMY, {20.0f + 4.0f * (float)i, 15.0f});
    return m;
}

class LevelGoalInPlay : public LevelGoal {
protected:
    void TearDown() override {
        GAME_STATE_LEVEL_end();
        map_free(editor.map);
        editor.map = nullptr;
        LevelGoal::TearDown();
    }
    static void play(map* m) {
        editor.map = m;
        GAME_STATE_LEVEL_init();
        ui_cleanup();
    }
    static void level_frame(float dt = 1.0f / 60.0f) {
        ui_cleanup();
        GAME_STATE_LEVEL_update(dt);
        GameTest::frame(dt);
    }
    // Brings the next dummy's health to nothing; its next update removes it.
    // The player is entity 1 and the dummies follow it in the map's order.
    static bool fell(int32_t index) {
        const uint32_t h = 2 + (uint32_t)index;
        if (ent_type(h) != ENTITY_DUMMY) return false;
        static_cast<dummy_data*>(ent_data(h))->health = 0.0f;
        return true;
    }
    // Yellow pixels of the counter's corner, the UI drawn alone.
    static int counter_yellow() {
        gfx_clear();
        ui_draw();
        int yellow = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 240; x++) {
                const rgba8 p = gl_read_pixel(x, y);
                yellow += p.r > 200 && p.g > 200 && p.b < 60;
            }
        return yellow;
    }
};

TEST_F(LevelGoalInPlay, TheMapsDummiesAreTheGoalAndEachFallCounts) {
    play(goal_map(3));
    EXPECT_STREQ(level_goal_counter_text(), "Dummies: 3 / 3");
    EXPECT_GT(counter_yellow(), 40) << "the counter is drawn in the top-left corner";
    for (int32_t left = 2; left >= 0; left--) {
        ASSERT_TRUE(fell(2 - left));
        level_frame();
        EXPECT_EQ(level_goal_state()->left, left);
    }
    // The clock ran in each of the three frames, from the level's start.
    EXPECT_NEAR(level_goal_state()->elapsed, 3.0f / 60.0f, 1e-4f);
    EXPECT_TRUE(level_goal_state()->cleared);
    EXPECT_EQ(std::string(level_goal_time_text()).rfind("Cleared in ", 0), 0u) << level_goal_time_text();
}

TEST_F(LevelGoalInPlay, AMapWithoutDummiesHasNoCounter) {
    for (int32_t with_objects = 0; with_objects < 2; with_objects++) {
        // Without any object the level still brings its own dummy, which is no goal of the map's.
        play(with_objects ? goal_map(0) : map_alloc(40, 30));
        EXPECT_STREQ(level_goal_counter_text(), "") << with_objects;
        EXPECT_EQ(level_goal_state()->counter, 0u) << with_objects;
        EXPECT_EQ(counter_yellow(), 0) << with_objects;
        GAME_STATE_LEVEL_end();
        map_free(editor.map);
        editor.map = nullptr;
    }
    editor.map = map_alloc(1, 1);  // for TearDown's end and free
    GAME_STATE_LEVEL_init();
}

TEST_F(LevelGoalInPlay, RStartsTheRunAgainFromTheMapWithTheCounterFull) {
    play(goal_map(2));
    ASSERT_TRUE(fell(0));
    level_frame();
    ASSERT_STREQ(level_goal_counter_text(), "Dummies: 1 / 2");
    gstate_install(state_vtable, GAME_STATE_LEVEL);
    SDL_Event r{};
    r.type = SDL_KEYDOWN;
    r.key.keysym.scancode = SDL_SCANCODE_R;
    init_dispatch_event(&r);
    gstate_apply_pending();  // the level's end, then its init, from the editor's map
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
    ui_cleanup();
    EXPECT_STREQ(level_goal_counter_text(), "Dummies: 2 / 2");
    EXPECT_EQ(ent_census()[ENTITY_DUMMY], 2);
    EXPECT_FLOAT_EQ(level_goal_state()->elapsed, 0.0f);
}

}  // namespace
