// End-to-end suite: the real game in a real X window (Xvfb), driven like a
// user with xdotool, checked through window screenshots, the files it saves
// and its standard output. Skips when Xvfb, xdotool or import is missing
// (fails in CI). Each case is its own CTest test, on its own display.
#include "audio.hpp"
#include "e2e_driver.hpp"
#include "map.hpp"
#include "needs_tool.hpp"
#include "sheet_fixtures.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

using namespace e2e;

// Window positions of the editor's widgets at the start-up size (800 by 600)
// and zoom (16 pixels a cell, map corner at the window corner).
struct point {
    int x, y;
};
constexpr point SAVE_BUTTON{760, 10}, LOAD_BUTTON{760, 30}, NEW_BUTTON{760, 50}, PLAY_BUTTON{760, 70};
constexpr point EDIT_BUTTON{760, 40};  // in play, the same corner
constexpr point MODE_COLLISION{120, 30};
constexpr point TILES_BUTTON{770, 590};
constexpr point FILL_CHECKBOX{112, 585};
// Dialogs sit in the window centre: first and second row fields, buttons.
constexpr point DIALOG_FIELD{442, 250}, DIALOG_SECOND_FIELD{442, 290};
constexpr point DIALOG_OK{357, 290}, DIALOG_CANCEL{442, 290};  // Save and Load dialogs
constexpr point NEW_DIALOG_OK{357, 330};
constexpr point UNSAVED_DISCARD{400, 290};  // "Unsaved changes": Save, Discard, Cancel in its second row
constexpr point AWAY{600, 150};             // over empty space: no preview, no widget
constexpr int CELL_PIXELS = 16;
constexpr int GRASS_TILE = 1, DIRT_TILE = 17;  // picker cells (row 0 and row 1, first family tile)
// The open picker at 800 x 600: the whole sheet (15 columns and 16 rows hold
// pictures) at 24 pixels a cell, above the Tiles button; the eraser's row on
// top, the sheet's cells from y 192, tile value v in sheet cell v - 1.
constexpr int PICKER_LEFT = 436, PICKER_TOP = 192, PICKER_CELL = 24;

point picker_cell(int tile) {
    return {PICKER_LEFT + PICKER_CELL * ((tile - 1) % 16) + PICKER_CELL / 2,
            PICKER_TOP + PICKER_CELL * ((tile - 1) / 16) + PICKER_CELL / 2};
}
point cell_centre(int column, int row) {
    return {column * CELL_PIXELS + CELL_PIXELS / 2, row * CELL_PIXELS + CELL_PIXELS / 2};
}

// The average colour of a cell's inside (the grid lines left out).
rgb cell_colour(const shot& s, int column, int row) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = row * CELL_PIXELS + 3; y < (row + 1) * CELL_PIXELS - 3; y++)
        for (int x = column * CELL_PIXELS + 3; x < (column + 1) * CELL_PIXELS - 3; x++) {
            rgb c = s.at(x, y);
            r += c.r, g += c.g, b += c.b, n++;
        }
    return {r / n, g / n, b / n};
}

bool is_grey(rgb c) {
    return std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12 && c.r > 100 && c.r < 160;
}
bool is_white(rgb c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}
int distance(rgb a, rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels of a region that differ from the background colour, and their mean x.
struct region_count {
    int count = 0;
    double mean_x = 0;
};
region_count foreground(const shot& s, rgb background, int x0, int y0, int x1, int y1) {
    region_count out;
    double sum = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (distance(s.at(x, y), background) > 60) out.count++, sum += x;
    if (out.count) out.mean_x = sum / out.count;
    return out;
}
int yellow_pixels(const shot& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            rgb c = s.at(x, y);
            if (c.r > 180 && c.g > 180 && c.b < 100) n++;
        }
    return n;
}

// The statistics line, byte for byte as its printf format makes it
// (%f six decimals, %0.2f two; inf or nan where a quotient has no value).
const std::regex STATS_LINE(
    "FPS: -?[0-9]+ \\| Avg rend time: [0-9]+\\.[0-9]{6} ms \\(([0-9]+\\.[0-9]{2}|inf|-?nan) estimated FPS\\) \\| "
    "sprites rendered: [0-9]+ \\| draw count: [0-9]+ \\| sprites per draw call: ([0-9]+\\.[0-9]{2}|inf|-?nan) \n");

int stats_lines(const std::string& out) {
    int n = 0;
    for (const std::string& line : lines_of(out))
        if (std::regex_match(line, STATS_LINE)) n++;
    return n;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) NEEDS_TOOL(tool);
        if (access(game_path().c_str(), X_OK) != 0) NEEDS_TOOL_MISSING("no game binary at " << game_path());
        x = start_display();
        ASSERT_GT(x.pid, 0) << "no Xvfb display could be started";
        ASSERT_TRUE(start_program(&game, x.name, program_env(), program_args()))
            << "the game did not come up; it printed:\n"
            << program_output(&game);
        // No window manager places it: put it at the screen corner so a grown window stays visible.
        xdo(&game, {"windowmove", game.window, "0", "0"});
        // The first screenshot with the editor drawn gives the clear colour
        // (the editor's empty space); before the first frame the window is black.
        shot first;
        ASSERT_TRUE(wait_for_shot(
            &game, [](const shot& s) { return s.width == 800 && is_grey(s.at(790, 78)); }, &first))
            << "the editor was never drawn";
        background = first.at(AWAY.x, AWAY.y);
    }

    // Settings added to the program's environment; suites that listen override it.
    virtual std::vector<std::string> program_env() { return {}; }

    void TearDown() override {
        finish_program(&game);
        stop(x.pid);
        for (const std::string& path : temp_paths) unlink(path.c_str());
    }

    // The game's command line after its name; a fixture that opens a map says so.
    virtual std::vector<std::string> program_args() { return {}; }

    // A path in the temporary folder with this process's id, removed at the end.
    std::string temp_path(const std::string& name) {
        std::string path = ::testing::TempDir() + "tilecast_e2e_" + std::to_string(getpid()) + "_" + name;
        unlink(path.c_str());
        temp_paths.push_back(path);
        return path;
    }

    // Clicks a button that opens a dialog and waits until its first field is
    // drawn: a click on the field sent before the dialog is in the window
    // would reach whatever was there, however long a fixed pause were. Every
    // dialog's field is at the same spot, so first the last one must be gone.
    void open_dialog(point button) {
        auto field_shown = [](const shot& s) { return is_white(s.at(DIALOG_FIELD.x, DIALOG_FIELD.y)); };
        ASSERT_TRUE(wait_for_shot(&game, [&](const shot& s) { return !field_shown(s); })) << "a dialog is still open";
        click(&game, button.x, button.y);
        ASSERT_TRUE(wait_for_shot(&game, field_shown)) << "the dialog did not open";
    }

    void type_into(point field, const std::string& text) {
        click(&game, field.x, field.y);
        type_text(&game, text);
    }

    // Saves through the dialog and waits for the saved file's report.
    void save_as(const std::string& path) {
        const std::string report = "File saved at " + path + "\n";
        const int seen = count_lines(&game, report);
        open_dialog(SAVE_BUTTON);
        type_into(DIALOG_FIELD, path);
        click(&game, DIALOG_OK.x, DIALOG_OK.y);
        ASSERT_TRUE(wait_for_line(&game, report, seen)) << program_output(&game);
    }

    void load_from(const std::string& path) {
        open_dialog(LOAD_BUTTON);
        type_into(DIALOG_FIELD, path);
        click(&game, DIALOG_OK.x, DIALOG_OK.y);
    }

    void pick_tile(int tile) {
        const point p = picker_cell(tile);
        click(&game, p.x, p.y);
    }

    // Waits until the picker's grass cell shows grass: on a busy machine a
    // pick clicked before the frame that opens the picker lands on the map.
    void open_picker() {
        click(&game, TILES_BUTTON.x, TILES_BUTTON.y);
        const point grass = picker_cell(GRASS_TILE);
        wait_for_shot(&game, [grass](const shot& s) {
            int r = 0, g = 0, b = 0;
            for (int dy = -3; dy <= 3; dy++)
                for (int dx = -3; dx <= 3; dx++) {
                    const rgb c = s.at(grass.x + dx, grass.y + dy);
                    r += c.r, g += c.g, b += c.b;
                }
            return g > b + 7 * 7 * 20 && g > r;
        });
    }

    // With the pointer away (no preview over the map), the first screenshot
    // that passes `check`, or the last one taken when none does by the deadline.
    shot settled_shot(const std::function<bool(const shot&)>& check) {
        move_to(&game, AWAY.x, AWAY.y);
        shot s;
        wait_for_shot(&game, check, &s);
        return s;
    }

    // Closes the window like a user and expects a clean exit.
    void close_window_expect_clean_exit() {
        ASSERT_TRUE(send_close_request(&game)) << "could not send the close request";
        ASSERT_TRUE(wait_for([&] { return program_ended(&game); }, E2E_START_TIMEOUT_S))
            << "the game did not exit after the close request";
        EXPECT_EQ(game.exit_status, 0) << program_output(&game);
    }

    display x;
    program game;
    rgb background{};
    std::vector<std::string> temp_paths;
};

