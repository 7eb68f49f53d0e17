// Renderer tests in a real offscreen GLES context: records, batches, clip
// stack, buffer growth, tile map layers and the camera, checked through the
// mapped instance data and through pixels read back from the frame.
#include "gl_fixture.hpp"
#include "graphics_tmap.hpp"
#include "map.hpp"

#include <malloc.h>

#include <cmath>
#include <string>

namespace {

constexpr rgba8 RED = {255, 0, 0, 255};
constexpr rgba8 GREEN = {0, 255, 0, 255};
constexpr rgba8 BLUE = {0, 0, 255, 255};
constexpr rgba8 WHITE = {255, 255, 255, 255};
constexpr vec4 WHITE_TINT = {1, 1, 1, 1};
constexpr vec4 RED_TINT = {1, 0, 0, 1};

// Entities sheet replaced by a 2 x 2 image: red, green on top; blue, white below.
void install_quadrant_texture() {
    gl_install_texture(SPRITE_ENTITIES, 2, 2, {RED, GREEN, BLUE, WHITE});
}

// Terrain sheet replaced by 16 x 16 one-pixel cells, cell (c, r) = (16c, 16r, 200).
rgba8 terrain_cell_colour(int col, int row) {
    return {(uint8_t)(col * 16), (uint8_t)(row * 16), 200, 255};
}
void install_terrain_texture() {
    std::vector<rgba8> pixels;
    for (int row = 0; row < 16; row++) {
        for (int col = 0; col < 16; col++) pixels.push_back(terrain_cell_colour(col, row));
    }
    gl_install_texture(SPRITE_TERRAIN, 16, 16, pixels);
}

void draw_quad(const sprite* spr, vec2 position, vec2 size, float rotation, vec4 color) {
    gfx_draw_texture_rect(spr, &position, &size, rotation, &color);
}

const sprite WHOLE_QUADRANT_IMAGE = {SPRITE_ENTITIES, {0, 0}, {1, 1}};

class GraphicsTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        gl_install_white_ui_texture();
        install_quadrant_texture();
        install_terrain_texture();
    }
};

struct pixel_case {
    int x, y;
    rgba8 expected;
};

void expect_pixels(const std::vector<pixel_case>& cases) {
    for (const pixel_case& c : cases) {
        EXPECT_TRUE(gl_near(gl_read_pixel(c.x, c.y), c.expected))
            << "pixel (" << c.x << ", " << c.y << ") is " << gl_read_pixel(c.x, c.y) << ", expected " << c.expected;
    }
}

}  // namespace

// --- recording and pixels ---

TEST_F(GraphicsTest, TintedQuadCoversItsPixelsWithCameraOff) {
    // A camera that was set stays out of the way once it is switched off.
    vec2 offset = {300, 200}, zoom = {32, 32};
    gfx_set_camera(&offset, &zoom);
    gfx_camera_set_enabled(true);
    gfx_camera_set_enabled(false);
    gfx_draw_begin(nullptr);
    draw_quad(gfx_white_texture(), {10, 10}, {10, 10}, 0, RED_TINT);
    gfx_draw_end();
    // The window's top-left 20 x 20 pixels and nothing beyond.
    expect_pixels({{0, 0, RED}, {19, 19, RED}, {19, 0, RED}, {20, 10, GL_FIXTURE_CLEAR}, {10, 20, GL_FIXTURE_CLEAR}});
}

TEST_F(GraphicsTest, CameraMapsWorldUnitsToPixels) {
    vec2 offset = {100, 50};
    vec2 zoom = {32, 32};
    gfx_set_camera(&offset, &zoom);
    gfx_camera_set_enabled(true);
    gfx_draw_begin(nullptr);
    // World square [0.5, 1.5]^2 lands on pixels [116, 148) x [66, 98).
    draw_quad(gfx_white_texture(), {1, 1}, {0.5f, 0.5f}, 0, RED_TINT);
    gfx_draw_end();
    expect_pixels({{116, 66, RED},
                   {147, 97, RED},
                   {115, 80, GL_FIXTURE_CLEAR},
                   {130, 98, GL_FIXTURE_CLEAR},
                   {10, 10, GL_FIXTURE_CLEAR}});
}

TEST_F(GraphicsTest, TranslucentTintBlendsOverTheFrame) {
    gfx_draw_begin(nullptr);
    draw_quad(gfx_white_texture(), {50, 50}, {10, 10}, 0, {1, 0, 0, 0.5f});
    gfx_draw_end();
    // 0.5 red over the clear colour (0.2, 0.3, 0.7); the frame's alpha depends on its format.
    rgba8 pixel = gl_read_pixel(50, 50);
    pixel.a = 255;
    EXPECT_TRUE(gl_near(pixel, {153, 38, 89, 255}, 3)) << pixel;
}

TEST_F(GraphicsTest, QuadOrientationMirroringAndRotation) {
    struct orientation_case {
        const char* name;
        vec2 size;
        float rotation;
        rgba8 top_left, top_right, bottom_left, bottom_right;
    };
    const orientation_case cases[] = {
        {"upright", {50, 50}, 0, RED, GREEN, BLUE, WHITE},
        {"mirrored left to right", {-50, 50}, 0, GREEN, RED, WHITE, BLUE},
        {"mirrored top to bottom", {50, -50}, 0, BLUE, WHITE, RED, GREEN},
        // A quarter turn sends the quad's x axis up: the image turns anticlockwise on screen.
        {"quarter turn", {50, 50}, (float)M_PI_2, GREEN, WHITE, RED, BLUE},
    };
    for (const orientation_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear();
        gfx_draw_begin(nullptr);
        draw_quad(&WHOLE_QUADRANT_IMAGE, {100, 100}, c.size, c.rotation, WHITE_TINT);
        gfx_draw_end();
        expect_pixels(
            {{75, 75, c.top_left}, {125, 75, c.top_right}, {75, 125, c.bottom_left}, {125, 125, c.bottom_right}});
    }
}

