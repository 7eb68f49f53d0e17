// Game-state machine: the current row, the pending change and quit requests,
// and the table they index (the program's own unless a test installs another).
#include "game_state.hpp"

namespace {

const game_state_handlers* state_table = state_vtable;  // tests install their own rows
uint32_t current_state = GAME_STATE_LEVEL_EDIT;
uint32_t next_state;
bool need_change;
bool quit_requested;

}  // namespace

void gstate_set(uint32_t state) {
    next_state = state;
    need_change = true;
}

void gstate_apply_pending() {
    if (!need_change) return;
    // A request for the current state is not filtered: it restarts that state.
    state_table[current_state].end();
    current_state = next_state;
    state_table[current_state].init();
    need_change = false;
}

uint32_t gstate_current() {
    return current_state;
}

const game_state_handlers* gstate_handlers() {
    return &state_table[current_state];
}

void gstate_request_quit() {
    quit_requested = true;
}

bool gstate_take_quit_request() {
    const bool requested = quit_requested;
    quit_requested = false;
    return requested;
}

void gstate_install(const game_state_handlers* table, uint32_t state) {
    state_table = table;
    current_state = state;
    need_change = false;
}
