// Level game state (state 1): the play mode built from the edited map, its
// handler row of state_vtable, the contact dispatcher and the Edit button.
// It holds the player's handle while it runs.
#pragma once

#include <SDL.h>

#include <cstdint>

struct phx_contact;

// --- game-state handlers (row GAME_STATE_LEVEL) ---
void GAME_STATE_LEVEL_init();            // map -> scene and bodies, its objects, greeting, Edit; music on
void GAME_STATE_LEVEL_end();             // resets physics, entities, UI and scene; pauses music
void GAME_STATE_LEVEL_update(float dt);  // pulses the greeting text, runs the goal's clock
void GAME_STATE_LEVEL_render();          // camera on the player, held inside the map's edges
void GAME_STATE_LEVEL_keyboard(
    SDL_Event* event);  // M mutes or unmutes all sound, Escape edits, R plays again; the player polls the rest
void GAME_STATE_LEVEL_mouse_move(SDL_Event* event);    // nothing
void GAME_STATE_LEVEL_mouse_button(SDL_Event* event);  // a left press off the UI: one cast
void GAME_STATE_LEVEL_mouse_wheel(SDL_Event* event);   // nothing
bool GAME_STATE_LEVEL_close();                         // the window's close button: editor_close_requested

// --- callbacks ---
void edit_cbk(uint32_t h, void* user_data);  // the Edit button: back to the editor state
void pre_solve(phx_contact* contact);        // physics contacts -> both entities' on_contact

// --- queries ---
uint32_t level_text();    // scene object of the greeting text (0 before the first init)
uint32_t level_player();  // entity handle of the player while the level runs; 0 before, after, and once it is deleted
