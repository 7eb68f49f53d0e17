// Level game state. Placeholder: the handlers do nothing until the gameplay
// work fills them; the main loop already calls every slot.
#include "main.hpp"

void GAME_STATE_LEVEL_init() {}  // placeholder: filled by the gameplay work
void GAME_STATE_LEVEL_end() {}   // placeholder
void GAME_STATE_LEVEL_update(float dt) { (void)dt; }               // placeholder
void GAME_STATE_LEVEL_render() {}                                  // placeholder
void GAME_STATE_LEVEL_keyboard(SDL_Event* event) { (void)event; }      // placeholder
void GAME_STATE_LEVEL_mouse_move(SDL_Event* event) { (void)event; }    // placeholder
void GAME_STATE_LEVEL_mouse_button(SDL_Event* event) { (void)event; }  // placeholder
void GAME_STATE_LEVEL_mouse_wheel(SDL_Event* event) { (void)event; }   // placeholder
