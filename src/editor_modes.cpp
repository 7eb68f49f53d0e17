// The editor's mode table: each mode's row of handlers. It lives apart from
// the editor so the editor includes no mode and the modes may use the
// editor's operations; a new mode adds its row here.
#include "edit_collision.hpp"
#include "edit_objects.hpp"
#include "edit_tiles.hpp"
#include "tile_map_editor.hpp"

constexpr editor_mode_handlers editor_mode_rows[EDITOR_MODE_COUNT] = {
    // EDITOR_MODE_TILES
    {edit_init, edit_terminate, edit_render, edit_wheel, edit_mouse_button, edit_mouse_motion, edit_keyboard,
     edit_enter, edit_exit, edit_cancel, edit_describe},
    // EDITOR_MODE_COLLISION
    {collision_init, collision_terminate, collision_render, collision_wheel, collision_mouse_button,
     collision_mouse_motion, collision_keyboard, collision_enter, collision_exit, collision_cancel, collision_describe},
    // EDITOR_MODE_OBJECTS
    {objects_init, objects_terminate, objects_render, objects_wheel, objects_mouse_button, objects_mouse_motion,
     objects_keyboard, objects_enter, objects_exit, objects_cancel, objects_describe},
};
