// Tile map editor game state (state 0): its handler row of state_vtable.
// Placeholder handlers until the editor work fills them.
#pragma once

#include <SDL.h>

// --- game-state handlers (row GAME_STATE_LEVEL_EDIT) ---
void GAME_STATE_LEVEL_EDIT_init();                           // builds the editor
void GAME_STATE_LEVEL_EDIT_end();                            // drops it
void GAME_STATE_LEVEL_EDIT_update(float dt);                 // per frame
void GAME_STATE_LEVEL_EDIT_render();                         // under the world camera
void GAME_STATE_LEVEL_EDIT_keyboard(SDL_Event* event);       // key presses and releases
void GAME_STATE_LEVEL_EDIT_mouse_move(SDL_Event* event);     // mouse motion
void GAME_STATE_LEVEL_EDIT_mouse_button(SDL_Event* event);   // mouse buttons
void GAME_STATE_LEVEL_EDIT_mouse_wheel(SDL_Event* event);    // mouse wheel
