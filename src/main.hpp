// Level game state (state 1): its handler row of state_vtable.
// Placeholder handlers until the gameplay work fills them.
#pragma once

#include <SDL.h>

// --- game-state handlers (row GAME_STATE_LEVEL) ---
void GAME_STATE_LEVEL_init();                           // builds the level from the edited map
void GAME_STATE_LEVEL_end();                            // resets what the level built
void GAME_STATE_LEVEL_update(float dt);                 // per frame
void GAME_STATE_LEVEL_render();                         // under the world camera
void GAME_STATE_LEVEL_keyboard(SDL_Event* event);       // key presses and releases
void GAME_STATE_LEVEL_mouse_move(SDL_Event* event);     // mouse motion
void GAME_STATE_LEVEL_mouse_button(SDL_Event* event);   // mouse buttons
void GAME_STATE_LEVEL_mouse_wheel(SDL_Event* event);    // mouse wheel
