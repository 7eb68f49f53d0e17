// Undo history: every kind of step undone and redone back to the exact map,
// the redo branch, the ring's bounds and the unsaved flag.
#include "edit_history.hpp"
#include "map.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A whole map by value, to compare states.
struct snapshot {
    // Width and height are compared on their own because maps of different shape can have equally
    // long tile lists: 3 by 8 and 4 by 6 cells both give 24 per layer.
    int32_t width = 0, height = 0;
    std::vector<int32_t> tiles;
    std::vector<float> rects;    // x, y, half width, half height per rectangle, list order
    std::vector<float> objects;  // kind, x, y per object, list order
    int32_t objects_layer = 0;
    std::vector<std::string> layers;  // each layer's marks and name
    std::string terrains;             // the terrain definitions, "" for none
    std::string sheets;               // the cell size, then each sheet's image, first value and tile size
    bool operator==(const snapshot&) const = default;
};

// Copies everything by value and keeps no pointer into the map. The edits that follow change the
// map in place or swap it for another, so a snapshot that pointed into it would change along with
// it.
snapshot snap(const map* m) {
    snapshot s;
    s.width = m->width;
    s.height = m->height;
    // The tiles are one block, layer after layer, so one copy takes them all. The cast comes first
    // so that the whole product is computed in 64 bits.
    s.tiles.assign(m->tiles, m->tiles + (int64_t)MAP_LAYERS * m->width * m->height);
    // The walk keeps list order, so a deleted rectangle that came back at another place in the
    // list would make the snapshots differ, even with the same set of rectangles.
    for (const map_collision* r = m->collisions; r; r = r->next)
        s.rects.insert(s.rects.end(), {r->pos.x, r->pos.y, r->half_size.x, r->half_size.y});
    for (int32_t i = 0; i < m->object_count; i++)
        s.objects.insert(s.objects.end(), {(float)m->objects[i].kind, m->objects[i].pos.x, m->objects[i].pos.y});
    s.objects_layer = m->objects_layer;
    // The name is read as a C string, so bytes after its terminator do not count as a difference.
    for (const map_layer& layer : m->layers) s.layers.push_back(std::to_string(layer.flags) + " " + layer.name);
    // A null pointer and an empty text give the same snapshot here. The branch is also needed
    // because a std::string must not be assigned from null.
    s.terrains = m->terrains ? m->terrains : "";
    s.sheets = std::to_string(m->tile_width) + "x" + std::to_string(m->tile_height);
    for (int32_t i = 0; i < m->sheet_count; i++)
        s.sheets += std::string(" ") + m->sheets[i].image + "@" + std::to_string(m->sheets[i].first) + ":" +
                    std::to_string(m->sheets[i].tile_width) + "x" + std::to_string(m->sheets[i].tile_height);
    return s;
}

// Index of a cell in the tile block: whole layers first, then rows, then the column. On the 6 by 5
// starting map, layer 7 at (5, 4) is 7 * 30 + 4 * 6 + 5 = 239. The size comes from the map passed
// in, so an index must not be reused on a map of another size.
int64_t at(const map* m, int32_t layer, int32_t x, int32_t y) {
    return (int64_t)layer * m->width * m->height + (int64_t)y * m->width + x;
}

// Links a rectangle in at the head of the list without telling the history, for building maps that
// count as a starting state. The last one added is therefore the first in the list.
void add_plain(map* m, vec2 pos, vec2 half) {
    auto* r = static_cast<map_collision*>(malloc(sizeof(map_collision)));
    *r = {pos, half, m->collisions};
    m->collisions = r;
}

