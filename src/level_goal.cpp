// Level goal: counts the run's dummies down, times the run, keeps the best
// time of the program's run and shows both through UI labels in the game's
// font (the level's UI reset removes them). Relies on the UI widgets only.
#include "level_goal.hpp"

#include "widgets/widgets.hpp"

#include <cstdio>

namespace {

// The counter's window hugs the top-left corner, as the Edit button does the top-right.
constexpr float GOAL_COUNTER_HALF_WIDTH = 110.0f;
constexpr float GOAL_COUNTER_HALF_HEIGHT = 18.0f;
constexpr float GOAL_COUNTER_MARGIN = 4.0f;  // pixels between the window and the corner
constexpr float GOAL_PANEL_HALF_WIDTH = 190.0f;
constexpr float GOAL_PANEL_HALF_HEIGHT = 60.0f;
constexpr vec4 GOAL_TEXT_COLOR{1.0f, 1.0f, 0.0f, 1.0f};  // the Edit button's yellow
constexpr vec4 GOAL_HINT_COLOR{1.0f, 1.0f, 1.0f, 1.0f};
const char* const GOAL_HINT = "R: again    Escape: edit";

level_goal goal{};
float best_time = 0.0f;  // 0: no run cleared yet in this program run
char counter_text[LEVEL_GOAL_TEXT_BYTES] = "";
char time_text[LEVEL_GOAL_TEXT_BYTES] = "";
char best_text[LEVEL_GOAL_TEXT_BYTES] = "";

uint32_t make_label(const char* text, const vec4* color) {
    uint32_t label = ui_label_new();
    ui_label_set_text(label, text);
    ui_label_set_color(label, color);
    ui_label_set_alignment(label, UI_ALIGN_CENTER);
    return label;
}

void write_counter() {
    snprintf(counter_text, sizeof counter_text, "Dummies: %d / %d", (int)goal.left, (int)goal.total);
}

void build_counter() {
    uint32_t window = ui_window_new();
    ui_window_set_decorated(window, false);
    const vec2 size{GOAL_COUNTER_HALF_WIDTH, GOAL_COUNTER_HALF_HEIGHT};
    ui_window_set_size(window, &size);
    const vec2 offset{GOAL_COUNTER_HALF_WIDTH + GOAL_COUNTER_MARGIN, GOAL_COUNTER_HALF_HEIGHT + GOAL_COUNTER_MARGIN};
    ui_window_set_position(window, UI_ANCHOR_TOP_LEFT, &offset);
    goal.counter = make_label(counter_text, &GOAL_TEXT_COLOR);
    ui_window_append_child(window, goal.counter);
    ui_child_append(ui_root(), window);
}

// The cleared panel sits in the middle of the window, over the level, which
// goes on running behind it (the player can still walk and cast).
void build_panel() {
    uint32_t window = ui_window_new();
    ui_window_set_decorated(window, false);
    const vec2 size{GOAL_PANEL_HALF_WIDTH, GOAL_PANEL_HALF_HEIGHT};
    ui_window_set_size(window, &size);
    const vec2 offset{0.0f, 0.0f};
    ui_window_set_position(window, UI_ANCHOR_CENTER, &offset);
    uint32_t rows = ui_layout_new();
    ui_layout_set_order(rows, UI_LAYOUT_VERTICAL);
    ui_layout_append(rows, make_label(time_text, &GOAL_TEXT_COLOR));
    ui_layout_append(rows, make_label(best_text, &GOAL_TEXT_COLOR));
    ui_layout_append(rows, make_label(GOAL_HINT, &GOAL_HINT_COLOR));
    ui_window_append_child(window, rows);
    ui_child_append(ui_root(), window);
    goal.panel = window;
}

void clear_run() {
    goal.cleared = true;
    // A tie keeps the earlier time; the first clear of the program run is the best so far.
    if (best_time == 0.0f || goal.elapsed < best_time) best_time = goal.elapsed;
    snprintf(time_text, sizeof time_text, "Cleared in %.1f s", (double)goal.elapsed);
    snprintf(best_text, sizeof best_text, "Best this run: %.1f s", (double)best_time);
    // Said on standard output too, as the program's other events are.
    printf("level cleared in %.1f s, best this run %.1f s\n", (double)goal.elapsed, (double)best_time);
    build_panel();
}

}  // namespace

// --- a run ---

void level_goal_start(int32_t dummies) {
    goal = level_goal{};
    goal.total = dummies > 0 ? dummies : 0;
    goal.left = goal.total;
    counter_text[0] = time_text[0] = best_text[0] = 0;
    if (goal.total == 0) return;
    write_counter();
    build_counter();
}

void level_goal_fell() {
    if (goal.total == 0 || goal.left == 0) return;
    goal.left--;
    write_counter();
    if (goal.left == 0) clear_run();
}

void level_goal_update(float dt) {
    if (goal.total > 0 && !goal.cleared) goal.elapsed += dt;
}

void level_goal_end() {
    goal.counter = 0;
    goal.panel = 0;
}

// --- queries ---

const level_goal* level_goal_state() {
    return &goal;
}

float level_goal_best() {
    return best_time;
}

const char* level_goal_counter_text() {
    return counter_text;
}

const char* level_goal_time_text() {
    return time_text;
}

const char* level_goal_best_text() {
    return best_text;
}

// --- tests ---

void level_goal_test_forget_best() {
    best_time = 0.0f;
}
