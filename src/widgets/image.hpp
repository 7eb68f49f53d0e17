// Image: a sprite scaled into its rectangle, optionally keeping its aspect.
#pragma once

#include "graphics.hpp"
#include "ui.hpp"

struct ui_image {
    sprite stamp;      // texture slot and normalised sub-rectangle
    bool keep_aspect;  // keep the stamp's width-to-height ratio
};

uint32_t ui_image_new();                                                   // detached, empty stamp
void ui_image_set_stamp(uint32_t image, const sprite* stamp);              // copies the sprite
void ui_image_set_keep_aspect(uint32_t image, bool keep_aspect);           // set the flag
vec2 ui_image_half_size(const ui_image* image, const vec4* rect);          // drawn half extents in rect
void UI_IMAGE_event(uint32_t h, const ui_event* event, const vec4* rect);  // draws only; never hot
