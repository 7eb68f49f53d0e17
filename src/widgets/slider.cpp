// Slider: no stored geometry; a left press on it makes it active and jumps the
// handle to the pointer, and while active every motion anywhere picks the step
// under the pointer, clamped to the ends.
#include "widgets/slider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics.hpp"
#include "widgets/ui_style.hpp"
#include "graphics_font.hpp"

static ui_slider* slider_of(uint32_t h) {
    return static_cast<ui_slider*>(ui_data(h));
}

// Track and handle colours: normal, hot, active.
static constexpr vec4 TRACK_COLOR{0.2f, 0.2f, 0.2f, 1};
static constexpr vec4 colors[3] = {{0.6f, 0.6f, 0.6f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0.4f, 0.4f, 0.4f, 1}};

uint32_t ui_slider_new() {
    uint32_t h = ui_new_object(0, UI_SLIDER);
    ui_slider* s = slider_of(h);
    s->precision = 64;
    s->min_value = 0;
    s->max_value = 1;
    s->handle_size = 5;
    s->show_label = true;
    s->label_decimals = 2;
    return h;
}

void ui_slider_set_precision(uint32_t slider, int32_t steps) {
    slider_of(slider)->precision = steps;
}
void ui_slider_set_min_value(uint32_t slider, float min_value) {
    slider_of(slider)->min_value = min_value;
}
void ui_slider_set_max_value(uint32_t slider, float max_value) {
    slider_of(slider)->max_value = max_value;
}
void ui_slider_set_handle_size(uint32_t slider, float half_extent) {
    slider_of(slider)->handle_size = half_extent;
}
void ui_slider_set_vertical(uint32_t slider, bool vertical) {
    slider_of(slider)->vertical = vertical;
}
void ui_slider_enable_label(uint32_t slider, bool show_label) {
    slider_of(slider)->show_label = show_label;
}
void ui_slider_set_label_decimals(uint32_t slider, uint8_t decimals) {
    slider_of(slider)->label_decimals = decimals;
}

// Setting a callback does not run it. The first call comes with the next step that differs from
// reported, which is kept up to date even while no callback is set.
void ui_slider_set_callback(uint32_t slider, void* user_data, ui_callback callback) {
    ui_slider* s = slider_of(slider);
    s->user_data = user_data;
    s->callback = callback;
}

static float slider_value_of(const ui_slider* s) {
    // precision is the divisor and has to be above 0. With 10 to 20 in 4 steps, step 3 gives 10 +
    // 10 * 3 / 4 = 17.5.
    return s->min_value + (s->max_value - s->min_value) * (float)s->value / (float)s->precision;
}

float ui_slider_get_value(uint32_t slider) {
    return slider_value_of(slider_of(slider));
}

void ui_slider_set_value(uint32_t slider, float value) {
    const ui_slider* s = slider_of(slider);
    // The inverse of slider_value_of, so the two ends must differ. The cast below drops the
    // fraction: 0.99 on a 0 to 1 slider of 64 steps is 63.36 and becomes step 63.
    float step = (float)s->precision * (value - s->min_value) / (s->max_value - s->min_value);
    ui_slider_set_value_raw(slider, (int32_t)step);
}

void ui_slider_set_value_raw(uint32_t slider, int32_t step) {
    ui_slider* s = slider_of(slider);
    // The step is stored before the callback runs, so a callback that calls ui_slider_get_value
    // reads the new value.
    s->value = step;
    if (step == s->reported) return;
    // Recorded before the call: a callback that sets the same step again returns above instead of
    // recursing.
    s->reported = step;
    if (s->callback) s->callback(slider, s->user_data);
}

void ui_slider_step(uint32_t slider, int32_t steps) {
    const ui_slider* s = slider_of(slider);
    // The sum is taken in 64 bits so a large steps cannot overflow before the clamp. From step 60
    // of 64, a move by 10 ends at 64.
    const int64_t step = std::clamp((int64_t)s->value + steps, (int64_t)0, (int64_t)s->precision);
    ui_slider_set_value_raw(slider, (int32_t)step);
}