TEST_F(GraphicsTest, LinesAndRectangleOutlines) {
    gfx_draw_begin(nullptr);
    vec2 from = {100, 200}, to = {200, 200};
    gfx_draw_line(&from, &to, 2, &RED_TINT);  // band x [98, 202], y [198, 202]
    vec2 diag_from = {300, 300}, diag_to = {400, 400};
    gfx_draw_line(&diag_from, &diag_to, 2, &RED_TINT);
    vec2 centre = {600, 300}, half = {50, 30};
    gfx_draw_rect(&centre, &half, 1, &RED_TINT);  // edges at x 550 and 650, y 270 and 330
    gfx_draw_end();
    expect_pixels({
        {150, 200, RED},
        {99, 200, RED},
        {201, 200, RED},
        {96, 200, GL_FIXTURE_CLEAR},
        {150, 204, GL_FIXTURE_CLEAR},
        {350, 350, RED},
        {320, 380, GL_FIXTURE_CLEAR},
        {380, 320, GL_FIXTURE_CLEAR},
        {600, 270, RED},
        {600, 329, RED},
        {550, 300, RED},
        {649, 300, RED},
        {600, 300, GL_FIXTURE_CLEAR},
        {560, 280, GL_FIXTURE_CLEAR},
    });
}

TEST_F(GraphicsTest, LineRecordsFollowTheirEndPoints) {
    struct line_case {
        vec2 from, to;
        float thickness;
        vec2 centre, half;
        float rotation;
    };
    const line_case cases[] = {
        {{0, 0}, {10, 0}, 1, {5, 0}, {6, 1}, (float)M_PI},
        {{3, 4}, {3, 4}, 2, {3, 4}, {2, 2}, 0},  // equal end points: a square, atan2(0, 0) = 0
        {{0, 0}, {0, 10}, 1, {0, 5}, {6, 1}, (float)M_PI_2},
    };
    gfx_draw_begin(nullptr);
    for (const line_case& c : cases) gfx_draw_line(&c.from, &c.to, c.thickness, &RED_TINT);
    ASSERT_EQ(gfx_debug_sprite_count(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        const sprite_instance* r = gfx_debug_record(i);
        const line_case& c = cases[i];
        EXPECT_FLOAT_EQ(r->position.x, c.centre.x) << i;
        EXPECT_FLOAT_EQ(r->position.y, c.centre.y) << i;
        EXPECT_FLOAT_EQ(r->size.x, c.half.x) << i;
        EXPECT_FLOAT_EQ(r->size.y, c.half.y) << i;
        EXPECT_FLOAT_EQ(r->rotation, c.rotation) << i;
        EXPECT_EQ(r->sprite_type, 3u);
    }
    gfx_draw_end();
}

// --- clip stack ---

TEST_F(GraphicsTest, ClipRectangleCutsAQuad) {
    gfx_draw_begin(nullptr);
    vec2 clip_centre = {100, 100}, clip_half = {20, 20};
    gfx_push_clip(&clip_centre, &clip_half);
    draw_quad(gfx_white_texture(), {100, 100}, {50, 50}, 0, RED_TINT);
    gfx_pop_clip();
    draw_quad(gfx_white_texture(), {300, 100}, {10, 10}, 0, RED_TINT);  // after the pop: unclipped
    gfx_draw_end();
    expect_pixels({{81, 81, RED},
                   {119, 119, RED},
                   {78, 100, GL_FIXTURE_CLEAR},
                   {100, 121, GL_FIXTURE_CLEAR},
                   {60, 60, GL_FIXTURE_CLEAR},
                   {300, 100, RED}});
}

TEST_F(GraphicsTest, ClipRegionsIntersectAndDisjointOnesHideTheQuad) {
    gfx_draw_begin(nullptr);
    draw_quad(gfx_white_texture(), {0, 0}, {1, 1}, 0, RED_TINT);
    vec2 a = {100, 100}, a_half = {20, 20};
    vec2 b = {130, 100}, b_half = {20, 20};  // overlaps a in x [110, 120]
    gfx_push_clip(&a, &a_half);
    gfx_push_clip(&b, &b_half);
    draw_quad(gfx_white_texture(), {100, 100}, {50, 50}, 0, RED_TINT);
    gfx_pop_clip();
    vec2 far = {500, 500}, far_half = {10, 10};
    gfx_push_clip(&far, &far_half);
    draw_quad(gfx_white_texture(), {100, 100}, {50, 50}, 0, RED_TINT);

    vec4 window;
    gfx_window_rectangle(&window);
    const sprite_instance* unclipped = gfx_debug_record(0);
    EXPECT_FLOAT_EQ(unclipped->clip_region.x, window.x);
    EXPECT_FLOAT_EQ(unclipped->clip_region.w, 300);
    const sprite_instance* both = gfx_debug_record(1);
    EXPECT_FLOAT_EQ(both->clip_region.x, 115);
    EXPECT_FLOAT_EQ(both->clip_region.z, 5);
    EXPECT_FLOAT_EQ(both->clip_region.w, 20);
    const sprite_instance* disjoint = gfx_debug_record(2);
    EXPECT_LT(disjoint->clip_region.z, 0);
    gfx_draw_end();
    expect_pixels(
        {{115, 100, RED}, {105, 100, GL_FIXTURE_CLEAR}, {125, 100, GL_FIXTURE_CLEAR}, {100, 130, GL_FIXTURE_CLEAR}});
}

TEST_F(GraphicsTest, BeginDropsClipsLeftFromTheLastBatch) {
    gfx_draw_begin(nullptr);
    vec2 c = {10, 10}, h = {1, 1};
    gfx_push_clip(&c, &h);
    gfx_draw_end();
    gfx_draw_begin(nullptr);
    draw_quad(gfx_white_texture(), {400, 300}, {5, 5}, 0, RED_TINT);
    gfx_draw_end();
    EXPECT_EQ(gl_read_pixel(400, 300), RED);
}

// An eighth-turned square (a diamond reaching 56.6
// pixels from its centre along the axes) under a clip that keeps x 200..260.
// The rows draw it with the camera off, through the camera (clips stay in
// window pixels), and under a clip wider than the window, which cuts nothing.
TEST_F(GraphicsTest, ClippedRotatedSpriteKeepsOnlyItsPixelsInsideTheClip) {
    struct clip_case {
        const char* name;
        bool camera;
        vec2 centre, half;  // of the quad, in the units drawn
        vec2 clip_centre, clip_half;
        std::vector<pixel_case> expected;
    };
    const std::vector<pixel_case> cut = {
        {210, 200, RED},
        {250, 200, RED},
        {205, 150, RED},               // in the diamond and the clip
        {190, 200, GL_FIXTURE_CLEAR},  // in the diamond, left of the clip
        {235, 235, GL_FIXTURE_CLEAR},  // in the clip, beyond the turned edge
        {258, 200, GL_FIXTURE_CLEAR},  // past the diamond's right corner
    };
    const clip_case cases[] = {
        {"camera off", false, {200, 200}, {40, 40}, {230, 200}, {30, 60}, cut},
        {"through the camera", true, {100, 100}, {20, 20}, {230, 200}, {30, 60}, cut},
        {"clip wider than the window",
         false,
         {200, 200},
         {40, 40},
         {400, 300},
         {420, 320},
         {{190, 200, RED}, {250, 200, RED}, {235, 235, GL_FIXTURE_CLEAR}}},
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear();
        const vec2 offset = {0, 0}, zoom = {2, 2};
        gfx_set_camera(&offset, &zoom);
        gfx_camera_set_enabled(c.camera);
        gfx_draw_begin(nullptr);
        gfx_push_clip(&c.clip_centre, &c.clip_half);
        draw_quad(gfx_white_texture(), c.centre, c.half, (float)M_PI_4, RED_TINT);
        gfx_pop_clip();
        gfx_draw_end();
        gfx_camera_set_enabled(false);
        expect_pixels(c.expected);
    }
}

// The stack holds 1024 entries with the window rectangle; one push more, or a
// pop of entry 0, is a caller bug that stops the program instead of writing
// outside the stack. Plain memory, so the dying child needs no GL context.
TEST(GraphicsClipStackDeathTest, OverflowAndPopOfTheWindowRectangleStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const vec2 centre = {1, 1}, half = {1, 1};
    // The threadsafe style re-runs only this test in the child, where no batch
    // has been opened: the depth is its start value, 1.
    EXPECT_DEATH(
        {
            for (int i = 0; i < GFX_CLIP_STACK_SIZE; i++) gfx_push_clip(&centre, &half);
        },
        "clip stack full");
    EXPECT_DEATH(gfx_pop_clip(), "pop of the window rectangle");
}

// --- instance buffer and statistics ---

TEST_F(GraphicsTest, RecordBeyondCapacityGrowsBufferAndEveryRecordDraws) {
    ASSERT_EQ(gfx_debug_sprite_capacity(), GFX_INITIAL_SPRITE_CAPACITY);
    constexpr int records = 1025;
    constexpr int columns = 50;
    // Each record is a 2 x 2 pixel quad whose colour encodes its index.
    auto colour_of = [](int i) { return vec4{(float)(i & 255) / 255.0f, (float)(i >> 8) / 255.0f, 1, 1}; };
    gfx_draw_begin(nullptr);
    for (int i = 0; i < records; i++) {
        const int row = i / columns;
        draw_quad(gfx_white_texture(), {(float)(i % columns) * 4 + 2, (float)row * 4 + 2}, {1, 1}, 0, colour_of(i));
        if (i == 1023) {
            EXPECT_EQ(gfx_debug_sprite_capacity(), 1024u);
        }
    }
    EXPECT_EQ(gfx_debug_sprite_capacity(), 2048u);
    int draws_before = gfx_debug_draw_count();
    gfx_draw_end();
    EXPECT_EQ(gfx_debug_draw_count(), draws_before + 1);  // still one draw for the whole batch
    EXPECT_EQ(gfx_debug_sprites_rendered(), records);
    for (int i = 0; i < records; i++) {
        rgba8 pixel = gl_read_pixel((i % columns) * 4 + 2, (i / columns) * 4 + 2);
        ASSERT_EQ(pixel, (rgba8{(uint8_t)(i & 255), (uint8_t)(i >> 8), 255, 255})) << "record " << i;
    }
}

// Records go to the GPU several an instance (four, or two in a clipped
// batch), the last instance padded; a batch of any count must not bring back
// the records an earlier, larger batch left behind it.
TEST_F(GraphicsTest, BatchOfAnyCountDrawsNoRecordLeftByAnEarlierBatch) {
    constexpr int earlier_records = 8;
    struct batch_case {
        int records;
        bool clipped;
    };
    const batch_case cases[] = {{1, false}, {2, false}, {3, false}, {5, false},
                                {6, false}, {7, false}, {1, true},  {3, true}};
    auto place = [](int i, float y) { return vec2{20.0f + 40.0f * (float)i, y}; };
    for (const batch_case& c : cases) {
        gfx_clear();
        gfx_draw_begin(nullptr);
        for (int i = 0; i < earlier_records; i++) draw_quad(gfx_white_texture(), place(i, 20), {8, 8}, 0, RED_TINT);
        gfx_draw_end();
        gfx_clear();
        gfx_draw_begin(nullptr);
        const vec2 clip_centre = {200, 100}, clip_half = {190, 90};  // cuts the target, holds every quad
        if (c.clipped) gfx_push_clip(&clip_centre, &clip_half);
        for (int i = 0; i < c.records; i++) draw_quad(gfx_white_texture(), place(i, 60), {8, 8}, 0, WHITE_TINT);
        gfx_draw_end();
        for (int i = 0; i < earlier_records; i++) {
            SCOPED_TRACE(testing::Message()
                         << c.records << " records" << (c.clipped ? ", clipped" : "") << ", place " << i);
            expect_pixels({{(int)place(i, 20).x, 20, GL_FIXTURE_CLEAR},
                           {(int)place(i, 60).x, 60, i < c.records ? WHITE : GL_FIXTURE_CLEAR}});
        }
    }
}

// One zoomed-out frame must not keep a huge buffer: a window of small frames
// gives the memory back, a window that still used a quarter or more keeps it.
TEST_F(GraphicsTest, TheInstanceBufferShrinksAfterAWindowOfSmallFrames) {
    auto batch = [](int records) {
        gfx_draw_begin(nullptr);
        for (int i = 0; i < records; i++) draw_quad(gfx_white_texture(), {50, 50}, {5, 5}, 0, WHITE_TINT);
        gfx_draw_end();
    };
    auto window_of_frames = [&](int big_frame_records) {
        for (uint32_t f = 0; f < GFX_SPRITE_SHRINK_FRAMES; f++) {
            gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
            batch(f == 3 ? big_frame_records : 10);
        }
    };
    gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
    batch(5000);
    ASSERT_EQ(gfx_debug_sprite_capacity(), 8192u);
    window_of_frames(3000);  // above a quarter of 8192
    EXPECT_EQ(gfx_debug_sprite_capacity(), 8192u);
    window_of_frames(1500);
    gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);  // the window closes at the next frame's start
    EXPECT_EQ(gfx_debug_sprite_capacity(), 4096u) << "twice the largest batch, in powers of two";
    window_of_frames(10);
    gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
    EXPECT_EQ(gfx_debug_sprite_capacity(), GFX_INITIAL_SPRITE_CAPACITY);
    gfx_clear();
    gfx_draw_begin(nullptr);
    draw_quad(gfx_white_texture(), {20, 20}, {10, 10}, 0, RED_TINT);
    gfx_draw_end();
    EXPECT_EQ(gl_read_pixel(20, 20), RED) << "the smaller buffer draws";
}

