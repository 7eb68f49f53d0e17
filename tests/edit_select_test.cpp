// The rectangle selection through the editor's own input: R and the tool's
// checkbox, drags that select and move, Ctrl+C, Ctrl+X, Delete and Ctrl+V,
// Escape, the flips and the quarter turn, locked layers, and each change as
// one undo step.
#include "edit_select.hpp"
#include "edit_tiles.hpp"
#include "editor_fixture.hpp"
#include "editor_layers.hpp"
#include "gl_fixture.hpp"
#include "map.hpp"

#include <functional>
#include <string>
#include <vector>

namespace {

// The tool bar: the pencil's checkbox and picture, then the fill, the two terrain tools and the selection.
constexpr int PENCIL_CHECKBOX_X = 22, PENCIL_ICON_X = 60, SELECT_CHECKBOX_X = 374, TOOLBAR_Y = 585;
// These bits are ORed onto a tile's number, so an expected cell such as D | H | 1 is tile 1 with
// two flip bits set.
constexpr int32_t H = MAP_TILE_FLIP_H, V = MAP_TILE_FLIP_V, D = MAP_TILE_FLIP_D;

// Each test starts with the selection tool in hand, layer 0 current, an empty clipboard and no
// selection. The input helpers go through dispatched events as a user's would; put() and cells()
// go straight to the map, to set up and to compare.
struct EditSelectTest : EditorTest {
    void SetUp() override {
        EditorTest::SetUp();
        // The clipboard outlives the map it was copied from, so it is emptied before and after
        // each test; otherwise one test's copy could be pasted in the next.
        tile_clipboard_clear();
        edit_select_drop();
        edit_tiles_set_layer(0);
        motion(MAP_LEFT + 40, MAP_TOP + 40);  // keys reach the mode with the pointer over the map
        press(SDL_SCANCODE_R, SDLK_r);
    }
    void TearDown() override {
        tile_clipboard_clear();
        edit_select_drop();
        EditorTest::TearDown();
    }
    // The same event goes out twice with only its type changed, so the release carries the key and
    // modifiers of the press.
    static void press(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        dispatch(&e);
        e.type = SDL_KEYUP;
        dispatch(&e);
    }
    // Ctrl is both held down around the press and set in the event's own modifiers, so the two
    // agree.
    static void ctrl_key(SDL_Scancode scancode, SDL_Keycode sym) {
        ctrl(true);
        press(scancode, sym, KMOD_LCTRL);
        ctrl(false);
    }
    static void copy() { ctrl_key(SDL_SCANCODE_C, SDLK_c); }
    static void cut() { ctrl_key(SDL_SCANCODE_X, SDLK_x); }
    static void paste() { ctrl_key(SDL_SCANCODE_V, SDLK_v); }
    static void point_at(int x, int y) {
        int px, py;
        cell_pixel((float)x, (float)y, &px, &py);
        motion(px, py);
    }
    static void click_cell(int x, int y) {
        int px, py;
        cell_pixel((float)x, (float)y, &px, &py);
        click_at(px, py);
    }
    // A left drag from one cell to another, through a point between them.
    static void drag_cells(int x0, int y0, int x1, int y1, bool shift = false) {
        int px0, py0, px1, py1;
        cell_pixel((float)x0, (float)y0, &px0, &py0);
        cell_pixel((float)x1, (float)y1, &px1, &py1);
        motion(px0, py0);
        // Shift is down only around the button press and is up again before the first motion, so
        // the drag itself runs without it.
        if (shift) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
        button(px0, py0, SDL_BUTTON_LEFT, true);
        if (shift) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);  // Shift counts at the press
        // The stop at the midpoint gives the drag a motion before the last one, so a selection or
        // a move has to follow the pointer and not just jump to its end.
        motion((px0 + px1) / 2, (py0 + py1) / 2);
        motion(px1, py1);
        button(px1, py1, SDL_BUTTON_LEFT, false);
        frame();
    }
    // Sets a cell without any tool, then reports the one-cell range, its corners both (x, y), as
    // changed to the view.
    static void put(int32_t layer, int32_t x, int32_t y, int32_t value) {
        editor_set_tile(layer, x, y, value);
        editor_view_touch(editor.map, layer, x, y, x, y);
    }
    // A copy of every layer, not a pointer into the map, so it keeps the old values while the map
    // changes. Comparing two of them also catches a stray write on a layer the test never names.
    static std::vector<int32_t> cells() {
        const map* m = editor.map;
        return {m->tiles, m->tiles + (size_t)MAP_LAYERS * m->width * m->height};
    }
    // A 3 x 2 block on layer 0 at (2, 2): 1 2 3 over 4 0 6, the middle of the lower row empty.
    static void paint_block() {
        const int32_t values[6] = {1, 2, 3, 4, 0, 6};
        // The index runs row by row: i = 5 is column 2 of row 1, so 6 goes to (4, 3). The zero at
        // i = 4 is not written at all.
        for (int i = 0; i < 6; i++)
            if (values[i]) put(0, 2 + i % 3, 2 + i / 3, values[i]);
    }
};