// The starting map of every case: a few painted cells on two layers and
// three rectangles, so steps have something to change and to put back.
map* start_map() {
    // The rectangles end up in reverse order of adding: {4, 4}, {3, 2}, {1, 1}. The cases below
    // rely on three being there when they delete the middle one and the tail. The objects keep
    // their order, at indices 0 to 2.
    map* m = map_alloc(6, 5);
    m->tiles[at(m, 0, 1, 1)] = 3;
    m->tiles[at(m, 0, 2, 1)] = 3;
    m->tiles[at(m, 7, 5, 4)] = 9;
    add_plain(m, {1, 1}, {0.5f, 0.5f});
    add_plain(m, {3, 2}, {1, 0.5f});
    add_plain(m, {4, 4}, {0.5f, 1});
    map_insert_object(m, 0, MAP_OBJECT_DUMMY, {2.5f, 2.5f});
    map_insert_object(m, 1, MAP_OBJECT_PLAYER, {0.5f, 0.5f});
    map_insert_object(m, 2, MAP_OBJECT_DUMMY, {5.5f, 1.5f});
    strcpy(m->layers[7].name, "trees");
    m->layers[7].flags = MAP_LAYER_LOCKED;
    return m;
}

// The rest of the layer is zeroed first, so nothing in it is left undefined. The name is copied
// without a length check and must fit the array with its terminator.
map_layer layer_of(const char* name, uint32_t flags) {
    map_layer layer{};
    layer.flags = flags;
    strcpy(layer.name, name);
    return layer;
}

// Gives each test a fresh history and the starting map. Calls that can swap the map take the
// address of m, so m always names the current map and TearDown frees that one, while maps held by
// steps are left to hist_free.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        hist_init(&h);
        m = start_map();
    }
    void TearDown() override {
        hist_free(&h);
        map_free(m);
    }
    edit_history h;
    map* m = nullptr;
};

// The edit gets a pointer to the map pointer because the replacement cases put another map in its
// place.
struct step_case {
    const char* name;
    std::function<void(edit_history*, map**)> edit;  // makes exactly one step
};

