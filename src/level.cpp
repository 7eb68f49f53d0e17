// Level game state: borrows the editor's map, builds its tile layers and
// collision rectangles into the scene and physics, spawns the player and a
// dummy, routes contacts to entities, follows the player with the camera and
// plays the music while the level runs (M mutes all sound); the map's dummies
// are its goal (level_goal), R plays it again.
#include "level.hpp"

#include "audio.hpp"
#include "entities/damage_number.hpp"
#include "entities/dummy.hpp"
#include "entities/player.hpp"
#include "entity.hpp"
#include "graphics.hpp"
#include "game_state.hpp"
#include "graphics_scene.hpp"
#include "level_goal.hpp"
#include "map.hpp"
#include "physics.hpp"
#include "tile_map_editor.hpp"
#include "widgets/widgets.hpp"

#include <cmath>

namespace {

constexpr float LEVEL_PIXELS_PER_UNIT = 32.0f;  // camera zoom
// Where the player starts on a map without a player start, and the one
// dummy of a map without objects (beyond a small map: fireballs reach it).
const vec2 LEVEL_PLAYER_START = {15.0f, 15.0f};
const vec2 LEVEL_DUMMY_START = {25.0f, 15.0f};
constexpr float LEVEL_TEXT_PULSE = 0.25f;  // greeting scale peak

const map* level_map = nullptr;  // the map being played; the editor owns it
uint32_t player = 0;             // entity handle of the player; 0 outside a level and once it is gone
uint32_t text = 0;               // scene object of the greeting
float level_time = 0.0f;         // `time`: summed over every run, never reset (C has a time())
const char* text_test = "Hello";
bool sound_muted = false;  // M in the level; kept for the program's run, editor included

// The Edit button sits in a small undecorated window in the top-right corner.
void level_build_edit_button() {
    uint32_t window = ui_window_new();
    ui_window_set_decorated(window, false);
    const vec2 size{40.0f, 40.0f};
    ui_window_set_size(window, &size);
    const vec2 offset{-40.0f, 40.0f};
    ui_window_set_position(window, UI_ANCHOR_TOP_RIGHT, &offset);

    uint32_t layout = ui_layout_new();
    ui_layout_set_order(layout, 1);

    uint32_t button = ui_button_new();
    ui_button_set_callback(button, nullptr, edit_cbk);
    uint32_t label = ui_label_new();
    ui_label_set_text(label, "Edit");
    const vec4 yellow{1.0f, 1.0f, 0.0f, 1.0f};
    ui_label_set_color(label, &yellow);
    ui_button_set_label(button, label);

    ui_layout_append(layout, button);
    ui_window_append_child(window, layout);
    ui_child_append(ui_root(), window);
}

void level_build_greeting() {
    text = gfx_scene_new_obj(0, GFX_SCENE_TEXT);
    scene_text* st = gfx_scene_text(text);
    st->color = {1.0f, 1.0f, 1.0f, 1.0f};
    st->position = {0.0f, 0.0f};
    st->scale[0] = 0.05f;
    st->scale[1] = 0.05f;
    // The scene reads the text through a base variable; a constant string
    // never moves, so its own pointer serves.
    st->text_base = const_cast<char**>(&text_test);
    st->text_offset = 0;
}

// The first entry of the run starts the track from its beginning, later ones
// continue where leaving paused it. Whether it ever started is read off the
// music voice itself (it has a sound once played), so nothing else can get
// out of step with it. Before its decoding is done the voice has an empty
// sound and joins with the track's start as soon as the sound is there.
void level_start_music() {
    if (audio_bgm_source()->buffer == nullptr)
        audio_bgm_play(SOUND_MUSIC, 1.0f);
    else
        audio_bgm_resume();
}

// Muting goes through the groups' levels only: voices keep playing silently,
// so unmuting brings back the music at the point it has reached.
void level_toggle_mute() {
    sound_muted = !sound_muted;
    const float volume = sound_muted ? 0.0f : 1.0f;
    audio_set_volumer(VOLUMER_MUSIC, volume);
    audio_set_volumer(VOLUMER_SFX, volume);
}

// The player's del handler tells the level its handle no longer names it.
void level_player_gone(uint32_t h) {
    if (h == player) player = 0;
}

// Map cells are one world unit a side, so the widest legal map fits the
// largest grid the physics world grows to.
static_assert(MAP_MAX_CELLS * PHX_CELL_PER_UNIT <= PHX_GRID_CELLS_MAX, "a wall anywhere on a map stops bodies");

// The map's objects: the player at its start, a dummy at each dummy object. A
// map without objects plays as every map did before they existed.
void level_spawn(const map* m) {
    const int32_t start = map_player_start(m);
    const vec2 player_pos = start >= 0 ? m->objects[start].pos : LEVEL_PLAYER_START;
    player = ent_player_new(&player_pos);
    ent_player_set_on_del(level_player_gone);
    const vec4 bounds{0.0f, 0.0f, (float)m->width, (float)m->height};
    ent_player_set_area(&bounds);
    // The fixed dummy of a map without objects is the level's, not the map's:
    // it sets no goal, so such a map plays as before, without a counter.
    if (m->object_count == 0) {
        ent_dummy_new(&LEVEL_DUMMY_START);
        level_goal_start(0);
        return;
    }
    int32_t dummies = 0;
    for (int32_t i = 0; i < m->object_count; i++) {
        if (m->objects[i].kind != MAP_OBJECT_DUMMY) continue;
        const vec2 pos = m->objects[i].pos;  // ent_new may move nothing of the map, but the pos is copied anyway
        ent_dummy_new(&pos);
        dummies++;
    }
    level_goal_start(dummies);
}

void level_dummy_fell(uint32_t h) {
    (void)h;
    level_goal_fell();
}

// The camera's centre in world units: on the player, but held back where the
// view would pass the map's edge. On an axis where the map is smaller than the
// window it follows the player as before: the design's dummy stands beyond a
// small map, and a centred view would leave it out.
float level_camera_axis(float followed, float extent, float half_view) {
    if (extent <= 2.0f * half_view) return followed;
    if (followed < half_view) return half_view;
    if (followed > extent - half_view) return extent - half_view;
    return followed;
}

// Offers the contact to the owning entity of one side, with the other side's body.
void pre_solve_offer(uint32_t tag, uint32_t other_body, phx_contact* contact) {
    if ((tag >> PHX_TAG_KIND_SHIFT) != PHX_TAG_ENTITY) return;
    uint32_t e = tag & PHX_TAG_PAYLOAD_MASK;
    auto* body = static_cast<ent_body*>(ent_component(e, ENT_COMPONENT_BODY));
    if (body && body->on_contact) body->on_contact(e, other_body, contact);
}

}  // namespace

