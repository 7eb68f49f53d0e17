// Graphics scene: draw order within and across layers, tile maps beneath
// their layer's objects, deferred deletion and id reuse, animation frames,
// replacing a layer's tile map, and reset. Pixels are read back from a real
// offscreen GLES context.
#include "graphics_scene.hpp"

#include "gl_fixture.hpp"
#include "graphics_tmap.hpp"
#include "map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every channel is 0 or 255, so the colours pass through float without loss and lie much further
// from each other and from the clear colour than gl_near's tolerance of 2.
constexpr rgba8 RED = {255, 0, 0, 255};
constexpr rgba8 GREEN = {0, 255, 0, 255};
constexpr rgba8 BLUE = {0, 0, 255, 255};
constexpr rgba8 YELLOW = {255, 255, 0, 255};
constexpr rgba8 CYAN = {0, 255, 255, 255};

// Sprite tints are floats from 0 to 1. Multiplied with the white sheet they give back the 8-bit
// colour that the tests read from the frame.
vec4 color_of(rgba8 c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// A solid square: the white top-left cell of the UI sheet, tinted.
uint32_t make_box(int32_t layer, rgba8 color, vec2 centre, vec2 half = {10, 10}) {
    // The new object's payload is filled in through the pointer before any draw. The sizes are
    // half extents: the default of 10 around (100, 100) covers 90 to 110 on both axes, so reading
    // the centre pixel stays well clear of the edges.
    uint32_t id = gfx_scene_new_obj(layer, GFX_SCENE_SPR);
    scene_spr* spr = gfx_scene_spr(id);
    *spr = {SPRITE_UI, 0, 0, 0.0f, centre, half, color_of(color)};
    return id;
}

class Scene : public GlTest {
protected:
    // This hides the base function of the same name, so it has to be called explicitly, and first:
    // installing textures and setting up the scene both need the GL context and the renderer it
    // creates.
    static void SetUpTestSuite() {
        GlTest::SetUpTestSuite();
        gl_install_white_ui_texture();
        // Terrain sheet of 16 x 16 one-pixel cells: tile 1 is yellow, tile 2 cyan.
        std::vector<rgba8> terrain(16 * 16, rgba8{0, 0, 0, 0});
        terrain[0] = YELLOW;
        terrain[1] = CYAN;
        gl_install_texture(SPRITE_TERRAIN, 16, 16, terrain);
        gfx_scene_setup();
    }
    // The scene and camera are shared by the whole suite, so both are put back before each test.
    // Without the identity camera, a zoom of 20 set by an earlier test would carry over.
    void SetUp() override {
        GlTest::SetUp();
        gfx_scene_reset();
        vec2 origin{0, 0}, zoom{1, 1};
        gfx_set_camera(&origin, &zoom);
    }
    void TearDown() override { gfx_scene_reset(); }

    // The counters are cleared just before the draw, so the draw and sprite counts a test reads
    // afterwards belong to this frame alone.
    static void draw_frame() {
        gfx_clear();
        gfx_debug_reset();
        gfx_scene_draw();
    }
};

// --- draw order ---

TEST_F(Scene, OlderObjectCoversNewerOneInItsLayer) {
    // Both boxes lie on the same spot, so only their order of creation decides the pixel. Both
    // count as rendered although one is hidden, and they share a single draw call.
    make_box(0, RED, {100, 100});
    make_box(0, GREEN, {100, 100});
    draw_frame();
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 100), RED)) << gl_read_pixel(100, 100);
    EXPECT_EQ(gfx_debug_draw_count(), 1) << "one batch for the one non-empty layer";
    EXPECT_EQ(gfx_debug_sprites_rendered(), 2);
}

TEST_F(Scene, HigherLayerCoversLowerWhateverTheCreationOrder) {
    make_box(5, BLUE, {200, 100});
    make_box(0, RED, {200, 100});
    make_box(63, GREEN, {300, 100});
    make_box(62, RED, {300, 100});
    draw_frame();
    EXPECT_TRUE(gl_near(gl_read_pixel(200, 100), BLUE)) << gl_read_pixel(200, 100);
    EXPECT_TRUE(gl_near(gl_read_pixel(300, 100), GREEN)) << gl_read_pixel(300, 100);
    // Layers 0, 5, 62 and 63 hold one box each, and a batch does not span layers, which makes four
    // draws.
    EXPECT_EQ(gfx_debug_draw_count(), 4);
}

