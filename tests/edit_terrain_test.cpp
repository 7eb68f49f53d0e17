// The terrain brush and fill through the editor's handlers: the T key and the
// tool bar, the picker's terrain section, the pencil's size and line walk,
// the fill, locked layers and one undo step a stroke. The map is a meadow of
// plain grass on layer 0, so each expected row reads as the sheet's tiles.
#include "assets.hpp"
#include "edit_terrain.hpp"
#include "edit_tiles.hpp"
#include "editor_fixture.hpp"
#include "graphics_scene.hpp"
#include "map.hpp"

#include <stb_image.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Tile values of the shipped sheet (textures/terrain.terrains).
constexpr int32_t GRASS = 1, DIRT = 17, WATER = 49, WALL = 65;
// A dirt island of one cell in grass, row by row around its centre.
constexpr int32_t ISLAND[3][3] = {{113, 114, 115}, {129, DIRT, 131}, {145, 146, 147}};
// Tool bar: the terrain fill's checkbox, right of the pencil's, fill's and brush's.
constexpr int TERRAIN_FILL_CHECKBOX_X = 292, TOOLBAR_Y = 585;
// The "Tiles" button, and the terrain section left of the picker it opens.
constexpr int TILES_X = 770, TILES_CLOSED_Y = 590, TERRAIN_X = 380, TERRAIN_GRASS_Y = 221, TERRAIN_ROW = 40;

struct EditTerrainTest : EditorTest {
    void SetUp() override {
        EditorTest::SetUp();
        new_map("16", "16");
        edit_tiles_set_layer(0);
        ui_slider_set_value_raw(editor_find(editor.context_window, UI_SLIDER), 0);  // size 1
        for (int32_t i = 0; i < 16 * 16; i++) editor.map->tiles[i] = GRASS;
        edit_terrain_choose((uint8_t)terrain_find(edit_terrain_set(), "dirt"));
        motion(MAP_LEFT + 8, MAP_TOP + 8);  // keys reach the mode with the pointer over the map
        press_key(SDL_SCANCODE_T, SDLK_t);
    }
    static void paint_cell(int x, int y) {
        int px, py;
        cell_pixel((float)x, (float)y, &px, &py);
        click_at(px, py);
    }
    static std::string row_of(int y, int x0, int x1) {
        std::string out;
        for (int x = x0; x <= x1; x++) out += std::to_string(tile(0, x, y)) + (x < x1 ? " " : "");
        return out;
    }
    // Every label's text in the UI tree under h: what the windows show.
    static void labels_under(uint32_t h, std::vector<std::string>* out) {
        for (uint32_t c = ui_child(h); c; c = ui_child_next(c)) {
            if (ui_get_type(c) == UI_LABEL) out->push_back(static_cast<ui_label*>(ui_data(c))->text);
            labels_under(c, out);
        }
    }
    static bool shows_label(const char* text) {
        std::vector<std::string> labels;
        labels_under(ui_root(), &labels);
        return std::find(labels.begin(), labels.end(), text) != labels.end();
    }
    static int count(int value) {
        int n = 0;
        for (int i = 0; i < 16 * 16; i++) n += editor.map->tiles[i] == value;
        return n;
    }
};

}  // namespace

TEST_F(EditTerrainTest, TheTKeyTakesTheBrushAndAClickMakesAnIslandUndoneInOneStep) {
    ASSERT_EQ(edit_tiles_get_tool(), EDIT_TILES_TERRAIN);
    paint_cell(5, 5);
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) EXPECT_EQ(tile(0, 5 + dx, 5 + dy), ISLAND[dy + 1][dx + 1]) << dx << "," << dy;
    EXPECT_EQ(count(GRASS), 256 - 9);
    ASSERT_TRUE(editor_undo());
    EXPECT_EQ(count(GRASS), 256) << "the click was one step";
}