void GAME_STATE_LEVEL_init() {
    level_build_edit_button();
    level_map = editor.map;
    map_set_gfx_scene(level_map);
    // The world covers the map, so walls past the default 2048 units stop bodies too.
    phx_set_world_size((float)level_map->width, (float)level_map->height);
    map_set_phx_scene(level_map);
    ent_set_layer(level_map->objects_layer == MAP_OBJECTS_LAYER_TOP ? ENT_LAYER_TOP : level_map->objects_layer);
    ent_dummy_set_on_fall(level_dummy_fell);
    level_spawn(level_map);
    level_build_greeting();
    phx_set_pre_solve(pre_solve);
    level_start_music();
}

// No entity del handler runs here (the pools are emptied), so the handle is
// dropped by hand.
void GAME_STATE_LEVEL_end() {
    phx_reset();
    ent_reset();
    ent_damage_number_forget();
    ent_dummy_set_on_fall(nullptr);
    level_goal_end();
    ent_player_set_area(nullptr);
    ent_set_layer(ENT_LAYER_TOP);
    player = 0;
    ui_reset();
    gfx_scene_reset();
    audio_bgm_pause();
}

void GAME_STATE_LEVEL_update(float dt) {
    level_time += dt;
    level_goal_update(dt);
    float s = std::fabs(std::sin(level_time)) * LEVEL_TEXT_PULSE;
    scene_text* st = gfx_scene_text(text);
    st->scale[0] = s;
    st->scale[1] = s;
}

void GAME_STATE_LEVEL_render() {
    if (player == 0) return;
    auto* p = static_cast<player_data*>(ent_data(player));
    const vec2 pos = phx_data(p->body.handle)->pos;
    vec4 window;
    gfx_window_rectangle(&window);  // centre and half size in pixels
    const vec2 centre{level_camera_axis(pos.x, (float)level_map->width, window.z / LEVEL_PIXELS_PER_UNIT),
                      level_camera_axis(pos.y, (float)level_map->height, window.w / LEVEL_PIXELS_PER_UNIT)};
    const gfx_camera camera{{LEVEL_PIXELS_PER_UNIT, LEVEL_PIXELS_PER_UNIT},
                            {window.x - LEVEL_PIXELS_PER_UNIT * centre.x, window.y - LEVEL_PIXELS_PER_UNIT * centre.y}};
    gfx_camera_set(&camera);
}

// M toggles the sound; a held key's repeats do not flicker it. Escape goes
// back to the editor, as the Edit button does. The walking keys need nothing
// here: the player polls them.
void GAME_STATE_LEVEL_keyboard(SDL_Event* event) {
    if (event->type != SDL_KEYDOWN || event->key.repeat) return;
    if (event->key.keysym.scancode == SDL_SCANCODE_M) level_toggle_mute();
    if (event->key.keysym.scancode == SDL_SCANCODE_ESCAPE) gstate_set(GAME_STATE_LEVEL_EDIT);
    // R plays the level again from the editor's map: the state's end, then its init.
    if (event->key.keysym.scancode == SDL_SCANCODE_R) gstate_set(GAME_STATE_LEVEL);
}
void GAME_STATE_LEVEL_mouse_move(SDL_Event* event) {
    (void)event;
}
// Every left press the UI did not take casts once, at the player's next
// update: counted here from the events, so a press and release within one
// frame is not lost. The UI has already seen this press, so its hot and
// active objects say whether the pointer is over a widget (the Edit button).
void GAME_STATE_LEVEL_mouse_button(SDL_Event* event) {
    if (event->type != SDL_MOUSEBUTTONDOWN || event->button.button != SDL_BUTTON_LEFT) return;
    if (ui_is_active() || player == 0) return;
    const vec2 pixel{(float)event->button.x, (float)event->button.y};
    ent_player_press(player, &pixel);
}
void GAME_STATE_LEVEL_mouse_wheel(SDL_Event* event) {
    (void)event;
}
// The unsaved work is the editor's: it takes the question (back in the editor).
bool GAME_STATE_LEVEL_close() {
    return editor_close_requested();
}

void edit_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    gstate_set(GAME_STATE_LEVEL_EDIT);
}

// Both tags are read before either side runs: a handler may delete bodies.
void pre_solve(phx_contact* contact) {
    uint32_t tag_a = phx_data(contact->body_a)->tag;
    uint32_t tag_b = phx_data(contact->body_b)->tag;
    pre_solve_offer(tag_a, contact->body_b, contact);
    pre_solve_offer(tag_b, contact->body_a, contact);
}

uint32_t level_text() {
    return text;
}

uint32_t level_player() {
    return player;
}