TEST_F(EndToEnd, StartsWithItsWindowStartUpLinesAndStatistics) {
    std::string geometry;
    ASSERT_EQ(xdo(&game, {"getwindowgeometry", game.window}, &geometry), 0);
    EXPECT_NE(geometry.find("Geometry: 800x600"), std::string::npos) << geometry;
    EXPECT_TRUE(wait_for([&] { return window_title(&game) == "Tilecast \u2014 untitled"; })) << window_title(&game);

    EXPECT_TRUE(output_has(&game, "OpenGL Version: "));
    EXPECT_TRUE(output_has(&game, "framebuffer status GL_FRAMEBUFFER_COMPLETE\n"));
    EXPECT_TRUE(wait_for([&] { return stats_lines(program_output(&game)) >= 1; }))
        << "no statistics line in the expected format:\n"
        << program_output(&game);
    // Every line that starts like the statistics is the whole format.
    for (const std::string& line : lines_of(program_output(&game))) {
        if (line.rfind("FPS: ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, STATS_LINE)) << line;
        }
    }

    // The editor is drawn: its menu window's grey in the top-right corner.
    shot s = screenshot(&game);
    EXPECT_TRUE(is_grey(s.at(790, 78)));
    EXPECT_TRUE(is_grey(s.at(150, 55)));  // mode selector, top-left
    close_window_expect_clean_exit();
}

// Painting, filling and a collision rectangle show on screen and in the saved
// text; the saved map survives New, Load, another Save, and a bad Load.
TEST_F(EndToEnd, EditsShowAndAMapSurvivesSaveNewLoadAndABadFile) {
    const std::string first = temp_path("first.map"), small = temp_path("small.map"), second = temp_path("second.map"),
                      after_bad = temp_path("after_bad.map"), garbage = temp_path("garbage.map");

    open_picker();
    pick_tile(GRASS_TILE);
    const point painted = cell_centre(12, 8);
    click(&game, painted.x, painted.y);
    auto grassy = [](rgb c) { return c.g > c.b + 20; };
    auto earthy = [](rgb c) { return c.r > c.b + 20; };
    shot s = settled_shot([&](const shot& t) { return grassy(cell_colour(t, 12, 8)); });
    rgb grass = cell_colour(s, 12, 8);
    EXPECT_GT(grass.g, grass.b + 20) << "the pencil's grass does not show at the painted cell";
    EXPECT_LT(distance(cell_colour(s, 3, 12), background), 60) << "an unpainted cell is not empty";

    pick_tile(DIRT_TILE);
    click(&game, FILL_CHECKBOX.x, FILL_CHECKBOX.y);
    const point filled = cell_centre(3, 12);
    click(&game, filled.x, filled.y);
    s = settled_shot([&](const shot& t) { return earthy(cell_colour(t, 3, 12)) && earthy(cell_colour(t, 15, 15)); });
    rgb dirt = cell_colour(s, 3, 12);
    EXPECT_GT(dirt.r, dirt.b + 20) << "the fill's dirt does not show";
    EXPECT_GT(cell_colour(s, 15, 15).r, cell_colour(s, 15, 15).b + 20) << "the fill did not reach the far corner";
    EXPECT_GT(cell_colour(s, 12, 8).g, cell_colour(s, 12, 8).b + 20) << "the fill covered the grass cell";

    click(&game, MODE_COLLISION.x, MODE_COLLISION.y);
    // The left edge of the rectangle (x = 90, a 2.4 pixel outline) between its
    // corners, at a height between two grid lines (those sit at 16 r - 1.6).
    auto left_edge_white = [](const shot& t) {
        bool white = false;
        for (int px = 88; px <= 92; px++) white |= is_white(t.at(px, 184));
        return white;
    };
    shot before = wait_for_still_shot(&game);
    drag(&game, 90, 150, 190, 230);
    s = settled_shot(left_edge_white);
    const bool edge_white = left_edge_white(s), was_white = left_edge_white(before);
    EXPECT_TRUE(edge_white) << "no rectangle outline after the drag";
    EXPECT_FALSE(was_white);
    EXPECT_TRUE(is_white(s.at(140, 230)) || is_white(s.at(140, 229)) || is_white(s.at(140, 231)));

    save_as(first);
    const std::string saved = read_file(first);
    const std::vector<std::string> lines = lines_of(saved);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "size 16 16\n");
    EXPECT_EQ(lines.size(), 1u + 256u + 1u) << saved;  // size, every cell of layer 0, one rectangle
    EXPECT_NE(saved.find("\ntile 140 1\n"), std::string::npos) << "grass at row 8, column 12";
    EXPECT_NE(saved.find("\ntile 0 17\n"), std::string::npos) << "dirt from the fill";
    float cx = 0, cy = 0, hw = 0, hh = 0;
    ASSERT_EQ(sscanf(lines.back().c_str(), "collision %f %f %f %f", &cx, &cy, &hw, &hh), 4) << lines.back();
    EXPECT_NEAR(cx, 140.0f / 16, 0.1f);  // pixels 90..190 and 150..230 at 16 pixels a cell
    EXPECT_NEAR(cy, 190.0f / 16, 0.1f);
    EXPECT_NEAR(hw, 50.0f / 16, 0.1f);
    EXPECT_NEAR(hh, 40.0f / 16, 0.1f);

    open_dialog(NEW_BUTTON);
    type_into(DIALOG_FIELD, "5");
    type_into(DIALOG_SECOND_FIELD, "7");
    click(&game, NEW_DIALOG_OK.x, NEW_DIALOG_OK.y);
    save_as(small);
    EXPECT_EQ(read_file(small), "size 5 7\n");

    load_from(first);
    save_as(second);
    EXPECT_EQ(read_file(second), saved) << "a load and a save changed the map";

    write_file(garbage, "\x7f\x01 garbage 12 zz\ntile 0 5\n");  // a tile before any size line
    load_from(garbage);
    EXPECT_TRUE(wait_output(&game, garbage)) << "a failed load printed no line naming the file";
    click(&game, DIALOG_CANCEL.x, DIALOG_CANCEL.y);
    save_as(after_bad);
    EXPECT_EQ(read_file(after_bad), saved) << "a failed load changed the map";
    EXPECT_FALSE(program_ended(&game));
    close_window_expect_clean_exit();
}

// A stroke released over the Tiles window ends there: moving back over the
// map paints nothing more. Return in the Save dialog saves, and the status
// line says so at the bottom centre, inside the window.
TEST_F(EndToEnd, AStrokeEndsOverAWindowAndReturnSavesWithAStatusLine) {
    const std::string path = temp_path("stroke.map");
    open_picker();
    pick_tile(GRASS_TILE);
    const point start = cell_centre(5, 10);
    move_to(&game, start.x, start.y);
    sleep_ms(E2E_PRESS_MS);
    xdo(&game, {"mousedown", "1"});
    sleep_ms(E2E_PRESS_MS);
    move_to(&game, 650, 450);  // over the open picker
    sleep_ms(E2E_PRESS_MS);
    xdo(&game, {"mouseup", "1"});
    sleep_ms(E2E_PRESS_MS);
    for (point back : {cell_centre(8, 12), cell_centre(10, 14), cell_centre(12, 3)}) {
        move_to(&game, back.x, back.y);
        sleep_ms(20);
    }
    move_to(&game, AWAY.x, AWAY.y);
    const shot before = wait_for_still_shot(&game);

    // Typing starts once the dialog shows: keys that reach the program in the
    // frame of the click, before it turns text input on, carry no text.
    open_dialog(SAVE_BUTTON);
    type_text(&game, path);  // no click on the field: it has the typing already
    xdo(&game, {"key", "Return"});
    ASSERT_TRUE(wait_output(&game, "File saved at " + path + "\n")) << program_output(&game);
    EXPECT_EQ(read_file(path), "size 16 16\ntile " + std::to_string(10 * 16 + 5) + " 1\n")
        << "only the pressed cell is painted";

    // The bottom centre band, left of the picker, now shows the message.
    const int band_top = 600 - 50 - 12, band_bottom = 600 - 50 + 12;
    shot after;
    ASSERT_TRUE(wait_for_pixels_change(&game, before, &after, 200, band_top, 490, band_bottom, 100))
        << "no status line after the save";
    int leftmost = 800;
    for (int y = band_top; y < band_bottom; y++)
        for (int px = 200; px < 490; px++)
            if (distance(after.at(px, y), before.at(px, y)) > 60) leftmost = std::min(leftmost, px);
    EXPECT_LT(leftmost, 400 - 100) << "the message is centred and spans its path";
    // Nothing of it at the window's left edge (the tool bar's side stays as it was above the bar).
    for (int y = band_top; y < band_bottom; y++) EXPECT_EQ(distance(after.at(1, y), before.at(1, y)), 0) << y;
    close_window_expect_clean_exit();
}