TEST_F(GraphicsTest, EmptyFlushMakesNoDrawAndLeavesBlendingOn) {
    gfx_tmap empty = gfx_tmap_new(SPRITE_TERRAIN, 2, 2, std::vector<int32_t>(4, 0).data());
    for (const gfx_tmap* tmap : {(const gfx_tmap*)nullptr, (const gfx_tmap*)&empty}) {
        gfx_draw_begin(tmap);
        gfx_draw_end();
        EXPECT_EQ(gfx_debug_draw_count(), 0);
        EXPECT_EQ(gfx_debug_sprites_rendered(), 0);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    gfx_tmap_free(&empty);
}

TEST_F(GraphicsTest, StatisticsCountDrawsAndSpritesUntilReset) {
    for (int batch = 0; batch < 3; batch++) {
        gfx_draw_begin(nullptr);
        for (int i = 0; i <= batch; i++) draw_quad(gfx_white_texture(), {50, 50}, {5, 5}, 0, WHITE_TINT);
        gfx_draw_end();
    }
    EXPECT_EQ(gfx_debug_draw_count(), 3);
    EXPECT_EQ(gfx_debug_sprites_rendered(), 6);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));  // a flush that drew switches blending off
    gfx_debug_reset();
    EXPECT_EQ(gfx_debug_draw_count(), 0);
    EXPECT_EQ(gfx_debug_sprites_rendered(), 0);
}

