// Level game state: building a level from a small map (bodies, tile layers,
// player, dummy, greeting, Edit button), the camera following the player, the
// road of a cast fireball through the contact dispatcher, and `end` leaving
// physics, entities, UI and scene empty. Offscreen GL, device-less mixer.
#include "entity_kinds.hpp"

#include "map.hpp"
#include "tile_map_editor.hpp"
#include "widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A 40 x 30 map: a floor tile under the start, and two walls, newest first.
map* small_map() {
    map* m = map_alloc(40, 30);
    m->tiles[15 * 40 + 15] = 3;
    m->tiles[2 * 40 * 30 + 0] = 7;  // layer 2
    const map_collision walls[] = {{{5.0f, 15.0f}, {1.0f, 10.0f}, nullptr}, {{35.0f, 15.0f}, {1.0f, 10.0f}, nullptr}};
    for (const map_collision& w : walls) {
        auto* r = static_cast<map_collision*>(std::malloc(sizeof(map_collision)));
        *r = {w.pos, w.half_size, m->collisions};
        m->collisions = r;
    }
    return m;
}

class Level : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ui_init();
        editor.map = small_map();
        ent_player_test_set_input(&input);
    }
    void TearDown() override {
        GAME_STATE_LEVEL_end();
        ui_terminate();
        map_free(editor.map);
        editor.map = nullptr;
        GameTest::TearDown();
    }
    static void start() {
        GAME_STATE_LEVEL_init();
        ui_cleanup();  // the Edit window joins the root at the next frame's start
    }
    // One frame as the main loop runs it: state, scene, physics, entities, then drawing.
    static void level_frame(float dt = 1.0f / 60.0f) {
        ui_cleanup();
        GAME_STATE_LEVEL_update(dt);
        GameTest::frame(dt);
        gfx_scene_draw();
        ent_render();
        GAME_STATE_LEVEL_render();
    }
    static dummy_data* dummy() { return static_cast<dummy_data*>(ent_data(2)); }

    // Events as the main loop drains them: through the UI first, then the level's row.
    static void send(SDL_Event event) {
        gstate_install(state_vtable, GAME_STATE_LEVEL);
        init_dispatch_event(&event);
        gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);  // drops any state request (Edit) as well
    }
    static void move_pointer(vec2 pixel) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = (int32_t)pixel.x;
        e.motion.y = (int32_t)pixel.y;
        send(e);
    }
    static void left_button(vec2 pixel, bool pressed) {
        SDL_Event e{};
        e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = (int32_t)pixel.x;
        e.button.y = (int32_t)pixel.y;
        send(e);
    }
    // A press and its release with no frame in between, as a touchpad tap arrives.
    static void tap(vec2 pixel) {
        move_pointer(pixel);
        left_button(pixel, true);
        left_button(pixel, false);
    }
    static vec2 pixel_of_world(vec2 world) {
        vec2 pixel{};
        gfx_world_to_pixel(&world, &pixel);
        return pixel;
    }
    // The scene alone, drawn as the frame draws it under the level camera.
    static void draw_scene() {
        gfx_clear();
        GAME_STATE_LEVEL_render();
        gfx_camera_set_enabled(true);
        gfx_scene_draw();
        gfx_camera_set_enabled(false);
    }
};

TEST_F(Level, StartBuildsTheMapPlayerDummyGreetingAndEditButton) {
    start();
    // The map's rectangles are the first bodies, in list order (newest first).
    const phx_body* wall_a = phx_data(1);
    const phx_body* wall_b = phx_data(2);
    EXPECT_TRUE(wall_a->is_static);
    EXPECT_FLOAT_EQ(wall_a->pos.x, 35.0f);
    EXPECT_TRUE(wall_b->is_static);
    EXPECT_FLOAT_EQ(wall_b->pos.x, 5.0f);
    EXPECT_EQ(wall_a->tag, 0u);

    ASSERT_NE(gfx_scene_tilemap(0), nullptr);
    ASSERT_NE(gfx_scene_tilemap(2), nullptr);

    ASSERT_NE(level_player(), 0u);
    EXPECT_EQ(ent_type(level_player()), ENTITY_PLAYER);
    EXPECT_FLOAT_EQ(body_of(level_player())->pos.x, 15.0f);
    EXPECT_FLOAT_EQ(body_of(level_player())->pos.y, 15.0f);
    auto census = ent_census();
    EXPECT_EQ(census[ENTITY_PLAYER], 1);
    ASSERT_EQ(census[ENTITY_DUMMY], 1);
    EXPECT_FLOAT_EQ(body_of(2)->pos.x, 25.0f);
    EXPECT_FLOAT_EQ(dummy()->health, 10.0f);

    const scene_text* hello = gfx_scene_text(level_text());
    EXPECT_STREQ(*hello->text_base + hello->text_offset, "Hello");
    EXPECT_FLOAT_EQ(hello->position.x, 0.0f);

    uint32_t window = ui_child(ui_root());
    ASSERT_NE(window, 0u);
    EXPECT_EQ(ui_get_type(window), UI_WINDOW);
    EXPECT_EQ(ui_child_next(window), 0u);
}