// Two tests use this table: one runs each case on a fresh starting map, the other runs them in a
// row on a single map. A new case must work both ways. The order matters too: the tail deletion
// finds three rectangles only because the earlier add makes up for the middle deletion, and after
// the map of no cells the cases may only replace the map.
const step_case STEP_CASES[] = {
    {"stroke over a cell twice and over cells already painted",
     [](edit_history* h, map** m) {
         hist_begin(h);
         hist_set_tile(h, *m, at(*m, 0, 0, 0), 4);
         hist_set_tile(h, *m, at(*m, 0, 1, 1), 4);  // was 3
         // The cell goes from 0 to 4 to 5 within one step, so undo has to give 0 and redo 5. The 4
         // in between must not come back.
         hist_set_tile(h, *m, at(*m, 0, 0, 0), 5);  // same cell again in the stroke
         hist_set_tile(h, *m, at(*m, 0, 2, 1), 3);  // already 3: no change
         hist_set_tile(h, *m, at(*m, 63, 5, 4), -2);
         hist_commit(h);
     }},
    {"fill of a whole layer",
     [](edit_history* h, map** m) {
         // No cell of layer 0 holds 7 beforehand, so all 30 cells of the starting map change in
         // this one step.
         hist_begin(h);
         for (int32_t y = 0; y < (*m)->height; y++)
             for (int32_t x = 0; x < (*m)->width; x++) hist_set_tile(h, *m, at(*m, 0, x, y), 7);
         hist_commit(h);
     }},
    {"single cell outside any step", [](edit_history* h, map** m) { hist_set_tile(h, *m, at(*m, 7, 5, 4), 0); }},
    {"rectangle added",
     [](edit_history* h, map** m) {
         // There is no begin or commit around this call, so it has to make a complete step by
         // itself.
         hist_add_collision(h, *m, {2, 2}, {0.5f, 0.5f});
     }},
    {"rectangle deleted from the middle of the list",
     [](edit_history* h, map** m) { hist_remove_collision(h, *m, (*m)->collisions->next); }},
    {"rectangle deleted from the tail of the list",
     [](edit_history* h, map** m) { hist_remove_collision(h, *m, (*m)->collisions->next->next); }},
    {"collision fill adding several rectangles",
     [](edit_history* h, map** m) {
         hist_begin(h);
         hist_add_collision(h, *m, {0.5f, 0.5f}, {0.5f, 0.5f});
         hist_add_collision(h, *m, {2, 3}, {2, 1});
         hist_add_collision(h, *m, {5, 0.5f}, {1, 0.5f});
         hist_commit(h);
     }},
    {"cells and rectangles in one step, a rectangle added then deleted",
     [](edit_history* h, map** m) {
         hist_begin(h);
         hist_add_collision(h, *m, {9, 9}, {1, 1});
         hist_set_tile(h, *m, at(*m, 1, 3, 3), 2);
         // Four rectangles are in the list now. With the new one at the head, this deletes the one
         // after it and the next line deletes the new one itself. Undo has to bring back the first
         // and leave no trace of the second.
         hist_remove_collision(h, *m, (*m)->collisions->next);
         hist_remove_collision(h, *m, (*m)->collisions);
         hist_commit(h);
     }},
    {"a run of a row, one cell already as it becomes, then one cell of it again",
     [](edit_history* h, map** m) {
         hist_begin(h);
         const int32_t values[4] = {5, 3, 0, 7};  // (2, 1) holds 3 already
         // The run covers (1, 1) to (4, 1). On the starting map (1, 1) goes from 3 to 5 and (4, 1)
         // from 0 to 7, while (3, 1) is already 0. The next call turns the 7 into 8, so undo must
         // give (4, 1) its 0 back, not the 7.
         hist_set_run(h, *m, at(*m, 0, 1, 1), values, 4);
         hist_set_tile(h, *m, at(*m, 0, 4, 1), 8);
         hist_commit(h);
     }},
    {"object placed",
     [](edit_history* h, map** m) {
         EXPECT_TRUE(hist_add_object(h, *m, MAP_OBJECT_DUMMY, {1, 4}));
     }},
    {"object removed from the middle of the list", [](edit_history* h, map** m) { hist_remove_object(h, *m, 1); }},
    {"object dragged in several moves",
     [](edit_history* h, map** m) {
         hist_begin(h);
         // On the starting map the object goes from (5.5, 1.5) through (5, 2) to (4, 3). Undo must
         // reach the first position in one go, not stop at the one in between.
         hist_move_object(h, *m, 2, {5, 2});
         hist_move_object(h, *m, 2, {4, 3});
         hist_commit(h);
     }},
    {"objects layer set", [](edit_history* h, map** m) { hist_set_objects_layer(h, *m, 4); }},
    {"objects placed and removed in one step",
     [](edit_history* h, map** m) {
         hist_begin(h);
         hist_add_object(h, *m, MAP_OBJECT_DUMMY, {3, 3});
         // Removing index 0 moves the later objects down by one. Four objects become three, so
         // index 2 in the next call is the last one. Since the indices depend on the changes
         // before them, this step comes out right only if it is undone in reverse order.
         hist_remove_object(h, *m, 0);
         hist_move_object(h, *m, 2, {0, 0});
         hist_commit(h);
     }},
    {"layer renamed",
     [](edit_history* h, map** m) {
         // The layer is set as a whole, so the lock has to be passed again or the rename would
         // also unlock it.
         const map_layer renamed = layer_of("old trees", MAP_LAYER_LOCKED);
         hist_set_layer(h, *m, 7, &renamed);
     }},
    {"layer hidden and named in one step, a mark set again unchanged",
     [](edit_history* h, map** m) {
         hist_begin(h);
         const map_layer hidden = layer_of("", MAP_LAYER_HIDDEN), named = layer_of("sky", MAP_LAYER_HIDDEN);
         // The layer is set twice in one step: hidden without a name, then hidden as "sky". Undo
         // must return the layer as it was before the first call.
         hist_set_layer(h, *m, 63, &hidden);
         hist_set_layer(h, *m, 63, &named);
         const map_layer same = (*m)->layers[7];
         hist_set_layer(h, *m, 7, &same);
         hist_commit(h);
     }},
    {"layer unlocked",
     [](edit_history* h, map** m) {
         const map_layer unlocked = layer_of("trees", 0);
         hist_set_layer(h, *m, 7, &unlocked);
     }},
    {"new map of another size", [](edit_history* h, map** m) { hist_replace_map(h, m, map_alloc(3, 8)); }},
    {"new map of no cells", [](edit_history* h, map** m) { hist_replace_map(h, m, map_alloc(0, 0)); }},
    {"load of a painted map with rectangles",
     [](edit_history* h, map** m) {
         map* loaded = map_alloc(4, 4);
         loaded->tiles[at(loaded, 2, 3, 3)] = 11;
         loaded->tiles[at(loaded, 63, 0, 0)] = -5;
         add_plain(loaded, {1, 2}, {1, 1});
         add_plain(loaded, {2, 1}, {0.5f, 0.5f});
         map_insert_object(loaded, 0, MAP_OBJECT_PLAYER, {3, 3});
         loaded->objects_layer = 7;
         strcpy(loaded->layers[2].name, "loaded");
         // The loaded map was filled directly, before the history knew of it, so none of that is a
         // step. From this call on it is the current map, and the one it replaced stays with the
         // history for undo.
         hist_replace_map(h, m, loaded);
     }},
    {"load of a map with terrains of its own",
     [](edit_history* h, map** m) {
         map* loaded = map_alloc(2, 2);
         const char terrains[] = "terrain sea 3\nterrain shore 4\ntile 5 sea sea shore shore\n";
         ASSERT_TRUE(map_set_terrains(loaded, terrains, strlen(terrains)));
         hist_replace_map(h, m, loaded);
     }},
    // The map replaced had no sheets; this one's values belong to its own two.
    {"load of a map with tile sheets of its own and another cell size",
     [](edit_history* h, map** m) {
         map* loaded = map_alloc(2, 2);
         loaded->tile_width = 32;
         loaded->tile_height = 24;
         const char* images[] = {"forest.png", "caves.png"};
         for (const char* image : images) {
             map_sheet sheet{};
             strcpy(sheet.image, image);
             sheet.tile_width = 32;
             sheet.tile_height = 24;
             sheet.key = MAP_SHEET_NO_KEY;
             // A null result means the sheet was added. The sheet's first value is not set here,
             // but the snapshot records it, so undo and redo must keep it as well.
             ASSERT_EQ(map_add_sheet(loaded, &sheet), nullptr);
         }
         loaded->tiles[at(loaded, 0, 1, 1)] = 2;
         hist_replace_map(h, m, loaded);
     }},
};