// --- batches that mix textures ---

// Each slot a one-pixel texture of its own colour, so any cell samples it.
constexpr rgba8 SLOT_COLOURS[GFX_TEXTURE_SLOTS] = {
    {200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {200, 200, 0, 255}, {0, 200, 200, 255}};
constexpr rgba8 NO_TEXTURE = {0, 0, 0, 255};  // what a unit without a complete texture samples

// Batches with different sets of slots, one after another, so that a record
// sampling another slot's texture, or a batch drawn with the table of the
// batch before it, shows a wrong colour. Slots 5 and 9 have no texture.
TEST_F(GraphicsTest, BatchesMixingTexturesSampleEachRecordsOwnSlot) {
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) gl_install_texture(slot, 1, 1, {SLOT_COLOURS[slot]});
    const std::vector<std::vector<int32_t>> batches = {
        {4, 0}, {1}, {0, 4}, {1, 4, 1}, {0, 1, 2, 3, 4}, {3, 2}, {5, 0}, {9, 1},
    };
    auto expected_colour = [](int32_t slot) { return slot < GFX_TEXTURE_SLOTS ? SLOT_COLOURS[slot] : NO_TEXTURE; };
    for (size_t b = 0; b < batches.size(); b++) {
        gfx_draw_begin(nullptr);
        for (size_t r = 0; r < batches[b].size(); r++) {
            const sprite cell = {batches[b][r], {0, 0}, {1, 1}};
            draw_quad(&cell, {20.0f + 30.0f * (float)r, 20.0f + 30.0f * (float)b}, {10, 10}, 0, WHITE_TINT);
        }
        gfx_draw_end();
    }
    EXPECT_EQ(gfx_debug_draw_count(), (int)batches.size());  // still one draw per batch
    for (size_t b = 0; b < batches.size(); b++) {
        for (size_t r = 0; r < batches[b].size(); r++) {
            const int x = 20 + 30 * (int)r, y = 20 + 30 * (int)b;
            EXPECT_EQ(gl_read_pixel(x, y), expected_colour(batches[b][r])) << "batch " << b << " record " << r;
        }
    }
}