TEST_F(Scene, TileMapsLieBeneathTheirLayerAndAboveLowerLayers) {
    // At zoom 20 with the origin at 0, one world unit is 20 pixels and column k has its centre at
    // x = 20k + 10, so the four columns are read at 10, 30, 50 and 70. Tile value 0 leaves a cell
    // empty, which is why the last column shows the clear colour.
    vec2 origin{0, 0}, zoom{20, 20};
    gfx_set_camera(&origin, &zoom);
    gfx_camera_set_enabled(true);
    const int32_t layer8[4] = {1, 1, 1, 0};
    const int32_t layer40[4] = {0, 0, 2, 0};
    gfx_scene_set_tilemap(8, SPRITE_TERRAIN, 4, 1, layer8);
    gfx_scene_set_tilemap(40, SPRITE_TERRAIN, 4, 1, layer40);
    make_box(0, GREEN, {0.5f, 0.5f}, {0.5f, 0.5f});  // under layer 8's tile
    make_box(8, RED, {1.5f, 0.5f}, {0.5f, 0.5f});    // over layer 8's tile
    make_box(8, RED, {2.5f, 0.5f}, {0.5f, 0.5f});    // under layer 40's tile
    draw_frame();
    EXPECT_TRUE(gl_near(gl_read_pixel(10, 10), YELLOW)) << gl_read_pixel(10, 10);
    EXPECT_TRUE(gl_near(gl_read_pixel(30, 10), RED)) << gl_read_pixel(30, 10);
    EXPECT_TRUE(gl_near(gl_read_pixel(50, 10), CYAN)) << gl_read_pixel(50, 10);
    EXPECT_TRUE(gl_near(gl_read_pixel(70, 10), GL_FIXTURE_CLEAR)) << gl_read_pixel(70, 10);
    // Layer 0 sprites, layer 8 tile map and sprites, layer 40 tile map.
    EXPECT_EQ(gfx_debug_draw_count(), 4);
    gfx_camera_set_enabled(false);
}

// --- deletion ---

TEST_F(Scene, DeletedObjectStaysReadableUntilTheDrawThatDropsIt) {
    uint32_t a = make_box(0, RED, {100, 100});
    uint32_t b = make_box(0, GREEN, {100, 100});
    // Deleting only marks the object. The next draw unlinks it before drawing and frees its id, so
    // a caller may still read the payload until then, but must not keep the id afterwards, because
    // a new object can receive it.
    gfx_scene_del_obj(a);
    EXPECT_EQ(gfx_scene_spr(a)->color.x, 1.0f) << "payload readable until the next draw";
    draw_frame();
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 100), GREEN)) << "deleted in this frame, so not drawn";
    EXPECT_EQ(gfx_debug_sprites_rendered(), 1);
    EXPECT_EQ(gfx_scene_new_obj(0, GFX_SCENE_SPR), a) << "a cleaned id is reused";
    EXPECT_NE(b, a);
}

TEST_F(Scene, DeletingTheHeadOrTheOnlyObjectRelinksTheLayers) {
    // The newest object is the head of its layer's list and the oldest is the tail. Deleting the
    // blue box therefore moves the head, and deleting the only box in layer 2 must leave that
    // layer with no head at all.
    uint32_t oldest = make_box(0, RED, {100, 100});
    make_box(0, GREEN, {200, 100});
    uint32_t head = make_box(0, BLUE, {300, 100});
    uint32_t only = make_box(2, RED, {400, 100});
    gfx_scene_del_obj(head);
    gfx_scene_del_obj(only);
    draw_frame();
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 100), RED));
    EXPECT_TRUE(gl_near(gl_read_pixel(200, 100), GREEN));
    EXPECT_TRUE(gl_near(gl_read_pixel(300, 100), GL_FIXTURE_CLEAR));
    EXPECT_TRUE(gl_near(gl_read_pixel(400, 100), GL_FIXTURE_CLEAR));
    EXPECT_EQ(gfx_debug_draw_count(), 1) << "layer 2 is empty again";

    // The remaining list still links both ways: drop its tail, then its new head.
    gfx_scene_del_obj(oldest);
    draw_frame();
    EXPECT_EQ(gfx_debug_sprites_rendered(), 1);
    EXPECT_TRUE(gl_near(gl_read_pixel(200, 100), GREEN));
    uint32_t reused = gfx_scene_new_obj(1, GFX_SCENE_SPR);  // recycles a freed id on another layer
    *gfx_scene_spr(reused) = {SPRITE_UI, 0, 0, 0.0f, {500, 100}, {10, 10}, color_of(CYAN)};
    draw_frame();
    // The count covers the surviving green box and the recycled one. A link left over from the
    // id's former layer would lose a sprite or draw one twice.
    EXPECT_EQ(gfx_debug_sprites_rendered(), 2);
    EXPECT_TRUE(gl_near(gl_read_pixel(500, 100), CYAN));
}