// The Edit button's word is drawn in yellow in the top-right corner.
TEST_F(Level, TheEditButtonShowsItsWordInYellow) {
    start();
    gfx_clear();
    ui_draw();
    int yellow = 0, white = 0;
    for (int y = 0; y < 80; y++)
        for (int x = GL_FIXTURE_WIDTH - 80; x < GL_FIXTURE_WIDTH; x++) {
            const rgba8 p = gl_read_pixel(x, y);
            yellow += p.r > 200 && p.g > 200 && p.b < 60;
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GT(yellow, 20) << "yellow pixels of the word";
    EXPECT_LT(white, yellow) << "the word is not drawn white";
}

TEST_F(Level, GreetingPulsesAndKeepsItsTimeAcrossRuns) {
    start();
    GAME_STATE_LEVEL_update(0.4f);
    float before = gfx_scene_text(level_text())->scale[0];
    EXPECT_GE(before, 0.0f);
    EXPECT_LE(before, 0.25f);
    EXPECT_FLOAT_EQ(gfx_scene_text(level_text())->scale[1], before);
    GAME_STATE_LEVEL_end();
    start();
    GAME_STATE_LEVEL_update(0.0f);
    EXPECT_FLOAT_EQ(gfx_scene_text(level_text())->scale[0], before);  // not restarted from 0
}

// What a player sees of the pulse: the greeting's white letters, drawn at the
// world origin, stand taller or shorter from one moment to the next.
TEST_F(Level, TheGreetingGrowsAndShrinksOnScreen) {
    start();
    body_of(level_player())->pos = {10.0f, 5.0f};  // the camera puts the origin at pixel (80, 140)
    std::vector<int> heights;
    for (int sample = 0; sample < 3; sample++) {
        GAME_STATE_LEVEL_update(0.4f);
        draw_scene();
        // Left of the player's sprite, and clear of the map's tile in cell (0, 0).
        int top = GL_FIXTURE_HEIGHT, bottom = -1;
        for (int y = 0; y < GL_FIXTURE_HEIGHT; y += 2)
            for (int x = 120; x < 340; x += 2) {
                const rgba8 p = gl_read_pixel(x, y);
                if (p.r > 200 && p.g > 200 && p.b > 200) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        heights.push_back(bottom < 0 ? 0 : bottom - top);
        // Never taller than the peak scale's line: 0.25 units per font pixel at 32 pixels per unit.
        EXPECT_LE(heights.back(), 0.25f * 63 * 32) << sample;
    }
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_GT(*high - *low, 10) << "the greeting stands " << *low << " to " << *high << " pixels tall";
}

TEST_F(Level, ARestartRebuildsTheSameLevelAndAMapWithoutWallsStillRuns) {
    start();
    GAME_STATE_LEVEL_end();
    map_free(editor.map);
    editor.map = map_alloc(40, 30);  // no rectangles: only the player and the dummy collide
    start();
    auto census = ent_census();
    EXPECT_EQ(census[ENTITY_PLAYER], 1);
    EXPECT_EQ(census[ENTITY_DUMMY], 1);
    EXPECT_EQ(level_player(), 1u);  // handles restart: the old value was stale, the new one is live
    EXPECT_EQ(ent_type(level_player()), ENTITY_PLAYER);
    EXPECT_FALSE(phx_data(1)->is_static);  // the first body is the player's now
    keys[SDL_SCANCODE_D] = 1;
    for (int i = 0; i < 120; i++) level_frame();
    // Walked into the dummy and pushes it along: the two boxes never overlap deeply.
    EXPECT_GE(body_of(2)->pos.x - body_of(level_player())->pos.x, 1.9f);
    EXPECT_GT(body_of(2)->pos.x, 25.0f);
    EXPECT_FLOAT_EQ(dummy()->health, 10.0f);
}

// Maps as wide as the limits allow play in full: a wall far past the first
// 2048 units stops the player who walks into it.
TEST_F(Level, AWallFarOutOnAWideMapStopsThePlayer) {
    const struct {
        int32_t width, height;
        float wall_x;
    } cases[] = {{4096, 16, 4000.0f}, {65536, 1, 65530.0f}};
    bool started = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        if (started) GAME_STATE_LEVEL_end();
        map_free(editor.map);
        editor.map = map_alloc(c.width, c.height);
        auto* wall = static_cast<map_collision*>(std::malloc(sizeof(map_collision)));
        // Across the map's middle row: the map's border keeps the player on it.
        const float row = 0.5f * (float)c.height;
        *wall = {{c.wall_x, row}, {1.0f, 10.0f}, nullptr};
        editor.map->collisions = wall;
        start();
        started = true;
        body_of(level_player())->pos = {c.wall_x - 4.0f, row};
        keys[SDL_SCANCODE_D] = 1;
        for (int i = 0; i < 60; i++) level_frame();
        keys[SDL_SCANCODE_D] = 0;
        // Ten units a second for a second would carry it 8 units past the wall's face.
        const float x = body_of(level_player())->pos.x;
        EXPECT_LE(x, c.wall_x - 2.0f + 0.05f);
        EXPECT_GT(x, c.wall_x - 2.5f);
    }
}

TEST_F(Level, TheCameraCentresThePlayerAndStaysWhenThePlayerIsGone) {
    start();
    body_of(level_player())->pos = {20.0f, 10.0f};
    GAME_STATE_LEVEL_render();
    vec2 world{20.0f, 10.0f}, pixel{};
    gfx_world_to_pixel(&world, &pixel);
    EXPECT_FLOAT_EQ(pixel.x, 400.0f);
    EXPECT_FLOAT_EQ(pixel.y, 300.0f);
    world = {21.0f, 10.0f};
    gfx_world_to_pixel(&world, &pixel);
    EXPECT_FLOAT_EQ(pixel.x, 432.0f);  // 32 pixels per unit

    ent_del(level_player());
    EXPECT_EQ(level_player(), 0u);
    GAME_STATE_LEVEL_render();
    world = {20.0f, 10.0f};
    gfx_world_to_pixel(&world, &pixel);
    EXPECT_FLOAT_EQ(pixel.x, 400.0f);
}

TEST_F(Level, HeldKeysWalkThePlayerAndTheCameraFollows) {
    start();
    body_of(level_player())->pos = {20.0f, 12.0f};  // clear of the walls and far from the map's edges
    level_frame();
    keys[SDL_SCANCODE_S] = 1;
    keys[SDL_SCANCODE_A] = 1;
    for (int i = 0; i < 60; i++) level_frame();
    const phx_body* b = body_of(level_player());
    EXPECT_LT(b->pos.x, 20.0f - 4.0f);
    EXPECT_GT(b->pos.y, 12.0f + 4.0f);
    EXPECT_NEAR(std::hypot(b->vel.x, b->vel.y), 10.0f, 0.1f);
    vec2 pixel{};
    gfx_world_to_pixel(&b->pos, &pixel);
    EXPECT_NEAR(pixel.x, 400.0f, 32.0f * 10.0f / 60.0f + 0.01f);  // one frame behind at most
    EXPECT_NEAR(pixel.y, 300.0f, 32.0f * 10.0f / 60.0f + 0.01f);
}

TEST_F(Level, AFireballCastAtTheDummyHitsItThroughTheDispatcher) {
    start();
    level_frame();  // the camera of this frame is the one the cast uses
    uint32_t sounds = audio_sfx_count();
    tap(pixel_of_world(body_of(2)->pos));
    level_frame();
    EXPECT_EQ(count(ENTITY_FIREBALL), 1u);
    for (int i = 0; i < 30 && count(ENTITY_FIREBALL); i++) level_frame();
    EXPECT_FLOAT_EQ(dummy()->health, 9.0f);
    EXPECT_EQ(count(ENTITY_DAMAGE_NUMBER), 1u);
    EXPECT_EQ(count(ENTITY_PARTICLE), 4u);
    EXPECT_EQ(audio_sfx_count(), sounds + 2);  // cast and hit
}

TEST_F(Level, EveryLeftPressOffTheUiCastsOnceEvenWithinOneFrame) {
    start();
    level_frame();
    uint32_t sounds = audio_sfx_count();
    tap({700.0f, 300.0f});  // pressed and released before the player's update
    level_frame();
    EXPECT_EQ(count(ENTITY_FIREBALL), 1u);
    EXPECT_EQ(audio_sfx_count(), sounds + 1);

    tap({700.0f, 300.0f});
    tap({100.0f, 300.0f});
    level_frame();
    EXPECT_EQ(count(ENTITY_FIREBALL), 3u) << "two taps in one frame are two casts";

    // A held button casts once; its release and the other buttons cast nothing.
    move_pointer({400.0f, 500.0f});
    left_button({400.0f, 500.0f}, true);
    for (int i = 0; i < 5; i++) level_frame();
    left_button({400.0f, 500.0f}, false);
    SDL_Event right{};
    right.type = SDL_MOUSEBUTTONDOWN;
    right.button.button = SDL_BUTTON_RIGHT;
    send(right);
    level_frame();
    EXPECT_EQ(audio_sfx_count(), sounds + 4);
}

TEST_F(Level, APressOnTheEditButtonCastsNothing) {
    start();
    level_frame();
    uint32_t sounds = audio_sfx_count();
    tap({760.0f, 40.0f});  // the Edit button in the top-right corner
    level_frame();
    EXPECT_EQ(count(ENTITY_FIREBALL), 0u);
    EXPECT_EQ(audio_sfx_count(), sounds);
    tap({600.0f, 40.0f});  // beside its window: the level's again
    level_frame();
    EXPECT_EQ(count(ENTITY_FIREBALL), 1u);
}

TEST_F(Level, AfterAWalkThePlayerComesToRestInTheIdlePose) {
    start();
    keys[SDL_SCANCODE_D] = 1;
    for (int i = 0; i < 20; i++) level_frame();
    auto* p = static_cast<player_data*>(ent_data(level_player()));
    ASSERT_TRUE(p->walking);
    keys[SDL_SCANCODE_D] = 0;
    for (int i = 0; i < 150; i++) level_frame();  // 2.5 s of damping from 10 units/s
    p = static_cast<player_data*>(ent_data(level_player()));
    EXPECT_FALSE(p->walking);
    EXPECT_EQ(gfx_scene_animspr(p->gfx_obj)->animation, PLAYER_ANIM_IDLE);
    EXPECT_EQ(body_of(level_player())->vel.x, 0.0f);
    EXPECT_EQ(body_of(level_player())->vel.y, 0.0f);
}

// The player is opaque at its centre, so a fireball that shows there is drawn over it.
TEST_F(Level, ADamageNumberShowsOverTheDummyAndANewFireballOverItsCaster) {
    start();
    level_frame();
    draw_scene();
    const vec2 centre = pixel_of_world(body_of(level_player())->pos);
    std::vector<rgba8> before;
    for (int y = -12; y < 12; y++)
        for (int x = -12; x < 12; x++) before.push_back(gl_read_pixel((int)centre.x + x, (int)centre.y + y));

    tap(pixel_of_world(body_of(2)->pos));
    level_frame();  // the fireball starts on the player's centre
    ASSERT_EQ(count(ENTITY_FIREBALL), 1u);
    draw_scene();
    int changed = 0, i = 0;
    for (int y = -12; y < 12; y++)
        for (int x = -12; x < 12; x++) changed += !(gl_read_pixel((int)centre.x + x, (int)centre.y + y) == before[i++]);
    EXPECT_GT(changed, 50) << "the fireball is hidden under the player";

    for (int f = 0; f < 30 && dummy()->health == 10.0f; f++) level_frame();
    ASSERT_FLOAT_EQ(dummy()->health, 9.0f);
    level_frame();
    // The dummy's sprite has see-through corners: compare with the same frame
    // drawn without the number, where only the dummy's own pixels differ.
    const vec2 dummy_centre = pixel_of_world(body_of(2)->pos);
    auto box_pixels = [&] {
        draw_scene();
        std::vector<rgba8> pixels;
        for (int y = -32; y < 32; y++)
            for (int x = -32; x < 32; x++)
                pixels.push_back(gl_read_pixel((int)dummy_centre.x + x, (int)dummy_centre.y + y));
        return pixels;
    };
    const std::vector<rgba8> with_number = box_pixels();
    // A wider view for the number's height, which the box above may cut.
    auto wide_pixels = [&] {
        std::vector<rgba8> pixels;
        for (int y = -96; y < 96; y++)
            for (int x = -96; x < 96; x++)
                pixels.push_back(gl_read_pixel((int)dummy_centre.x + x, (int)dummy_centre.y + y));
        return pixels;
    };
    const std::vector<rgba8> wide_with = wide_pixels();
    uint32_t number = 0;
    for (uint32_t h = 1; h < 64 && !number; h++)
        if (ent_type(h) == ENTITY_DAMAGE_NUMBER) number = h;
    ASSERT_NE(number, 0u);
    gfx_scene_text(static_cast<damage_number_data*>(ent_data(number))->gfx_obj)->position = {-100.0f, -100.0f};
    const std::vector<rgba8> without_number = box_pixels();
    const std::vector<rgba8> wide_without = wide_pixels();
    auto is_yellow = [](rgba8 c) { return c.r > 180 && c.g > 180 && c.b < 100; };
    int yellow = 0;
    for (size_t k = 0; k < with_number.size(); k++)
        yellow += is_yellow(with_number[k]) && !gl_near(without_number[k], GL_FIXTURE_CLEAR) &&
                  !is_yellow(without_number[k]);
    EXPECT_GT(yellow, 20) << "the number's yellow does not show over the dummy";
    // "-1.00" stands under half as tall as the dummy: 28 pixels at 32 per unit.
    int top = 192, bottom = -1;
    for (size_t k = 0; k < wide_with.size(); k++) {
        if (wide_with[k] == wide_without[k]) continue;
        top = std::min(top, (int)(k / 192));
        bottom = std::max(bottom, (int)(k / 192));
    }
    ASSERT_GE(bottom, 0) << "no number drawn";
    EXPECT_GE(bottom - top + 1, 20);
    EXPECT_LE(bottom - top + 1, 40);
}

// The map's objects: the player at its start, one dummy at each dummy object;
// without a start the usual one; without any object the usual two.
TEST_F(Level, TheMapsObjectsPlaceThePlayerAndTheDummies) {
    struct spawn_case {
        const char* name;
        std::vector<map_object> objects;
        vec2 player;
        std::vector<vec2> dummies;
    };
    const spawn_case cases[] = {
        {"no objects", {}, {15, 15}, {{25, 15}}},
        {"a start and two dummies",
         {{MAP_OBJECT_DUMMY, {30, 8}}, {MAP_OBJECT_PLAYER, {10, 20}}, {MAP_OBJECT_DUMMY, {12, 4}}},
         {10, 20},
         {{30, 8}, {12, 4}}},
        {"dummies without a start", {{MAP_OBJECT_DUMMY, {30, 8}}}, {15, 15}, {{30, 8}}},
        {"a start alone", {{MAP_OBJECT_PLAYER, {3, 3}}}, {3, 3}, {}},
    };
    for (const spawn_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.map->object_count = 0;
        for (const map_object& o : c.objects) map_insert_object(editor.map, editor.map->object_count, o.kind, o.pos);
        start();
        EXPECT_FLOAT_EQ(body_of(level_player())->pos.x, c.player.x);
        EXPECT_FLOAT_EQ(body_of(level_player())->pos.y, c.player.y);
        // Handles start over at each start: the player is 1, the dummies follow.
        ASSERT_EQ((size_t)ent_census()[ENTITY_DUMMY], c.dummies.size());
        std::vector<vec2> dummies;
        for (uint32_t h = 2; h < 2 + c.dummies.size(); h++) {
            EXPECT_EQ(ent_type(h), ENTITY_DUMMY);
            dummies.push_back(body_of(h)->pos);
        }
        for (const vec2& want : c.dummies)
            EXPECT_TRUE(std::any_of(dummies.begin(), dummies.end(),
                                    [&](vec2 got) { return got.x == want.x && got.y == want.y; }))
                << want.x << ", " << want.y;
        GAME_STATE_LEVEL_end();
    }
}

// The map's border holds the player as a wall would, on each side.
TEST_F(Level, HeldKeysAtTheMapsEdgesKeepThePlayerOnTheMap) {
    struct edge_case {
        const char* name;
        SDL_Scancode key;
        vec2 from;
        float axis_min, axis_max;  // where the held axis must stay
        bool horizontal;
    };
    const edge_case cases[] = {
        {"A at the left edge", SDL_SCANCODE_A, {3, 28}, 1.0f, 40.0f, true},
        {"the right arrow at the right edge", SDL_SCANCODE_RIGHT, {37, 28}, 0.0f, 39.0f, true},
        {"W at the top edge", SDL_SCANCODE_W, {20, 2}, 1.0f, 30.0f, false},
        {"S at the bottom edge", SDL_SCANCODE_S, {20, 28}, 0.0f, 29.0f, false},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        body_of(level_player())->pos = c.from;
        std::memset(keys, 0, sizeof keys);
        keys[c.key] = 1;
        for (int i = 0; i < 90; i++) {
            level_frame();
            const vec2 pos = body_of(level_player())->pos;
            const float held = c.horizontal ? pos.x : pos.y;
            ASSERT_GE(held, c.axis_min) << "frame " << i;
            ASSERT_LE(held, c.axis_max) << "frame " << i;
        }
        const vec2 pos = body_of(level_player())->pos;
        EXPECT_FLOAT_EQ(c.horizontal ? pos.x : pos.y, c.axis_min > 0 ? c.axis_min : c.axis_max);  // at the edge
        keys[c.key] = 0;
        GAME_STATE_LEVEL_end();
    }
}

// On a map larger than the window the view stops at the map's edges: near a
// corner the map's corner sits in the window's corner.
TEST_F(Level, TheCameraStopsAtTheMapsEdges) {
    start();
    const struct {
        vec2 player;
        vec2 world_at_centre;  // the 800 x 600 window shows 25 x 18.75 cells
    } cases[] = {{{1, 1}, {12.5f, 9.375f}}, {{39, 29}, {27.5f, 20.625f}}, {{2, 20}, {12.5f, 20}}};
    for (const auto& c : cases) {
        body_of(level_player())->pos = c.player;
        GAME_STATE_LEVEL_render();
        vec2 pixel{};
        gfx_world_to_pixel(&c.world_at_centre, &pixel);
        EXPECT_FLOAT_EQ(pixel.x, 400.0f) << c.player.x << ", " << c.player.y;
        EXPECT_FLOAT_EQ(pixel.y, 300.0f) << c.player.x << ", " << c.player.y;
    }
}

// The characters stand on the map's objects layer: a tile on a layer above it
// covers the player, a tile on it or below does not; without the line they
// are over every layer.
TEST_F(Level, TheCharactersAreDrawnOnTheMapsObjectsLayer) {
    struct layer_case {
        const char* name;
        int32_t objects_layer;
        int32_t tile_layer;
        bool covered;
    };
    const layer_case cases[] = {
        {"no objects layer: over a tile on layer 1", MAP_OBJECTS_LAYER_TOP, 1, false},
        {"no objects layer: over a tile on the top layer", MAP_OBJECTS_LAYER_TOP, 63, false},
        {"on layer 1: over a tile on layer 1", 1, 1, false},
        {"on layer 1: under a tile on layer 2", 1, 2, true},
    };
    for (const layer_case& c : cases) {
        SCOPED_TRACE(c.name);
        map* m = editor.map;
        std::memset(m->tiles, 0, sizeof(int32_t) * (size_t)MAP_LAYERS * m->width * m->height);
        for (int y = 13; y < 17; y++)
            for (int x = 13; x < 17; x++) m->tiles[(size_t)c.tile_layer * m->width * m->height + y * m->width + x] = 3;
        m->objects_layer = c.objects_layer;
        start();
        level_frame();
        const vec2 centre = pixel_of_world(body_of(level_player())->pos);
        auto box = [&] {
            draw_scene();
            std::vector<rgba8> pixels;
            for (int y = -12; y < 12; y++)
                for (int x = -12; x < 12; x++) pixels.push_back(gl_read_pixel((int)centre.x + x, (int)centre.y + y));
            return pixels;
        };
        const std::vector<rgba8> with_player = box();
        auto* p = static_cast<player_data*>(ent_data(level_player()));
        gfx_scene_animspr(p->gfx_obj)->position = {-100.0f, -100.0f};
        const std::vector<rgba8> without_player = box();
        int changed = 0;
        for (size_t k = 0; k < with_player.size(); k++) changed += !(with_player[k] == without_player[k]);
        if (c.covered)
            EXPECT_EQ(changed, 0);
        else
            EXPECT_GT(changed, 50);
        GAME_STATE_LEVEL_end();
        m->objects_layer = MAP_OBJECTS_LAYER_TOP;
    }
}

// The mixer run on a buffer of ours, as the device's callback runs it.
std::vector<int16_t> mix_frames(int frame_count) {
    std::vector<int16_t> out((size_t)frame_count * 2, 0x5a5a);
    source_process_callback(nullptr, reinterpret_cast<uint8_t*>(out.data()), frame_count * 4);
    return out;
}
bool silent(const std::vector<int16_t>& samples) {
    for (int16_t v : samples)
        if (v != 0) return false;
    return true;
}

class LevelMusic : public Level {
protected:
    static constexpr int16_t STEP = 3;  // the track is a ramp: an output value names its frame
    void SetUp() override {
        Level::SetUp();
        audio_end();
        audio_init_mixer(48000);  // a program run that never played its music
        std::vector<int16_t> track(4000);
        for (int i = 0; i < 4000; i++) track[(size_t)i] = (int16_t)(i * STEP);
        audio_install_sound(SOUND_MUSIC, track.data(), (int32_t)track.size(), 48000, 1);
        const std::vector<int16_t> cast(48000, 1000);  // a second of a loud cast sound
        audio_install_sound(SOUND_FIREBALL, cast.data(), (int32_t)cast.size(), 48000, 1);
    }
    static void key(SDL_Scancode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        send(e);
    }
};

TEST_F(LevelMusic, EnteringStartsTheMusicLeavingPausesItAndReEnteringResumes) {
    EXPECT_TRUE(silent(mix_frames(64))) << "music before the level";
    start();
    ASSERT_TRUE(audio_bgm_is_playing());
    std::vector<int16_t> out = mix_frames(100);
    EXPECT_EQ(out[2 * 2], 1 * STEP);  // from the track's beginning (the first frame is held twice)
    EXPECT_EQ(out[99 * 2 + 1], 98 * STEP);

    GAME_STATE_LEVEL_end();
    EXPECT_FALSE(audio_bgm_is_playing());
    EXPECT_TRUE(silent(mix_frames(64))) << "music in the editor";

    start();
    EXPECT_TRUE(audio_bgm_is_playing());
    EXPECT_EQ(mix_frames(1)[0], 99 * STEP) << "not resumed where it stopped";
}

TEST_F(LevelMusic, MMutesAndUnmutesAllSoundThroughTheMixerLevels) {
    start();
    tap({700.0f, 300.0f});
    level_frame();  // a cast: its sound plays beside the music
    ASSERT_EQ(audio_sfx_count(), 1u);
    key(SDL_SCANCODE_M, true);
    EXPECT_EQ(audio_volumer_level(VOLUMER_MUSIC), 0);
    EXPECT_EQ(audio_volumer_level(VOLUMER_SFX), 0);
    EXPECT_TRUE(silent(mix_frames(256)));
    EXPECT_TRUE(audio_bgm_is_playing());  // only the levels changed
    EXPECT_EQ(audio_sfx_count(), 1u);

    key(SDL_SCANCODE_M, true, true);  // the held key's repeats
    key(SDL_SCANCODE_M, false);
    EXPECT_EQ(audio_volumer_level(VOLUMER_MUSIC), 0);

    GAME_STATE_LEVEL_end();  // the state lasts across leaving and entering
    start();
    EXPECT_EQ(audio_volumer_level(VOLUMER_SFX), 0);
    key(SDL_SCANCODE_M, true);
    EXPECT_EQ(audio_volumer_level(VOLUMER_MUSIC), AUDIO_UNITY_LEVEL);
    EXPECT_EQ(audio_volumer_level(VOLUMER_SFX), AUDIO_UNITY_LEVEL);
    EXPECT_FALSE(silent(mix_frames(256)));
}

TEST_F(Level, AFireballTouchingAMapWallBurstsAndAPlayerDummyContactCallsNothing) {
    start();
    const vec2 near_wall{33.8f, 15.0f}, vel{40.0f, 0.0f};
    ent_fireball_new(level_player(), &near_wall, &vel);
    body_of(2)->pos = {17.5f, 15.0f};  // the dummy leans on the player
    level_frame(0.0021f);
    EXPECT_EQ(count(ENTITY_FIREBALL), 0u);
    EXPECT_EQ(count(ENTITY_PARTICLE), 4u);
    EXPECT_EQ(count(ENTITY_DAMAGE_NUMBER), 0u);
    EXPECT_FLOAT_EQ(dummy()->health, 10.0f);
}

// The longest rows and columns the map allows draw to their last cell under
// the level's camera: the far tile shows, the empty cell beside it does not.
TEST_F(Level, MapsAsLongOrTallAsTheLimitsAllowDrawTheirFarthestCell) {
    struct shape_case {
        int32_t width, height;
    };
    const int32_t side = (int32_t)MAP_MAX_CELLS;
    for (const shape_case& c : {shape_case{4096, 16}, shape_case{side, 1}, shape_case{1, side}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        GAME_STATE_LEVEL_end();
        map_free(editor.map);
        editor.map = map_alloc(c.width, c.height);
        ASSERT_NE(editor.map, nullptr);
        const int32_t far_x = c.width - 1, far_y = c.height - 1;
        editor.map->tiles[(int64_t)far_y * c.width + far_x] = 3;
        start();
        // The player, whom the camera centres, four cells before the far one
        // along the map's long side: its sprite covers neither cell read.
        const bool wide = c.width > 1;
        const vec2 far_centre{far_x + 0.5f, far_y + 0.5f};
        body_of(level_player())->pos = {far_centre.x - (wide ? 4.0f : 0.0f), far_centre.y - (wide ? 0.0f : 4.0f)};
        draw_scene();
        const vec2 far_pixel = pixel_of_world(far_centre);
        EXPECT_FALSE(gl_near(gl_read_pixel((int)far_pixel.x, (int)far_pixel.y), GL_FIXTURE_CLEAR, 4))
            << "the far tile is not drawn";
        const vec2 empty_pixel =
            pixel_of_world({far_centre.x - (wide ? 1.0f : 0.0f), far_centre.y - (wide ? 0.0f : 1.0f)});
        EXPECT_TRUE(gl_near(gl_read_pixel((int)empty_pixel.x, (int)empty_pixel.y), GL_FIXTURE_CLEAR, 4))
            << "the empty cell beside it is drawn";
    }
}

// Hidden and locked are the editor's ways of working: the level draws every
// layer whatever its marks.
TEST_F(Level, LayersHiddenOrLockedInTheEditorAreDrawnInTheLevel) {
    editor.map->tiles[3 * 40 * 30 + 15 * 40 + 19] = 3;  // layer 3, four cells right of the start
    for (map_layer& layer : editor.map->layers) layer.flags = MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED;
    start();
    draw_scene();
    const vec2 cell = pixel_of_world({19.5f, 15.5f});
    EXPECT_FALSE(gl_near(gl_read_pixel((int)cell.x, (int)cell.y), GL_FIXTURE_CLEAR, 4));
}

TEST_F(Level, EndLeavesPhysicsEntitiesUiAndSceneEmpty) {
    start();
    for (int i = 0; i < 5; i++) {
        tap({700.0f, 300.0f});
        level_frame();
    }
    GAME_STATE_LEVEL_end();
    ui_cleanup();
    EXPECT_EQ(ui_object_count(), 1u);  // a fresh root only
    EXPECT_EQ(ui_child(ui_root()), 0u);
    EXPECT_EQ(gfx_scene_tilemap(0), nullptr);
    EXPECT_EQ(gfx_scene_tilemap(2), nullptr);
    EXPECT_FALSE(audio_bgm_is_playing());
    EXPECT_EQ(count(ENTITY_PLAYER) + count(ENTITY_DUMMY) + count(ENTITY_FIREBALL), 0u);
    // Every pool hands out its first handle again: nothing survived.
    EXPECT_EQ(phx_new(), 1u);
    EXPECT_EQ(ent_new(ENTITY_NONE), 1u);
    EXPECT_EQ(gfx_scene_new_obj(0, GFX_SCENE_SPR), 1u);
    EXPECT_NE(editor.map, nullptr);  // the editor's map is not the level's to free
}

// Records which state handlers a change runs.
int level_end_calls = 0, editor_init_calls = 0;
void nothing() {}
void nothing_dt(float) {}
void nothing_event(SDL_Event*) {}
void count_level_end() {
    level_end_calls++;
}
void count_editor_init() {
    editor_init_calls++;
}
bool nothing_close() {
    return false;
}
const game_state_handlers recording_states[GAME_STATE_COUNT] = {
    {count_editor_init, nothing, nothing_dt, nothing, nothing_event, nothing_event, nothing_event, nothing_event,
     nothing_close},
    {nothing, count_level_end, nothing_dt, nothing, nothing_event, nothing_event, nothing_event, nothing_event,
     nothing_close},
};

TEST_F(Level, TheEditButtonRequestsTheEditorAtTheEndOfTheFrame) {
    start();
    gstate_install(recording_states, GAME_STATE_LEVEL);
    level_end_calls = editor_init_calls = 0;
    // A click in the top-right corner, where the Edit button sits.
    ui_mouse_motion(760.0f, 40.0f);
    ui_mouse_button(UI_MOUSE_LEFT, true);
    ui_mouse_button(UI_MOUSE_LEFT, false);
    EXPECT_EQ(gstate_current(), (uint32_t)GAME_STATE_LEVEL);  // not yet
    gstate_apply_pending();
    EXPECT_EQ(gstate_current(), (uint32_t)GAME_STATE_LEVEL_EDIT);
    EXPECT_EQ(level_end_calls, 1);
    EXPECT_EQ(editor_init_calls, 1);

    gstate_install(recording_states, GAME_STATE_LEVEL);
    edit_cbk(0, nullptr);
    gstate_apply_pending();
    EXPECT_EQ(gstate_current(), (uint32_t)GAME_STATE_LEVEL_EDIT);
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
}

// Escape goes back to the editor as the Edit button does.
TEST_F(Level, EscapeRequestsTheEditor) {
    start();
    gstate_install(recording_states, GAME_STATE_LEVEL);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.sym = SDLK_ESCAPE;
    GAME_STATE_LEVEL_keyboard(&e);
    gstate_apply_pending();
    EXPECT_EQ(gstate_current(), (uint32_t)GAME_STATE_LEVEL_EDIT);
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
}

}  // namespace