// Every pixel of the frame, bottom row first.
std::vector<rgba8> read_frame() {
    std::vector<rgba8> frame((size_t)GL_FIXTURE_WIDTH * GL_FIXTURE_HEIGHT);
    glReadPixels(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

// The start-up frame draws batches of up to three textures with one program;
// a scene of every kind of batch (one, two and three textures, clipped and
// not, turned, reaching the window's edges) must come out the same as in any
// other frame, pixel for pixel, and the frame after it draws as before.
TEST_F(GraphicsTest, StartUpFrameDrawsTheSamePixelsAsAnyOtherFrame) {
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) gl_install_texture(slot, 1, 1, {SLOT_COLOURS[slot]});
    struct batch {
        std::vector<int32_t> slots;
        bool clipped;
    };
    const std::vector<batch> batches = {
        {{3}, false}, {{3, 4}, true},     {{4}, true},           {{0, 2}, false},      {{1, 4, 2}, true},
        {{2}, false}, {{0, 3, 4}, false}, {{0, 1, 3, 4}, false}, {{4, 1, 0, 3}, true},
    };
    std::vector<int> programs;  // of the frame before each, as each frame starts
    auto draw_scene = [&] {
        gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
        programs.push_back(gfx_debug_sprite_programs_last_frame());
        gfx_clear();
        for (size_t b = 0; b < batches.size(); b++) {
            gfx_draw_begin(nullptr);
            const vec2 clip_centre = {400, 300}, clip_half = {300, 40.0f + 30.0f * (float)b};
            if (batches[b].clipped) gfx_push_clip(&clip_centre, &clip_half);
            for (size_t r = 0; r < batches[b].slots.size(); r++) {
                const sprite cell = {batches[b].slots[r], {0, 0}, {1, 1}};
                const vec2 centre = {60.0f + 85.0f * (float)b, 100.0f + 160.0f * (float)r};
                draw_quad(&cell, centre, {70, 70}, 0.3f * (float)(b + r), WHITE_TINT);
            }
            if (batches[b].clipped) gfx_pop_clip();
            gfx_draw_end();
        }
        // One unclipped quad over the whole window: its edge pixels stay drawn.
        gfx_draw_begin(nullptr);
        draw_quad(gfx_white_texture(), {400, 300}, {400, 300}, 0, {1, 1, 1, 0.25f});
        gfx_draw_end();
        return read_frame();
    };
    const std::vector<rgba8> usual = draw_scene();
    gfx_start_up_frame();
    const std::vector<rgba8> start_up = draw_scene();
    const std::vector<rgba8> after = draw_scene();
    // One program for every batch of up to three textures, one for each of
    // the two kinds of four (clipped and not).
    EXPECT_EQ(programs[2], 3) << "sprite programs of the start-up frame";
    for (size_t i = 0; i < usual.size(); i++) {
        const size_t x = i % GL_FIXTURE_WIDTH, row = i / GL_FIXTURE_WIDTH;
        ASSERT_EQ(start_up[i], usual[i]) << "start-up frame, pixel " << x << ", row " << row << " from the bottom";
        ASSERT_EQ(after[i], usual[i]) << "frame after it, pixel " << x << ", row " << row << " from the bottom";
    }
}

// Each slot's texel bytes, read back through a framebuffer.
std::vector<rgba8> read_texture(int32_t slot) {
    const texture_info* info = gfx_texture(slot);
    std::vector<rgba8> texels((size_t)info->width * (size_t)info->height);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, info->gl_name, 0);
    glReadPixels(0, 0, info->width, info->height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return texels;
}

// Textures decoded ahead on the worker thread end up in the same slots with
// the same texels, and the terrain's opaque cells found from them, as when
// gfx_init decodes them itself.
TEST_F(GraphicsTest, PrefetchedTexturesLoadAsThoseDecodedAtInit) {
    struct loaded {
        std::vector<rgba8> texels[GFX_TEXTURE_SLOTS];
        std::vector<bool> opaque_tiles;
    };
    auto reload = [](bool prefetched) {
        gfx_end();
        if (prefetched) gfx_prefetch_textures();
        gfx_init();
        loaded out;
        for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
            EXPECT_NE(gfx_texture(slot)->gl_name, 0u) << "slot " << slot;
            out.texels[slot] = read_texture(slot);
        }
        for (int32_t value = 1; value <= 256; value++)
            out.opaque_tiles.push_back(gfx_tile_is_opaque(SPRITE_TERRAIN, value));
        return out;
    };
    const loaded plain = reload(false);
    const loaded prefetched = reload(true);
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++)
        EXPECT_TRUE(prefetched.texels[slot] == plain.texels[slot]) << "slot " << slot;
    EXPECT_EQ(prefetched.opaque_tiles, plain.opaque_tiles);
    gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);  // the new init's target, for the tests after this one
}

// The warm heap's allocator thresholds do not outlive start-up: once the
// textures are uploaded a large block is mapped on its own (so its free gives
// it back), and once the start-up frame is drawn freed heap at the top goes
// back too. mallinfo2 describes glibc's own allocator, which the sanitizers
// replace.
#if defined(__SANITIZE_ADDRESS__)
#define GRAPHICS_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAPHICS_TEST_OWN_ALLOCATOR 1
#endif
#endif
TEST_F(GraphicsTest, StartUpHeapThresholdsEndWithTheStartUpFrame) {
#if !defined(__GLIBC__) || defined(GRAPHICS_TEST_OWN_ALLOCATOR)
    GTEST_SKIP() << "glibc's allocator only";
#else
    constexpr size_t LARGE_BYTES = 32u << 20;  // more than the heap has free, less than the warm heap's threshold
    constexpr size_t SMALL_BYTES = 64u << 10;  // under any mmap threshold
    constexpr int SMALL_BLOCKS = 64;           // 4 MB of heap at the top
    gfx_end();
    gfx_prefetch_textures();
    gfx_start_up_frame();
    gfx_init();
    const size_t mapped_before = mallinfo2().hblks;
    void* volatile large = malloc(LARGE_BYTES);  // volatile: a malloc and free of an unused block may be left out
    EXPECT_EQ(mallinfo2().hblks, mapped_before + 1) << "a 32 MB block after the upload comes from the heap";
    free(large);
    gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);  // the start-up frame
    gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);  // the next frame
    std::vector<void*> blocks;
    for (int i = 0; i < SMALL_BLOCKS; i++) blocks.push_back(malloc(SMALL_BYTES));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) free(*it);
    EXPECT_LT(mallinfo2().keepcost, SMALL_BYTES * SMALL_BLOCKS / 4)
        << "4 MB freed at the top of the heap stay in the process";