// Neighbours deleted in one frame are unlinked one after another, in the order
// they were deleted: every order must leave the survivors linked both ways.
TEST_F(Scene, NeighboursDeletedInOneFrameLeaveTheSurvivorsLinked) {
    struct order_case {
        const char* name;
        std::vector<int> doomed;  // creation indices, in deletion order
    };
    // Index 4 is the newest box and so the head, index 0 the tail. In {1, 2, 3} each deletion
    // after the first has a neighbour that was unlinked moments before, and {4, 0, 2} leaves boxes
    // 1 and 3 without any original neighbour.
    const order_case cases[] = {
        {"middle run, oldest first", {1, 2, 3}}, {"middle run, newest first", {3, 2, 1}},
        {"head and its neighbour", {4, 3}},      {"tail and its neighbour", {0, 1}},
        {"every other one", {4, 0, 2}},          {"all of them", {2, 0, 4, 1, 3}},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_scene_reset();
        uint32_t ids[5];
        // Box i is centred at x = 50 + 100i, from 50 to 450, so no boxes overlap and each pixel
        // read below speaks for one box.
        for (int i = 0; i < 5; i++) ids[i] = make_box(0, RED, {50.0f + 100.0f * (float)i, 100});
        for (int i : c.doomed) gfx_scene_del_obj(ids[i]);
        draw_frame();
        for (int i = 0; i < 5; i++) {
            bool gone = std::find(c.doomed.begin(), c.doomed.end(), i) != c.doomed.end();
            EXPECT_TRUE(gl_near(gl_read_pixel(50 + 100 * i, 100), gone ? GL_FIXTURE_CLEAR : RED)) << "box " << i;
        }
        // Drop the survivors too, from the oldest, then add one: the layer holds it alone.
        for (int i = 0; i < 5; i++)
            if (std::find(c.doomed.begin(), c.doomed.end(), i) == c.doomed.end()) gfx_scene_del_obj(ids[i]);
        draw_frame();
        // In the "all of them" case the loop above deletes nothing and the layer is already empty.
        // In the others this draw drops the last survivors.
        EXPECT_EQ(gfx_debug_draw_count(), 0);
        make_box(0, GREEN, {50, 100});
        draw_frame();
        // A stale head or link would bring back an old box next to the new one and raise the count
        // above 1.
        EXPECT_EQ(gfx_debug_sprites_rendered(), 1);
    }
}

// --- animation ---

TEST_F(Scene, UpdateAdvancesAnimatedSpritesOnlyDeadOnesIncluded) {
    uint32_t still = make_box(0, RED, {10, 10});
    uint32_t walker = gfx_scene_new_obj(3, GFX_SCENE_ANIMSPR);
    *gfx_scene_animspr(walker) = {{0, 0}, {1, 1}, {1, 1, 1, 1}, 0.0f, 2, 0.25f, 5.0f};
    uint32_t dying = gfx_scene_new_obj(3, GFX_SCENE_ANIMSPR);
    *gfx_scene_animspr(dying) = {{0, 0}, {1, 1}, {1, 1, 1, 1}, 0.0f, 1, 0.0f, 5.0f};
    gfx_scene_del_obj(dying);
    // Half a second is added to the time of both animated sprites: 0.25 becomes 0.75 and 0 becomes
    // 0.5. The deleted one still advances, because it stays in the scene until a draw drops it.
    // The plain sprite's payload must remain untouched.
    gfx_scene_update(0.5f);
    EXPECT_FLOAT_EQ(gfx_scene_animspr(walker)->time, 0.75f);
    EXPECT_FLOAT_EQ(gfx_scene_animspr(dying)->time, 0.5f);
    EXPECT_EQ(gfx_scene_spr(still)->rotation, 0.0f);
    EXPECT_EQ(gfx_scene_spr(still)->position.x, 10.0f);
}

