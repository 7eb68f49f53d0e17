// Image: the stamp drawn centred in the rectangle, as large as fits.
#include "widgets/image.hpp"

static ui_image* image_of(uint32_t h) {
    return static_cast<ui_image*>(ui_data(h));
}

uint32_t ui_image_new() {
    return ui_new_object(0, UI_IMAGE);
}
void ui_image_set_stamp(uint32_t image, const sprite* stamp) {
    // Copies the sprite record, so the caller's own may go away afterwards.
    image_of(image)->stamp = *stamp;
}
void ui_image_set_keep_aspect(uint32_t image, bool keep_aspect) {
    image_of(image)->keep_aspect = keep_aspect;
}

vec2 ui_image_half_size(const ui_image* image, const vec4* rect) {
    // Width over height; without keep_aspect the ratio is 1, which gives a square rather than a
    // stretch to rect.
    float aspect = image->keep_aspect ? image->stamp.tex_size.x / image->stamp.tex_size.y : 1.0f;
    // Full height is tried first, and width limits only when that overflows: half extents 30 by 20
    // at aspect 2 would need 40, so the result is 30 by 15.
    if (rect->w * aspect > rect->z) return {rect->z, rect->z / aspect};
    return {rect->w * aspect, rect->w};
}

void UI_IMAGE_event(uint32_t h, const ui_event* event, const vec4* rect) {
    if (event->code != UI_EVENT_DRAW) return;
    const ui_image* image = image_of(h);
    vec2 centre{rect->x, rect->y};
    vec2 half = ui_image_half_size(image, rect);
    const vec4 white{1, 1, 1, 1};
    gfx_draw_texture_rect(&image->stamp, &centre, &half, 0.0f, &white);
}
