// The help: the README's keys table is the code's, and F1 or ? shows the
// current mode's rows over the window until F1, Escape or a click closes it.
#include "editor_help.hpp"
#include "editor_fixture.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string printed_table() {
    char* text = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&text, &size);
    editor_help_print_table(memory);
    fclose(memory);
    std::string out(text, size);
    free(text);
    return out;
}

// As the main loop draws a frame: the map, the windows, then what goes over them.
void render_frame() {
    gfx_clear();
    gfx_camera_set_enabled(true);
    GAME_STATE_LEVEL_EDIT_render();
    gfx_camera_set_enabled(false);
    ui_draw();
    editor_draw_overlay();
}

std::vector<rgba8> read_frame() {
    std::vector<rgba8> pixels((size_t)GL_FIXTURE_WIDTH * GL_FIXTURE_HEIGHT);
    glReadPixels(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

int differing_pixels(const std::vector<rgba8>& a, const std::vector<rgba8>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); i++) count += !(a[i] == b[i]);
    return count;
}

void key_with(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    init_dispatch_event(&e);
    e.type = SDL_KEYUP;
    init_dispatch_event(&e);
}

}  // namespace

// The tests run from the repository's root, where the README is.
TEST(EditorHelp, TheReadmesKeysTableIsTheHelpTable) {
    const std::string readme = read_text("README.md");
    ASSERT_FALSE(readme.empty()) << "README.md not found from " << get_current_dir_name();
    EXPECT_NE(readme.find(printed_table()), std::string::npos)
        << "README.md's keys table differs from the help's; it should read:\n"
        << printed_table();
}

// Every row says where it applies, and every editor mode has rows of its own.
TEST(EditorHelp, EveryRowNamesWhereItAppliesAndEachModeHasItsOwn) {
    for (size_t i = 0; i < editor_help_row_count; i++)
        EXPECT_STRNE(editor_help_where_name(editor_help_rows[i].where), "") << editor_help_rows[i].keys;
    for (uint32_t bit : {EDITOR_HELP_TILES, EDITOR_HELP_COLLISION, EDITOR_HELP_OBJECTS, EDITOR_HELP_PLAY}) {
        size_t own = 0;
        for (size_t i = 0; i < editor_help_row_count; i++)
            own += editor_help_rows[i].where != EDITOR_HELP_EDITOR && (editor_help_rows[i].where & bit) != 0;
        EXPECT_GT(own, 0u) << editor_help_where_name(bit);
    }
}

TEST_F(EditorTest, FOneOrQuestionMarkShowTheModesHelpAndFOneEscapeOrAClickCloseIt) {
    int px, py;
    cell_pixel(3, 3, &px, &py);
    motion(px, py);  // the pencil's preview shows there with or without the help
    editor.current_tile = 5;  // a click that reached the pencil would leave it there
    render_frame();
    const std::vector<rgba8> plain = read_frame();

    struct open_case {
        const char* name;
        SDL_Keycode sym;
        SDL_Scancode scancode;
        uint16_t mod;
        SDL_Keycode close;  // 0: a click closes it
    };
    const open_case cases[] = {
        {"F1, F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, SDLK_F1},
        {"?, Escape", SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_LSHIFT, SDLK_ESCAPE},
        {"? (its own key), click", SDLK_QUESTION, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.name);
        motion(px, py);
        key_with(c.sym, c.scancode, c.mod);
        ASSERT_TRUE(editor_help_shown());
        render_frame();
        // A dark box over the middle of the window, with text in it.
        const rgba8 middle = gl_read_pixel(400, 300);
        EXPECT_LT(middle.r + middle.g + middle.b, 150) << middle;
        EXPECT_GT(differing_pixels(read_frame(), plain), 1000);
        if (c.close == SDLK_ESCAPE)
            key_with(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
        else if (c.close == SDLK_F1)
            key_with(SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE);
        else
            click_at(px, py);
        EXPECT_FALSE(editor_help_shown());
        EXPECT_EQ(tile(0, 3, 3), 0) << "the closing click paints nothing";
        render_frame();
        EXPECT_EQ(differing_pixels(read_frame(), plain), 0) << "gone";
    }
    // A plain slash is not ?, and a field typing takes F1's neighbours too.
    key_with(SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_NONE);
    EXPECT_FALSE(editor_help_shown());
}

// Each mode's help is its own: the three pictures differ, and each stays inside the window.
TEST_F(EditorTest, EachModeShowsItsOwnHelpInsideTheWindow) {
    std::vector<std::vector<rgba8>> frames;
    for (uint32_t mode : {EDITOR_MODE_TILES, EDITOR_MODE_COLLISION, EDITOR_MODE_OBJECTS}) {
        editor_change_state(mode);
        frame();
        editor_help_toggle();
        render_frame();
        frames.push_back(read_frame());
        // The box's edges lie inside the window: its corners show what is under it.
        EXPECT_FALSE(gl_near(gl_read_pixel(1, 300), {0, 0, 0, 255}, 40)) << mode;
        editor_help_close();
    }
    EXPECT_GT(differing_pixels(frames[0], frames[1]), 0);
    EXPECT_GT(differing_pixels(frames[1], frames[2]), 0);
    editor_change_state(EDITOR_MODE_TILES);
}
