// Collision editing mode. Work in progress: the handlers do nothing yet.
#include "edit_collision.hpp"

void collision_init() {}
void collision_terminate() {}
void collision_render() {}
void collision_wheel(SDL_Event* event) { (void)event; }
void collision_mouse_button(SDL_Event* event) { (void)event; }
void collision_mouse_motion(SDL_Event* event) { (void)event; }
void collision_keyboard(SDL_Event* event) { (void)event; }
void collision_enter() {}
void collision_exit() {}
int32_t edit_collision_get_tool() { return 0; }
int32_t edit_collision_get_layer() { return 0; }