#endif
}

// --- sprite table ---

TEST_F(GraphicsTest, SpriteTableCells) {
    struct cell_case {
        int32_t type, col, row;
        sprite expected;
    };
    const cell_case cases[] = {
        {SPRITE_UI, 0, 0, {3, {0, 0}, {0.125f, 0.125f}}},
        {SPRITE_UI, 4, 2, {3, {0.5f, 0.25f}, {0.125f, 0.125f}}},
        {SPRITE_TERRAIN, 3, 2, {1, {0.1875f, 0.125f}, {0.0625f, 0.0625f}}},
        {SPRITE_ENTITIES, 15, 15, {0, {0.9375f, 0.9375f}, {0.0625f, 0.0625f}}},
    };
    for (const cell_case& c : cases) {
        sprite s;
        get_sprite(&s, c.type, c.col, c.row);
        EXPECT_EQ(s.texture, c.expected.texture);
        EXPECT_FLOAT_EQ(s.tex_position.x, c.expected.tex_position.x);
        EXPECT_FLOAT_EQ(s.tex_position.y, c.expected.tex_position.y);
        EXPECT_FLOAT_EQ(s.tex_size.x, c.expected.tex_size.x);
        EXPECT_FLOAT_EQ(s.tex_size.y, c.expected.tex_size.y);
        if (c.type != SPRITE_UI) continue;
        // The tables made at compile time name the same cell, to the bit.
        const sprite made = gfx_ui_cell(c.col, c.row);
        EXPECT_EQ(made.texture, s.texture);
        EXPECT_EQ(made.tex_position.x, s.tex_position.x);
        EXPECT_EQ(made.tex_position.y, s.tex_position.y);
        EXPECT_EQ(made.tex_size.x, s.tex_size.x);
        EXPECT_EQ(made.tex_size.y, s.tex_size.y);
    }
    int rows = 0, cols = 0;
    EXPECT_EQ(gfx_sprite_count_rows_cols(SPRITE_UI, &rows, &cols), 8);
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(cols, 8);
    const sprite* white = gfx_white_texture();
    EXPECT_EQ(white->texture, 3);
    EXPECT_FLOAT_EQ(white->tex_size.x, 1.0f / 8);
}

// --- tile map layers ---

// Every chunk's instances, chunk after chunk.
std::vector<tile_instance> read_tiles(const gfx_tmap* tmap) {
    std::vector<tile_instance> tiles;
    for (int32_t c = 0; c < tmap->chunks_x * tmap->chunks_y; c++) {
        const gfx_tmap_chunk* chunk = &tmap->chunks[c];
        if (chunk->count == 0) continue;
        const size_t first = tiles.size();
        tiles.resize(first + (size_t)chunk->count);
        gfx_debug_tmap_records(chunk, &tiles[first]);
    }
    return tiles;
}

TEST_F(GraphicsTest, TileMapKeepsOnlyNonEmptyTilesRowByRow) {
    const int32_t grid[4] = {0, 1, 17, 0};
    gfx_tmap tmap = gfx_tmap_new(SPRITE_TERRAIN, 2, 2, grid);
    EXPECT_EQ(tmap.count, 2);
    EXPECT_EQ(tmap.sprite_type, SPRITE_TERRAIN);
    std::vector<tile_instance> tiles = read_tiles(&tmap);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].x, 1);
    EXPECT_EQ(tiles[0].y, 0);
    EXPECT_EQ(tiles[0].cell_col, 0);
    EXPECT_EQ(gfx_tmap_record_row(tiles[0]), 0);
    EXPECT_EQ(tiles[1].x, 0);
    EXPECT_EQ(tiles[1].y, 1);
    EXPECT_EQ(tiles[1].cell_col, 0);
    EXPECT_EQ(gfx_tmap_record_row(tiles[1]), 1);

    const int32_t last_cell[1] = {256};
    gfx_tmap last = gfx_tmap_new(SPRITE_TERRAIN, 1, 1, last_cell);
    std::vector<tile_instance> last_tiles = read_tiles(&last);
    ASSERT_EQ(last_tiles.size(), 1u);
    EXPECT_EQ(last_tiles[0].cell_col, 15);
    EXPECT_EQ(gfx_tmap_record_row(last_tiles[0]), 15);

    gfx_tmap none = gfx_tmap_new(SPRITE_TERRAIN, 0, 5, grid);
    EXPECT_EQ(none.count, 0);

    GLuint texture = tmap.chunks[0].texture;
    gfx_tmap_free(&tmap);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_TRUE(glIsTexture(last.chunks[0].texture));
    gfx_tmap_free(&last);
    gfx_tmap_free(&none);
}

// Tile values come from map files, so any 32-bit value must map to a cell
// without overflow: (v - 1) mod and div the column count, with C's truncation.
TEST_F(GraphicsTest, TileValuesAtTheEdgesOfTheirRangeMapToCells) {
    struct value_case {
        int32_t value;
        double cell_col, cell_row;
        uint32_t orientation;
    };
    const value_case cases[] = {
        {1, 0, 0, 0},
        {16, 15, 0, 0},
        {17, 0, 1, 0},
        {256, 15, 15, 0},
        {257, 0, 16, 0},               // beyond the sheet: the caller's values are not clamped
        {INT32_MAX, 14, 16777215, 7},  // the largest id, every orientation bit
        {MAP_TILE_FLIP_H | 17, 0, 1, 4},
        {MAP_TILE_FLIP_D | MAP_TILE_FLIP_V | 256, 15, 15, 3},
        {-1, -2, 0, 0},
        {INT32_MIN, -1, -134217728, 0},  // v - 1 does not fit 32 bits
    };
    for (const value_case& c : cases) {
        gfx_tmap tmap = gfx_tmap_new(SPRITE_TERRAIN, 1, 1, &c.value);
        std::vector<tile_instance> tiles = read_tiles(&tmap);
        ASSERT_EQ(tiles.size(), 1u) << c.value;
        EXPECT_EQ(tiles[0].cell_col, (float)c.cell_col) << c.value;
        EXPECT_EQ(gfx_tmap_record_row(tiles[0]), (int32_t)c.cell_row) << c.value;
        EXPECT_EQ(gfx_tmap_record_orientation(tiles[0]), c.orientation) << c.value;
        gfx_tmap_free(&tmap);
    }
}