struct frame_case {
    int32_t animation;
    float frame_rate;
    float time;
    int32_t sprite_type, col;
};

TEST_F(Scene, AnimationFrameIsTruncatedTimeTimesRateModuloFrames) {
    // The frame is time times rate, cut to a whole number, modulo the frame count. With 2 frames
    // at rate 5, 0.39 gives 1.95, so frame 1; 0.4 gives 2, which wraps to 0; 1000.3 gives 5001, so
    // frame 1. A time of -0.3 would leave a remainder of -1, and 1.0e30 is too large for an
    // integer: both must fall back to frame 0.
    const frame_case cases[] = {
        {2, 5.0f, 0.0f, SPRITE_ENTITIES, 0},    {2, 5.0f, 0.19f, SPRITE_ENTITIES, 0},
        {2, 5.0f, 0.2f, SPRITE_ENTITIES, 1},    {2, 5.0f, 0.39f, SPRITE_ENTITIES, 1},
        {2, 5.0f, 0.4f, SPRITE_ENTITIES, 0},    {2, 5.0f, 1000.3f, SPRITE_ENTITIES, 1},
        {2, 0.0f, 0.7f, SPRITE_ENTITIES, 0},    {2, 5.0f, -0.3f, SPRITE_ENTITIES, 0},
        {1, 5.0f, 0.3f, SPRITE_ENTITIES, 0},    {0, 5.0f, 0.3f, SPRITE_UI, 0},
        {2, 5.0f, 1.0e30f, SPRITE_ENTITIES, 0},
    };
    for (const frame_case& c : cases) {
        // The lookup needs only the payload, so it is tested on a local value without a scene
        // object or a draw.
        scene_animspr anim{{0, 0}, {1, 1}, {1, 1, 1, 1}, 0.0f, c.animation, c.time, c.frame_rate};
        const anim_frame* frame = gfx_scene_anim_frame(&anim);
        EXPECT_EQ(frame->sprite_type, c.sprite_type) << c.animation << " at " << c.time;
        EXPECT_EQ(frame->col, c.col) << c.animation << " at " << c.time;
        EXPECT_EQ(frame->row, 0);
    }
}

TEST_F(Scene, AnimatedSpriteDrawsTheFrameOfItsTime) {
    // Two entity cells told apart by colour: cell (0, 0) red, cell (1, 0) green.
    std::vector<rgba8> entities(16 * 16, rgba8{0, 0, 0, 0});
    entities[0] = RED;
    entities[1] = GREEN;
    // The sheet stays in its slot after this test, since the textures are set up once per suite
    // and not restored between tests.
    gl_install_texture(SPRITE_ENTITIES, 16, 16, entities);
    uint32_t walker = gfx_scene_new_obj(0, GFX_SCENE_ANIMSPR);
    *gfx_scene_animspr(walker) = {{100, 100}, {10, 10}, {1, 1, 1, 1}, 0.0f, 2, 0.19f, 5.0f};
    draw_frame();
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 100), RED)) << gl_read_pixel(100, 100);
    // The time goes from 0.19 to 0.24, so time times rate passes from 0.95 to 1.2 and the frame
    // changes from 0 to 1.
    gfx_scene_update(0.05f);
    draw_frame();
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 100), GREEN)) << gl_read_pixel(100, 100);
}

// --- texts ---

// Glyph quads one text object records in one scene draw.
int text_sprites(char** base, int64_t offset) {
    // The object keeps the address of the caller's pointer, not the text, so that pointer must
    // stay alive until the last draw that uses the object.
    uint32_t id = gfx_scene_new_obj(0, GFX_SCENE_TEXT);
    *gfx_scene_text(id) = {base, offset, {100, 100}, {0.5f, 0.5f}, {1, 1, 1, 1}};
    gfx_debug_reset();
    gfx_scene_draw();
    int sprites = gfx_debug_sprites_rendered();
    // The deletion takes effect at the start of the next draw, so this object does not add to the
    // count of a later call.
    gfx_scene_del_obj(id);
    return sprites;
}

