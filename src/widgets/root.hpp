// Root container: passes its rectangle to every child; also the plain grouping
// object and a window's content area. It has no widget record.
#pragma once

#include "ui.hpp"

void UI_ROOT_event(uint32_t h, const ui_event* event, const vec4* rect);  // forward to children; never stays hot
