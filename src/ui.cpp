// UI toolkit core: owns the pool of UI objects, the queue of tree changes and
// the hot/active/text-active handles; every event goes to the root's procedure,
// which forwards it down the tree. Relies on the object pool and the renderer.
// Sections: tree records, dispatch, lifecycle, tree operations, interaction, helpers
#include "ui.hpp"

#include <SDL.h>

#include <cstring>

#include "graphics.hpp"

static objalloc objects;        // ui_object records; UI handles name them
static arrbuf should_reparent;  // UI handles with a queued request, in request order
static uint32_t root;           // UI handle of the top root
static uint32_t hot;            // UI handle under the pointer
static uint32_t active;         // UI handle holding the pointer
static uint32_t text_active;    // UI handle receiving text and editing keys
static vec2 mouse_pos;          // last position given to ui_mouse_motion

// --- tree records ---

static ui_object* obj(uint32_t h) {
    return static_cast<ui_object*>(objalloc_data(&objects, h));
}

static void queue_request(uint32_t h, uint32_t new_parent, uint32_t attach_mode) {
    ui_object* o = obj(h);
    o->new_parent = new_parent;
    o->attach_mode = attach_mode;
    o->pending = true;
    arrbuf_insert(&should_reparent, sizeof(uint32_t), &h);
}

static void unlink_from_parent(uint32_t h) {
    ui_object* o = obj(h);
    ui_object* parent = obj(o->parent);
    if (o->prev) obj(o->prev)->next = o->next;
    if (o->next) obj(o->next)->prev = o->prev;
    if (parent->last_child == h) parent->last_child = o->prev;
    if (parent->first_child == h) parent->first_child = o->next;
    parent->child_count--;
    o->prev = 0;
    o->next = 0;
}

static void link_at_front(uint32_t parent_h, uint32_t h) {
    ui_object* o = obj(h);
    ui_object* parent = obj(parent_h);
    o->next = parent->first_child;
    o->prev = 0;
    if (parent->first_child) obj(parent->first_child)->prev = h;
    parent->first_child = h;
    if (!parent->last_child) parent->last_child = h;
    parent->child_count++;
}

static void link_at_end(uint32_t parent_h, uint32_t h) {
    ui_object* o = obj(h);
    ui_object* parent = obj(parent_h);
    o->prev = parent->last_child;
    o->next = 0;
    if (parent->last_child) obj(parent->last_child)->next = h;
    parent->last_child = h;
    if (!parent->first_child) parent->first_child = h;
    parent->child_count++;
}

static void apply_request(uint32_t h) {
    ui_object* o = obj(h);
    if (o->parent) unlink_from_parent(h);
    if (o->new_parent) {
        if (o->attach_mode == 0)
            link_at_front(o->new_parent, h);
        else
            link_at_end(o->new_parent, h);
    }
    o->pending = false;
    o->parent = o->new_parent;
}

// The pool's clean step hands each freed object here before recycling it.
static void cleancbk(objalloc* pool, uint32_t h) {
    (void)pool;
    ui_event event{};
    event.code = UI_EVENT_DELETE;
    vec4 rect;
    gfx_window_rectangle(&rect);
    ui_call_event(h, &event, &rect);
}

// --- dispatch ---

static void dispatch(const ui_event* event) {
    vec4 rect;
    gfx_window_rectangle(&rect);
    ui_call_event(root, event, &rect);
}

void ui_call_event(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_procs[obj(h)->type](h, event, rect);
}

void ui_mouse_motion(float x, float y) {
    mouse_pos = {x, y};
    hot = 0;
    ui_event event{};
    event.code = UI_EVENT_MOUSE_MOTION;
    event.mouse.pos = mouse_pos;
    dispatch(&event);
}

void ui_mouse_button(uint32_t button, bool pressed) {
    ui_event event{};
    event.code = UI_EVENT_MOUSE_BUTTON;
    event.mouse.button = button;
    event.mouse.pressed = pressed ? 1 : 0;
    event.mouse.pos = mouse_pos;
    dispatch(&event);
}

void ui_key(uint32_t key) {
    if (!text_active) return;
    ui_event event{};
    event.code = UI_EVENT_KEY;
    event.key.key = key;
    dispatch(&event);
}