TEST_F(Scene, TextIsReadThroughItsBaseAtEveryDraw) {
    char empty[] = "";
    char short_text[] = "xxabc";
    char long_text[] = "abcdefgh";
    char* base = empty;
    EXPECT_EQ(text_sprites(&base, 0), 0) << "an empty text draws nothing";
    base = short_text;
    // Offset 2 skips "xx" and leaves "abc". The result is compared with a plain "abc" further down
    // and not with a fixed number, so the test does not depend on how many quads the font code
    // records for a character.
    int from_offset = text_sprites(&base, 2);
    EXPECT_GT(from_offset, 0);
    char abc[] = "abc";
    base = abc;
    EXPECT_EQ(text_sprites(&base, 0), from_offset) << "the offset skips the first bytes";
    // The owner's storage moved: the same object now shows the new text.
    uint32_t id = gfx_scene_new_obj(0, GFX_SCENE_TEXT);
    *gfx_scene_text(id) = {&base, 0, {100, 100}, {0.5f, 0.5f}, {1, 1, 1, 1}};
    draw_frame();
    int before = gfx_debug_sprites_rendered();
    // Only the pointer changes and the scene is not told. More glyphs in the next frame show that
    // the text is followed from base again at each draw.
    base = long_text;
    draw_frame();
    EXPECT_EQ(before, from_offset);
    EXPECT_GT(gfx_debug_sprites_rendered(), before);
}

// --- tile maps and reset ---

TEST_F(Scene, SettingATileMapTwiceReleasesTheFirst) {
    const int32_t first_tiles[4] = {1, 1, 1, 1};
    const int32_t second_tiles[4] = {0, 2, 0, 0};
    EXPECT_EQ(gfx_scene_tilemap(3), nullptr);
    gfx_scene_set_tilemap(3, SPRITE_TERRAIN, 2, 2, first_tiles);
    // The count covers non-empty tiles, not cells: 4 for the full grid, and 1 for the second map,
    // whose other three tiles are 0.
    EXPECT_EQ(gfx_scene_tilemap(3)->count, 4);
    // The chunk is copied by value because the next call releases the first map, and a pointer
    // into its chunks would dangle.
    const gfx_tmap_chunk first = gfx_scene_tilemap(3)->chunks[0];  // a 2 x 2 grid is one chunk
    gfx_scene_set_tilemap(3, SPRITE_TERRAIN, 2, 2, second_tiles);
    const gfx_tmap_chunk second = gfx_scene_tilemap(3)->chunks[0];
    EXPECT_EQ(gfx_scene_tilemap(3)->count, 1);
    // Names freed first may be handed out again to the second map; a first map
    // still alive would hold names of its own.
    EXPECT_TRUE(!glIsTexture(first.texture) || first.texture == second.texture);
    EXPECT_TRUE(glIsTexture(second.texture));

    vec2 origin{0, 0}, zoom{20, 20};
    gfx_set_camera(&origin, &zoom);
    gfx_camera_set_enabled(true);
    draw_frame();
    gfx_camera_set_enabled(false);
    // The first map had a yellow tile in this cell and the second has none, so yellow here would
    // mean that both maps are drawn. The second map's one tile is in column 1, read at x = 30.
    EXPECT_TRUE(gl_near(gl_read_pixel(10, 10), GL_FIXTURE_CLEAR)) << "the first map is gone";
    EXPECT_TRUE(gl_near(gl_read_pixel(30, 10), CYAN));
}