TEST_F(EndToEnd, PlayShowsTheLevelFollowsThePlayerCastsAndEditComesBack) {
    const std::string before_play = temp_path("before_play.map"), after_play = temp_path("after_play.map");
    open_picker();
    pick_tile(GRASS_TILE);
    const point painted = cell_centre(12, 8);
    click(&game, painted.x, painted.y);
    click(&game, TILES_BUTTON.x, TILES_BUTTON.y);  // the button stays put: closes the picker
    save_as(before_play);

    click(&game, PLAY_BUTTON.x, PLAY_BUTTON.y);
    // The player stands in the middle of the window, the dummy to its right.
    auto player_count = [&](const shot& t) { return foreground(t, background, 368, 268, 432, 332).count; };
    auto dummy = [&](const shot& t) { return foreground(t, background, 450, 265, 800, 335); };
    shot s = settled_shot([&](const shot& t) { return player_count(t) > 300 && dummy(t).count > 200; });
    ASSERT_GT(player_count(s), 300) << "no player at the window centre";
    const region_count dummy_before = dummy(s);
    ASSERT_GT(dummy_before.count, 200) << "no dummy right of the player";

    // Cast at the dummy: a fireball, its burst and the "-1.00" are yellow and orange.
    const int yellow_before = yellow_pixels(s, 430, 150, 800, 450);
    move_to(&game, (int)dummy_before.mean_x, 300);
    sleep_ms(E2E_PRESS_MS);
    // Buttons too are read once a frame: held until the cast shows.
    int most_yellow = 0;
    hold_button_until(&game, 1, [&] {
        most_yellow = std::max(most_yellow, yellow_pixels(screenshot(&game), 430, 150, 800, 450));
        return most_yellow > yellow_before + 20;
    });
    EXPECT_GT(most_yellow, yellow_before + 20) << "no fireball or damage number after the cast";
    move_to(&game, AWAY.x, AWAY.y);

    // The player reads its keys once a frame: the key stays down until the view
    // has moved. Left: the start-up map ends a cell right of the player. The
    // dummy, near the window's right side, moves right and out of it: on a
    // busy machine it may be gone between two looks.
    auto view_moved = [&](const region_count& d) {
        return d.count < dummy_before.count / 2 || d.mean_x > dummy_before.mean_x + 30;
    };
    hold_key_until(&game, "a", [&] { return view_moved(dummy(screenshot(&game))); });
    // The camera may trail a walking player; once stopped it catches up.
    wait_for_shot(
        &game, [&](const shot& t) { return player_count(t) > 300; }, &s);
    EXPECT_GT(player_count(s), 300) << "the camera lost the player";
    EXPECT_TRUE(view_moved(dummy(s))) << "walking left did not move the view";

    click(&game, EDIT_BUTTON.x, EDIT_BUTTON.y);
    s = settled_shot([](const shot& e) { return is_grey(e.at(150, 55)) && is_grey(e.at(175, 595)); });
    EXPECT_TRUE(is_grey(s.at(150, 55)) && is_grey(s.at(175, 595))) << "the editor windows did not come back";
    save_as(after_play);
    EXPECT_EQ(read_file(after_play), read_file(before_play)) << "playing changed the map";
    close_window_expect_clean_exit();
}

// Paint, fill, fill again, then two Ctrl+Z give back the painted-only map
// (the saved file says so) and Ctrl+Y the first fill; Ctrl+S after a save
// writes the same file again.
TEST_F(EndToEnd, UndoRedoAndCtrlSWorkOnTheRealWindow) {
    const std::string painted_only = temp_path("painted_only.map"), undone = temp_path("undone.map");
    auto grass_at = [](int column, int row) {
        return [=](const shot& s) {
            const rgb c = cell_colour(s, column, row);
            return c.g > c.b + 20 && c.g > c.r;
        };
    };
    auto dirt_at = [](int column, int row) {
        return [=](const shot& s) {
            const rgb c = cell_colour(s, column, row);
            return c.r > c.b + 20 && c.r > c.g;
        };
    };
    open_picker();
    pick_tile(GRASS_TILE);
    const point painted = cell_centre(12, 8);
    click(&game, painted.x, painted.y);
    save_as(painted_only);

    pick_tile(DIRT_TILE);
    click(&game, FILL_CHECKBOX.x, FILL_CHECKBOX.y);
    const point filled = cell_centre(3, 12);
    click(&game, filled.x, filled.y);  // dirt everywhere but the grass cell
    ASSERT_TRUE(dirt_at(3, 12)(settled_shot(dirt_at(3, 12)))) << "the first fill does not show";
    pick_tile(GRASS_TILE);
    click(&game, filled.x, filled.y);  // and that dirt to grass: the whole layer is grass
    ASSERT_TRUE(grass_at(3, 12)(settled_shot(grass_at(3, 12)))) << "the second fill does not show";

    xdo(&game, {"key", "ctrl+z"});
    xdo(&game, {"key", "ctrl+z"});
    auto emptied = [&](const shot& s) {
        return distance(cell_colour(s, 3, 12), background) < 60 && grass_at(12, 8)(s);
    };
    EXPECT_TRUE(emptied(settled_shot(emptied))) << "two undos did not give back the painted cell alone";
    save_as(undone);
    EXPECT_EQ(read_file(undone), read_file(painted_only)) << "two undos are not the painted-only map";

    xdo(&game, {"key", "ctrl+y"});
    EXPECT_TRUE(dirt_at(3, 12)(settled_shot(dirt_at(3, 12)))) << "Ctrl+Y did not bring the dirt fill back";

    // The redone fill goes to the last path with Ctrl+S alone.
    const std::string report = "File saved at " + undone + "\n";
    const int seen = count_lines(&game, report);
    xdo(&game, {"key", "ctrl+s"});
    ASSERT_TRUE(wait_for_line(&game, report, seen)) << program_output(&game);
    EXPECT_NE(read_file(undone).find("\ntile 0 17\n"), std::string::npos) << "Ctrl+S did not write the dirt";
    close_window_expect_clean_exit();  // saved: no question
}

// The layers window (L): layer 0 named in place and hidden, saved, loaded
// again with its name and hidden mark; then shown and locked, it takes no
// paint. The window covers the map's left part, so the cells used are above it.
TEST_F(EndToEnd, ALayerNamedAndHiddenComesBackFromItsFileAndALockedOneTakesNoPaint) {
    constexpr point LAYER_NAME{134, 163}, LAYER_EYE{243, 163}, LAYER_LOCK{275, 163};  // the first row: layer 0
    const std::string path = temp_path("layers.map"), again = temp_path("layers_again.map");
    open_picker();
    pick_tile(GRASS_TILE);
    // Below the mode buttons and above the layers window.
    const point painted = cell_centre(12, 5), refused = cell_centre(14, 5);
    click(&game, painted.x, painted.y);
    auto grass_at = [](point cell) {
        return [=](const shot& s) {
            const rgb c = cell_colour(s, cell.x / CELL_PIXELS, cell.y / CELL_PIXELS);
            return c.g > c.b + 20;
        };
    };
    const rgb empty = background;
    auto empty_at = [empty](point cell) {
        return [=](const shot& s) {
            return distance(cell_colour(s, cell.x / CELL_PIXELS, cell.y / CELL_PIXELS), empty) < 60;
        };
    };
    ASSERT_TRUE(grass_at(painted)(settled_shot(grass_at(painted)))) << "the painted cell does not show";

    move_to(&game, AWAY.x, AWAY.y);
    xdo(&game, {"key", "l"});
    auto window_open = [&](const shot& s) { return is_white(s.at(LAYER_NAME.x, LAYER_NAME.y)); };
    ASSERT_TRUE(window_open(settled_shot(window_open))) << "L did not open the layers window";
    // Typed text is turned on by the click that focuses the field: keys the
    // program reads in the same batch as that click come as keys, not text, so
    // the test types once the caret shows, as a user does.
    click(&game, LAYER_NAME.x, LAYER_NAME.y);
    auto caret_shown = [&](const shot& s) {
        for (int row = LAYER_NAME.y - 6; row <= LAYER_NAME.y + 6; row++)
            for (int column = LAYER_NAME.x - 100; column <= LAYER_NAME.x; column++) {
                const rgb c = s.at(column, row);
                if (c.r >= 0 && c.r < 80 && c.g < 80 && c.b < 80) return true;
            }
        return false;
    };
    ASSERT_TRUE(wait_for_shot(&game, caret_shown)) << "no caret in the empty name field after a click on it";
    type_text(&game, "ground floor");
    xdo(&game, {"key", "Return"});
    click(&game, LAYER_EYE.x, LAYER_EYE.y);
    EXPECT_TRUE(empty_at(painted)(settled_shot(empty_at(painted)))) << "the hidden layer is still drawn";
    save_as(path);
    const std::string saved = read_file(path);
    EXPECT_NE(saved.find("\nlayer 0 ground floor\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nlayer_flags 0 hidden\n"), std::string::npos) << saved;

    load_from(path);
    EXPECT_TRUE(empty_at(painted)(settled_shot(empty_at(painted)))) << "the layer came back shown";
    save_as(again);
    EXPECT_EQ(read_file(again), saved) << "the name or the mark did not come back";

    click(&game, LAYER_EYE.x, LAYER_EYE.y);
    ASSERT_TRUE(grass_at(painted)(settled_shot(grass_at(painted)))) << "shown again, the layer is not drawn";
    click(&game, LAYER_LOCK.x, LAYER_LOCK.y);
    click(&game, refused.x, refused.y);
    move_to(&game, AWAY.x, AWAY.y);
    const shot still = wait_for_still_shot(&game);
    EXPECT_TRUE(empty_at(refused)(still)) << "the locked layer took paint";
    save_as(again);
    const std::string locked = read_file(again);
    EXPECT_NE(locked.find("\nlayer_flags 0 locked\n"), std::string::npos) << locked;
    EXPECT_EQ(locked.find("\ntile " + std::to_string(5 * 16 + 14) + " "), std::string::npos) << locked;
    close_window_expect_clean_exit();
}

