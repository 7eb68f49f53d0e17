// The widget table: one event procedure per UI type, the row the UI core
// dispatches through. It lives with the widgets so the core needs none of
// their headers, and a new widget adds its row here.
#include "widgets/widgets.hpp"

#include <algorithm>

// The data area is exactly as large as the largest widget record.
static_assert(UI_DATA_BYTES ==
              std::max({sizeof(ui_label), sizeof(ui_button), sizeof(ui_checkbox), sizeof(ui_image), sizeof(ui_layout),
                        sizeof(ui_window), sizeof(ui_slider), sizeof(ui_text_input), sizeof(ui_tileset_sel)}));

// One procedure per UI type, indexed by ui_type.
constexpr ui_proc ui_procs[UI_TYPE_COUNT] = {
    UI_ROOT_event,         // UI_ROOT
    UI_WINDOW_event,       // UI_WINDOW
    UI_LAYOUT_event,       // UI_LAYOUT
    UI_LABEL_event,        // UI_LABEL
    UI_BUTTON_event,       // UI_BUTTON
    UI_SLIDER_event,       // UI_SLIDER
    UI_TEXT_INPUT_event,   // UI_TEXT_INPUT
    UI_IMAGE_event,        // UI_IMAGE
    UI_CHECKBOX_event,     // UI_CHECKBOX
    UI_TILESET_SEL_event,  // UI_TILESET_SEL
};
