// Level goal: the map's dummies are the run's targets. While any stand, a
// counter in the top-left corner says how many are left; when the last one
// falls the run is cleared, and a panel shows its time and the best time of
// this program run, with what R and Escape do. A map without dummies has no
// goal and shows nothing. The level state calls in; this module owns no entity.
#pragma once

#include <cstdint>

// How long the cleared panel's numbers may get: a run of a day still fits.
constexpr int32_t LEVEL_GOAL_TEXT_BYTES = 64;

struct level_goal {
    int32_t total;     // dummies the run started with; 0: no goal
    int32_t left;      // dummies still standing
    float elapsed;     // seconds since the run started, frozen once cleared
    bool cleared;      // the last dummy fell
    uint32_t counter;  // UI label of the counter (0 when none)
    uint32_t panel;    // UI window of the cleared panel (0 until cleared)
};

// --- a run (the level's init, update and end) ---
void level_goal_start(int32_t dummies);  // a new run with this many targets; builds the counter (none for 0)
void level_goal_fell();                  // one target fell: the counter counts down, the last one clears the run
void level_goal_update(float dt);        // the run's clock, while it is not cleared
void level_goal_end();                   // the run is over (its widgets go with the level's UI reset)

// --- queries ---
const level_goal* level_goal_state();   // the current run
float level_goal_best();                // best cleared time of this program run in seconds; 0 when none yet
const char* level_goal_counter_text();  // "Dummies: 3 / 5"; "" without a goal
const char* level_goal_time_text();     // "Cleared in 42.3 s"; "" until cleared
const char* level_goal_best_text();     // "Best this run: 40.1 s"; "" until cleared

// --- tests ---
void level_goal_test_forget_best();  // as at the program's start: no run cleared yet