TEST_F(HistoryTest, EveryKindOfStepUndoesAndRedoesToTheExactMap) {
    for (const step_case& c : STEP_CASES) {
        SCOPED_TRACE(c.name);
        // The old steps go before their map does, as they describe changes to a map that is about
        // to be freed.
        hist_clear(&h);
        map_free(m);
        m = start_map();
        const snapshot before = snap(m);
        c.edit(&h, &m);
        const snapshot after = snap(m);
        // Guards the table itself: a case that changed nothing would pass all the comparisons
        // below without testing anything.
        ASSERT_NE(before, after);
        ASSERT_EQ(hist_undo_count(&h), 1u);
        // Twice round: a replacement step swaps what it holds on each pass.
        for (int round = 0; round < 2; round++) {
            ASSERT_TRUE(hist_undo(&h, &m));
            EXPECT_EQ(snap(m), before);
            EXPECT_FALSE(hist_undo(&h, &m));
            ASSERT_TRUE(hist_redo(&h, &m));
            EXPECT_EQ(snap(m), after);
            EXPECT_FALSE(hist_redo(&h, &m));
        }
    }
}

// A cell changed twice in the open step gets its value from before the step back.
TEST_F(HistoryTest, ACancelledStepPutsItsCellsBackAndKeepsNothing) {
    const snapshot before = snap(m);
    hist_begin(&h);
    hist_set_tile(&h, m, at(m, 0, 1, 1), 4);
    const int32_t values[3] = {6, 6, 6};
    // The run starts at (0, 1) and covers (1, 1) again, which by now has gone from 3 to 4 and
    // becomes 6. Cancelling must give it 3.
    hist_set_run(&h, m, at(m, 0, 0, 1), values, 3);
    hist_set_tile(&h, m, at(m, 7, 5, 4), 0);
    EXPECT_TRUE(hist_is_dirty(&h));
    hist_cancel(&h, m);
    EXPECT_EQ(snap(m), before);
    EXPECT_EQ(hist_undo_count(&h), 0u);
    EXPECT_FALSE(hist_is_dirty(&h));
    EXPECT_FALSE(hist_commit(&h)) << "no step is open any more";
}

