// Entity kinds: the player's movement, animation and casting; fireball
// flight, hits, pass-through and expiry; particle bursts; the dummy's health;
// damage-number text and curve. Driven through the real physics step, the
// level's contact dispatcher and the entity update, with fake player input.
#include "entity_kinds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const vec2 PLAYER_AT{15.0f, 15.0f};

using EntityKinds = GameTest;

std::string text_of(uint32_t damage_number) {
    auto* d = static_cast<damage_number_data*>(ent_data(damage_number));
    const scene_text* st = gfx_scene_text(d->gfx_obj);
    return std::string(*st->text_base + st->text_offset);
}

// The live particles' handles, walked as the census walks the pool.
std::vector<uint32_t>& particles_seen() {
    static std::vector<uint32_t> handles;
    return handles;
}
void see_particle(uint32_t h) {
    if (ent_type(h) == ENTITY_PARTICLE) particles_seen().push_back(h);
}
std::vector<uint32_t> live_particles() {
    static const ent_descr rows[ENTITY_TYPE_COUNT] = {
        {nullptr, see_particle, nullptr}, {nullptr, see_particle, nullptr}, {nullptr, see_particle, nullptr},
        {nullptr, see_particle, nullptr}, {nullptr, see_particle, nullptr}, {nullptr, see_particle, nullptr},
    };
    particles_seen().clear();
    ent_test_set_descr(rows);
    ent_render();
    ent_test_set_descr(nullptr);
    return particles_seen();
}

// --- player ---

struct key_case {
    const char* name;
    std::vector<SDL_Scancode> held;
    vec2 force;
    float facing;  // sprite size.x afterwards (starts at 1)
};