void ui_slider_label_text(uint32_t slider, char* out, size_t size) {
    const ui_slider* s = slider_of(slider);
    snprintf(out, size, "%0.*f", (int)s->label_decimals, (double)slider_value_of(s));
}

slider_geometry slider_info(const ui_slider* slider, const vec4* rect) {
    float centre_a = slider->vertical ? rect->y : rect->x;
    float half_a = slider->vertical ? rect->w : rect->z;
    // The automatic handle takes one of precision + 1 equal slots. With half_a 50 and precision 4,
    // hs is 10 and track is 40, so the handle centres lie at -40, -20, 0, 20 and 40 from the
    // middle.
    float hs = slider->handle_size >= 0 ? slider->handle_size : half_a / (float)(slider->precision + 1);
    float t = (float)slider->value / (float)slider->precision;
    slider_geometry g;
    g.track = half_a - hs;
    // Maps t from 0..1 to -1..1 times the travel, which keeps the handle inside the slider at both
    // end steps.
    float handle_a = (float)((double)centre_a + (2.0 * (double)t - 1.0) * (double)g.track);
    if (slider->vertical)
        g.handle = {rect->x, handle_a, rect->z, hs};
    else
        g.handle = {handle_a, rect->y, hs, rect->w};
    return g;
}

void slider_motion(uint32_t h, const ui_event* event, const vec4* rect) {
    if (ui_get_active() != h) return;
    const ui_slider* s = slider_of(h);
    slider_geometry g = slider_info(s, rect);
    // A handle as long as the slider has no travel: the step stays where it is.
    if (g.track <= 0) return;
    float d = s->vertical ? event->mouse.pos.y - rect->y : event->mouse.pos.x - rect->x;
    float precision = (float)s->precision;
    // Undoes the placement in slider_info: d = -track gives 0 and d = track gives precision. With
    // precision 4, track 40 and d = 25, raw is (4 + 2.5) / 2 = 3.25, which rounds to step 3.
    float raw = (precision + precision * d / g.track) * 0.5f;
    // During a drag the pointer may be far outside the rectangle, so raw is limited before it
    // becomes a step.
    raw = std::fmin(std::fmax(raw, 0.0f), precision);
    ui_slider_set_value_raw(h, (int32_t)std::round(raw));
}

static void slider_draw(uint32_t h, const vec4* rect) {
    const ui_slider s = *slider_of(h);
    slider_geometry g = slider_info(&s, rect);
    ui_fill_rect(rect, &TRACK_COLOR);
    // Active is tested first, so a dragged handle keeps its active colour when the pointer leaves
    // the slider.
    int state = ui_get_active() == h ? 2 : ui_get_hot() == h ? 1 : 0;
    ui_fill_rect(&g.handle, &colors[state]);
    if (!s.show_label) return;
    char text[64];
    ui_slider_label_text(h, text, sizeof text);
    vec2 half;
    gfx_font_size(&half, UI_FONT, UI_TEXT_SCALE, "%s", text);
    vec2 origin{rect->x - half.x, rect->y - half.y};
    const vec4 white{1, 1, 1, 1};
    gfx_draw_font2(UI_FONT, &origin, UI_TEXT_SCALE, &white, "%s", text);
}

void UI_SLIDER_event(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_default_mouse_handle(h, event, rect);
    if (event->code == UI_EVENT_MOUSE_BUTTON) {
        // A press is ignored while any object is active, so it cannot take over another widget's
        // drag.
        if (!ui_get_active() && ui_get_hot() == h && ui_is_left_press(event)) {
            // Must precede slider_motion, which returns at once unless this slider is active.
            ui_set_active(h);
            slider_motion(h, event, rect);
        }
        // Hot is not checked here, so a release away from the slider still ends the drag.
        if (ui_get_active() == h && ui_is_left_release(event)) ui_set_active(0);
    } else if (event->code == UI_EVENT_MOUSE_MOTION) {
        slider_motion(h, event, rect);
    } else if (event->code == UI_EVENT_DRAW) {
        slider_draw(h, rect);
    }
}