// The selection tool in the real window: R, a drag over two painted cells,
// Ctrl+C, Ctrl+V with the copy shown under the pointer, a click elsewhere;
// the saved file holds the copy at its new place beside the original.
TEST_F(EndToEnd, ASelectionCopiedAndPastedElsewhereIsSavedThere) {
    const std::string path = temp_path("pasted.map");
    auto dirt_at = [](int column, int row) {
        return [=](const shot& s) {
            const rgb c = cell_colour(s, column, row);
            return c.r > c.b + 20 && c.r > c.g;
        };
    };
    open_picker();
    pick_tile(GRASS_TILE);
    const point grass = cell_centre(3, 8), dirt = cell_centre(4, 9);
    click(&game, grass.x, grass.y);
    pick_tile(DIRT_TILE);
    click(&game, dirt.x, dirt.y);
    xdo(&game, {"key", "r"});  // the pointer is over the map: the mode has the key
    drag(&game, grass.x, grass.y, dirt.x, dirt.y);
    xdo(&game, {"key", "ctrl+c"});
    const point target = cell_centre(10, 11);
    move_to(&game, target.x, target.y);
    sleep_ms(E2E_PRESS_MS);
    xdo(&game, {"key", "ctrl+v"});
    // The copy's dirt cell shows under the pointer before anything is put down.
    ASSERT_TRUE(wait_for_shot(&game, dirt_at(11, 12))) << "no paste preview under the pointer";
    click(&game, target.x, target.y);
    save_as(path);
    const std::string saved = read_file(path);
    const auto line = [](int column, int row, int tile) {
        return "tile " + std::to_string(row * 16 + column) + " " + std::to_string(tile) + "\n";
    };
    EXPECT_EQ(saved, "size 16 16\n" + line(3, 8, GRASS_TILE) + line(4, 9, DIRT_TILE) + line(10, 11, GRASS_TILE) +
                         line(11, 12, DIRT_TILE))
        << "the original at (3, 8) and (4, 9), the copy at (10, 11) and (11, 12), nothing else";
    close_window_expect_clean_exit();
}

// X then Z on the pencil's tile, one click: the saved cell is the tile with
// the orientation bits of a mirror followed by a quarter turn.
TEST_F(EndToEnd, AFlippedTilePaintedAndSavedKeepsItsOrientation) {
    const std::string path = temp_path("flipped.map");
    open_picker();
    pick_tile(GRASS_TILE);
    const point cell = cell_centre(6, 9);
    move_to(&game, cell.x, cell.y);
    sleep_ms(E2E_PRESS_MS);
    xdo(&game, {"key", "x"});
    xdo(&game, {"key", "z"});
    click(&game, cell.x, cell.y);
    save_as(path);
    const int32_t turned = map_tile_turned_cw(map_tile_flipped_h(GRASS_TILE));
    EXPECT_EQ(turned, MAP_TILE_ORIENTATION_BITS | GRASS_TILE) << "a mirror then a turn sets all three bits";
    EXPECT_EQ(read_file(path), "size 16 16\ntile " + std::to_string(9 * 16 + 6) + " " + std::to_string(turned) + "\n");
    close_window_expect_clean_exit();
}

// Closing over unsaved work asks; Discard then quits cleanly.
TEST_F(EndToEnd, ClosingWithUnsavedChangesAsksAndDiscardQuits) {
    open_picker();
    pick_tile(GRASS_TILE);
    click(&game, TILES_BUTTON.x, TILES_BUTTON.y);  // picker closed again
    const point painted = cell_centre(5, 8);
    click(&game, painted.x, painted.y);
    auto painted_shows = [](const shot& s) { return cell_colour(s, 5, 8).g > cell_colour(s, 5, 8).b + 20; };
    const shot before = settled_shot(painted_shows);
    ASSERT_TRUE(painted_shows(before)) << "nothing was painted";
    ASSERT_TRUE(send_close_request(&game));
    // The question sits in the window centre, over empty space before.
    const rgb centre_before = before.at(400, 300);
    ASSERT_TRUE(wait_for([&] {
        if (program_ended(&game)) return true;  // no window left to look at
        return foreground(screenshot(&game), centre_before, 300, 230, 500, 370).count > 2000;
    })) << "no dialog after the close request";
    ASSERT_FALSE(program_ended(&game)) << "closed without asking";
    click(&game, UNSAVED_DISCARD.x, UNSAVED_DISCARD.y);
    ASSERT_TRUE(wait_for([&] { return program_ended(&game); }, E2E_START_TIMEOUT_S)) << "Discard did not quit";
    EXPECT_EQ(game.exit_status, 0) << program_output(&game);
}

// From the level, closing goes back to the editor and asks about its map.
TEST_F(EndToEnd, ClosingFromTheLevelAsksInTheEditor) {
    open_picker();
    pick_tile(GRASS_TILE);
    click(&game, TILES_BUTTON.x, TILES_BUTTON.y);  // picker closed again
    const point painted = cell_centre(5, 8);
    click(&game, painted.x, painted.y);
    click(&game, PLAY_BUTTON.x, PLAY_BUTTON.y);
    auto in_level = [&](const shot& t) { return foreground(t, background, 368, 268, 432, 332).count > 300; };
    ASSERT_TRUE(in_level(settled_shot(in_level))) << "the level did not start";
    ASSERT_TRUE(send_close_request(&game));
    // The editor's mode selector and the question's grey body below its answers.
    auto asking = [](const shot& t) {
        return is_grey(t.at(150, 55)) && is_grey(t.at(260, 360)) && is_grey(t.at(540, 360));
    };
    shot s;
    ASSERT_TRUE(wait_for([&] {
        if (program_ended(&game)) return true;
        s = screenshot(&game);
        return asking(s);
    })) << "no question in the editor after closing the level";
    ASSERT_FALSE(program_ended(&game)) << "closed without asking";
    click(&game, UNSAVED_DISCARD.x, UNSAVED_DISCARD.y);
    ASSERT_TRUE(wait_for([&] { return program_ended(&game); }, E2E_START_TIMEOUT_S)) << "Discard did not quit";
    EXPECT_EQ(game.exit_status, 0) << program_output(&game);
}

