// Objects mode through the editor's handlers: a click places the chosen kind
// (a second player start moves the first), a drag moves an object, the middle
// button and Delete remove the one under the pointer; each is one undo step
// that the unsaved-changes guard counts. Objects show in every mode.
#include "edit_objects.hpp"
#include "editor_fixture.hpp"
#include "gl_fixture.hpp"

#include <functional>
#include <vector>

namespace {

struct placed {
    int32_t kind;
    float x, y;
    bool operator==(const placed& o) const { return kind == o.kind && x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& os, const placed& p) {
    return os << "{" << p.kind << " at " << p.x << ", " << p.y << "}";
}

struct EditObjectsTest : EditorTest {
    void SetUp() override {
        EditorTest::SetUp();
        click_at(MODE_OBJECTS_X, MODE_Y);
    }
    void TearDown() override {
        editor_change_state(EDITOR_MODE_TILES);
        frame();
        EditorTest::TearDown();
    }
    // World point (x, y) as a window pixel: 16 pixels a cell from (200, 100),
    // so whole and half cells land on whole pixels and come back exactly.
    static int px(float x) { return MAP_LEFT + (int)(x * 16); }
    static int py(float y) { return MAP_TOP + (int)(y * 16); }
    static void click_world(float x, float y, uint8_t which = SDL_BUTTON_LEFT) { click_at(px(x), py(y), which); }
    static void place(int32_t kind, float x, float y) {
        edit_objects_set_kind(kind);
        click_world(x, y);
    }
    static std::vector<placed> objects() {
        std::vector<placed> out;
        for (int32_t i = 0; i < editor.map->object_count; i++)
            out.push_back({editor.map->objects[i].kind, editor.map->objects[i].pos.x, editor.map->objects[i].pos.y});
        return out;
    }
};

constexpr int32_t P = MAP_OBJECT_PLAYER, D = MAP_OBJECT_DUMMY;

struct edit_case {
    const char* name;
    std::function<void()> setup;  // objects there before; its steps are saved
    std::function<void()> edit;   // one step
    std::vector<placed> after;
};

}  // namespace

TEST_F(EditObjectsTest, EachPlaceMoveAndRemovalIsOneStepUndoneAndRedone) {
    const edit_case cases[] = {
        {"a click places the chosen kind at the pointer",
         [] { place(D, 2, 2); },
         [] { place(P, 5, 3.5f); },
         {{D, 2, 2}, {P, 5, 3.5f}}},
        {"a second player start moves the first", [] { place(P, 2, 2); }, [] { place(P, 9, 7); }, {{P, 9, 7}}},
        {"a dummy beside a player start is one more object",
         [] { place(P, 2, 2); },
         [] { place(D, 9, 7); },
         {{P, 2, 2}, {D, 9, 7}}},
        {"a drag on an object moves it by the pointer's way",
         [] {
             place(D, 2, 2);
             place(D, 10, 10);
         },
         [] { drag(px(2.5f), py(2), px(8.5f), py(5)); },
         {{D, 8, 5}, {D, 10, 10}}},
        {"the middle button removes the object under the pointer",
         [] {
             place(D, 2, 2);
             place(P, 10, 10);
         },
         [] { click_world(10.5f, 9.5f, SDL_BUTTON_MIDDLE); },
         {{D, 2, 2}}},
        {"Delete removes the object under the pointer",
         [] {
             place(D, 2, 2);
             place(D, 6, 6);
         },
         [] {
             motion(px(2), py(2.5f));
             press_key(SDL_SCANCODE_DELETE, SDLK_DELETE);
         },
         {{D, 6, 6}}},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor_replace_map(map_alloc(16, 16));
        c.setup();
        editor_mark_saved();
        const std::vector<placed> before = objects();
        c.edit();
        EXPECT_EQ(objects(), c.after);
        EXPECT_TRUE(editor_is_unsaved());
        ASSERT_TRUE(editor_undo());
        EXPECT_EQ(objects(), before);
        EXPECT_FALSE(editor_is_unsaved());
        ASSERT_TRUE(editor_redo());
        EXPECT_EQ(objects(), c.after);
        EXPECT_TRUE(editor_is_unsaved());
    }
}

// Clicks that must change nothing: on empty map with the middle button, a
// Delete with nothing under the pointer, and a press on an object released
// where it was pressed (a drag of no length is no step).
TEST_F(EditObjectsTest, PressesThatTouchNoObjectAddNoStep) {
    editor_replace_map(map_alloc(16, 16));
    place(D, 4, 4);
    editor_mark_saved();
    click_world(10, 10, SDL_BUTTON_MIDDLE);
    motion(px(12), py(12));
    press_key(SDL_SCANCODE_DELETE, SDLK_DELETE);
    motion(px(4), py(4));  // last seen on the object, then over a window
    motion(MENU_X, MENU_SAVE_Y);
    press_key(SDL_SCANCODE_DELETE, SDLK_DELETE);
    click_world(4, 4);
    EXPECT_EQ(objects(), (std::vector<placed>{{D, 4, 4}}));
    EXPECT_FALSE(editor_is_unsaved());
}

// The objects are drawn in every mode: at full strength in their own, faint
// in the others, and not at all where none is.
TEST_F(EditObjectsTest, ObjectsShowInEveryModeFaintOutsideTheirOwn) {
    // A solid red sheet in place of the entities' (still decoding in a test this short).
    gl_install_texture(SPRITE_ENTITIES, 16, 16, std::vector<rgba8>(16 * 16, rgba8{220, 30, 30, 255}));
    editor_replace_map(map_alloc(16, 16));
    auto drawn = [] {
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
        return gl_read_pixel(px(4), py(4) + 4);
    };
    const rgba8 empty = drawn();
    place(D, 4, 4);
    const rgba8 full = drawn();
    editor_change_state(EDITOR_MODE_TILES);
    frame();
    const rgba8 faint = drawn();
    auto distance = [](rgba8 a, rgba8 b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
    EXPECT_GT(distance(full, empty), 60) << "the dummy is not drawn in the objects mode";
    EXPECT_GT(distance(faint, empty), 10) << "the dummy is not drawn in the tiles mode";
    EXPECT_LT(distance(faint, empty), distance(full, empty)) << "the dummy is not fainter outside its mode";
}

// The "gen" panel of the objects mode sets the tile layer the characters
// stand on: the slider names a layer, "Over all" puts them over every layer.
// Each change is one undo step, and the panel shows the map's value again
// after an undo or a redo.
TEST_F(EditObjectsTest, ThePanelSetsTheCharactersLayerOneStepAtATime) {
    constexpr int OVER_ALL_X = 315, OVER_ALL_Y = 510;  // the checkbox in the open panel
    editor_replace_map(map_alloc(16, 16));
    click_at(GEN_X, EXTRA_CLOSED_Y);
    const uint32_t slider = editor_find(editor.general_window, UI_SLIDER, 0);
    const uint32_t over_all = editor_find(editor.general_window, UI_CHECKBOX, 0);
    ASSERT_NE(slider, 0u);
    ASSERT_NE(over_all, 0u);
    auto render = [] {
        gfx_clear();
        GAME_STATE_LEVEL_EDIT_render();
        frame();
    };
    // The panel as the map says: ticked over all, or the layer on the slider.
    auto expect_panel = [&](int32_t layer) {
        render();
        EXPECT_EQ(ui_checkbox_get_toggled(over_all) != 0, layer == MAP_OBJECTS_LAYER_TOP);
        if (layer != MAP_OBJECTS_LAYER_TOP) {
            EXPECT_EQ((int32_t)ui_slider_get_value(slider), layer);
        }
    };
    render();
    expect_panel(MAP_OBJECTS_LAYER_TOP);
    const struct {
        const char* name;
        std::function<void()> change;
        int32_t layer;
    } steps[] = {
        {"the slider puts them on its layer", [&] { ui_slider_set_value_raw(slider, 3); }, 3},
        {"Over all ticked puts them over every layer", [] { click_at(OVER_ALL_X, OVER_ALL_Y); }, MAP_OBJECTS_LAYER_TOP},
        {"Over all unticked puts them back on the slider's layer", [] { click_at(OVER_ALL_X, OVER_ALL_Y); }, 3},
        {"another layer from the slider", [&] { ui_slider_set_value_raw(slider, 12); }, 12},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int32_t before = editor.map->objects_layer;
        editor_mark_saved();
        step.change();
        EXPECT_EQ(editor.map->objects_layer, step.layer);
        EXPECT_TRUE(editor_is_unsaved());
        expect_panel(step.layer);
        ASSERT_TRUE(editor_undo());
        EXPECT_EQ(editor.map->objects_layer, before);
        EXPECT_FALSE(editor_is_unsaved());
        expect_panel(before);
        ASSERT_TRUE(editor_redo());
        EXPECT_EQ(editor.map->objects_layer, step.layer);
        expect_panel(step.layer);
    }
    click_at(GEN_X, EXTRA_OPEN_Y);
}
