// Text input: hot-tracks only during button events (hovering leaves hot with
// the parent); scrolling is updated while drawing, where the caret's pixel
// position is measured with the font.
#include "widgets/text_input.hpp"

#include <cctype>
#include <cstring>
#include <cmath>

#include "graphics.hpp"
#include "widgets/ui_style.hpp"
#include "graphics_font.hpp"

static ui_text_input* input_of(uint32_t h) {
    return static_cast<ui_text_input*>(ui_data(h));
}

// The C character tests are only defined for EOF and 0..255, while typed text
// can carry any code point: these wrappers refuse everything outside ASCII and
// otherwise answer exactly as isprint and isdigit do.
int32_t ui_text_filter_print(int32_t code_point) {
    return code_point >= 0 && code_point < 0x80 && isprint(code_point);
}

int32_t ui_text_filter_digit(int32_t code_point) {
    return code_point >= 0 && code_point < 0x80 && isdigit(code_point);
}

// Paths may hold letters beyond ASCII; whatever the font can draw is taken,
// so the field shows exactly what was typed. Control characters never are.
int32_t ui_text_filter_drawable(int32_t code_point) {
    if (code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0)) return 0;
    const font_info* font = gfx_font_get(UI_FONT);
    if (!font || font->count == 0) return ui_text_filter_print(code_point);  // no font read: plain ASCII
    const chardata* chars = font->chars;
    int32_t low = 0, high = font->count - 1;  // glyphs are sorted by id
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (chars[middle].id == code_point) return 1;
        if (chars[middle].id < code_point)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

uint32_t ui_text_input_new() {
    uint32_t h = ui_new_object(0, UI_TEXT_INPUT);
    ui_text_input* input = input_of(h);
    arrbuf_init(&input->text);
    input->filter = ui_text_filter_print;
    return h;
}

strview* ui_text_input_get_str(strview* out, uint32_t input) {
    const arrbuf* text = &input_of(input)->text;
    return to_strview_buffer(out, text->data, text->size);
}

void ui_text_input_clear(uint32_t input) {
    ui_text_input* in = input_of(input);
    arrbuf_clear(&in->text);
    in->cursor = 0;
    in->scroll = 0;
}

void ui_text_input_set_text(uint32_t input, const char* text) {
    ui_text_input_clear(input);
    ui_text_input* in = input_of(input);
    const size_t length = strlen(text);
    arrbuf_insert_at(&in->text, length, text, 0);
    in->cursor = (int32_t)length;
    in->all_selected = false;
}

// An empty field has nothing to select: typing into it is typing anyway.
void ui_text_input_select_all(uint32_t input) {
    ui_text_input* in = input_of(input);
    in->all_selected = in->text.size > 0;
    in->cursor = (int32_t)in->text.size;
}

bool ui_text_input_all_selected(uint32_t input) {
    return input_of(input)->all_selected;
}

void ui_text_input_set_filter(uint32_t input, ui_text_filter filter) {
    input_of(input)->filter = filter;
}

void ui_text_input_hide_idle_caret(uint32_t input, bool hide) {
    input_of(input)->hide_idle_caret = hide;
}

static void text_input_click(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_default_mouse_handle(h, event, rect);
    uint32_t text_active = ui_get_text_active();
    // A click keeps a selection: a user who clicks a field to type in it
    // types over the proposal (New's size) as one who just types; Left or
    // Right ends it with the caret at an end.
    if (text_active == h && ui_get_hot() != h)
        ui_set_text_active(0);  // a click elsewhere ends editing
    else if (!text_active && ui_get_hot() == h)
        ui_set_text_active(h);
}

