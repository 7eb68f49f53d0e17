// Tile painting mode. Work in progress: the handlers do nothing yet.
#include "edit_tiles.hpp"

void edit_init() {}
void edit_terminate() {}
void edit_render() {}
void edit_wheel(SDL_Event* event) { (void)event; }
void edit_mouse_button(SDL_Event* event) { (void)event; }
void edit_mouse_motion(SDL_Event* event) { (void)event; }
void edit_keyboard(SDL_Event* event) { (void)event; }
void edit_enter() {}
void edit_exit() {}
void pencil_apply(int32_t x, int32_t y) { (void)x, (void)y; }
void fill_apply(int32_t x, int32_t y) { (void)x, (void)y; }
int32_t edit_tiles_get_tool() { return 0; }
int32_t edit_tiles_get_layer() { return 0; }
float edit_tiles_get_cursor_size() { return 0; }