TEST_F(EditSelectTest, RAndTheCheckboxTakeTheToolADragSelectsAndEscapeDropsIt) {
    EXPECT_EQ(edit_tiles_get_tool(), EDIT_TILES_SELECT) << "R";
    // R already took the selection tool, so the pencil has to be taken first for the checkbox to
    // have something to change.
    click_at(PENCIL_CHECKBOX_X, TOOLBAR_Y);
    EXPECT_EQ(edit_tiles_get_tool(), EDIT_TILES_PENCIL);
    click_at(SELECT_CHECKBOX_X, TOOLBAR_Y);
    EXPECT_EQ(edit_tiles_get_tool(), EDIT_TILES_SELECT) << "the checkbox";
    const std::vector<int32_t> before = cells();
    // The corners come out sorted and inclusive whichever way the drag ran: from (6, 5) to (2, 3)
    // gives x 2 to 6 and y 3 to 5.
    drag_cells(6, 5, 2, 3);  // up and to the left
    ASSERT_TRUE(edit_select_has_selection());
    const editor_cell_range r = edit_select_rect();
    EXPECT_EQ(r.x0, 2);
    EXPECT_EQ(r.y0, 3);
    EXPECT_EQ(r.x1, 6);
    EXPECT_EQ(r.y1, 5);
    EXPECT_EQ(cells(), before) << "selecting changes no cell";
    EXPECT_EQ(editor_undo_count(), 0u);
    // The press at (14, 14) lies outside the first selection, so it starts a new one instead of
    // moving the old. The end at 20 is cut to 15, the last column and row.
    drag_cells(14, 14, 20, 20);  // past the map's corner: the part inside
    EXPECT_EQ(edit_select_rect().x1, 15);
    EXPECT_EQ(edit_select_rect().y1, 15);
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(edit_select_has_selection());
}

