// Label: text measured and drawn through the font module at the UI scale,
// vertically centred; it pushes no clip and relies on its container's.
#include "widgets/label.hpp"

#include "graphics.hpp"
#include "widgets/ui_style.hpp"
#include "graphics_font.hpp"

static ui_label* label_of(uint32_t h) {
    return static_cast<ui_label*>(ui_data(h));
}

uint32_t ui_label_new() {
    uint32_t h = ui_new_object(0, UI_LABEL);
    ui_label* label = label_of(h);
    label->text = "";
    label->color = {0, 0, 0, 1};
    label->alignment = UI_ALIGN_LEFT;
    return h;
}

void ui_label_set_text(uint32_t label, const char* text) {
    // The characters are read again at every draw, so the buffer has to stay valid while the label
    // is in use.
    label_of(label)->text = text;
}
void ui_label_set_color(uint32_t label, const vec4* color) {
    label_of(label)->color = *color;
}
void ui_label_set_alignment(uint32_t label, uint32_t alignment) {
    label_of(label)->alignment = alignment;
}

void label_draw(uint32_t h, const vec4* rect) {
    const ui_label label = *label_of(h);
    vec2 half;
    gfx_font_size(&half, UI_FONT, UI_TEXT_SCALE, "%s", label.text);
    // rect is a centre with half extents and half is half the text's size, so origin is the text's
    // top-left corner. With rect {100, 50, 40, 10} and half {15, 6}, y is 44 and x is 60 for left,
    // 85 for centred, 110 for right.
    vec2 origin{rect->x - rect->z, rect->y - half.y};
    if (label.alignment == UI_ALIGN_CENTER) origin.x = rect->x - half.x;
    if (label.alignment == UI_ALIGN_RIGHT) origin.x = rect->x + rect->z - 2 * half.x;
    gfx_draw_font2(UI_FONT, &origin, UI_TEXT_SCALE, &label.color, "%s", label.text);
}

void UI_LABEL_event(uint32_t h, const ui_event* event, const vec4* rect) {
    if (event->code == UI_EVENT_DRAW) label_draw(h, rect);
}