static void text_input_draw(uint32_t h, const vec4* rect) {
    ui_text_input* input = input_of(h);
    strview before{input->text.data, input->text.data + input->cursor};
    vec2 half;
    gfx_font_size_view(&half, UI_FONT, UI_TEXT_SCALE, &before);
    vec2 origin{rect->x - rect->z, rect->y - rect->w};
    vec2 caret{origin.x + 2 * half.x, origin.y + 6};
    float d = caret.x - input->scroll - rect->x;
    if (std::fabs(d) > rect->z) input->scroll += std::copysign(std::fabs(d) - rect->z, d);
    caret.x -= input->scroll;
    origin.x -= input->scroll;

    strview all;
    ui_text_input_get_str(&all, h);
    const vec4 white{1, 1, 1, 1}, black{0, 0, 0, 1};
    ui_push_clip_rect(rect);
    ui_fill_rect(rect, &white);
    if (input->all_selected) {
        const vec4 selection_color{0.55f, 0.75f, 1, 1};
        const vec4 box{origin.x + half.x, rect->y, half.x, rect->w - 2};  // the caret is at the text's end
        ui_fill_rect(&box, &selection_color);
    }
    gfx_draw_font(UI_FONT, &origin, UI_TEXT_SCALE, &black, &all);
    // A dialog's single field always shows where typing goes; in a column of
    // fields a caret in each would look like all of them being typed in.
    if (!input->hide_idle_caret || ui_get_text_active() == h) {
        const vec4 caret_box{caret.x, caret.y, 1, 6};
        ui_fill_rect(&caret_box, &black);
    }
    gfx_pop_clip();
}

// Only the first code point is judged: an event with several characters is
// taken or refused whole. Text that is not well-formed UTF-8 anywhere is
// refused whole too, rather than inserted with its broken bytes dropped: a
// garbled paste or input method is better typed again than half kept, since
// the field's text may become a file path.
static void text_input_type(uint32_t h, const ui_event* event) {
    ui_text_input* input = input_of(h);
    strview typed;
    to_strview_buffer(&typed, event->text.text, event->text.length);
    if (!utf8_is_valid(&typed)) return;
    if (!input->filter(utf8_decode(&typed))) return;
    if (input->all_selected) {  // typing over a selection replaces it; refused text left it whole above
        arrbuf_clear(&input->text);
        input->cursor = 0;
        input->scroll = 0;
        input->all_selected = false;
    }
    arrbuf_insert_at(&input->text, event->text.length, event->text.text, (uint64_t)input->cursor);
    input->cursor += (int32_t)event->text.length;
}

static void text_input_key(uint32_t h, const ui_event* event) {
    ui_text_input* input = input_of(h);
    strview text;
    ui_text_input_get_str(&text, h);
    // A selection ends at the first editing key: Backspace empties the field,
    // Left and Right put the caret at its start or end.
    if (input->all_selected) {
        input->all_selected = false;
        if (event->key.key == UI_KEY_BACKSPACE) {
            arrbuf_clear(&input->text);
            input->cursor = 0;
            input->scroll = 0;
            return;
        }
        if (event->key.key == UI_KEY_LEFT) {
            input->cursor = 0;
            return;
        }
        if (event->key.key == UI_KEY_RIGHT) return;  // the caret is at the end already
    }
    switch (event->key.key) {
        case UI_KEY_RIGHT: input->cursor += utf8_multibyte_next(&text, input->cursor); break;
        case UI_KEY_LEFT: input->cursor -= utf8_multibyte_prev(&text, input->cursor); break;
        case UI_KEY_BACKSPACE: {
            int32_t n = utf8_multibyte_prev(&text, input->cursor);
            arrbuf_remove(&input->text, (uint64_t)n, (uint64_t)(input->cursor - n));
            input->cursor -= n;
            break;
        }
        default: break;  // Up, Down and Return: confirming is left to the dialog's buttons
    }
}

void UI_TEXT_INPUT_event(uint32_t h, const ui_event* event, const vec4* rect) {
    switch (event->code) {
        case UI_EVENT_MOUSE_BUTTON: text_input_click(h, event, rect); break;
        case UI_EVENT_DRAW: text_input_draw(h, rect); break;
        case UI_EVENT_TEXT:
            if (ui_get_text_active() == h) text_input_type(h, event);
            break;
        case UI_EVENT_KEY:
            if (ui_get_text_active() == h) text_input_key(h, event);
            break;
        case UI_EVENT_DELETE: arrbuf_free(&input_of(h)->text); break;
        default: break;  // motion: hovering a field leaves hot with its parent
    }
}
