// Shared set-up of the editor tests: the offscreen GL fixture with a fresh UI
// tree, the editor state started as the main loop starts it, and input built
// as SDL events and routed through the main loop's dispatcher (UI first, then
// the editor's handlers), so the tests see what a user would.
#pragma once

#include "init.hpp"
#include "tile_map_editor.hpp"
#include "ui_fixture.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

class EditorTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
        // Each test starts from the program's starting map.
        map_free(editor.map);
        editor.map = nullptr;
        GAME_STATE_LEVEL_EDIT_init();
        editor_status_tick(
            EDITOR_STATUS_SECONDS);  // an earlier test's status line would be drawn over this one's frames
        frame();
        place_camera(MAP_LEFT, MAP_TOP, 16);
    }

    // The camera is the editor's own and outlives each test: put the world
    // origin at a window pixel, clear of the editor's windows, at a zoom.
    static constexpr int MAP_LEFT = 200, MAP_TOP = 100;
    static void place_camera(float x, float y, float zoom) {
        editor_delta_zoom(zoom - editor_get_zoom());
        const vec2 offset = editor_get_camera_offset();
        const vec2 delta{offset.x - x, offset.y - y};
        editor_move_camera(&delta);
    }
    void TearDown() override {
        GAME_STATE_LEVEL_EDIT_end();
        frame();
        UiTest::TearDown();
    }

    static void dispatch(SDL_Event* event) { init_dispatch_event(event); }

    static void motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        dispatch(&e);
    }
    static void button(int x, int y, uint8_t which, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        dispatch(&e);
    }
    // Pointer to (x, y), press and release there.
    static void click_at(int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
        motion(x, y);
        button(x, y, which, true);
        button(x, y, which, false);
        frame();
    }
    // Press at one point, move to the other, release there.
    static void drag(int x0, int y0, int x1, int y1, uint8_t which = SDL_BUTTON_LEFT) {
        motion(x0, y0);
        button(x0, y0, which, true);
        motion(x1, y1);
        button(x1, y1, which, false);
        frame();
    }
    static void wheel(int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = dy;
        dispatch(&e);
    }
    static void key(SDL_Scancode scancode, SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        dispatch(&e);
    }
    static void ctrl(bool down) { key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, down); }
    static void type_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        dispatch(&e);
    }
    // Click a text field, empty it with Right and Backspace, and type into it.
    static void fill_field(int x, int y, const char* text) {
        click_at(x, y);
        for (int i = 0; i < 40; i++) key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, true);
        for (int i = 0; i < 40; i++) key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
        for (const char* c = text; *c; c++) {
            char one[2] = {*c, 0};
            type_text(one);
        }
    }

    // --- where the editor's controls are on the 800 x 600 test window ---
    // Main menu: a column of four buttons in the top-right corner.
    static constexpr int MENU_X = 760, MENU_SAVE_Y = 10, MENU_LOAD_Y = 30, MENU_NEW_Y = 50, MENU_PLAY_Y = 70;
    // Dialogs sit in the centre; each row holds two cells.
    static constexpr int DIALOG_LEFT_X = 357, DIALOG_RIGHT_X = 442;
    static constexpr int DIALOG_ROW0_Y = 250, DIALOG_ROW1_Y = 290, DIALOG_ROW2_Y = 330;
    // Mode selector buttons, top-left.
    static constexpr int MODE_TILES_X = 40, MODE_COLLISION_X = 120, MODE_OBJECTS_X = 200, MODE_Y = 30;
    // "ctx" and "gen" above the tool bar, or above an open panel.
    static constexpr int CTX_X = 30, GEN_X = 90, EXTRA_CLOSED_Y = 560, EXTRA_OPEN_Y = 440;

    // "Unsaved changes": a label row, then Save, Discard and Cancel side by side.
    static constexpr int UNSAVED_SAVE_X = 307, UNSAVED_DISCARD_X = 400, UNSAVED_CANCEL_X = 493;
    static constexpr int UNSAVED_ANSWER_Y = DIALOG_ROW1_Y;
    // A menu button that asks about unsaved work first, answered Discard.
    static void menu_discarding(int y) {
        const bool asks = editor_is_unsaved();
        click_at(MENU_X, y);
        if (asks) click_at(UNSAVED_DISCARD_X, UNSAVED_ANSWER_Y);
    }

    // The New dialog, already open: both sizes typed, then its "New" button.
    static void fill_new_dialog(const char* width, const char* height) {
        fill_field(DIALOG_RIGHT_X, DIALOG_ROW0_Y, width);
        fill_field(DIALOG_RIGHT_X, DIALOG_ROW1_Y, height);
        click_at(DIALOG_LEFT_X, DIALOG_ROW2_Y);
    }
    static void new_map(const char* width, const char* height) {
        menu_discarding(MENU_NEW_Y);
        fill_new_dialog(width, height);
    }
    static void save_as(const std::string& path) {
        click_at(MENU_X, MENU_SAVE_Y);
        fill_field(DIALOG_RIGHT_X, DIALOG_ROW0_Y, path.c_str());
        click_at(DIALOG_LEFT_X, DIALOG_ROW1_Y);
    }
    static void load_from(const std::string& path) {
        menu_discarding(MENU_LOAD_Y);
        fill_field(DIALOG_RIGHT_X, DIALOG_ROW0_Y, path.c_str());
        click_at(DIALOG_LEFT_X, DIALOG_ROW1_Y);
    }

    // World cell (x, y) centre as a window pixel with the editor's camera.
    static void cell_pixel(float x, float y, int* px, int* py) {
        const vec2 world{x + 0.5f, y + 0.5f};
        vec2 pixel;
        gfx_world_to_pixel(&world, &pixel);
        *px = (int)pixel.x;
        *py = (int)pixel.y;
    }

    static std::string temp_path(const char* name) {
        return "/tmp/tilecast_editor_" + std::to_string(getpid()) + "_" + name;
    }

    static int32_t tile(int32_t layer, int32_t x, int32_t y) {
        const map* m = editor.map;
        return m->tiles[layer * m->width * m->height + y * m->width + x];
    }
};