// A signal is no window close: it quits at once, unsaved work or not.
TEST_F(EndToEnd, ASignalQuitsAtOnceOverUnsavedWork) {
    open_picker();
    pick_tile(GRASS_TILE);
    const point painted = cell_centre(5, 8);
    click(&game, painted.x, painted.y);
    auto painted_shows = [](const shot& t) { return cell_colour(t, 5, 8).g > cell_colour(t, 5, 8).b + 20; };
    ASSERT_TRUE(painted_shows(settled_shot(painted_shows)));
    ASSERT_EQ(kill(game.proc.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_for([&] { return program_ended(&game); }, E2E_START_TIMEOUT_S)) << "SIGTERM did not quit";
    EXPECT_EQ(game.exit_status, 0) << program_output(&game);
}

// `tilecast PATH` opens the editor on that map.
class EndToEndWithMap : public EndToEnd {
protected:
    void SetUp() override {
        map_path = ::testing::TempDir() + "tilecast_e2e_" + std::to_string(getpid()) + "_argument.map";
        write_file(map_path, map_text());
        EndToEnd::SetUp();
    }
    void TearDown() override {
        EndToEnd::TearDown();
        unlink(map_path.c_str());
    }
    std::vector<std::string> program_args() override { return {map_path}; }
    // The map the program opens; grass at column 12, row 8 unless a suite says otherwise.
    virtual std::string map_text() { return "size 16 16\ntile 140 1\n"; }
    std::string map_path;
};

TEST_F(EndToEndWithMap, AMapOnTheCommandLineIsShownAtStart) {
    auto map_shows = [&](const shot& s) {
        const rgb c = cell_colour(s, 12, 8);
        return c.g > c.b + 20 && distance(cell_colour(s, 3, 12), background) < 60;
    };
    EXPECT_TRUE(map_shows(settled_shot(map_shows))) << "the map from the command line does not show";
    close_window_expect_clean_exit();  // as loaded: nothing unsaved
}

// A meadow of plain grass on the command line; the terrain brush's stroke of
// dirt across it, saved, is the path and its edges in the file.
class EndToEndMeadow : public EndToEndWithMap {
protected:
    std::string map_text() override {
        std::string text = "size 16 16\n";
        for (int i = 0; i < 16 * 16; i++) text += "tile " + std::to_string(i) + " " + std::to_string(GRASS_TILE) + "\n";
        return text;
    }
};

TEST_F(EndToEndMeadow, ATerrainStrokeAcrossGrassSavesThePathWithItsEdges) {
    const std::string path = temp_path("path.map");
    constexpr point TERRAIN_DIRT{380, 262};  // the picker's terrain section: a title, grass, then dirt
    constexpr int ROW = 8, FIRST = 2, LAST = 12;
    auto earthy = [](rgb c) { return c.r > c.b + 20 && c.r > c.g; };
    ASSERT_TRUE(wait_for_shot(&game, [](const shot& s) { return cell_colour(s, 7, ROW).g > cell_colour(s, 7, ROW).b; }))
        << "the meadow does not show";
    const shot closed = wait_for_still_shot(&game);
    open_picker();
    ASSERT_TRUE(wait_for_pixels_change(&game, closed, nullptr, 340, 200, 420, 300, 100))
        << "the terrain section did not open beside the picker";
    click(&game, TERRAIN_DIRT.x, TERRAIN_DIRT.y);  // chooses dirt and takes the terrain brush
    const point from = cell_centre(FIRST, ROW), to = cell_centre(LAST, ROW);
    drag(&game, from.x, from.y, to.x, to.y);
    const shot painted = settled_shot([&](const shot& t) { return earthy(cell_colour(t, LAST, ROW)); });
    EXPECT_TRUE(earthy(cell_colour(painted, FIRST, ROW)) && earthy(cell_colour(painted, LAST, ROW)))
        << "the stroke's dirt does not show at its ends";

    save_as(path);
    std::vector<int> cells(16 * 16, 0);
    for (const std::string& line : lines_of(read_file(path))) {
        int index = 0, value = 0;
        if (sscanf(line.c_str(), "tile %d %d", &index, &value) == 2 && index >= 0 && index < 16 * 16)
            cells[index] = value;
    }
    // The shipped sheet's grass-dirt set: the path, its north and south edges,
    // and the rounded ends (each end cell's neighbours take one corner each).
    auto expected = [&](int column, int y) {
        const bool along = column >= FIRST && column <= LAST;
        if (y == ROW) return along ? 17 : column == FIRST - 1 ? 129 : column == LAST + 1 ? 131 : GRASS_TILE;
        if (y == ROW - 1) return along ? 114 : column == FIRST - 1 ? 113 : column == LAST + 1 ? 115 : GRASS_TILE;
        if (y == ROW + 1) return along ? 146 : column == FIRST - 1 ? 145 : column == LAST + 1 ? 147 : GRASS_TILE;
        return GRASS_TILE;
    };
    for (int y = 0; y < 16; y++)
        for (int column = 0; column < 16; column++)
            EXPECT_EQ(cells[y * 16 + column], expected(column, y)) << "cell " << column << "," << y;
    close_window_expect_clean_exit();
}

TEST_F(EndToEnd, AResizedWindowKeepsDrawingWithWindowsAtTheNewCorners) {
    ASSERT_TRUE(wait_for([&] { return stats_lines(program_output(&game)) >= 1; }));
    xdo(&game, {"windowsize", game.window, "1000", "700"});
    ASSERT_TRUE(wait_for([&] { return screenshot(&game).width == 1000; })) << "the window did not grow";
    const int lines_before = stats_lines(program_output(&game));
    EXPECT_TRUE(wait_for([&] { return stats_lines(program_output(&game)) > lines_before; }))
        << "no statistics after the resize";
    auto at_new_corners = [](const shot& t) {
        return t.height == 700 && is_grey(t.at(990, 78)) && is_grey(t.at(945, 695)) && is_grey(t.at(175, 695));
    };
    shot s = settled_shot(at_new_corners);
    EXPECT_TRUE(at_new_corners(s)) << "menu, Tiles button or tool bar not at the new corners";
    EXPECT_FALSE(is_grey(s.at(790, 78))) << "the menu stayed at the old corner";
    close_window_expect_clean_exit();
}

// Processor time (user + system) the process has used so far, in seconds.
double cpu_seconds(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close_paren + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {  // fields 14 and 15 are utime and stime
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

// Unmapped (as a window manager hides or minimises it), the game stops drawing
// and sleeps; mapped again it draws and its statistics go on.
TEST_F(EndToEnd, AnUnmappedWindowSleepsAndDrawsAgainWhenMapped) {
    ASSERT_TRUE(wait_for([&] { return stats_lines(program_output(&game)) >= 1; }));
    ASSERT_EQ(xdo(&game, {"windowunmap", "--sync", game.window}), 0);
    sleep_ms(500);  // the unmap reaches the program and its last frame ends
    constexpr double HIDDEN_S = 3.0;
    const double cpu_before = cpu_seconds(game.proc.pid);
    const int stats_before = stats_lines(program_output(&game));
    sleep_ms((int)(HIDDEN_S * 1000));
    const double used = cpu_seconds(game.proc.pid) - cpu_before;
    // Drawing, the loop takes a whole core; waiting, next to nothing.
    EXPECT_LT(used, HIDDEN_S * 0.15) << "the hidden window used " << used << " s of processor time";
    EXPECT_LE(stats_lines(program_output(&game)), stats_before + 1) << "frames were counted while hidden";

    ASSERT_EQ(xdo(&game, {"windowmap", "--sync", game.window}), 0);
    const int stats_shown = stats_lines(program_output(&game));
    EXPECT_TRUE(wait_for([&] { return stats_lines(program_output(&game)) > stats_shown; }))
        << "no statistics after the window came back";
    shot s = settled_shot([](const shot& t) { return is_grey(t.at(790, 78)) && is_grey(t.at(150, 55)); });
    EXPECT_TRUE(is_grey(s.at(790, 78)) && is_grey(s.at(150, 55))) << "the editor is not drawn again";
    close_window_expect_clean_exit();
}

// A map made on four layers, saved and loaded again, shows every layer, and
// the title names the file and marks unsaved work.
TEST_F(EndToEnd, AReopenedFourLayerMapShowsEveryLayerAndTheTitleNamesIt) {
    auto title = [&] { return window_title(&game); };
    EXPECT_TRUE(wait_for([&] { return title() == "Tilecast \u2014 untitled"; })) << title();
    const std::string path = temp_path("four_layers.map");
    // Grass on layer L at cell (2 + 2L, 8): each layer's work in its own cell.
    std::string text = "size 16 16\n";
    for (int layer = 0; layer < 4; layer++)
        text += "tile " + std::to_string(layer * 256 + 8 * 16 + 2 + 2 * layer) + " 1\n";
    write_file(path, text);
    const int seen = count_lines(&game, "Loaded " + path + " (16 x 16, 4 tiles, 0 rectangles)\n");
    load_from(path);
    ASSERT_TRUE(wait_for_line(&game, "Loaded " + path + " (16 x 16, 4 tiles, 0 rectangles)\n", seen))
        << program_output(&game);
    auto every_layer = [&](const shot& s) {
        for (int layer = 0; layer < 4; layer++) {
            const rgb c = cell_colour(s, 2 + 2 * layer, 8);
            if (!(c.g > c.b + 20)) return false;
        }
        return true;
    };
    EXPECT_TRUE(every_layer(settled_shot(every_layer))) << "a layer of the reopened map does not show";
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_TRUE(wait_for([&] { return title() == "Tilecast \u2014 " + name; })) << title();
    const point cell = cell_centre(3, 8);  // an empty cell: the pencil's first tile paints it
    click(&game, cell.x, cell.y);
    EXPECT_TRUE(wait_for([&] { return title() == "Tilecast \u2014 " + name + " *"; })) << title();
    ASSERT_NO_FATAL_FAILURE(save_as(path));
    EXPECT_TRUE(wait_for([&] { return title() == "Tilecast \u2014 " + name; })) << title();
    close_window_expect_clean_exit();
}

// F1 over the real window shows the mode's help (a dark box with lines of
// text over the map's middle), Escape takes it away again.
TEST_F(EndToEnd, FOneShowsTheHelpAndEscapeClosesIt) {
    auto dark_middle = [](const shot& s) {
        const rgb c = s.at(s.width / 2, s.height / 2);
        return c.r >= 0 && c.r + c.g + c.b < 150;
    };
    const shot before = wait_for_still_shot(&game);
    ASSERT_FALSE(dark_middle(before));
    const point middle = cell_centre(8, 8);
    move_to(&game, middle.x, middle.y);  // the keys go to the window under the pointer
    xdo(&game, {"key", "F1"});
    shot help;
    EXPECT_TRUE(wait_for_shot(&game, dark_middle, &help)) << "no help over the middle";
    EXPECT_GT(pixels_changed(before, help, 0, 0, help.width, help.height), 20000) << "the help is a box of text";
    xdo(&game, {"key", "Escape"});
    EXPECT_TRUE(wait_for_shot(&game, [&](const shot& s) { return !dark_middle(s); })) << "Escape leaves it up";
    close_window_expect_clean_exit();
}

// The highest FPS figure the statistics lines have shown so far.
int best_fps(const std::string& out) {
    int best = 0;
    for (const std::string& line : lines_of(out))
        if (line.rfind("FPS: ", 0) == 0) best = std::max(best, std::atoi(line.c_str() + 5));
    return best;
}

// --uncapped, with the environment saying paced: the idle editor goes on
// drawing, so the statistics line keeps coming with nothing happening
// (paced, it would wait for input and print none). The rate itself is
// printed, not checked: on a busy machine it tells of the machine.
class EndToEndUncapped : public EndToEnd {
protected:
    std::vector<std::string> program_env() override { return {"TILECAST_UNCAPPED=0"}; }
    std::vector<std::string> program_args() override { return {"--uncapped"}; }
};

TEST_F(EndToEndUncapped, TheIdleEditorKeepsDrawingAndCountsItsFrames) {
    move_to(&game, AWAY.x, AWAY.y);
    ASSERT_TRUE(wait_for_stats(&game, 1));  // the pointer's frames are over
    EXPECT_TRUE(wait_for_stats(&game, 3)) << "uncapped, the idle editor stopped drawing";
    std::printf("uncapped: at best %d frames a second\n", best_fps(program_output(&game)));
    close_window_expect_clean_exit();
}

// Paced as a user runs it: the idle editor waits for input instead of
// drawing, yet answers the pointer at once.
class EndToEndPaced : public EndToEnd {
protected:
    std::vector<std::string> program_env() override { return {"TILECAST_UNCAPPED=0"}; }
};

TEST_F(EndToEndPaced, TheIdleEditorUsesAlmostNoProcessorAndStillAnswers) {
    move_to(&game, AWAY.x, AWAY.y);
    sleep_ms(1000);  // the pointer's frames and any start-up message are over
    constexpr double IDLE_S = 5.0;
    const double cpu_before = cpu_seconds(game.proc.pid);
    sleep_ms((int)(IDLE_S * 1000));
    const double used = cpu_seconds(game.proc.pid) - cpu_before;
    EXPECT_LT(used, IDLE_S * 0.10) << "the idle editor used " << used << " s of processor time in " << IDLE_S << " s";
    // The pencil's preview follows the pointer onto the map.
    const shot before = screenshot(&game);
    const point cell = cell_centre(6, 6);
    move_to(&game, cell.x, cell.y);
    EXPECT_TRUE(wait_for_pixels_change(&game, before, nullptr, cell.x - 8, cell.y - 8, cell.x + 8, cell.y + 8))
        << "the idle editor did not draw the pointer's preview";
    close_window_expect_clean_exit();
}

// --- play as a new player tries it: what is drawn on top, what a press casts ---

constexpr point PLAYER_PIXEL{400, 300};  // the camera centres the player

// Starts play on the empty start-up map and waits for the player at the centre.
void start_play(program* game, rgb background) {
    click(game, PLAY_BUTTON.x, PLAY_BUTTON.y);
    ASSERT_TRUE(wait_for([&] {
        move_to(game, AWAY.x, AWAY.y);
        return foreground(screenshot(game), background, 368, 268, 432, 332).count > 300;
    })) << "no player at the window centre";
}

// A map that names a sheet the test makes: a small PNG of two tiles beside it.
class EndToEndWithSheet : public EndToEnd {
protected:
    void SetUp() override {
        folder = ::testing::TempDir() + "tilecast_e2e_" + std::to_string(getpid()) + "_sheet";
        mkdir(folder.c_str(), 0755);
        ASSERT_TRUE(sheet_write_png(folder + "/sheet.png", 2, 1, 16, 16, 3));
        map_path = folder + "/sheet_map.txt";
        write_file(map_path, "size 16 16\ntileset 16 16 1 sheet.png\n");
        EndToEnd::SetUp();
    }
    void TearDown() override {
        EndToEnd::TearDown();
        for (const char* name : {"/sheet.png", "/sheet_map.txt"}) unlink((folder + name).c_str());
        rmdir(folder.c_str());
    }
    std::vector<std::string> program_args() override { return {map_path}; }
    std::string folder, map_path;
};

// Painted with the map's own sheet, saved, opened again and played: the
// sheet's first tile shows in every cell each time.
TEST_F(EndToEndWithSheet, AMapOfItsOwnSheetIsPaintedSavedReopenedAndPlayed) {
    const sheet_colour c = sheet_tile_colour(3, 0);
    const rgb tile{c.r, c.g, c.b};
    auto sheet_at = [&](int column, int row) {
        return [=](const shot& s) { return distance(cell_colour(s, column, row), tile) < 40; };
    };
    open_picker();
    pick_tile(GRASS_TILE);  // value 1: the sheet's first tile
    click(&game, FILL_CHECKBOX.x, FILL_CHECKBOX.y);
    const point filled = cell_centre(3, 12);
    click(&game, filled.x, filled.y);
    ASSERT_TRUE(sheet_at(3, 12)(settled_shot(sheet_at(3, 12)))) << "the painted cells do not show the sheet's tile";
    EXPECT_TRUE(sheet_at(15, 15)(settled_shot(sheet_at(15, 15)))) << "the fill did not reach the far corner";

    const std::string report = "File saved at " + map_path + "\n";
    const int seen = count_lines(&game, report);
    xdo(&game, {"key", "ctrl+s"});
    ASSERT_TRUE(wait_for_line(&game, report, seen)) << program_output(&game);
    const std::string saved = read_file(map_path);
    EXPECT_NE(saved.find("\ntileset 16 16 1 sheet.png\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ntile 0 1\n"), std::string::npos) << saved;

    // A new map empties the view; loading the file brings the sheet back.
    click(&game, TILES_BUTTON.x, TILES_BUTTON.y);  // the picker closed again
    open_dialog(NEW_BUTTON);
    click(&game, NEW_DIALOG_OK.x, NEW_DIALOG_OK.y);
    auto emptied = [&](const shot& s) { return distance(cell_colour(s, 3, 12), background) < 60; };
    ASSERT_TRUE(emptied(settled_shot(emptied))) << "New did not empty the map";
    load_from(map_path);
    EXPECT_TRUE(sheet_at(3, 12)(settled_shot(sheet_at(3, 12)))) << "the reopened map does not show its sheet";

    start_play(&game, background);
    // The player starts at (15, 15), the map's far corner: up and left of it is the map.
    auto level_shows = [&](const shot& s) { return distance(s.at(300, 200), tile) < 40; };
    EXPECT_TRUE(level_shows(settled_shot(level_shows))) << "the level does not draw the sheet's tile";
}

// The empty start-up map and a small PNG the test makes, for the picker's Add tile sheet.
class EndToEndAddSheet : public EndToEnd {
protected:
    void SetUp() override {
        folder = ::testing::TempDir() + "tilecast_e2e_" + std::to_string(getpid()) + "_add";
        mkdir(folder.c_str(), 0755);
        ASSERT_TRUE(sheet_write_png(folder + "/art.png", 2, 1, 16, 16, 4));
        EndToEnd::SetUp();
    }
    void TearDown() override {
        EndToEnd::TearDown();
        for (const char* name : {"/art.png", "/added.txt"}) unlink((folder + name).c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
};

// The picker's last tab opens Add tile sheet; the PNG typed there (with Tab
// to the size and Return) becomes the unpainted map's sheet from value 1, in
// the pencil at once: painted, it shows, and the saved map names it.
TEST_F(EndToEndAddSheet, ASheetAddedInThePickerIsPaintedAndSavedWithTheMap) {
    // The strip of tabs above the open picker: "terrain", then "Add tile sheet".
    constexpr point ADD_SHEET_TAB{706, 147}, ADD_SHEET_PATH{400, 230};
    const sheet_colour c = sheet_tile_colour(4, 0);
    const rgb tile{c.r, c.g, c.b};
    auto painted = [&](const shot& s) { return distance(cell_colour(s, 3, 12), tile) < 40; };
    open_picker();
    click(&game, ADD_SHEET_TAB.x, ADD_SHEET_TAB.y);
    ASSERT_TRUE(wait_for_shot(&game, [&](const shot& s) { return is_white(s.at(ADD_SHEET_PATH.x, ADD_SHEET_PATH.y)); }))
        << "Add tile sheet did not open";
    const std::string art = folder + "/art.png";
    const std::string report = "Tile sheet " + art + " added: tile values 1 to 2\n";
    type_text(&game, art);  // the path field has the typing when the dialog opens
    xdo(&game, {"key", "Tab"});
    type_text(&game, "16");
    xdo(&game, {"key", "Return"});
    ASSERT_TRUE(wait_for_line(&game, report)) << program_output(&game);
    click(&game, FILL_CHECKBOX.x, FILL_CHECKBOX.y);
    const point filled = cell_centre(3, 12);
    click(&game, filled.x, filled.y);
    ASSERT_TRUE(painted(settled_shot(painted))) << "the map does not show the added sheet's first tile";
    save_as(folder + "/added.txt");
    const std::string saved = read_file(folder + "/added.txt");
    EXPECT_NE(saved.find("\ntileset 16 16 1 art.png\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ntile 0 1\n"), std::string::npos) << saved;
}

// The centre of the dummy's red target, found by its colour right of the player.
bool dummy_centre(const shot& s, point* out) {
    long sum_x = 0, sum_y = 0, n = 0;
    for (int y = 200; y < 400; y++)
        for (int x = 440; x < 800; x++) {
            rgb c = s.at(x, y);
            if (c.r > 150 && c.g < 80 && c.b < 80) sum_x += x, sum_y += y, n++;
        }
    if (n < 10) return false;
    *out = {(int)(sum_x / n), (int)(sum_y / n)};
    return true;
}

// Yellow over the dummy's opaque middle, where nothing under it can show through.
int yellow_over_dummy(const shot& s) {
    point c;
    if (!dummy_centre(s, &c)) return 0;
    return yellow_pixels(s, c.x - 10, c.y - 8, c.x + 10, c.y + 12);
}

TEST_F(EndToEnd, TheDamageNumberShowsOverTheDummyItHit) {
    start_play(&game, background);
    shot s = screenshot(&game);
    point dummy;
    ASSERT_TRUE(dummy_centre(s, &dummy)) << "no dummy right of the player";
    ASSERT_EQ(yellow_over_dummy(s), 0) << "the dummy itself has yellow in its middle";
    move_to(&game, dummy.x, dummy.y);
    press(&game, 1);
    int most = 0;
    EXPECT_TRUE(wait_for([&] {
        most = std::max(most, yellow_over_dummy(screenshot(&game)));
        return most > 10;
    })) << "the \"-1.00\" of the hit is not drawn over the dummy ("
        << most << " yellow pixels)";
}

class EndToEndSound : public EndToEnd {
protected:
    std::vector<std::string> program_env() override {
        audio_path = temp_path("output.raw");
        return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio_path};
    }
    // Waits until the program has mixed `seconds` more sound than `from` (in 16-bit values).
    void wait_mixed(size_t from, double seconds) {
        const size_t want = from + (size_t)(seconds * 48000 * 2);
        ASSERT_TRUE(wait_for([&] { return disk_audio(audio_path).size() >= want; }))
            << "the disk audio output stopped growing";
    }
    std::string audio_path;
};

constexpr double CAST_SOUND_S = 0.55;  // "sounds/sfx/fireball.wav"
constexpr size_t MATCH_VALUES = 4800;  // 50 ms of stereo: enough to place a stretch in the track

// The music track as the game decodes it, once per test process.
const std::vector<int16_t>& music_track() {
    static std::vector<int16_t> track;
    if (track.empty()) {
        audio_load_music("sounds/bgm/time-to-reflect-what-i-have-done.ogg");
        const audio_buffer* music = audio_sound(SOUND_MUSIC);
        if (music->channels == 2) track.assign(music->samples, music->samples + music->length);
        audio_end();
    }
    return track;
}

// Where in the track the output's stretch from `at` comes from (frames of the
// unit-level music are mixed unchanged), searched in [from, to); -1 if nowhere.
long track_position(const std::vector<int16_t>& out, size_t at, long from = 0, long to = -1) {
    const std::vector<int16_t>& track = music_track();
    at &= ~(size_t)1;  // a whole frame
    if (at + MATCH_VALUES > out.size()) return -1;
    if (to < 0 || to > (long)(track.size() - MATCH_VALUES)) to = (long)(track.size() - MATCH_VALUES);
    for (long t = std::max(0L, from) & ~1L; t < to; t += 2)
        if (std::equal(out.begin() + (long)at, out.begin() + (long)(at + MATCH_VALUES), track.begin() + t)) return t;
    return -1;
}

// The first output index from `at` on that the music, placed so that output
// index `anchor` is track index `t`, does not explain; out.size() if none.
size_t music_explains_until(const std::vector<int16_t>& out, size_t anchor, long t, size_t at) {
    const std::vector<int16_t>& track = music_track();
    for (size_t i = at; i < out.size(); i++) {
        long k = (long)i - (long)anchor + t;
        if (k < 0 || k >= (long)track.size() || out[i] != track[(size_t)k]) return i;
    }
    return out.size();
}

// The output index from which the music's frames follow the track one for
// one: the mixer holds a voice's first frame for two output frames.
size_t music_anchor(long first_sound_index) {
    return ((size_t)first_sound_index & ~(size_t)1) + 2;
}

TEST_F(EndToEndSound, AQuickTapCastsAndAPressOnEditDoesNot) {
    ASSERT_FALSE(music_track().empty()) << "the music track did not decode";
    start_play(&game, background);
    long music_start = -1, t = -1;
    ASSERT_TRUE(wait_for([&] { return (music_start = first_sound(disk_audio(audio_path))) >= 0; }))
        << "the level plays no music";
    wait_mixed((size_t)music_start, 0.2);
    const size_t anchor = music_anchor(music_start);
    t = track_position(disk_audio(audio_path), anchor);
    ASSERT_GE(t, 0) << "the level's sound is not the music track";

    // Pressed and released with no delay, away from the dummy and the UI: the
    // cast sound shows as what the music alone does not explain.
    move_to(&game, 100, PLAYER_PIXEL.y);
    sleep_ms(E2E_PRESS_MS);  // the pointer's arrival, so the tap is not taken for a widget's
    const size_t before_tap = disk_audio(audio_path).size();
    tap(&game);
    size_t cast = 0;
    EXPECT_TRUE(wait_for([&] {
        std::vector<int16_t> out = disk_audio(audio_path);
        return (cast = music_explains_until(out, anchor, t, before_tap)) < out.size();
    })) << "a quick tap cast nothing";

    // Once that cast has sounded out, a press on Edit must add nothing: the
    // music runs on until the editor pauses it, and silence follows.
    wait_mixed(cast, CAST_SOUND_S + 0.2);
    const size_t before_edit = disk_audio(audio_path).size();
    click(&game, EDIT_BUTTON.x, EDIT_BUTTON.y);
    shot editor_back = settled_shot([](const shot& e) { return is_grey(e.at(150, 55)); });
    EXPECT_TRUE(is_grey(editor_back.at(150, 55))) << "the editor did not come back";
    wait_mixed(before_edit, CAST_SOUND_S + 0.2);
    std::vector<int16_t> out = disk_audio(audio_path);
    const size_t music_end = music_explains_until(out, anchor, t, before_edit);
    EXPECT_EQ(first_sound(out, music_end), -1) << "the press on Edit played a sound, or the editor is not silent";
}

TEST_F(EndToEndSound, TheLevelPlaysTheMusicTheEditorIsSilentAndMMutes) {
    ASSERT_FALSE(music_track().empty()) << "the music track did not decode";
    wait_mixed(0, 0.3);
    EXPECT_EQ(first_sound(disk_audio(audio_path)), -1) << "the editor is not silent";

    start_play(&game, background);
    long music_start = -1;
    ASSERT_TRUE(wait_for([&] { return (music_start = first_sound(disk_audio(audio_path))) >= 0; }))
        << "the level plays no music";
    wait_mixed((size_t)music_start, 0.5);
    std::vector<int16_t> out = disk_audio(audio_path);
    const long first_in_track = first_sound(music_track());
    const size_t anchor = music_anchor(music_start);
    const long t = track_position(out, anchor, 0, first_in_track + 8);
    ASSERT_GE(t, 0) << "the level does not start the music track at its beginning";
    EXPECT_GE(music_explains_until(out, anchor, t, anchor), out.size() - 2) << "the level's output is not the music";

    click(&game, EDIT_BUTTON.x, EDIT_BUTTON.y);
    settled_shot([](const shot& e) { return is_grey(e.at(150, 55)); });
    wait_for([&] {
        out = disk_audio(audio_path);
        return music_explains_until(out, anchor, t, anchor) + 48000 < out.size();
    });
    const size_t paused_at = music_explains_until(out, anchor, t, anchor);
    ASSERT_LT(paused_at + 48000, out.size()) << "the music did not stop in the editor";
    EXPECT_EQ(first_sound(out, paused_at), -1) << "the editor is not silent";

    // Back in the level the music goes on from where it stopped.
    click(&game, PLAY_BUTTON.x, PLAY_BUTTON.y);
    long resumed = -1;
    ASSERT_TRUE(wait_for([&] { return (resumed = first_sound(disk_audio(audio_path), paused_at)) >= 0; }))
        << "the music did not come back with the level";
    wait_mixed((size_t)resumed, 0.2);
    const long kept = (long)paused_at - (long)anchor + t;
    EXPECT_GE(track_position(disk_audio(audio_path), (size_t)resumed, kept - 4096, kept + 4096), 0)
        << "the music did not resume where it stopped";

    // M: from a point on, nothing but silence however long it runs.
    xdo(&game, {"key", "m"});
    size_t silent_from = 0;
    ASSERT_TRUE(wait_for([&] {
        out = disk_audio(audio_path);
        size_t last = out.size();
        while (last > (size_t)resumed && out[last - 1] == 0) last--;
        silent_from = last;
        return out.size() > silent_from + 48000 / 5 * 2;  // 0.2 s of silence
    })) << "M did not silence the level";
    wait_mixed(silent_from, 0.8);
    EXPECT_EQ(first_sound(disk_audio(audio_path), silent_from), -1) << "sound after M";
}

// A map of grass with a dirt path on layer 1 along row 8, for placing objects on.
class EndToEndObjects : public EndToEnd {
protected:
    void SetUp() override {
        map_path = ::testing::TempDir() + "tilecast_e2e_" + std::to_string(getpid()) + "_objects.map";
        std::string text = "size 16 16\n";
        for (int i = 0; i < 256; i++) text += "tile " + std::to_string(i) + " 1\n";  // grass on layer 0
        for (int column = 0; column < 16; column++)
            text += "tile " + std::to_string(256 + 8 * 16 + column) + " 82\n";  // the path
        write_file(map_path, text);
        EndToEnd::SetUp();
    }
    void TearDown() override {
        EndToEnd::TearDown();
        unlink(map_path.c_str());
    }
    std::vector<std::string> program_args() override { return {map_path}; }
    std::string map_path;
};

// The wizard's blue robe and hat: no grass, path or empty space is that blue.
int robe_pixels(const shot& s, rgb background, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const rgb c = s.at(x, y);
            if (c.b > c.r + 60 && c.b > c.g + 40 && distance(c, background) > 30) n++;
        }
    return n;
}

// The centre of a dummy's red target within a box, if one is there.
bool red_centre(const shot& s, int x0, int y0, int x1, int y1, point* out) {
    long sum_x = 0, sum_y = 0, n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, s.height); y++)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width); x++) {
            const rgb c = s.at(x, y);
            if (c.r > 150 && c.g < 80 && c.b < 80) sum_x += x, sum_y += y, n++;
        }
    if (n < 10) return false;
    *out = {(int)(sum_x / n), (int)(sum_y / n)};
    return true;
}