TEST_F(GraphicsTest, TileMapDrawsItsCellsBeneathTheBatchSprites) {
    const int32_t grid[6] = {0, 1, 17, 0, 256, 0};  // 2 x 3
    gfx_tmap tmap = gfx_tmap_new(SPRITE_TERRAIN, 2, 3, grid);
    vec2 offset = {0, 0}, zoom = {32, 32};
    gfx_set_camera(&offset, &zoom);
    gfx_camera_set_enabled(true);
    gfx_draw_begin(&tmap);
    // A sprite over the lower half of tile (0, 1) in the same batch.
    draw_quad(gfx_white_texture(), {0.5f, 1.75f}, {0.5f, 0.25f}, 0, RED_TINT);
    gfx_draw_end();
    EXPECT_EQ(gfx_debug_draw_count(), 2);  // the tile map and the sprites
    EXPECT_EQ(gfx_debug_sprites_rendered(), 1);
    expect_pixels({
        {48, 16, terrain_cell_colour(0, 0)},    // tile (1, 0), value 1
        {16, 36, terrain_cell_colour(0, 1)},    // tile (0, 1), value 17, upper half
        {16, 60, RED},                          // its lower half under the sprite
        {16, 80, terrain_cell_colour(15, 15)},  // tile (0, 2), value 256
        {16, 16, GL_FIXTURE_CLEAR},             // empty tiles draw nothing
        {48, 48, GL_FIXTURE_CLEAR},
        {80, 16, GL_FIXTURE_CLEAR},  // beyond the grid
    });
    gfx_tmap_free(&tmap);
}

// --- turned tiles ---

// Terrain sheet of 4 x 4-texel cells (64 x 64) whose first cell has sixteen
// different texels, so any wrong mirror or turn shows; the rest are grey.
constexpr int TURN_TEXELS = 4;
rgba8 turn_texel_colour(int tx, int ty) {
    return {(uint8_t)(40 + tx * 60), (uint8_t)(40 + ty * 60), 90, 255};
}
void install_turn_sheet() {
    std::vector<rgba8> pixels;
    for (int y = 0; y < 16 * TURN_TEXELS; y++)
        for (int x = 0; x < 16 * TURN_TEXELS; x++)
            pixels.push_back(x < TURN_TEXELS && y < TURN_TEXELS ? turn_texel_colour(x, y) : rgba8{128, 128, 128, 255});
    gl_install_texture(SPRITE_TERRAIN, 16 * TURN_TEXELS, 16 * TURN_TEXELS, pixels);
}

// What the reference drawer expects at the centre of shown texel (i, j) of a
// tile lying with that orientation: the picture's texel the record's bits name.
rgba8 turned_reference(uint32_t orientation, int i, int j) {
    float su = 0, sv = 0;
    map_tile_source_point(orientation, ((float)i + 0.5f) / TURN_TEXELS, ((float)j + 0.5f) / TURN_TEXELS, &su, &sv);
    return turn_texel_colour((int)(su * TURN_TEXELS), (int)(sv * TURN_TEXELS));
}

// The eight orientations of tile 1 in cell (1, 1), through each drawer: the
// chunk's quads (a zoom the cell lookup refuses), the chunk's cell lookup
// (a whole zoom), and a sprite quad, each texel against the reference.
TEST_F(GraphicsTest, EveryOrientationDrawsThePictureTheReferenceDrawerDoes) {
    install_turn_sheet();
    enum path { QUADS, CELLS, SPRITE };
    struct path_case {
        path how;
        float zoom;
        const char* name;
    };
    const path_case paths[] = {
        {QUADS, 30.5f, "chunk quads"}, {CELLS, 32.0f, "chunk cell lookup"}, {SPRITE, 30.5f, "sprite"}};
    for (const path_case& p : paths) {
        for (uint32_t orientation = 0; orientation < 8; orientation++) {
            gfx_clear();
            const int32_t grid[4] = {0, 0, 0, map_tile_join(1, orientation)};
            gfx_tmap tmap = gfx_tmap_new(SPRITE_TERRAIN, 2, 2, grid);
            const vec2 offset = {0, 0}, zoom = {p.zoom, p.zoom};
            gfx_set_camera(&offset, &zoom);
            gfx_camera_set_enabled(true);
            gfx_debug_reset();
            gfx_draw_begin(p.how == SPRITE ? nullptr : &tmap);
            if (p.how == SPRITE) {
                sprite cell;
                get_sprite(&cell, SPRITE_TERRAIN, 0, 0);
                const vec2 centre = {1.5f, 1.5f}, half = {0.5f, 0.5f};
                const vec4 white = {1, 1, 1, 1};
                gfx_draw_tile_rect(&cell, &centre, &half, orientation, &white);
            }
            gfx_draw_end();
            EXPECT_EQ(gfx_debug_tmap_cell_draws(), p.how == CELLS ? 1 : 0) << p.name;
            for (int j = 0; j < TURN_TEXELS; j++)
                for (int i = 0; i < TURN_TEXELS; i++) {
                    const float texel = p.zoom / TURN_TEXELS;
                    const int x = (int)(p.zoom + ((float)i + 0.5f) * texel),
                              y = (int)(p.zoom + ((float)j + 0.5f) * texel);
                    const rgba8 expected = turned_reference(orientation, i, j);
                    EXPECT_TRUE(gl_near(gl_read_pixel(x, y), expected))
                        << p.name << ", orientation " << orientation << ", shown texel (" << i << ", " << j
                        << "): " << gl_read_pixel(x, y) << ", expected " << expected;
                }
            gfx_tmap_free(&tmap);
        }
    }
}