TEST_F(EntityKinds, HeldKeysPushThePlayerAndTurnItsSprite) {
    const key_case cases[] = {
        {"W", {SDL_SCANCODE_W}, {0, -50}, 1},
        {"S", {SDL_SCANCODE_S}, {0, 50}, 1},
        {"A", {SDL_SCANCODE_A}, {-50, 0}, -1},
        {"D", {SDL_SCANCODE_D}, {50, 0}, 1},
        {"A and D: forces cancel, D wins the facing", {SDL_SCANCODE_A, SDL_SCANCODE_D}, {0, 0}, 1},
        {"W and D: diagonally no harder than straight", {SDL_SCANCODE_W, SDL_SCANCODE_D}, {35.355339f, -35.355339f}, 1},
        {"the up arrow as W", {SDL_SCANCODE_UP}, {0, -50}, 1},
        {"the down arrow as S", {SDL_SCANCODE_DOWN}, {0, 50}, 1},
        {"the left arrow as A", {SDL_SCANCODE_LEFT}, {-50, 0}, -1},
        {"the right arrow as D", {SDL_SCANCODE_RIGHT}, {50, 0}, 1},
        {"left and down arrows", {SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN}, {-35.355339f, 35.355339f}, -1},
        {"A with the left arrow is one push", {SDL_SCANCODE_A, SDL_SCANCODE_LEFT}, {-50, 0}, -1},
        {"none", {}, {0, 0}, 1},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        ent_reset();
        phx_reset();
        std::memset(keys, 0, sizeof keys);
        for (SDL_Scancode k : c.held) keys[k] = 1;
        uint32_t p = ent_player_new(&PLAYER_AT);
        ent_update(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(body_of(p)->force.x, c.force.x);
        EXPECT_FLOAT_EQ(body_of(p)->force.y, c.force.y);
        auto* pd = static_cast<player_data*>(ent_data(p));
        EXPECT_FLOAT_EQ(gfx_scene_animspr(pd->gfx_obj)->size.x, c.facing);
    }
}

TEST_F(EntityKinds, HoldingWAndDReachesTopSpeedUpAndRightAtTheSpeedOfOneKey) {
    uint32_t p = ent_player_new(&PLAYER_AT);
    keys[SDL_SCANCODE_W] = 1;
    keys[SDL_SCANCODE_D] = 1;
    for (int i = 0; i < 120; i++) frame();  // two seconds; the force of a frame drives the next step
    const phx_body* b = body_of(p);
    EXPECT_NEAR(b->vel.x, 7.0710678f, 0.05f);
    EXPECT_NEAR(b->vel.y, -7.0710678f, 0.05f);
    EXPECT_NEAR(std::hypot(b->vel.x, b->vel.y), 10.0f, 0.05f);  // what one key alone reaches
    EXPECT_GT(b->pos.x, PLAYER_AT.x + 10.0f);
    EXPECT_LT(b->pos.y, PLAYER_AT.y - 10.0f);
    auto* pd = static_cast<player_data*>(ent_data(p));
    const scene_animspr* spr = gfx_scene_animspr(pd->gfx_obj);
    EXPECT_TRUE(pd->walking);
    EXPECT_EQ(spr->animation, PLAYER_ANIM_WALK);
    EXPECT_FLOAT_EQ(spr->frame_rate, PLAYER_WALK_FRAME_RATE);
    EXPECT_GT(spr->time, 1.0f);  // the cycle ran on, not restarted every frame

    ent_render();
    EXPECT_FLOAT_EQ(gfx_scene_animspr(pd->gfx_obj)->position.x, b->pos.x);  // render follows the body

    // Released: still gliding, still walking until it slows below the idle speed.
    keys[SDL_SCANCODE_W] = 0;
    keys[SDL_SCANCODE_D] = 0;
    frame();
    EXPECT_TRUE(static_cast<player_data*>(ent_data(p))->walking);
    body_of(p)->vel = {0.0f, 0.0f};
    ent_update(1.0f / 60.0f);
    pd = static_cast<player_data*>(ent_data(p));
    spr = gfx_scene_animspr(pd->gfx_obj);
    EXPECT_FALSE(pd->walking);
    EXPECT_EQ(spr->animation, PLAYER_ANIM_IDLE);
    EXPECT_FLOAT_EQ(spr->frame_rate, 0.0f);
    EXPECT_FLOAT_EQ(spr->time, 0.0f);
}

// The walk cycle steps to its next picture every fifth of a second of
// walking: the times at which the drawn frame changes, watched frame by frame.
TEST_F(EntityKinds, TheWalkCycleShowsANewPictureFiveTimesASecond) {
    uint32_t p = ent_player_new(&PLAYER_AT);
    keys[SDL_SCANCODE_D] = 1;
    constexpr float DT = 1.0f / 120.0f;
    std::vector<float> changes;  // walking time at each change of picture
    const anim_frame* shown = nullptr;
    for (int i = 0; i < 120 && changes.size() < 4; i++) {
        frame(DT);
        const auto* pd = static_cast<player_data*>(ent_data(p));
        if (!pd->walking) continue;
        const scene_animspr* spr = gfx_scene_animspr(pd->gfx_obj);
        const anim_frame* now = gfx_scene_anim_frame(spr);
        if (shown && now != shown) changes.push_back(spr->time);
        shown = now;
    }
    ASSERT_EQ(changes.size(), 4u);
    for (size_t k = 0; k < changes.size(); k++) EXPECT_NEAR(changes[k], 0.2f * (k + 1), DT * 1.5f) << "change " << k;
}

struct idle_case {
    const char* name;
    vec2 vel;
    bool walking;
};

TEST_F(EntityKinds, BelowTheIdleSpeedThePlayerStandsAndStops) {
    const idle_case cases[] = {
        {"just under 0.05 to the right", {0.049f, 0.0f}, false},
        {"just under 0.05 upwards", {0.0f, -0.049f}, false},
        {"0.04 on both axes is 0.057 in all", {0.04f, 0.04f}, true},
        {"just over 0.05", {0.051f, 0.0f}, true},
    };
    for (const idle_case& c : cases) {
        SCOPED_TRACE(c.name);
        ent_reset();
        phx_reset();
        uint32_t p = ent_player_new(&PLAYER_AT);
        auto* pd = static_cast<player_data*>(ent_data(p));
        pd->walking = true;  // in the middle of a walk
        gfx_scene_animspr(pd->gfx_obj)->animation = PLAYER_ANIM_WALK;
        body_of(p)->vel = c.vel;
        ent_update(1.0f / 60.0f);
        pd = static_cast<player_data*>(ent_data(p));
        EXPECT_EQ(pd->walking, c.walking);
        EXPECT_EQ(gfx_scene_animspr(pd->gfx_obj)->animation, c.walking ? PLAYER_ANIM_WALK : PLAYER_ANIM_IDLE);
        EXPECT_EQ(body_of(p)->vel.x, c.walking ? c.vel.x : 0.0f);
        EXPECT_EQ(body_of(p)->vel.y, c.walking ? c.vel.y : 0.0f);
    }
}

TEST_F(EntityKinds, OneFireballPerPressTowardsThePointerEachWithTheCastSound) {
    uint32_t p = ent_player_new(&PLAYER_AT);
    uint32_t sounds = audio_sfx_count();
    press_at(p, {25.0f, 15.0f});
    for (int i = 0; i < 10; i++) ent_update(1.0f / 60.0f);  // one press: one cast, however long it is held
    EXPECT_EQ(count(ENTITY_FIREBALL), 1u);
    EXPECT_EQ(audio_sfx_count(), sounds + 1);
    EXPECT_NEWEST_SFX(SOUND_FIREBALL);

    uint32_t f = 2;  // the newest entity after the player
    ASSERT_EQ(ent_type(f), ENTITY_FIREBALL);
    auto* fd = static_cast<fireball_data*>(ent_data(f));
    EXPECT_EQ(fd->owner, p);
    EXPECT_FLOAT_EQ(fd->damage, -1.0f);
    const phx_body* fb = body_of(f);
    EXPECT_FLOAT_EQ(fb->pos.x, 15.0f);
    EXPECT_FLOAT_EQ(fb->pos.y, 15.0f);
    EXPECT_NEAR(fb->vel.x, 40.0f, 1e-4f);
    EXPECT_NEAR(fb->vel.y, 0.0f, 1e-4f);
    EXPECT_EQ(fb->category, PHX_CATEGORY_NONE);

    // Three presses before one update (a fast tapper under load): three casts.
    for (int i = 0; i < 3; i++) press_at(p, {15.0f, 25.0f});
    ent_update(1.0f / 60.0f);
    EXPECT_EQ(count(ENTITY_FIREBALL), 4u);
    EXPECT_EQ(audio_sfx_count(), sounds + 4);
    EXPECT_NEAR(body_of(3)->vel.y, 40.0f, 1e-4f);  // towards the presses' point, below
    ent_update(1.0f / 60.0f);
    EXPECT_EQ(count(ENTITY_FIREBALL), 4u);  // counted once each, then forgotten
}

struct aim_case {
    const char* name;
    vec2 pointer;  // world point under the mouse
    vec2 velocity;
};

TEST_F(EntityKinds, CastSpeedIsFortyWhateverTheDistanceAndAPressOnThePlayerCastsAhead) {
    const float diag = 40.0f / std::sqrt(2.0f);
    const aim_case cases[] = {
        {"far right", {400.0f, 15.0f}, {40.0f, 0.0f}},
        {"near, up", {15.0f, 14.0f}, {0.0f, -40.0f}},
        {"down-left diagonal", {10.0f, 20.0f}, {-diag, diag}},
        {"on the player's centre: the way it faces", {15.0f, 15.0f}, {40.0f, 0.0f}},
    };
    for (const aim_case& c : cases) {
        SCOPED_TRACE(c.name);
        ent_reset();
        phx_reset();
        uint32_t p = ent_player_new(&PLAYER_AT);
        press_at(p, c.pointer);
        ent_update(0.0f);
        const phx_body* fb = body_of(2);
        EXPECT_NEAR(fb->vel.x, c.velocity.x, 1e-3f);
        EXPECT_NEAR(fb->vel.y, c.velocity.y, 1e-3f);
    }
}

// Whoever holds the player's handle is told when it goes, with that handle.
uint32_t player_gone = 0;
void note_player_gone(uint32_t h) {
    player_gone = h;
}

TEST_F(EntityKinds, DeletingThePlayerTellsTheHoldersFunction) {
    ent_player_set_on_del(note_player_gone);
    player_gone = 0;
    const uint32_t p = ent_player_new(&PLAYER_AT);
    ent_del(p);
    EXPECT_EQ(player_gone, p);
    ent_player_set_on_del(nullptr);
}

// --- fireball and dummy ---

TEST_F(EntityKinds, AHitLowersTheDummysHealthShowsTheNumberAndBurstsWithTheHitSound) {
    const vec2 dummy_at{25.0f, 15.0f};
    uint32_t d = ent_dummy_new(&dummy_at);
    EXPECT_FLOAT_EQ(*static_cast<float*>(ent_component(d, ENT_COMPONENT_HEALTH)), 10.0f);
    const vec2 start{23.7f, 15.0f}, vel{40.0f, 0.0f};
    ent_fireball_new(0, &start, &vel);
    uint32_t sounds = audio_sfx_count();

    phx_update(0.0021f);  // one step: the boxes overlap by 0.2 + 0.08
    EXPECT_FLOAT_EQ(static_cast<dummy_data*>(ent_data(d))->health, 9.0f);
    EXPECT_EQ(audio_sfx_count(), sounds + 1);
    EXPECT_NEWEST_SFX(SOUND_FIREBALL_HIT);
    auto census = ent_census();
    EXPECT_EQ(census[ENTITY_FIREBALL], 0);
    EXPECT_EQ(census[ENTITY_PARTICLE], 4);
    ASSERT_EQ(census[ENTITY_DAMAGE_NUMBER], 1);

    uint32_t number = 3;  // dummy 1, fireball 2, then the number before the particles
    ASSERT_EQ(ent_type(number), ENTITY_DAMAGE_NUMBER);
    EXPECT_EQ(text_of(number), "-1.00");
    auto* dn = static_cast<damage_number_data*>(ent_data(number));
    // Where the fireball was when it touched, before the contact's response pushed it.
    EXPECT_FLOAT_EQ(dn->spawn_pos.x, start.x);
    EXPECT_FLOAT_EQ(dn->spawn_pos.y, start.y);

    // The heavy dummy takes a nudge, not the fireball's speed.
    EXPECT_GT(body_of(d)->vel.x, 0.0f);
    EXPECT_LT(body_of(d)->vel.x, 10.0f);

    ent_update(1.0f / 60.0f);
    EXPECT_EQ(count(ENTITY_DUMMY), 1u);
    // A hit's sparks are a flash: gone within a quarter second.
    for (int i = 0; i < 16; i++) frame(1.0f / 60.0f);
    EXPECT_EQ(count(ENTITY_PARTICLE), 0u);
}

// The fireball's picture has its bright head on the right: a fireball is
// turned so that the head leads, whichever way it was cast.
TEST_F(EntityKinds, AFireballIsDrawnHeadFirstTheWayItFlies) {
    struct direction_case {
        const char* name;
        vec2 velocity;
    };
    const direction_case cases[] = {
        {"right", {40.0f, 0.0f}},
        {"left", {-40.0f, 0.0f}},
        {"up", {0.0f, -40.0f}},
        {"down", {0.0f, 40.0f}},
    };
    const vec2 at{15.0f, 15.0f};
    for (const direction_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_scene_reset();
        ent_reset();
        phx_reset();
        ent_fireball_new(0, &at, &c.velocity);
        gfx_clear();
        gfx_camera_set_enabled(true);
        gfx_scene_draw();
        gfx_camera_set_enabled(false);
        // The centroid of the near-white head, from the sprite's centre pixel.
        const vec2 centre = pixel_of(at);
        double sum_x = 0, sum_y = 0;
        int head = 0;
        for (int y = -20; y < 20; y++)
            for (int x = -20; x < 20; x++) {
                rgba8 p = gl_read_pixel((int)centre.x + x, (int)centre.y + y);
                if (p.r > 240 && p.g > 230 && p.b > 150) {
                    sum_x += x + 0.5;
                    sum_y += y + 0.5;
                    head++;
                }
            }
        ASSERT_GT(head, 4);
        const double speed = std::sqrt(c.velocity.x * c.velocity.x + c.velocity.y * c.velocity.y);
        const double along = (sum_x * c.velocity.x + sum_y * c.velocity.y) / head / speed;
        EXPECT_GT(along, 2.0) << "the head is " << along << " pixels ahead of the centre";
    }
}

TEST_F(EntityKinds, TheTenthHitRemovesTheDummyAndNineLeaveOne) {
    const vec2 dummy_at{25.0f, 15.0f};
    uint32_t d = ent_dummy_new(&dummy_at);
    const vec2 vel{40.0f, 0.0f};
    for (int hit = 1; hit <= 10; hit++) {
        SCOPED_TRACE(hit);
        vec2 start = body_of(d)->pos;
        start.x -= 1.3f;
        ent_fireball_new(0, &start, &vel);
        frame(0.0021f);
        if (hit == 9) {
            EXPECT_FLOAT_EQ(static_cast<dummy_data*>(ent_data(d))->health, 1.0f);
            EXPECT_EQ(count(ENTITY_DUMMY), 1u);
        }
    }
    EXPECT_EQ(count(ENTITY_DUMMY), 0u);
    EXPECT_EQ(count(ENTITY_DAMAGE_NUMBER), 10u);
}

TEST_F(EntityKinds, AFireballTouchingTwoTargetsInOneStepHitsOnlyOnce) {
    const vec2 above{20.0f, 14.2f}, below{20.0f, 15.8f};
    uint32_t d1 = ent_dummy_new(&above);
    uint32_t d2 = ent_dummy_new(&below);
    const vec2 start{20.0f, 15.0f}, vel{0.0f, 0.0f};
    ent_fireball_new(0, &start, &vel);
    uint32_t sounds = audio_sfx_count();
    frame(0.0021f);
    float h1 = static_cast<dummy_data*>(ent_data(d1))->health;
    float h2 = static_cast<dummy_data*>(ent_data(d2))->health;
    EXPECT_FLOAT_EQ(h1 + h2, 19.0f);
    EXPECT_EQ(count(ENTITY_DAMAGE_NUMBER), 1u);
    EXPECT_EQ(count(ENTITY_PARTICLE), 4u);
    EXPECT_EQ(audio_sfx_count(), sounds + 1);
}

TEST_F(EntityKinds, AWallBurstsTheFireballWithTheHitSoundAndNoNumber) {
    wall({20.0f, 15.0f}, {1.0f, 5.0f});
    const vec2 start{18.7f, 15.0f}, vel{40.0f, 0.0f};
    ent_fireball_new(0, &start, &vel);
    uint32_t sounds = audio_sfx_count();
    frame(0.0021f);
    EXPECT_EQ(count(ENTITY_FIREBALL), 0u);
    EXPECT_EQ(count(ENTITY_PARTICLE), 4u);
    EXPECT_EQ(count(ENTITY_DAMAGE_NUMBER), 0u);
    EXPECT_EQ(audio_sfx_count(), sounds + 1);
    EXPECT_NEWEST_SFX(SOUND_FIREBALL_HIT);
}

TEST_F(EntityKinds, AFireballPassesThroughItsCasterAndParticlesUndeflected) {
    uint32_t p = ent_player_new(&PLAYER_AT);
    const vec2 still{0.0f, 0.0f}, spark_at{15.6f, 15.0f};
    const vec4 white{1, 1, 1, 1};
    ent_particle_new(&spark_at, &still, &white, 5.0f);
    const vec2 vel{10.0f, 0.0f};
    uint32_t f = ent_fireball_new(p, &PLAYER_AT, &vel);
    uint32_t sounds = audio_sfx_count();
    for (int i = 0; i < 4; i++) frame(1.0f / 60.0f);
    EXPECT_EQ(ent_type(f), ENTITY_FIREBALL);
    EXPECT_EQ(count(ENTITY_FIREBALL), 1u);
    EXPECT_EQ(count(ENTITY_PARTICLE), 1u);
    EXPECT_GT(body_of(f)->vel.x, 9.0f);  // only its damping slowed it
    EXPECT_FLOAT_EQ(body_of(p)->vel.x, 0.0f);
    EXPECT_EQ(audio_sfx_count(), sounds);
}

TEST_F(EntityKinds, TwoFireballsPassThroughEachOther) {
    const vec2 a{20.0f, 15.0f}, b{20.3f, 15.0f}, right{10.0f, 0.0f}, left{-10.0f, 0.0f};
    ent_fireball_new(0, &a, &right);
    ent_fireball_new(0, &b, &left);
    frame(1.0f / 60.0f);
    EXPECT_EQ(count(ENTITY_FIREBALL), 2u);
}

TEST_F(EntityKinds, AFireballWithNoHitBurstsSilentlyIntoTenParticlesAfterASecond) {
    const vec2 start{50.0f, 50.0f}, vel{40.0f, 0.0f};
    uint32_t f = ent_fireball_new(0, &start, &vel);
    uint32_t sounds = audio_sfx_count();
    for (int i = 0; i < 60; i++) frame(1.0f / 60.0f);  // age 1.0: not yet past it
    EXPECT_EQ(count(ENTITY_FIREBALL), 1u);
    auto* fd = static_cast<fireball_data*>(ent_data(f));
    EXPECT_FLOAT_EQ(gfx_scene_spr(fd->gfx_obj)->position.x, body_of(f)->pos.x);
    frame(1.0f / 60.0f);
    EXPECT_EQ(count(ENTITY_FIREBALL), 0u);
    EXPECT_EQ(count(ENTITY_PARTICLE), 10u);
    EXPECT_EQ(audio_sfx_count(), sounds);
    // The burst is yellow, as written here, not as the code's constant says.
    for (uint32_t h : live_particles()) {
        const vec4 c = gfx_scene_spr(static_cast<particle_data*>(ent_data(h))->gfx_obj)->color;
        EXPECT_TRUE(c.x == 1.0f && c.y == 1.0f && c.z == 0.0f && c.w == 1.0f)
            << c.x << " " << c.y << " " << c.z << " " << c.w;
    }
    for (int i = 0; i < 31; i++) frame(1.0f / 60.0f);  // their half second
    EXPECT_EQ(count(ENTITY_PARTICLE), 0u);
}

// --- particles ---

TEST_F(EntityKinds, ABurstFromRestStaysPutAndSpins) {
    const vec2 at{30.0f, 30.0f}, still{0.0f, 0.0f};
    const vec4 yellow{1, 1, 0, 1};
    ent_shot_particles(&at, &still, &yellow, 0.5f, 6);
    ent_shot_particles(&at, &still, &yellow, 0.5f, 0);
    EXPECT_EQ(count(ENTITY_PARTICLE), 6u);
    frame(0.1f);
    for (uint32_t h = 1; h <= 6; h++) {
        auto* pd = static_cast<particle_data*>(ent_data(h));
        const scene_spr* spr = gfx_scene_spr(pd->gfx_obj);
        EXPECT_FLOAT_EQ(spr->position.x, 30.0f);
        EXPECT_FLOAT_EQ(spr->position.y, 30.0f);
        EXPECT_NEAR(spr->rotation, 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(spr->color.z, 0.0f);
        EXPECT_NEAR(pd->life, 0.4f, 1e-6f);
    }
}

TEST_F(EntityKinds, BurstSpeedsStayWithinTheSourceSpeed) {
    const vec2 at{30.0f, 30.0f}, vel{30.0f, 40.0f};
    const vec4 yellow{1, 1, 0, 1};
    ent_shot_particles(&at, &vel, &yellow, 0.5f, 50);
    for (uint32_t h = 1; h <= 50; h++) {
        const phx_body* b = body_of(h);
        float speed = std::sqrt(b->vel.x * b->vel.x + b->vel.y * b->vel.y);
        EXPECT_LE(speed, 50.0f + 1e-3f);
        EXPECT_NEAR(b->pos.x, 30.0f + b->vel.x * 0.01f, 1e-4f);
    }
}

// --- damage numbers ---

TEST_F(EntityKinds, DamageNumberTextShowsTheSignAndTwoDecimals) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{-1.0f, "-1.00"}, {2.5f, "+2.50"}, {0.0f, "-0.00"}, {-12.345f, "-12.35"}};
    const vec2 at{0.0f, 0.0f};
    std::vector<uint32_t> numbers;
    for (auto& c : cases) numbers.push_back(ent_damage_number(&at, c.value));
    // The texts are read through the pool's moving storage: grow it past its first block.
    for (int i = 0; i < 200; i++) ent_damage_number(&at, 1.0f);
    for (size_t i = 0; i < numbers.size(); i++) EXPECT_EQ(text_of(numbers[i]), cases[i].text);
}

