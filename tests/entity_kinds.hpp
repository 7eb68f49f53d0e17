// Shared set-up of the gameplay tests: the offscreen GL fixture with the
// scene, physics, entities and a device-less mixer, fake player input, and a
// census of the live entities by type.
#pragma once

#include "audio.hpp"
#include "entities/damage_number.hpp"
#include "entities/dummy.hpp"
#include "entities/fireball.hpp"
#include "entities/particle.hpp"
#include "entities/player.hpp"
#include "entity.hpp"
#include "gl_fixture.hpp"
#include "graphics_scene.hpp"
#include "init.hpp"
#include "level.hpp"
#include "physics.hpp"

#include <array>
#include <cstring>

// Live entities of every type, counted by walking the pool through a table
// whose render slot counts (the real table is back before it returns).
inline std::array<int, ENTITY_TYPE_COUNT>& census_counts() {
    static std::array<int, ENTITY_TYPE_COUNT> counts{};
    return counts;
}
inline void census_render(uint32_t h) {
    census_counts()[ent_type(h)]++;
}
inline std::array<int, ENTITY_TYPE_COUNT> ent_census() {
    static const ent_descr rows[ENTITY_TYPE_COUNT] = {
        {nullptr, census_render, nullptr}, {nullptr, census_render, nullptr}, {nullptr, census_render, nullptr},
        {nullptr, census_render, nullptr}, {nullptr, census_render, nullptr}, {nullptr, census_render, nullptr},
    };
    census_counts() = {};
    ent_test_set_descr(rows);
    ent_render();
    ent_test_set_descr(nullptr);
    return census_counts();
}

// The newest effect voice: which sound it plays, at what speed and in which group.
struct sfx_voice {
    const audio_buffer* buffer;
    int32_t speed;
    const std::atomic<int32_t>* level;
};
inline sfx_voice newest_sfx() {
    uint32_t h = objalloc_begin(audio_sfx_pool());
    if (h == 0) return {nullptr, 0, nullptr};
    auto* s = static_cast<const audio_source*>(objalloc_data(audio_sfx_pool(), h));
    return {s->buffer, s->speed, s->level};
}
// Expects the newest voice to be `sound` at its own rate in the effects group.
#define EXPECT_NEWEST_SFX(sound)                                                                                       \
    do {                                                                                                               \
        sfx_voice v = newest_sfx();                                                                                    \
        EXPECT_EQ(v.buffer, audio_sound(sound));                                                                       \
        EXPECT_EQ(v.speed, 256);                                                                                       \
        ASSERT_NE(v.level, nullptr);                                                                                   \
        audio_set_volumer(VOLUMER_SFX, 0.25f); /* tells the groups apart */                                            \
        EXPECT_EQ(v.level->load(), AUDIO_UNITY_LEVEL / 4);                                                             \
        audio_set_volumer(VOLUMER_SFX, 1.0f);                                                                          \
    } while (0)

class GameTest : public GlTest {
protected:
    player_input input{};
    uint8_t keys[SDL_NUM_SCANCODES] = {};

    static void SetUpTestSuite() {
        GlTest::SetUpTestSuite();
        gfx_scene_setup();
        phx_init();
        ent_init();
        audio_init_mixer(48000);
    }
    static void TearDownTestSuite() {
        audio_end();
        ent_end();
        phx_end();
        gfx_scene_reset();
        GlTest::TearDownTestSuite();
    }
    void SetUp() override {
        GlTest::SetUp();
        phx_reset();
        ent_reset();
        gfx_scene_reset();
        phx_set_pre_solve(pre_solve);
        std::memset(keys, 0, sizeof keys);
        input = {keys};
        ent_player_test_set_input(&input);
        // The level camera with the player at (15, 15) on the window's centre.
        set_camera_on({15.0f, 15.0f});
    }
    void TearDown() override {
        ent_player_test_set_input(nullptr);
        phx_set_pre_solve(nullptr);
        GlTest::TearDown();
    }

    static void set_camera_on(vec2 p) {
        const vec2 offset{400.0f - 32.0f * p.x, 300.0f - 32.0f * p.y}, zoom{32.0f, 32.0f};
        gfx_set_camera(&offset, &zoom);
    }
    // The window pixel over a world point with the camera on (15, 15).
    static vec2 pixel_of(vec2 world) {
        return {(float)(int32_t)(400.0f + 32.0f * (world.x - 15.0f)),
                (float)(int32_t)(300.0f + 32.0f * (world.y - 15.0f))};
    }
    // A left press over a world point, handed to the player as the level hands it.
    static void press_at(uint32_t player, vec2 world) {
        const vec2 pixel = pixel_of(world);
        ent_player_press(player, &pixel);
    }
    // One frame of the main loop's simulation order.
    static void frame(float dt = 1.0f / 60.0f) {
        gfx_scene_update(dt);
        phx_update(dt);
        ent_update(dt);
    }
    static phx_body* body_of(uint32_t entity) {
        return phx_data(static_cast<ent_body*>(ent_component(entity, ENT_COMPONENT_BODY))->handle);
    }
    static uint32_t count(uint32_t type) { return (uint32_t)ent_census()[type]; }
    // A static rectangle with no owner, as the map makes them.
    static uint32_t wall(vec2 pos, vec2 half) {
        uint32_t h = phx_new();
        phx_body* b = phx_data(h);
        b->pos = pos;
        b->half_size = half;
        b->is_static = true;
        b->category = 1;
        b->mask = 0;
        b->tag = 0;
        return h;
    }
};