TEST_F(EditSelectTest, ACopyPastedWhereClickedLeavesWhatIsUnderItsEmptyCells) {
    paint_block();
    put(0, 9, 10, 7);  // under the copy's empty cell once pasted at (8, 9)
    put(0, 8, 9, 5);   // under one of its tiles: replaced
    drag_cells(2, 2, 4, 3);
    copy();
    EXPECT_STREQ(editor_status_text(), "copied 3 x 2 cells");
    paste();
    EXPECT_TRUE(edit_select_is_pasting());
    point_at(8, 9);
    frame();
    EXPECT_EQ(tile(0, 8, 9), 5) << "the preview changes nothing";
    click_cell(8, 9);
    EXPECT_FALSE(edit_select_is_pasting()) << "one click puts it down";
    // The 7 at (9, 10) shows through the copy's empty cell, while the 5 at (8, 9) gives way to 1.
    const int32_t expect[2][3] = {{1, 2, 3}, {4, 7, 6}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(tile(0, 8 + x, 9 + y), expect[y][x]) << x << "," << y;
    EXPECT_EQ(tile(0, 2, 2), 1) << "a copy leaves the original";
    const editor_cell_range r = edit_select_rect();
    EXPECT_EQ(r.x0, 8) << "the pasted cells are the selection";
    EXPECT_EQ(r.y1, 10);
    ASSERT_TRUE(editor_undo());
    EXPECT_EQ(tile(0, 8, 9), 5) << "one undo takes the whole paste back";
    EXPECT_EQ(tile(0, 10, 9), 0);
}

// Cut, clear, move and paste each change the map in one undo step, which
// undo takes back whole and redo puts back whole.
TEST_F(EditSelectTest, CutClearMoveAndPasteAreEachOneUndoStep) {
    struct step_case {
        const char* name;
        std::function<void()> act;
        int32_t cell_x, cell_y, expect;  // a cell the act changes, and its value after
    };
    // Each expected cell follows from the block. The move is gripped at (3, 2) and let go at (8,
    // 7), five right and five down, so the 1 from (2, 2) lands on (7, 7). The paste at (10, 10)
    // puts the 6, two right and one down in the copy, on (12, 11). The turn makes 3 x 2 into 2 x 3
    // and takes the 1 from the top left to the top right, (3, 2).
    const step_case cases[] = {
        {"cut", [] { cut(); }, 2, 2, 0},
        {"Delete", [] { press(SDL_SCANCODE_DELETE, SDLK_DELETE); }, 4, 3, 0},
        {"a drag inside the selection moves it", [] { drag_cells(3, 2, 8, 7); }, 7, 7, 1},
        {"paste",
         [] {
             // Copying changes no cell and adds no step, so the whole sequence still counts as
             // one.
             copy();
             paste();
             click_cell(10, 10);
         },
         12, 11, 6},
        {"the quarter turn", [] { press(SDL_SCANCODE_Z, SDLK_z); }, 3, 2, D | H | 1},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        new_map("16", "16");
        paint_block();
        // Ends the painting as an edit of its own before the steps are counted, so the act's step
        // stands apart from it.
        editor_edit_end();
        drag_cells(2, 2, 4, 3);
        const std::vector<int32_t> before = cells();
        const uint32_t steps = editor_undo_count();
        c.act();
        frame();
        EXPECT_EQ(tile(0, c.cell_x, c.cell_y), c.expect);
        EXPECT_EQ(editor_undo_count(), steps + 1);
        const std::vector<int32_t> after = cells();
        ASSERT_TRUE(editor_undo());
        EXPECT_EQ(cells(), before) << "undo";
        ASSERT_TRUE(editor_redo());
        EXPECT_EQ(cells(), after) << "redo";
    }
}

TEST_F(EditSelectTest, AMovedSelectionLeavesItsPlaceEmptyAndFollowsItsCells) {
    paint_block();
    put(0, 6, 5, 9);  // under the moved block's empty cell: kept
    drag_cells(2, 2, 4, 3);
    // The press falls inside the selection, so this drag moves it. The offset is measured from the
    // pressed cell, and the empty cell of the block comes to lie over the 9 at (6, 5).
    drag_cells(2, 2, 5, 4);  // three right, two down
    const int32_t expect[2][3] = {{1, 2, 3}, {4, 9, 6}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(tile(0, 5 + x, 4 + y), expect[y][x]) << x << "," << y;
    EXPECT_EQ(tile(0, 2, 2), 0);
    EXPECT_EQ(tile(0, 4, 3), 0) << "the old place is empty where nothing moved in";
    EXPECT_EQ(edit_select_rect().x0, 5);
    EXPECT_EQ(edit_select_rect().y0, 4);
}

TEST_F(EditSelectTest, AMoveReleasedOverAWindowOrEscapedPutsTheCellsBackAndAddsNoStep) {
    // Each case ends a move in progress in its own way; it is handed the pixel where the pointer
    // last was.
    struct end_case {
        const char* name;
        std::function<void(int px, int py)> end;
    } cases[] = {
        {"released over the tool bar",
         [](int, int) {
             motion(PENCIL_ICON_X, TOOLBAR_Y);
             button(PENCIL_ICON_X, TOOLBAR_Y, SDL_BUTTON_LEFT, false);
         }},
        {"Escape, then released",
         [](int px, int py) {
             press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
             button(px, py, SDL_BUTTON_LEFT, false);
         }},
        {"released where it was pressed", [](int px, int py) { button(px, py, SDL_BUTTON_LEFT, false); }},
        {"the editor state ending under the drag (the window closed)",
         [](int, int) {
             // The state ends with the button still down, and is started again so the checks and
             // the next case have a running editor.
             GAME_STATE_LEVEL_EDIT_end();
             frame();
             GAME_STATE_LEVEL_EDIT_init();
         }},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        new_map("16", "16");
        paint_block();
        // Painting made the map unsaved. With the mark reset here, an unsaved map at the end could
        // only come from the move.
        editor_mark_saved();
        drag_cells(2, 2, 4, 3);
        const std::vector<int32_t> before = cells();
        const uint32_t steps = editor_undo_count();
        int px, py;
        cell_pixel(3, 2, &px, &py);
        motion(px, py);
        button(px, py, SDL_BUTTON_LEFT, true);
        // The press alone takes the cells out of the map, so every way of ending the drag has to
        // write them back.
        EXPECT_EQ(tile(0, 3, 2), 0) << "lifted while dragged";
        // The case released in place skips the motion, leaving px and py at the press point; the
        // others first carry the block towards (9, 9).
        if (std::string(c.name) != "released where it was pressed") {
            cell_pixel(9, 9, &px, &py);
            motion(px, py);
        }
        c.end(px, py);
        frame();
        EXPECT_EQ(cells(), before);
        EXPECT_EQ(editor_undo_count(), steps);
        EXPECT_FALSE(editor_is_unsaved());
    }
}

TEST_F(EditSelectTest, AShiftSelectionCopiesEveryShownLayerIntoTheSameLayers) {
    put(0, 1, 1, 1);
    put(3, 2, 1, 3);
    put(5, 1, 2, 5);  // hidden below: not copied
    editor_layers_set_hidden(5, true);
    edit_tiles_set_layer(7);  // a multi-layer paste ignores the current layer
    drag_cells(1, 1, 2, 2, true);
    copy();
    paste();
    // The copy keeps each tile's layer and its offset from the corner (1, 1): the 3 from (2, 1)
    // lands on (11, 10) of layer 3.
    click_cell(10, 10);
    EXPECT_EQ(tile(0, 10, 10), 1);
    EXPECT_EQ(tile(3, 11, 10), 3);
    EXPECT_EQ(tile(5, 10, 11), 0) << "the hidden layer was not selected";
    EXPECT_EQ(tile(7, 10, 10), 0);
    drag_cells(1, 1, 2, 2);  // without Shift: the current layer, 7, holds nothing here
    copy();
    EXPECT_STREQ(editor_status_text(), "the selection holds no tiles; nothing copied");
    // One bit stands for each layer in the copy: layers 0 and 3 give binary 1001. The refused copy
    // must not overwrite this.
    EXPECT_EQ(tile_clipboard_get()->layers, (1ull << 0) | (1ull << 3)) << "the earlier copy stays";
}

TEST_F(EditSelectTest, FlipsAndTheTurnRearrangeTheSelectionOrThePaste) {
    struct flip_case {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        int32_t width;  // of the result, top-left at (2, 2)
        // Row by row, so the height is the count over the width: six values at width 2 make three
        // rows. An empty cell stays plain 0 and takes no flip bits.
        std::vector<int32_t> expect;
    } cases[] = {
        {"X", SDL_SCANCODE_X, SDLK_x, 3, {H | 3, H | 2, H | 1, H | 6, 0, H | 4}},
        {"Y", SDL_SCANCODE_Y, SDLK_y, 3, {V | 4, 0, V | 6, V | 1, V | 2, V | 3}},
        {"Z", SDL_SCANCODE_Z, SDLK_z, 2, {D | H | 4, D | H | 1, 0, D | H | 2, D | H | 6, D | H | 3}},
    };
    for (bool pasted : {false, true}) {
        for (const flip_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pasted ? " on the paste" : " on the selection"));
            new_map("16", "16");
            paint_block();
            drag_cells(2, 2, 4, 3);
            if (pasted) {
                // A cut, not a copy, so the paste lands on bare cells. After Y the paste's empty
                // cell lies at (3, 2), where an original left in place would show its 2.
                cut();
                paste();
            }
            press(c.scancode, c.sym);
            if (pasted) click_cell(2, 2);
            const int32_t height = (int32_t)c.expect.size() / c.width;
            for (int32_t y = 0; y < height; y++)
                for (int32_t x = 0; x < c.width; x++)
                    EXPECT_EQ(tile(0, 2 + x, 2 + y), c.expect[y * c.width + x]) << x << "," << y;
            EXPECT_EQ(edit_select_rect().x1 - edit_select_rect().x0 + 1, c.width);
            if (pasted) {
                // The flip works on the paste in hand, so another Ctrl+V would still start from
                // the cells as they were copied.
                EXPECT_EQ(tile_clipboard_get()->cells[0], 1) << "the clipboard stays as copied";
            }
        }
    }
    // A turn that would leave the map is refused whole.
    new_map("4", "16");
    put(0, 1, 0, 1);
    // The top left stays put in a turn, so the row would run from x = 1 to 4, one past the last
    // column, 3.
    drag_cells(1, 0, 1, 3);  // a 1 x 4 column becomes a 4 x 1 row past the right edge
    press(SDL_SCANCODE_Z, SDLK_z);
    EXPECT_EQ(tile(0, 1, 0), 1);
    EXPECT_STREQ(editor_status_text(), "the turned selection would not fit in the map");
}