TEST_F(EntityKinds, DamageNumberHopsUpDriftsRightAndGoesAfterThreeSeconds) {
    const vec2 at{5.0f, 5.0f};
    uint32_t n = ent_damage_number(&at, -1.0f);
    auto pos = [&] { return gfx_scene_text(static_cast<damage_number_data*>(ent_data(n))->gfx_obj)->position; };
    EXPECT_FLOAT_EQ(pos().x, 5.0f);
    vec2 start = ent_damage_number_offset(0.0f, 3.0f);
    EXPECT_LT(std::fabs(start.y), 0.001f);

    ent_update(0.14f);
    EXPECT_NEAR(pos().y, 5.0f - 0.86f, 0.01f);
    EXPECT_NEAR(pos().x, 5.0f + 0.14f / 3.0f, 1e-5f);

    ent_update(3.0f - 0.14f);  // exactly 3: still shown, at the end of the curve
    EXPECT_EQ(count(ENTITY_DAMAGE_NUMBER), 1u);
    EXPECT_NEAR(pos().x, 6.0f, 1e-5f);
    EXPECT_NEAR(pos().y, 5.0f, 1e-5f);
    ent_update(0.001f);
    EXPECT_EQ(count(ENTITY_DAMAGE_NUMBER), 0u);
}

}  // namespace