// --- camera, projection and target ---

TEST_F(GraphicsTest, ProjectionWindowRectangleAndTargetFollowTheWindowSize) {
    struct size_case {
        int32_t width, height;
        int32_t target_width, target_height;
    };
    const size_case cases[] = {{800, 600, 200, 150}, {801, 601, 200, 150}, {1024, 768, 256, 192}};
    for (const size_case& c : cases) {
        gfx_make_framebuffers(c.width, c.height);
        const mat4* p = gfx_debug_projection();
        EXPECT_FLOAT_EQ(p->m[0], 2.0f / (float)c.width);
        EXPECT_FLOAT_EQ(p->m[5], -2.0f / (float)c.height);
        EXPECT_FLOAT_EQ(p->m[10], -1);
        EXPECT_FLOAT_EQ(p->m[12], -1);
        EXPECT_FLOAT_EQ(p->m[13], 1);
        EXPECT_FLOAT_EQ(p->m[15], 1);
        int32_t tw = 0, th = 0;
        gfx_debug_target_size(&tw, &th);
        EXPECT_EQ(tw, c.target_width);
        EXPECT_EQ(th, c.target_height);
        vec4 window;
        gfx_window_rectangle(&window);
        EXPECT_FLOAT_EQ(window.x, c.width * 0.5f);
        EXPECT_FLOAT_EQ(window.w, c.height * 0.5f);
    }
    gfx_make_framebuffers(800, 600);
    EXPECT_FLOAT_EQ(gfx_debug_projection()->m[0], 0.0025f);
    EXPECT_FLOAT_EQ(gfx_debug_projection()->m[5], -0.0033333334f);
}

TEST_F(GraphicsTest, ResizeRecreatesTheTargetAndReportsItsStatus) {
    testing::internal::CaptureStdout();
    gfx_make_framebuffers(800, 600);  // same size as the fixture's frame
    std::string same = testing::internal::GetCapturedStdout();
    EXPECT_EQ(same, "");

    testing::internal::CaptureStdout();
    gfx_make_framebuffers(640, 480);
    std::string resized = testing::internal::GetCapturedStdout();
    EXPECT_EQ(resized, "framebuffer status GL_FRAMEBUFFER_COMPLETE\n");
    gfx_setup_draw_framebuffers();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_NE(fbo, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 160);
    EXPECT_EQ(viewport[3], 120);
    // The attachment is a new texture of a quarter of the new size.
    GLint attached = 0, texture_width = 0, texture_height = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    glBindTexture(GL_TEXTURE_2D, (GLuint)attached);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texture_width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texture_height);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(texture_width, 160);
    EXPECT_EQ(texture_height, 120);
    gfx_end_draw_framebuffers();
    gfx_make_framebuffers(800, 600);
    glViewport(0, 0, 800, 600);
}

TEST_F(GraphicsTest, PostPassShowsTheTargetOverTheWholeViewport) {
    testing::internal::CaptureStdout();
    gfx_make_framebuffers(800, 600);
    testing::internal::GetCapturedStdout();
    gfx_setup_draw_framebuffers();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gfx_draw_begin(nullptr);
    // Drawn at window scale into the quarter target: shows as the top-left quarter.
    draw_quad(gfx_white_texture(), {200, 150}, {200, 150}, 0, RED_TINT);
    gfx_draw_end();
    gfx_end_draw_framebuffers();
    gfx_clear();
    gfx_render_present();
    expect_pixels({{100, 100, RED}, {700, 100, {0, 0, 0, 255}}, {100, 500, {0, 0, 0, 255}}});
}

TEST_F(GraphicsTest, CameraConversionsUseTheLastCameraEvenWhenOff) {
    vec2 offset = {400 - 32 * 15, 300 - 32 * 15}, zoom = {32, 32};
    gfx_set_camera(&offset, &zoom);
    gfx_camera_set_enabled(false);
    vec2 world = {15, 15}, pixel, back;
    gfx_world_to_pixel(&world, &pixel);
    EXPECT_FLOAT_EQ(pixel.x, 400);
    EXPECT_FLOAT_EQ(pixel.y, 300);
    gfx_pixel_to_world(&pixel, &back);
    EXPECT_FLOAT_EQ(back.x, 15);
    EXPECT_FLOAT_EQ(back.y, 15);
}

// --- the desktop fallback ---

// The same shader files on a desktop 3.3 core context, as the game falls back to.
class GraphicsDesktopTest : public GraphicsTest {
protected:
    static void SetUpTestSuite() {
        testing::internal::CaptureStdout();
        open_context(SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
        shader_messages = testing::internal::GetCapturedStdout();
    }
    static inline std::string shader_messages;
};

TEST_F(GraphicsDesktopTest, ShadersBuildAndQuadsAndTilesDraw) {
    ASSERT_TRUE(ugl_context_is_desktop()) << (const char*)glGetString(GL_VERSION);
    EXPECT_EQ(shader_messages.find("Error"), std::string::npos) << shader_messages;
    const int32_t grid[1] = {17};
    gfx_tmap tmap = gfx_tmap_new(SPRITE_TERRAIN, 1, 1, grid);
    vec2 offset = {0, 0}, zoom = {32, 32};
    gfx_set_camera(&offset, &zoom);
    gfx_camera_set_enabled(true);
    gfx_draw_begin(&tmap);
    draw_quad(&WHOLE_QUADRANT_IMAGE, {4, 4}, {-1, 1}, 0, WHITE_TINT);  // mirrored, pixels [96, 160)
    gfx_draw_end();
    expect_pixels(
        {{16, 16, terrain_cell_colour(0, 1)}, {112, 112, GREEN}, {144, 112, RED}, {200, 200, GL_FIXTURE_CLEAR}});
    gfx_tmap_free(&tmap);
}