TEST_F(HistoryTest, StepsUndoNewestFirstAcrossKinds) {
    // Entry i is the map before case i and entry i + 1 the map after it, so there is one more
    // state than there are cases.
    std::vector<snapshot> states{snap(m)};
    for (const step_case& c : STEP_CASES) {
        c.edit(&h, &m);
        states.push_back(snap(m));
    }
    // The decrement is part of the test, so the body starts at the last but one state, the map
    // before the last case, and ends at 0 without the unsigned index wrapping.
    for (size_t i = states.size() - 1; i-- > 0;) {
        ASSERT_TRUE(hist_undo(&h, &m));
        EXPECT_EQ(snap(m), states[i]) << "after undoing " << STEP_CASES[i].name;
    }
    for (size_t i = 1; i < states.size(); i++) {
        ASSERT_TRUE(hist_redo(&h, &m));
        EXPECT_EQ(snap(m), states[i]) << "after redoing " << STEP_CASES[i - 1].name;
    }
}

// What an undo or redo wrote, as the drawing cache hears it: one box per layer.
std::vector<std::vector<int32_t>> touched_boxes;
// The boxes go to a variable outside the function because the callback has no parameter for a
// context. They pile up over calls, so a test clears them before each undo or redo it checks.
void note_touched(int32_t layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    touched_boxes.push_back({layer, x0, y0, x1, y1});
}

TEST_F(HistoryTest, UndoAndRedoReportTheBoxOfCellsWrittenPerLayer) {
    hist_begin(&h);
    hist_set_tile(&h, m, at(m, 2, 1, 3), 4);
    hist_set_tile(&h, m, at(m, 2, 4, 0), 4);
    hist_set_tile(&h, m, at(m, 9, 5, 2), 4);
    hist_add_collision(&h, m, {1, 1}, {1, 1});  // rectangles are not drawn from the cache
    hist_commit(&h);
    // On layer 2 the cells (1, 3) and (4, 0) span x 1 to 4 and y 0 to 3. The far corner is
    // inclusive, which is why the single cell on layer 9 gives the same corner twice.
    const std::vector<std::vector<int32_t>> expected{{2, 1, 0, 4, 3}, {9, 5, 2, 5, 2}};
    touched_boxes.clear();
    ASSERT_TRUE(hist_undo(&h, &m, note_touched));
    EXPECT_EQ(touched_boxes, expected);
    touched_boxes.clear();
    ASSERT_TRUE(hist_redo(&h, &m, note_touched));
    EXPECT_EQ(touched_boxes, expected);
    // A replaced map is drawn anew anyway: nothing to report.
    hist_replace_map(&h, &m, map_alloc(2, 2));
    touched_boxes.clear();
    ASSERT_TRUE(hist_undo(&h, &m, note_touched));
    EXPECT_TRUE(touched_boxes.empty());
}