void ui_text(const char* text, uint64_t length) {
    if (!text_active) return;
    ui_event event{};
    event.code = UI_EVENT_TEXT;
    event.text.text = text;
    event.text.length = length;
    dispatch(&event);
}

void ui_draw() {
    gfx_draw_begin(nullptr);
    ui_event event{};
    event.code = UI_EVENT_DRAW;
    dispatch(&event);
    gfx_draw_end();
}

// --- lifecycle ---

void ui_init() {
    arrbuf_init(&should_reparent);
    allocator alloc;
    objalloc_init_allocator(&objects, sizeof(ui_object), cache_aligned_allocator(&alloc));
    objects.on_clean = cleancbk;
    // A module started again after ui_terminate must not inherit a stale field.
    text_active = 0;
    mouse_pos = {0, 0};
    ui_reset();
}

// Whether a text field is anywhere in the tree under h.
static bool has_text_field(uint32_t h) {
    for (uint32_t c = ui_child(h); c; c = ui_child_next(c))
        if (obj(c)->type == UI_TEXT_INPUT || has_text_field(c)) return true;
    return false;
}

void ui_cleanup() {
    // The length is read afresh: deleting an orphan below queues more requests.
    for (uint64_t i = 0; i < arrbuf_length(&should_reparent, sizeof(uint32_t)); i++) {
        uint32_t h;
        memcpy(&h, should_reparent.data + i * sizeof(uint32_t), sizeof(h));
        ui_object* o = obj(h);
        // A child queued to join an object deleted in the same frame (a window
        // built and deleted before any cleanup) would be linked under a handle
        // about to be recycled; it goes with its intended parent instead.
        if (o->new_parent && objalloc_is_dead(&objects, o->new_parent) && !objalloc_is_dead(&objects, h)) {
            ui_del_object(h);
            continue;
        }
        apply_request(h);
    }
    arrbuf_clear(&should_reparent);
    objalloc_clean(&objects);
    // The platform's text input runs while a field could take typing, not
    // only while one has it: keys pressed in the same batch of events as the
    // click that focuses a field were turned into text (or not) before the
    // click was seen, so starting it at the click lost them. With no field on
    // screen it is off (no input method or on-screen keyboard for the map).
    const bool wanted = text_active != 0 || (root && has_text_field(root));
    if (wanted && !SDL_IsTextInputActive()) enable_text_input();
    if (!wanted && SDL_IsTextInputActive()) disable_text_input();
}

void ui_reset() {
    for (uint32_t h = objalloc_begin(&objects); h; h = objalloc_next(&objects, h)) ui_del_object(h);
    root = 0;  // gone with the rest: the cleanup looks at no tree
    ui_cleanup();
    arrbuf_clear(&should_reparent);
    root = ui_new_object(0, UI_ROOT);
    hot = 0;
    active = 0;
}

void ui_terminate() {
    ui_reset();
    ui_cleanup();
    arrbuf_free(&should_reparent);
    objalloc_end(&objects);
}

// --- tree operations ---

uint32_t ui_new_object(uint32_t parent, uint32_t type) {
    uint32_t h = objalloc_alloc(&objects);
    ui_object* o = obj(h);
    memset(o, 0, sizeof(*o));
    o->type = type;
    o->parent = parent;
    if (parent) link_at_front(parent, h);
    return h;
}

void ui_del_object(uint32_t h) {
    uint32_t child = obj(h)->first_child;
    while (child) {
        uint32_t next = obj(child)->next;
        ui_del_object(child);
        child = next;
    }
    queue_request(h, 0, 1);
    objalloc_free(&objects, h);
}

void ui_child_append(uint32_t parent, uint32_t child) {
    queue_request(child, parent, 1);
}
void ui_child_prepend(uint32_t parent, uint32_t child) {
    queue_request(child, parent, 0);
}
void ui_deparent(uint32_t h) {
    queue_request(h, 0, 1);
}
void ui_map(uint32_t h) {
    queue_request(h, root, 1);
}

uint32_t ui_root() {
    return root;
}
uint32_t ui_get_parent(uint32_t h) {
    return obj(h)->parent;
}
uint32_t ui_get_type(uint32_t h) {
    return obj(h)->type;
}
uint32_t ui_count_child(uint32_t h) {
    return (uint32_t)obj(h)->child_count;
}
void* ui_data(uint32_t h) {
    return obj(h)->data;
}
bool ui_is_dead(uint32_t h) {
    return objalloc_is_dead(&objects, h);
}