// The n-th object of a type in the subtree under h, depth first, or 0.
inline uint32_t editor_find(uint32_t h, uint32_t type, int* n) {
    for (uint32_t c = ui_child(h); c; c = ui_child_next(c)) {
        if (ui_get_type(c) == type && (*n)-- == 0) return c;
        if (uint32_t found = editor_find(c, type, n)) return found;
    }
    return 0;
}
inline uint32_t editor_find(uint32_t h, uint32_t type, int n = 0) {
    return editor_find(h, type, &n);
}

// --- dialogs and the keyboard (the editor and dialog tests) ---

// Something of the UI lies under the screen centre, where the dialogs open.
inline bool dialog_open() {
    ui_mouse_motion(400, 300);
    bool open = ui_get_hot() != 0;
    ui_mouse_motion(400, 500);
    return open;
}
inline std::string read_text(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return "";
    std::string text;
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
    return text;
}
inline void press_key(SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    init_dispatch_event(&e);
    e.type = SDL_KEYUP;
    init_dispatch_event(&e);
}
inline void press_return() {
    press_key(SDL_SCANCODE_RETURN, SDLK_RETURN);
}
inline void press_escape() {
    press_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
}
// The dialog in front: the root's first child once the frame has applied the tree changes.
inline uint32_t front_field(int n = 0) {
    return editor_find(ui_child(ui_root()), UI_TEXT_INPUT, n);
}
// Typed text arrives one character (its UTF-8 bytes) per event.
inline void type_each(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && (text[i + n] & 0xC0) == 0x80) n++;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        memcpy(e.text.text, text.data() + i, n);
        init_dispatch_event(&e);
        i += n;
    }
}