TEST_F(Scene, ResetDropsObjectsAndTileMapsSoDrawingCallsNothing) {
    const int32_t tiles[4] = {1, 0, 0, 1};
    gfx_scene_set_tilemap(0, SPRITE_TERRAIN, 2, 2, tiles);
    gfx_scene_set_tilemap(63, SPRITE_TERRAIN, 2, 2, tiles);
    // The texture name is saved now, since after the reset there is no tile map left to ask for
    // it.
    const GLuint top_texture = gfx_scene_tilemap(63)->chunks[0].texture;
    make_box(0, RED, {100, 100});
    uint32_t doomed = make_box(7, RED, {100, 100});
    make_box(7, RED, {100, 100});
    // This object is marked but not yet dropped when the reset comes, so the reset has to cope
    // with a pending deletion as well as with live objects.
    gfx_scene_del_obj(doomed);
    gfx_scene_reset();
    EXPECT_EQ(gfx_scene_tilemap(0), nullptr);
    EXPECT_EQ(gfx_scene_tilemap(63), nullptr);
    EXPECT_FALSE(glIsTexture(top_texture));
    draw_frame();
    EXPECT_EQ(gfx_debug_draw_count(), 0);
    EXPECT_TRUE(gl_near(gl_read_pixel(100, 100), GL_FIXTURE_CLEAR));
    EXPECT_EQ(make_box(4, GREEN, {0, 0}), 1u) << "numbering restarts";
}

// --- map binding ---

TEST_F(Scene, MapLayersBecomeTileMapsCopiedAtTheCall) {
    // Tiles are stored layer by layer, then row by row. A 3 x 2 map has 6 cells per layer, so the
    // index is layer * 6 + row * 3 + column, and cell 4 is row 1, column 1.
    map* m = map_alloc(3, 2);
    m->tiles[0 * 6 + 4] = 1;  // layer 0, column 1, row 1
    m->tiles[9 * 6 + 0] = 2;  // layer 9
    m->tiles[9 * 6 + 5] = 2;
    for (int i = 0; i < 3; i++) m->tiles[63 * 6 + i] = 2;  // layer 63, row 0
    map_set_gfx_scene(m);
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        const gfx_tmap* tmap = gfx_scene_tilemap(layer);
        ASSERT_NE(tmap, nullptr) << "every layer gets a tile map, empty ones too";
        int expected = layer == 0 ? 1 : layer == 9 ? 2 : layer == 63 ? 3 : 0;
        EXPECT_EQ(tmap->count, expected) << "layer " << layer;
        EXPECT_EQ(tmap->sprite_type, SPRITE_TERRAIN);
    }
    map_free(m);  // the scene keeps no reference to the map

    vec2 origin{0, 0}, zoom{20, 20};
    gfx_set_camera(&origin, &zoom);
    gfx_camera_set_enabled(true);
    draw_frame();
    gfx_camera_set_enabled(false);
    // At 20 pixels a cell, (30, 30) is layer 0's tile in column 1, row 1, and (50, 10) is layer
    // 63's in column 2, row 0. No layer has a tile in column 0, row 1, read at (10, 30).
    EXPECT_TRUE(gl_near(gl_read_pixel(30, 30), YELLOW));
    EXPECT_TRUE(gl_near(gl_read_pixel(50, 10), CYAN));
    EXPECT_TRUE(gl_near(gl_read_pixel(10, 30), GL_FIXTURE_CLEAR));
    EXPECT_EQ(gfx_debug_draw_count(), 3) << "empty tile maps cost no draw";
}

// Map files are shared: whatever values a loaded file holds must reach the
// scene without undefined arithmetic (the sanitizer build stops on any).
TEST_F(Scene, ExtremeTileValuesFromAMapFileBuildTileMaps) {
    std::string path = ::testing::TempDir() + "scene_extreme_tiles_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A 2 x 2 map has 4 cells per layer, so tile 67 is 16 * 4 + 3: the last cell of layer 16. The
    // values before it are both ends of the 32-bit range and -1.
    fputs("size 2 2\ntile 0 -2147483648\ntile 1 2147483647\ntile 2 -1\ntile 67 1\n", f);
    fclose(f);
    map* m = map_load(path.c_str());
    // The file is removed before the result is checked, so a failed load does not leave it behind.
    remove(path.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->tiles[0], INT_MIN);
    map_set_gfx_scene(m);
    map_free(m);
    // Negative values count as tiles too, since only 0 means empty. Tile 3 is not in the file and
    // stays 0, which leaves three.
    EXPECT_EQ(gfx_scene_tilemap(0)->count, 3);
    EXPECT_EQ(gfx_scene_tilemap(16)->count, 1);
    // No pixel is checked, because these values name no real cell of the sheet. The draw only has
    // to complete.
    draw_frame();
}

}  // namespace