TEST_F(EditTerrainTest, AFastStrokeWalksEveryCellAtThePencilsSizeAsOneStep) {
    struct stroke_case {
        int size;
        int from_x, to_x, y;  // cells of the press and of the one motion event
        int dirt;             // plain dirt cells the stroke leaves
    };
    const stroke_case cases[] = {
        {1, 2, 12, 8, 11},  // a path one cell wide
        {3, 3, 11, 8, 33},  // three wide: 11 columns (the square's reach) by 3 rows
    };
    for (const stroke_case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        for (int32_t i = 0; i < 16 * 16; i++) editor.map->tiles[i] = GRASS;
        ui_slider_set_value_raw(editor_find(editor.context_window, UI_SLIDER), c.size - 1);
        int x0, y0, x1, y1;
        cell_pixel((float)c.from_x, (float)c.y, &x0, &y0);
        cell_pixel((float)c.to_x, (float)c.y, &x1, &y1);
        drag(x0, y0, x1, y1);
        EXPECT_EQ(count(DIRT), c.dirt);
        const int half = c.size / 2;
        // Along the path: the north edge tile above it, the south one below.
        for (int x = c.from_x; x <= c.to_x; x++) {
            EXPECT_EQ(tile(0, x, c.y), DIRT) << x;
            EXPECT_EQ(tile(0, x, c.y - half - 1), 114) << x;
            EXPECT_EQ(tile(0, x, c.y + half + 1), 146) << x;
        }
        ASSERT_TRUE(editor_undo());
        EXPECT_EQ(count(GRASS), 256) << "one step takes the whole stroke back";
    }
}

TEST_F(EditTerrainTest, TheTerrainFillTakesTheMeadowInsideTheWallsAndItsRimFollows) {
    // A closed ring of wall (a tile of no terrain) from (2, 2) to (7, 7).
    for (int i = 2; i <= 7; i++) {
        editor.map->tiles[2 * 16 + i] = editor.map->tiles[7 * 16 + i] = WALL;
        editor.map->tiles[i * 16 + 2] = editor.map->tiles[i * 16 + 7] = WALL;
    }
    edit_terrain_choose((uint8_t)terrain_find(edit_terrain_set(), "water"));
    click_at(TERRAIN_FILL_CHECKBOX_X, TOOLBAR_Y);
    ASSERT_EQ(edit_tiles_get_tool(), EDIT_TILES_TERRAIN_FILL);
    paint_cell(4, 4);
    EXPECT_EQ(count(WATER), 16) << "the 4 by 4 inside, the walls untouched";
    EXPECT_EQ(count(WALL), 20);
    EXPECT_EQ(tile(0, 1, 1), GRASS) << "outside the ring nothing changes";
    // Outside the ring the meadow fills as one ground; the walls stay.
    paint_cell(0, 0);
    EXPECT_EQ(count(WATER), 256 - 20);
    ASSERT_TRUE(editor_undo());
    ASSERT_TRUE(editor_undo());
    EXPECT_EQ(count(GRASS), 256 - 20);
}

TEST_F(EditTerrainTest, ALockedLayerTakesNoTerrain) {
    editor.map->layers[0].flags |= MAP_LAYER_LOCKED;
    for (int checkbox_x : {0, TERRAIN_FILL_CHECKBOX_X}) {  // the brush the T key took, then the fill
        if (checkbox_x) click_at(checkbox_x, TOOLBAR_Y);
        editor_status("%s", "");
        paint_cell(5, 5);
        EXPECT_EQ(count(GRASS), 256);
        EXPECT_STREQ(editor_status_text(), "layer 0 is locked") << edit_tiles_get_tool();
    }
    // The editor's own entry points refuse it too, whichever tool forgot to ask.
    EXPECT_EQ(edit_terrain_paint(0, 5, 5, 1), 0);
    EXPECT_EQ(edit_terrain_fill(0, 5, 5), 0);
    EXPECT_EQ(count(GRASS), 256);
    editor.map->layers[0].flags &= ~MAP_LAYER_LOCKED;
}

TEST_F(EditTerrainTest, ThePickersTerrainSectionChoosesTheTerrainAndTheBrush) {
    click_at(22, TOOLBAR_Y);  // the pencil
    ASSERT_EQ(edit_tiles_get_tool(), EDIT_TILES_PENCIL);
    click_at(TILES_X, TILES_CLOSED_Y);
    const terrain_set* set = edit_terrain_set();
    ASSERT_GE(set->terrain_count, 4);
    for (int32_t t : {4, 1}) {  // water, then grass
        click_at(TERRAIN_X, TERRAIN_GRASS_Y + (t - 1) * TERRAIN_ROW);
        EXPECT_EQ(edit_terrain_current(), t) << set->terrains[t].name;
        EXPECT_EQ(edit_tiles_get_tool(), EDIT_TILES_TERRAIN);
    }
    // The terrain fill in hand stays in hand when another terrain is chosen.
    click_at(TERRAIN_FILL_CHECKBOX_X, TOOLBAR_Y);
    click_at(TERRAIN_X, TERRAIN_GRASS_Y + TERRAIN_ROW);
    EXPECT_EQ(edit_terrain_current(), 2);
    EXPECT_EQ(edit_tiles_get_tool(), EDIT_TILES_TERRAIN_FILL);
}

