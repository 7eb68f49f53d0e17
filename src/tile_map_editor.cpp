// Tile map editor game state. Placeholder: the handlers do nothing until the
// editor work fills them; the main loop already calls every slot.
#include "tile_map_editor.hpp"

void GAME_STATE_LEVEL_EDIT_init() {}  // placeholder: filled by the editor work
void GAME_STATE_LEVEL_EDIT_end() {}   // placeholder
void GAME_STATE_LEVEL_EDIT_update(float dt) { (void)dt; }               // placeholder
void GAME_STATE_LEVEL_EDIT_render() {}                                  // placeholder
void GAME_STATE_LEVEL_EDIT_keyboard(SDL_Event* event) { (void)event; }      // placeholder
void GAME_STATE_LEVEL_EDIT_mouse_move(SDL_Event* event) { (void)event; }    // placeholder
void GAME_STATE_LEVEL_EDIT_mouse_button(SDL_Event* event) { (void)event; }  // placeholder
void GAME_STATE_LEVEL_EDIT_mouse_wheel(SDL_Event* event) { (void)event; }   // placeholder