TEST_F(HistoryTest, ANewEditAfterUndoDropsTheRedoSteps) {
    hist_set_tile(&h, m, at(m, 0, 0, 0), 1);
    hist_set_tile(&h, m, at(m, 0, 1, 0), 1);
    ASSERT_TRUE(hist_undo(&h, &m));
    ASSERT_EQ(hist_redo_count(&h), 1u);
    hist_add_collision(&h, m, {1, 1}, {1, 1});
    EXPECT_EQ(hist_redo_count(&h), 0u);
    EXPECT_FALSE(hist_redo(&h, &m));
    EXPECT_EQ(m->tiles[at(m, 0, 1, 0)], 0);
    // The two steps are the first cell and the rectangle. The second cell's step was undone and
    // then dropped by the new edit.
    EXPECT_EQ(hist_undo_count(&h), 2u);
}

TEST_F(HistoryTest, AStepThatChangesNothingIsNotKept) {
    hist_begin(&h);
    hist_set_tile(&h, m, at(m, 0, 1, 1), 3);  // already 3
    const int32_t same_row[3] = {0, 3, 3};    // (0, 1) to (2, 1) as they are
    hist_set_run(&h, m, at(m, 0, 0, 1), same_row, 3);
    hist_move_object(&h, m, 0, m->objects[0].pos);  // a click on an object without a drag
    hist_set_objects_layer(&h, m, m->objects_layer);
    EXPECT_FALSE(hist_commit(&h));
    hist_set_tile(&h, m, at(m, 0, 2, 1), 3);
    // The same name and marks again, the name's bytes after its end aside.
    map_layer same = m->layers[7];
    // The name "trees" ends at byte 5, so the filler starts at byte 6. The layer now differs in
    // its raw bytes but not in its text, and a comparison of the whole array would wrongly record
    // a step.
    memset(same.name + 6, 'x', sizeof same.name - 6);
    same.name[5] = 0;
    hist_set_layer(&h, m, 7, &same);
    EXPECT_EQ(hist_undo_count(&h), 0u);
    EXPECT_FALSE(hist_is_dirty(&h));
}

TEST_F(HistoryTest, UndoWaitsWhileAStepIsBeingRecorded) {
    hist_set_tile(&h, m, at(m, 0, 0, 0), 1);
    hist_begin(&h);
    hist_set_tile(&h, m, at(m, 0, 0, 1), 2);
    // The refusal must leave the map alone too: the earlier step's cell keeps its 1. After the
    // commit, undo takes back the newer step alone.
    EXPECT_FALSE(hist_undo(&h, &m));
    EXPECT_EQ(m->tiles[at(m, 0, 0, 0)], 1);
    hist_commit(&h);
    ASSERT_TRUE(hist_undo(&h, &m));
    EXPECT_EQ(m->tiles[at(m, 0, 0, 1)], 0);
    EXPECT_EQ(m->tiles[at(m, 0, 0, 0)], 1);
}

TEST_F(HistoryTest, TheRingKeepsTheNewestStepsUpToItsCount) {
    constexpr uint32_t extra = 10;
    const int64_t cells = (int64_t)MAP_LAYERS * m->width * m->height;
    std::vector<snapshot> states{snap(m)};
    for (uint32_t i = 0; i < HIST_MAX_STEPS + extra; i++) {
        // The values start at 100 and grow, so each differs from what its cell holds. An edit that
        // wrote the same value would make no step and upset the count.
        hist_set_tile(&h, m, (int64_t)(i % cells), (int32_t)i + 100);
        // Taken after the tenth edit, the state just before the oldest step that the ring still
        // holds at the end.
        if (i + 1 == extra) states.push_back(snap(m));
    }
    EXPECT_EQ(hist_undo_count(&h), HIST_MAX_STEPS);
    while (hist_undo(&h, &m)) {
    }
    EXPECT_EQ(snap(m), states[1]);  // the first `extra` steps were dropped
}

