// The terrain brush and fill through the editor's handlers: the T key and the
// tool bar, the picker's terrain section, the pencil's size and line walk,
// the fill, locked layers and one undo step a stroke. The map is a meadow of
// plain grass on layer 0, so each expected row reads as the sheet's tiles.
#include "edit_terrain.hpp"
#include "edit_tiles.hpp"
#include "editor_fixture.hpp"
#include "map.hpp"

#include <string>

namespace {

// Tile values of the shipped sheet (textures/terrain.terrains).
constexpr int32_t GRASS = 1, DIRT = 17, WATER = 49, WALL = 65;
// A dirt island of one cell in grass, row by row around its centre.
constexpr int32_t ISLAND[3][3] = {{113, 114, 115}, {129, DIRT, 131}, {145, 146, 147}};
// Tool bar: the terrain fill's checkbox, right of the pencil's, fill's and brush's.
constexpr int TERRAIN_FILL_CHECKBOX_X = 292, TOOLBAR_Y = 585;
// The "Tiles" button, and the terrain section left of the picker it opens.
constexpr int TILES_X = 770, TILES_CLOSED_Y = 590, TERRAIN_X = 450, TERRAIN_GRASS_Y = 360, TERRAIN_ROW = 40;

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