// Quick hits on one place stack their numbers, each a step above the last,
// instead of printing them over each other; a hit elsewhere, or once the
// earlier numbers are a second old, starts at its own place again.
TEST_F(EntityKinds, DamageNumbersOfQuickHitsStackInsteadOfOverlapping) {
    auto spawn_y = [](uint32_t h) { return static_cast<damage_number_data*>(ent_data(h))->spawn_pos.y; };
    const vec2 at{10.0f, 10.0f}, near{10.5f, 10.0f}, far{20.0f, 10.0f};
    const uint32_t first = ent_damage_number(&at, -1.0f);
    const uint32_t second = ent_damage_number(&near, -1.0f);
    const uint32_t third = ent_damage_number(&at, -1.0f);
    const uint32_t elsewhere = ent_damage_number(&far, -1.0f);
    EXPECT_FLOAT_EQ(spawn_y(first), 10.0f);
    EXPECT_FLOAT_EQ(spawn_y(second), 10.0f - DAMAGE_NUMBER_STACK_STEP);
    EXPECT_FLOAT_EQ(spawn_y(third), 10.0f - 2 * DAMAGE_NUMBER_STACK_STEP);
    EXPECT_FLOAT_EQ(spawn_y(elsewhere), 10.0f);
    for (int i = 0; i < 66; i++) frame();  // past the stacking time, still on screen
    EXPECT_FLOAT_EQ(spawn_y(ent_damage_number(&at, -1.0f)), 10.0f);
    ent_reset();
    ent_damage_number_forget();
    EXPECT_FLOAT_EQ(spawn_y(ent_damage_number(&at, -1.0f)), 10.0f);  // after a reset nothing stale is looked at
}