// The first column of a row, from the left, that is not the empty space: the map's left edge.
int left_edge(const shot& s, rgb background, int y) {
    for (int x = 0; x < s.width; x++)
        if (distance(s.at(x, y), background) > 60) return x;
    return s.width;
}

// In the objects mode a start and two dummies are placed; in play the player
// stands where the start was, over the path on layer 1, a cast at each dummy
// shows its yellow number there, and A held at the map's left edge keeps him
// on the map.
TEST_F(EndToEndObjects, PlacedObjectsPlayWhereTheyStand) {
    constexpr point MODE_OBJECTS{200, 30}, DUMMY_CHECKBOX{329, 585};
    click(&game, MODE_OBJECTS.x, MODE_OBJECTS.y);
    const point start = cell_centre(3, 8);  // the player start: the first kind chosen
    click(&game, start.x, start.y);
    click(&game, DUMMY_CHECKBOX.x, DUMMY_CHECKBOX.y);
    const point upper = cell_centre(11, 5), lower = cell_centre(11, 12);
    click(&game, upper.x, upper.y);
    click(&game, lower.x, lower.y);
    // The editor draws them where they were placed: the two dummies' targets.
    point seen;
    shot s = settled_shot([&](const shot& t) { return red_centre(t, 160, 150, 210, 250, &seen); });
    ASSERT_TRUE(red_centre(s, 160, 50, 210, 130, &seen)) << "the upper dummy is not drawn in the editor";
    ASSERT_TRUE(red_centre(s, 160, 150, 210, 250, &seen)) << "the lower dummy is not drawn in the editor";

    click(&game, PLAY_BUTTON.x, PLAY_BUTTON.y);
    // The camera follows the player on a map smaller than the window: he is
    // at the centre, so the map's corner is 3.5 and 8.5 cells from it, 32 pixels a cell.
    auto in_play = [&](const shot& t) {
        return robe_pixels(t, background, 368, 268, 432, 332) > 200 &&
               std::abs(left_edge(t, background, 150) - 288) <= 4;
    };
    s = settled_shot(in_play);
    EXPECT_GT(robe_pixels(s, background, 368, 268, 432, 332), 200) << "the path on layer 1 covers the player";
    EXPECT_NEAR(left_edge(s, background, 150), 288, 4) << "the player did not start at the start";
    // Each dummy where it was placed, relative to him: 8 cells right, 3 up and 4 down.
    const point expected[] = {{400 + 8 * 32, 300 - 3 * 32}, {400 + 8 * 32, 300 + 4 * 32}};
    for (const point& e : expected) {
        SCOPED_TRACE(e.y);
        point target;
        ASSERT_TRUE(red_centre(s, e.x - 40, e.y - 40, e.x + 40, e.y + 40, &target)) << "no dummy where it was placed";
        // The number hops up and drifts right from where the fireball struck, left of
        // the target: the box holds its whole way, not just one moment of it.
        const int x0 = target.x - 48, y0 = target.y - 40, x1 = target.x + 56, y1 = target.y + 16;
        const int yellow_before = yellow_pixels(s, x0, y0, x1, y1);
        move_to(&game, target.x, target.y);
        sleep_ms(E2E_PRESS_MS);
        int most = 0;
        hold_button_until(&game, 1, [&] {
            most = std::max(most, yellow_pixels(screenshot(&game), x0, y0, x1, y1));
            return most > yellow_before + 10;
        });
        EXPECT_GT(most, yellow_before + 10) << "no yellow number over this dummy after the cast";
        move_to(&game, AWAY.x, AWAY.y);
    }

    // Held A walks him to the map's left edge and no further: his left side
    // on the edge, so the edge stands one cell left of the window centre.
    hold_key_until(&game, "a", [&] { return left_edge(screenshot(&game), background, 150) >= 360; });
    hold_key(&game, "a", 1500);  // a second and a half more against the border
    // Not a still shot: the greeting pulses on. Past the border the edge would go on moving right.
    wait_for_shot(
        &game, [&](const shot& t) { return std::abs(left_edge(t, background, 150) - 368) <= 6; }, &s);
    EXPECT_NEAR(left_edge(s, background, 150), 368, 6) << "the player walked off the map's left edge";
    EXPECT_GT(robe_pixels(s, background, 368, 268, 432, 332), 200) << "the player is not at the centre";
}