TEST_F(HistoryTest, TheRingStaysWithinItsBytesDroppingTheOldest) {
    map_free(m);
    m = map_alloc(256, 256);
    const int64_t layer = (int64_t)m->width * m->height;
    constexpr int32_t fills = 100;  // 100 full-layer fills are well over the byte bound
    for (int32_t f = 0; f < fills; f++) {
        hist_begin(&h);
        // Each fill writes a new number, so every cell of the layer changes each time and all the
        // steps are of the same kind and extent.
        for (int64_t i = 0; i < layer; i++) hist_set_tile(&h, m, i, f + 1);
        hist_commit(&h);
        ASSERT_LE(h.bytes, HIST_MAX_BYTES);
    }
    const uint32_t kept = hist_undo_count(&h);
    EXPECT_LT(kept, (uint32_t)fills);
    EXPECT_GT(kept, (uint32_t)fills / 2);  // the bound is used, not merely respected
    while (hist_undo(&h, &m)) {
    }
    // Fill number n writes n, so undoing the kept fills leaves the number of the last dropped one.
    // If 60 of the 100 were kept, fills 41 to 100 are undone and the cell holds 40.
    EXPECT_EQ(m->tiles[0], (int32_t)(fills - kept));
}

// A map painted on every cell of every layer: its image in a New or Load
// step is 32 MiB, half the byte bound.
map* full_map(int32_t seed) {
    map* full = map_alloc(256, 256);
    // The values run from 1 to 7, so no cell is empty. The seed shifts the pattern so the maps can
    // be told apart: cell 5 holds 6 with seed 0, 7 with seed 1 and 1 with seed 2.
    for (int64_t i = 0; i < (int64_t)MAP_LAYERS * 256 * 256; i++) full->tiles[i] = 1 + (int32_t)((i + seed) % 7);
    return full;
}

TEST_F(HistoryTest, TheBytesCountTheMapsThatLoadsReplaced) {
    hist_replace_map(&h, &m, full_map(0));
    hist_replace_map(&h, &m, full_map(1));
    hist_replace_map(&h, &m, full_map(2));
    // Two full images and the small first one are over the bound: only the
    // newest step, holding the second full map, is left.
    EXPECT_EQ(hist_undo_count(&h), 1u);
    EXPECT_LE(h.bytes, HIST_MAX_BYTES);
    // The undo brings back the map with seed 1, and the step must now hold the one with seed 2, or
    // the redo below could not return it.
    ASSERT_TRUE(hist_undo(&h, &m));
    EXPECT_EQ(m->tiles[5], 1 + 6);
    ASSERT_TRUE(hist_redo(&h, &m));
    EXPECT_EQ(m->tiles[5], 1 + 0);
}

// The unsaved flag over a sequence of user actions, one table per story.
enum action { EDIT, SAVE, UNDO, REDO, LOAD, NEW, BEGIN, COMMIT };
struct flag_case {
    const char* name;
    std::vector<std::pair<action, bool>> steps;  // action, then whether the map is unsaved after it
};

// The saved state is a place in the history, not a count of edits. In the first story the map is
// saved after one edit, so undoing past that place makes it unsaved, redoing back to it makes it
// saved, and redoing beyond it makes it unsaved again.
const flag_case FLAG_CASES[] = {
    {"edit, save, undo back to the saved state",
     {{EDIT, true}, {SAVE, false}, {EDIT, true}, {UNDO, false}, {UNDO, true}, {REDO, false}, {REDO, true}}},
    {"undo to the start without a save", {{EDIT, true}, {EDIT, true}, {UNDO, true}, {UNDO, false}, {REDO, true}}},
    {"load is saved, undoing it is not", {{EDIT, true}, {LOAD, false}, {UNDO, true}, {REDO, false}, {EDIT, true}}},
    {"new over saved work is unsaved", {{SAVE, false}, {NEW, true}, {UNDO, false}}},
    {"a new edit drops the saved state from the redo branch",
     {{EDIT, true}, {SAVE, false}, {UNDO, true}, {EDIT, true}, {UNDO, true}}},
    {"saving in the middle of a step leaves the map unsaved",
     {{BEGIN, false}, {EDIT, true}, {SAVE, true}, {EDIT, true}, {COMMIT, true}, {UNDO, true}, {REDO, true}}},
};