// A pond painted with the brush, drawn as the level draws it, against an image
// the test makes itself: which cells the strokes cover, the water at every
// grid vertex beside them, for each cell the tile the definitions give for
// exactly its four corners, and that tile's pixels cut from the sheet's PNG.
// The strokes make every shape of shore: straight edges, outer and inner
// corners, a one-cell stream and water meeting only across a cell's diagonal.
TEST_F(EditTerrainTest, APaintedPondLooksAsTheRulesAndTheSheetSayItShould) {
    struct stroke {
        int size, x0, y0, x1, y1;
    };
    const stroke strokes[] = {
        {3, 4, 4, 4, 4},    // a 3 x 3 pool
        {1, 6, 5, 10, 5},   // a stream out of its east side
        {3, 11, 7, 11, 9},  // a bay at the stream's end
        {1, 2, 12, 2, 12},  // two cells a cell apart corner to corner: between them, a diagonal tile
        {1, 4, 14, 4, 14},
    };
    const uint8_t water = (uint8_t)terrain_find(edit_terrain_set(), "water");
    edit_terrain_choose(water);
    bool painted[16][16] = {};
    for (const stroke& s : strokes) {
        ui_slider_set_value_raw(editor_find(editor.context_window, UI_SLIDER), s.size - 1);
        int x0, y0, x1, y1;
        cell_pixel((float)s.x0, (float)s.y0, &x0, &y0);
        cell_pixel((float)s.x1, (float)s.y1, &x1, &y1);
        drag(x0, y0, x1, y1);
        const int half = s.size / 2;
        for (int y = std::min(s.y0, s.y1) - half; y <= std::max(s.y0, s.y1) + half; y++)
            for (int x = std::min(s.x0, s.x1) - half; x <= std::max(s.x0, s.x1) + half; x++) painted[y][x] = true;
    }

    // The tile each cell should hold, from the definitions alone.
    const terrain_set* set = edit_terrain_set();
    const uint8_t grass = (uint8_t)terrain_find(set, "grass");
    auto is_painted = [&](int x, int y) { return x >= 0 && y >= 0 && x < 16 && y < 16 && painted[y][x]; };
    int32_t expected[16][16];
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t corner[4];
            for (int k = 0; k < 4; k++) {
                const int vx = x + (k & 1), vy = y + (k >> 1);
                const bool wet = is_painted(vx - 1, vy - 1) || is_painted(vx, vy - 1) || is_painted(vx - 1, vy) ||
                                 is_painted(vx, vy);
                corner[k] = wet ? water : grass;
            }
            expected[y][x] = 0;
            for (int32_t i = 0; i < set->tile_count && !expected[y][x]; i++)
                if (memcmp(set->tiles[i].corner, corner, 4) == 0) expected[y][x] = set->tiles[i].value;
            if (!painted[y][x] && memchr(corner, water, 4) == nullptr) expected[y][x] = GRASS;  // untouched
            ASSERT_NE(expected[y][x], 0) << "the sheet defines every grass-water pattern; cell " << x << "," << y;
            EXPECT_EQ(tile(0, x, y), expected[y][x]) << x << "," << y;
        }

    int diagonals = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const terrain_tile* t = terrain_tile_of(set, expected[y][x]);
            diagonals += t && t->corner[TERRAIN_NW] == t->corner[TERRAIN_SE] &&
                         t->corner[TERRAIN_NE] == t->corner[TERRAIN_SW] &&
                         t->corner[TERRAIN_NW] != t->corner[TERRAIN_NE];
        }
    EXPECT_EQ(diagonals, 1) << "the pond has its one diagonal cell";

    // The level's drawing at one screen pixel a texel, the map's corner at (ORIGIN_X, ORIGIN_Y).
    constexpr int ORIGIN_X = 100, ORIGIN_Y = 50, TEXELS = 16;
    gfx_scene_setup();
    map_set_gfx_scene(editor.map);
    const vec2 offset{ORIGIN_X, ORIGIN_Y}, zoom{TEXELS, TEXELS};
    gfx_set_camera(&offset, &zoom);
    gfx_clear();
    gfx_camera_set_enabled(true);
    gfx_scene_draw();
    gfx_camera_set_enabled(false);
    std::vector<rgba8> drawn(GL_FIXTURE_WIDTH * GL_FIXTURE_HEIGHT);
    glReadPixels(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    gfx_scene_reset();

    int width = 0, height = 0, channels = 0;
    stbi_uc* sheet = stbi_load(assets_path("textures/terrain.png"), &width, &height, &channels, 4);
    ASSERT_NE(sheet, nullptr) << stbi_failure_reason();
    ASSERT_EQ(width, 16 * TEXELS);
    int wrong = 0, opaque = 0;
    for (int y = 0; y < 16 * TEXELS; y++)
        for (int x = 0; x < 16 * TEXELS; x++) {
            const int32_t value = expected[y / TEXELS][x / TEXELS] - 1;
            const int sx = value % 16 * TEXELS + x % TEXELS, sy = value / 16 * TEXELS + y % TEXELS;
            const stbi_uc* texel = sheet + 4 * ((size_t)sy * width + sx);
            opaque += texel[3] == 255;
            const rgba8 want{texel[0], texel[1], texel[2], 255};
            const rgba8 got = drawn[(size_t)(GL_FIXTURE_HEIGHT - 1 - (ORIGIN_Y + y)) * GL_FIXTURE_WIDTH + ORIGIN_X + x];
            if (!gl_near(got, want) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " of cell " << x / TEXELS << "," << y / TEXELS << ": "
                              << got << " where the sheet has " << want;
        }
    stbi_image_free(sheet);
    EXPECT_EQ(opaque, 256 * 256) << "ground tiles are opaque, so the sheet's pixels are the frame's";
    EXPECT_EQ(wrong, 0);
}

// A map that brings terrains of its own (as a Tiled tileset's wang sets do)
// paints with them: after the load the picker's section lists its terrains,
// a click there chooses one, and the brush lays that set's tiles. The next
// map without any gives the shipped sheet's back.
TEST_F(EditTerrainTest, AMapWithTerrainsOfItsOwnPaintsWithThemAndThePickerListsThem) {
    const std::string path = temp_path("own_terrains.map");
    std::string text = "size 8 8\n"
                       "terrains terrain meadow 201\n"
                       "terrains terrain rock 202\n"
                       "terrains tile 210 meadow meadow meadow rock\n"
                       "terrains tile 211 meadow meadow rock rock\n"
                       "terrains tile 212 meadow meadow rock meadow\n"
                       "terrains tile 213 meadow rock meadow rock\n"
                       "terrains tile 214 rock meadow rock meadow\n"
                       "terrains tile 215 meadow rock meadow meadow\n"
                       "terrains tile 216 rock rock meadow meadow\n"
                       "terrains tile 217 rock meadow meadow meadow\n";
    for (int i = 0; i < 64; i++) text += "tile " + std::to_string(i) + " 201\n";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    load_from(path);
    GAME_STATE_LEVEL_EDIT_render();  // the frame after the load: the section follows the map
    frame();
    ASSERT_EQ(edit_terrain_set()->terrain_count, 2);
    click_at(TILES_X, TILES_CLOSED_Y);
    EXPECT_TRUE(shows_label("meadow") && shows_label("rock")) << "the section lists the map's terrains";
    EXPECT_FALSE(shows_label("grass")) << "and only those";
    click_at(TERRAIN_X, TERRAIN_GRASS_Y + TERRAIN_ROW);  // the second button: rock
    EXPECT_EQ(edit_terrain_current(), 2);
    EXPECT_STREQ(edit_terrain_set()->terrains[2].name, "rock");
    paint_cell(3, 3);
    EXPECT_EQ(tile(0, 3, 3), 202);
    EXPECT_EQ(tile(0, 2, 2), 210);
    EXPECT_EQ(tile(0, 3, 2), 211);
    EXPECT_EQ(tile(0, 4, 4), 217);
    EXPECT_EQ(tile(0, 5, 5), 201) << "beyond the rim the meadow stays";

    new_map("8", "8");
    GAME_STATE_LEVEL_EDIT_render();
    frame();
    EXPECT_NE(terrain_find(edit_terrain_set(), "grass"), TERRAIN_NONE);
    EXPECT_TRUE(shows_label("grass") && !shows_label("rock"));
    EXPECT_LE(edit_terrain_current(), edit_terrain_set()->terrain_count);
    remove(path.c_str());
}