// --- the demo village, as make run opens it ---

// The arguments `make run` gives the game, read from its recipe in the
// Makefile, so this suite opens what a new player sees.
std::vector<std::string> make_run_args() {
    std::ifstream makefile("Makefile");
    std::string line;
    bool in_run = false;
    while (std::getline(makefile, line)) {
        if (line.rfind("run:", 0) == 0)
            in_run = true;
        else if (in_run && line.rfind("\t", 0) == 0) {
            std::istringstream words(line.substr(line.find("tilecast") + strlen("tilecast")));
            std::vector<std::string> args;
            for (std::string word; words >> word;) args.push_back(word);
            return args;
        }
    }
    return {};
}

class EndToEndDemo : public EndToEnd {
protected:
    std::vector<std::string> program_args() override { return make_run_args(); }
};

// Inside the counter's window in the top-left corner (nothing of the level
// shows through there); its pixels tell one count from the next.
constexpr int COUNTER_X0 = 6, COUNTER_Y0 = 6, COUNTER_X1 = 222, COUNTER_Y1 = 38;
// The cleared panel, in the window's middle, over the player (whose staff
// has yellow of its own); its words add far more than that.
constexpr int PANEL_X0 = 220, PANEL_Y0 = 240, PANEL_X1 = 580, PANEL_Y1 = 360;
constexpr int PANEL_WORDS_YELLOW_MIN = 300;
// In play one world unit is 32 pixels and the player stands in the window's
// middle (the demo starts it far from the map's edges, where the camera would
// be held back).
constexpr int PLAY_PIXELS_PER_UNIT = 32;
constexpr point PLAY_CENTRE{400, 300};
// Casts at one dummy before the test gives up on it: it falls to the tenth hit.
constexpr int CASTS_PER_DUMMY_MAX = 40;
// How far from where it was last seen a dummy's target is looked for: hits
// push it a little, and not always along the line of fire.
constexpr int TARGET_REACH_PIXELS = 64;