TEST_F(HistoryTest, UnsavedFlagFollowsEditsSavesUndoAndLoad) {
    for (const flag_case& c : FLAG_CASES) {
        SCOPED_TRACE(c.name);
        // A full free and init is needed between stories. Clearing would drop the steps but keep
        // the unsaved flag, and it would carry over into the next story.
        hist_free(&h);
        hist_init(&h);
        map_free(m);
        m = start_map();
        EXPECT_FALSE(hist_is_dirty(&h));
        int32_t value = 100;  // every edit writes a value the cell never held
        for (size_t i = 0; i < c.steps.size(); i++) {
            switch (c.steps[i].first) {
                case EDIT: hist_set_tile(&h, m, at(m, 0, 0, 0), ++value); break;
                case SAVE: hist_mark_saved(&h); break;
                case UNDO: ASSERT_TRUE(hist_undo(&h, &m)); break;
                case REDO: ASSERT_TRUE(hist_redo(&h, &m)); break;
                case LOAD:
                    // The replacement is an ordinary step that leaves the map unsaved, as NEW
                    // shows, so the saved mark has to come after it. Set before, it would belong
                    // to the map that was replaced.
                    hist_replace_map(&h, &m, start_map());
                    hist_mark_saved(&h);
                    break;
                case NEW: hist_replace_map(&h, &m, map_alloc(2, 2)); break;
                case BEGIN: hist_begin(&h); break;
                case COMMIT: hist_commit(&h); break;
            }
            EXPECT_EQ(hist_is_dirty(&h), c.steps[i].second) << "after action " << i;
        }
    }
}

TEST_F(HistoryTest, TheSavedStateIsLostWhenItsStepIsDropped) {
    hist_mark_saved(&h);
    // This makes one step more than the ring holds. The first edit, from 0 to 10, is the one
    // dropped, and with it the way back to the state marked as saved above.
    for (uint32_t i = 0; i <= HIST_MAX_STEPS; i++) hist_set_tile(&h, m, at(m, 0, 0, 0), (int32_t)i + 10);
    while (hist_undo(&h, &m)) {
    }
    // The oldest step went, so undoing all that is left stops one step short
    // of the saved map.
    EXPECT_EQ(m->tiles[at(m, 0, 0, 0)], 10);
    EXPECT_TRUE(hist_is_dirty(&h));
}

TEST_F(HistoryTest, ClearKeepsTheFlagAndDropsTheSteps) {
    hist_set_tile(&h, m, at(m, 0, 0, 0), 1);
    hist_mark_saved(&h);
    hist_clear(&h);
    EXPECT_FALSE(hist_is_dirty(&h));
    EXPECT_EQ(hist_undo_count(&h), 0u);
    hist_set_tile(&h, m, at(m, 0, 0, 0), 2);
    hist_clear(&h);
    EXPECT_TRUE(hist_is_dirty(&h));
    hist_set_tile(&h, m, at(m, 0, 0, 0), 3);
    ASSERT_TRUE(hist_undo(&h, &m));
    // The cell is back at 2, the state that was unsaved when the history was cleared. Running out
    // of steps to undo must not count as being saved.
    EXPECT_TRUE(hist_is_dirty(&h));
    // Changes of a step still open when the history is cleared are unsaved.
    hist_mark_saved(&h);
    hist_begin(&h);
    hist_set_tile(&h, m, at(m, 0, 0, 0), 4);
    hist_clear(&h);
    EXPECT_TRUE(hist_is_dirty(&h));
}

}  // namespace