uint32_t ui_object_count() {
    uint32_t count = 0;
    for (uint32_t h = objalloc_begin(&objects); h; h = objalloc_next(&objects, h)) count++;
    return count;
}

static uint32_t first_live_from(uint32_t c) {
    while (c && objalloc_is_dead(&objects, c)) c = obj(c)->next;
    return c;
}

uint32_t ui_child(uint32_t h) {
    return first_live_from(obj(h)->first_child);
}
uint32_t ui_child_next(uint32_t c) {
    return first_live_from(obj(c)->next);
}
uint32_t ui_last_child(uint32_t h) {
    return obj(h)->last_child;
}
uint32_t ui_child_prev(uint32_t c) {
    return obj(c)->prev;
}

// --- interaction ---

uint32_t ui_get_hot() {
    return hot;
}
void ui_set_hot(uint32_t h) {
    hot = h;
}
uint32_t ui_get_active() {
    return active;
}
void ui_set_active(uint32_t h) {
    active = h;
}
uint32_t ui_get_text_active() {
    return text_active;
}
bool ui_is_active() {
    return hot != 0 || active != 0;
}
vec2 ui_get_mouse_pos() {
    return mouse_pos;
}

void enable_text_input() {
    SDL_StartTextInput();
}

void disable_text_input() {
    SDL_StopTextInput();
}

// Giving a field the typing starts the text input at once; taking it away
// leaves the decision to the next cleanup, which keeps it on while fields remain.
void ui_set_text_active(uint32_t h) {
    text_active = h;
    if (h) enable_text_input();
}

void ui_default_mouse_handle(uint32_t h, const ui_event* event, const vec4* rect) {
    if (!ui_is_mouse_event(event) || active) return;
    bool inside = ui_rect_contains(rect, event->mouse.pos);
    uint32_t parent = obj(h)->parent;
    if (hot == parent && inside)
        hot = h;
    else if (hot == h && !inside)
        hot = parent;
}

// --- helpers ---

void ui_position_translate(const ui_position* position, const vec4* rect, vec2* out) {
    float left = rect->x - rect->z, right = rect->x + rect->z;
    float top = rect->y - rect->w, bottom = rect->y + rect->w;
    vec2 reference;
    switch (position->anchor) {
        case UI_ANCHOR_TOP_LEFT: reference = {left, top}; break;
        case UI_ANCHOR_TOP_RIGHT: reference = {right, top}; break;
        case UI_ANCHOR_BOTTOM_LEFT: reference = {left, bottom}; break;
        case UI_ANCHOR_BOTTOM_RIGHT: reference = {right, bottom}; break;
        case UI_ANCHOR_CENTER: reference = {rect->x, rect->y}; break;
        case UI_ANCHOR_ABSOLUTE: reference = {0, 0}; break;
        default: return;  // unknown anchors leave out unwritten
    }
    out->x = reference.x + position->x;
    out->y = reference.y + position->y;
}

bool ui_rect_contains(const vec4* rect, vec2 p) {
    return rect->x - rect->z < p.x && p.x < rect->x + rect->z && rect->y - rect->w < p.y && p.y < rect->y + rect->w;
}

bool ui_is_mouse_event(const ui_event* event) {
    return event->code == UI_EVENT_MOUSE_MOTION || event->code == UI_EVENT_MOUSE_BUTTON;
}

bool ui_is_left_press(const ui_event* event) {
    return event->code == UI_EVENT_MOUSE_BUTTON && event->mouse.button == UI_MOUSE_LEFT && event->mouse.pressed == 1;
}

bool ui_is_left_release(const ui_event* event) {
    return event->code == UI_EVENT_MOUSE_BUTTON && event->mouse.button == UI_MOUSE_LEFT && event->mouse.pressed == 0;
}

void ui_fill_rect(const vec4* rect, const vec4* color) {
    vec2 centre{rect->x, rect->y}, half{rect->z, rect->w};
    gfx_draw_texture_rect(gfx_white_texture(), &centre, &half, 0.0f, color);
}

void ui_push_clip_rect(const vec4* rect) {
    vec2 centre{rect->x, rect->y}, half{rect->z, rect->w};
    gfx_push_clip(&centre, &half);
}