// The centre of a dummy's red target near a point, as a player's eye follows it.
bool red_target_near(const shot& s, point around, point* out) {
    long sum_x = 0, sum_y = 0, n = 0;
    for (int y = around.y - TARGET_REACH_PIXELS; y < around.y + TARGET_REACH_PIXELS; y++)
        for (int x = around.x - TARGET_REACH_PIXELS; x < around.x + TARGET_REACH_PIXELS; x++) {
            const rgb c = s.at(x, y);
            if (c.r > 150 && c.g < 80 && c.b < 80) sum_x += x, sum_y += y, n++;
        }
    if (n < 10) return false;
    *out = {(int)(sum_x / n), (int)(sum_y / n)};
    return true;
}

TEST_F(EndToEndDemo, PlayShowsTheCounterHitsBringEveryDummyDownAndRStartsAgain) {
    ASSERT_EQ(make_run_args(), std::vector<std::string>{"maps/demo.txt"}) << "make run opens something else";
    // Where the demo's dummies stand on screen, from the map as the game loads it.
    map* demo = map_load("maps/demo.txt");
    ASSERT_NE(demo, nullptr);
    const int start = map_player_start(demo);
    ASSERT_GE(start, 0);
    std::vector<point> targets;
    for (int i = 0; i < demo->object_count; i++) {
        if (demo->objects[i].kind != MAP_OBJECT_DUMMY) continue;
        const vec2 d{demo->objects[i].pos.x - demo->objects[start].pos.x,
                     demo->objects[i].pos.y - demo->objects[start].pos.y};
        targets.push_back({PLAY_CENTRE.x + (int)std::lround(d.x * PLAY_PIXELS_PER_UNIT),
                           PLAY_CENTRE.y + (int)std::lround(d.y * PLAY_PIXELS_PER_UNIT)});
    }
    map_free(demo);
    ASSERT_GE(targets.size(), 5u);

    // The editor opens on the village: grass over much of the view (the
    // empty map has none), the lake's deep middle blue, and loading it said nothing.
    auto village = [](const shot& s) {
        int green = 0;
        for (int row = 0; row < 37; row += 2)
            for (int column = 0; column < 50; column += 2) {
                const rgb c = cell_colour(s, column, row);
                green += c.g > std::max(c.r, c.b) + 30;
            }
        const rgb lake = cell_colour(s, 9, 9);
        return green > 100 && lake.b > lake.r + 60;  // 168 of 475 cells at the start view
    };
    EXPECT_TRUE(village(settled_shot(village))) << "the editor does not show the demo village";
    for (const char* complaint : {"cannot", "unknown", "skipped", "refused", "not kept"})
        EXPECT_FALSE(output_has(&game, complaint)) << complaint << " in:\n" << program_output(&game);

    click(&game, PLAY_BUTTON.x, PLAY_BUTTON.y);
    shot full;
    ASSERT_TRUE(wait_for_shot(
        &game, [](const shot& s) { return yellow_pixels(s, COUNTER_X0, COUNTER_Y0, COUNTER_X1, COUNTER_Y1) > 60; },
        &full))
        << "Play shows no counter in the top-left corner";
    const int panel_before = yellow_pixels(full, PANEL_X0, PANEL_Y0, PANEL_X1, PANEL_Y1);
    auto panel_shown = [&](const shot& s) {
        return yellow_pixels(s, PANEL_X0, PANEL_Y0, PANEL_X1, PANEL_Y1) > panel_before + PANEL_WORDS_YELLOW_MIN;
    };
    auto counter_changed = [](const shot& a, const shot& b) {
        return pixels_changed(a, b, COUNTER_X0, COUNTER_Y0, COUNTER_X1, COUNTER_Y1) > 0;
    };

    shot before = full;
    // Where each dummy's target was last seen: hits push a dummy along, and a
    // later look must start from where it went, not from where it stood.
    std::vector<point> seen = targets;
    for (size_t d = 0; d < targets.size(); d++) {
        point& aim = seen[d];
        bool fell = false;
        shot now = before;
        // Aim where the target is seen, cast, then look for the counter's
        // change a short while: each look runs its full length until the
        // tenth hit, so the casts stay spaced.
        for (int cast = 0; cast < CASTS_PER_DUMMY_MAX && !fell; cast++) {
            red_target_near(now, aim, &aim);
            move_to(&game, aim.x, aim.y);
            tap(&game);
            fell = wait_for_shot(
                &game, [&](const shot& s) { return counter_changed(before, s); }, &now, 0.3);
        }
        ASSERT_TRUE(fell) << "dummy " << d << " at pixel " << targets[d].x << ", " << targets[d].y
                          << " did not fall to " << CASTS_PER_DUMMY_MAX << " casts";
        before = now;  // the frame with the new count
    }

    // On a slow frame the counter's corner can change for another reason (a
    // number or a spark passing it), so a dummy may have been counted early:
    // casts at every target still seen go on until the level says it is cleared.
    for (int round = 0; round < CASTS_PER_DUMMY_MAX && !output_has(&game, "level cleared in "); round++)
        for (point& aim : seen) {
            if (!red_target_near(screenshot(&game), aim, &aim)) continue;
            move_to(&game, aim.x, aim.y);
            tap(&game);
            wait_for_line(&game, "level cleared in ", 0, 0.3);
        }
    ASSERT_TRUE(wait_for_line(&game, "level cleared in ")) << program_output(&game);
    EXPECT_TRUE(wait_for_shot(&game, [&](const shot& s) { return panel_shown(s); })) << "no \"Cleared in\" panel";

    // R: the level again from the map, every dummy back, the counter full, no panel.
    xdo(&game, {"key", "r"});
    shot again;
    EXPECT_TRUE(wait_for_shot(
        &game, [&](const shot& s) { return !counter_changed(full, s) && !panel_shown(s); }, &again))
        << "R did not bring the level back with the counter full";
}

}  // namespace