TEST_F(EditSelectTest, ALockedLayerTakesNoCutClearMovePasteOrTurnAndSaysSo) {
    // The order matters: the paste comes last because it stays in hand after being refused, and
    // the checks below the loop go on with it.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"cut", [] { cut(); }},
        {"Delete", [] { press(SDL_SCANCODE_DELETE, SDLK_DELETE); }},
        {"a move", [] { drag_cells(2, 2, 9, 9); }},
        {"the turn", [] { press(SDL_SCANCODE_Z, SDLK_z); }},
        {"a paste",
         [] {
             paste();
             click_cell(10, 10);
         }},
    };
    paint_block();
    drag_cells(2, 2, 4, 3);
    copy();  // copying reads, so it works on a locked layer too
    editor_layers_set_locked(0, true);
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        const std::vector<int32_t> before = cells();
        // Blanks the status line so the message of the case before cannot pass for this one's.
        editor_status("%s", "");
        act();
        frame();
        EXPECT_EQ(cells(), before);
        EXPECT_STREQ(editor_status_text(), "layer 0 is locked");
    }
    EXPECT_TRUE(edit_select_is_pasting()) << "a refused paste still follows the pointer";
    editor_layers_set_locked(0, false);
    // The same paste goes down here, with no second Ctrl+V.
    click_cell(10, 10);
    EXPECT_EQ(tile(0, 10, 10), 1) << "unlocked, it goes down";
}

TEST_F(EditSelectTest, ACopySurvivesNewAndLoadAndCtrlVWorksFromThePencil) {
    paint_block();
    drag_cells(2, 2, 4, 3);
    copy();
    const std::string path = temp_path("select_copy.txt");
    save_as(path);
    new_map("8", "8");
    EXPECT_FALSE(edit_select_has_selection()) << "the selection belonged to the old map";
    load_from(path);
    // The loaded map holds the block itself, so an empty map replaces it; the tiles found below
    // can then only come from the clipboard.
    new_map("8", "8");
    click_at(PENCIL_CHECKBOX_X, TOOLBAR_Y);
    point_at(5, 6);  // keys reach the mode over the map
    paste();
    EXPECT_EQ(edit_tiles_get_tool(), EDIT_TILES_SELECT) << "a paste takes the selection tool up";
    // Three by two cells from (5, 6) reach exactly to (7, 7), the map's last cell.
    click_cell(5, 6);
    EXPECT_EQ(tile(0, 5, 6), 1);
    EXPECT_EQ(tile(0, 7, 7), 6) << "clipped to the 8 x 8 map";
    remove(path.c_str());
}

TEST_F(EditSelectTest, AMoveOffTheEdgeSaysWhatWasLeftOut) {
    paint_block();
    drag_cells(2, 2, 4, 3);
    // The block would cover columns 14 to 16, and 15 is the last, so tiles 1 and 2 stay with 4 and
    // the empty cell below them.
    drag_cells(2, 2, 14, 2);  // twelve right: the last column, 3 over 6, leaves the map
    EXPECT_EQ(tile(0, 14, 2), 1);
    EXPECT_STREQ(editor_status_text(), "2 tiles past the map's edge were left out");
    EXPECT_TRUE(editor_undo());
    EXPECT_EQ(tile(0, 3, 2), 2) << "undo brings them back";
}

}  // namespace

namespace {

// Dark runs along one pixel row between two x positions.
int dark_runs(int y, int x0, int x1) {
    int runs = 0;
    bool in_run = false;
    for (int x = x0; x <= x1; x++) {
        const rgba8 p = gl_read_pixel(x, y);
        const bool dark = p.r < 60 && p.g < 60 && p.b < 60;
        if (dark && !in_run) runs++;
        in_run = dark;
    }
    return runs;
}

}  // namespace

// The outline is drawn in dashes, dark between light, along the selection's
// edge and nowhere once it is dropped.
TEST_F(EditSelectTest, TheSelectionIsDrawnAsADashedOutline) {
    drag_cells(4, 4, 9, 6);
    motion(700, 450);  // the pointer away
    // Clearing first matters for the second call: without it the outline drawn before Escape could
    // still be in the frame.
    auto render = [] {
        gfx_clear();
        gfx_camera_set_enabled(true);
        GAME_STATE_LEVEL_EDIT_render();
        gfx_camera_set_enabled(false);
    };
    render();
    // A cell is 16 pixels wide here. The edges lie at the far side of the last cell, so columns 4
    // to 9 end at 10 * 16, and rows 4 to 6 at 7 * 16.
    const int top = MAP_TOP + 4 * 16, left = MAP_LEFT + 4 * 16, right = MAP_LEFT + 10 * 16;
    EXPECT_GE(dark_runs(top, left, right), 4) << "dashes along the top edge";
    // Eight pixels down is the middle of the first row of cells, and the four pixels left off at
    // either end keep the side edges out of the count.
    EXPECT_EQ(dark_runs(top + 8, left + 4, right - 4), 0) << "nothing inside";
    EXPECT_GE(dark_runs(MAP_TOP + 7 * 16, left, right), 4) << "and along the bottom edge";
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    render();
    EXPECT_EQ(dark_runs(top, left, right), 0) << "dropped: no outline";
}
