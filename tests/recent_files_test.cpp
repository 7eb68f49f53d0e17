// Recent maps: the list read from the config folder (a bad file ignored with
// one line), paths added newest first and once, at most eight, written so
// the next run reads them; and the Load dialog that lists them.
#include "recent_files.hpp"

#include "assets.hpp"
#include "editor_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each test its own config folder, whatever the environment says.
struct RecentFiles : testing::Test {
    // The process id keeps test runs going on at the same time out of each other's folders.
    std::string root;
    void SetUp() override {
        root = "/tmp/tilecast_recent_" + std::to_string(getpid());
        // Clears what an earlier run with the same process id may have left. The folder is not
        // made here: write_file or the code under test makes it when needed.
        std::string command = "rm -rf " + root;
        ASSERT_EQ(system(command.c_str()), 0);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        // The list belongs to the process and not to the fixture, so paths from an earlier test
        // would otherwise show up in this one.
        recent_files_clear();
    }
    void TearDown() override {
        std::string command = "rm -rf " + root;
        EXPECT_EQ(system(command.c_str()), 0);
        recent_files_clear();
    }
    std::string file() const { return root + "/tilecast/recent"; }
    void write_file(const std::string& bytes) const {
        // The results are not checked because the folders already exist from the second call on.
        // Opening with "wb" then empties the file, so each case replaces the one before.
        mkdir(root.c_str(), 0755);
        mkdir((root + "/tilecast").c_str(), 0755);
        FILE* f = fopen(file().c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    static std::vector<std::string> list() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < recent_files_count(); i++) out.push_back(recent_files_get(i));
        return out;
    }
};

}  // namespace

TEST_F(RecentFiles, TheFileIsReadNewestFirstAndABrokenOneIsIgnoredWithOneLine) {
    using paths = std::vector<std::string>;
    struct file_case {
        const char* name;
        std::string bytes;
        paths expected;
        bool says_ignored;
    };
    std::string nine;
    // Paths 0 to 8 in file order, which is newest first, so the ninth, /maps/8.txt, is the one
    // dropped.
    for (int i = 0; i < 9; i++) nine += "/maps/" + std::to_string(i) + ".txt\n";
    // A bad file is refused whole: the three last cases begin with a good /a.txt line and still
    // expect an empty list. The binary case passes its length, 9, because a string built from the
    // bare literal would end at the zero byte.
    const file_case cases[] = {
        {"two paths", "/maps/a.txt\n/maps/b.tmx\n", {"/maps/a.txt", "/maps/b.tmx"}, false},
        {"no newline at the end, blank lines", "\n/a.txt\n\n/b.txt", {"/a.txt", "/b.txt"}, false},
        {"empty", "", {}, false},
        {"nine: the newest eight",
         nine,
         {"/maps/0.txt", "/maps/1.txt", "/maps/2.txt", "/maps/3.txt", "/maps/4.txt", "/maps/5.txt", "/maps/6.txt",
          "/maps/7.txt"},
         false},
        {"binary", std::string("/a.txt\n\0\x01\x02", 9), {}, true},
        {"not UTF-8", "/a.txt\n/\xff\xfe.txt\n", {}, true},
        {"a line longer than a path", "/a.txt\n" + std::string(PATH_MAX + 10, 'x') + "\n", {}, true},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.bytes);
        testing::internal::CaptureStdout();
        // The list is not cleared between cases, so a load has to replace what the previous one
        // left, also when it ends up empty.
        recent_files_load();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(list(), c.expected);
        if (c.says_ignored) {
            EXPECT_NE(said.find(file() + " ignored"), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
    remove(file().c_str());  // missing: one line, an empty list
    testing::internal::CaptureStdout();
    recent_files_load();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(RecentFiles, AddedPathsGoFirstOnceAtMostEightAndTheNextRunReadsThem) {
    // Beside the root folder and not in it, so TearDown does not remove it and the test does so
    // itself.
    const std::string map = root + "_a.txt";  // an existing file is kept by its absolute path
    FILE* f = fopen(map.c_str(), "w");
    fclose(f);
    // Traced through: nine adds leave 8 down to 1, with 0 dropped. Adding 4 again gives 4, 8, 7,
    // 6, 5, 3, 2, 1, and the map in front then pushes out 1.
    for (int i = 0; i < 9; i++) recent_files_add(("/maps/" + std::to_string(i) + ".txt").c_str());
    recent_files_add("/maps/4.txt");  // again: to the front, not twice
    recent_files_add(map.c_str());
    const std::vector<std::string> expected = {map,           "/maps/4.txt", "/maps/8.txt", "/maps/7.txt",
                                               "/maps/6.txt", "/maps/5.txt", "/maps/3.txt", "/maps/2.txt"};
    EXPECT_EQ(list(), expected);
    // Empties the list in memory but must leave the file alone, so the load below can get the
    // paths only from what the adds wrote.
    recent_files_clear();
    recent_files_load();  // as the next run starts
    EXPECT_EQ(list(), expected);
    remove(map.c_str());
}

// Without XDG_CONFIG_HOME (or with a relative one, which XDG says to ignore) the folder is ~/.config.
TEST_F(RecentFiles, TheFolderIsXdgConfigHomeElseHomesDotConfig) {
    char path[4096];
    ASSERT_TRUE(recent_files_path(path, sizeof path));
    EXPECT_EQ(std::string(path), file());
    const char* home = getenv("HOME");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string saved_home = home ? home : "";
    setenv("HOME", root.c_str(), 1);
    for (const char* xdg : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", xdg, 1);
        ASSERT_TRUE(recent_files_path(path, sizeof path));
        EXPECT_EQ(std::string(path), root + "/.config/tilecast/recent") << xdg;
    }
    recent_files_add("/maps/x.txt");  // the folders are made as needed
    // SetUp emptied the list, so the file holds this one line and nothing else.
    EXPECT_EQ(read_text(root + "/.config/tilecast/recent"), "/maps/x.txt\n");
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(RecentFiles, AFolderThatCannotBeMadeKeepsTheListForTheRunAndSaysSo) {
    // Makes "recent" a regular file, so the path below runs through it and no folder can be made
    // there.
    write_file("");
    const std::string blocked = root + "/tilecast/recent/inside";  // a file where a folder should be
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    testing::internal::CaptureStdout();
    recent_files_add("/maps/a.txt");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("recent maps not kept"), std::string::npos) << said;
    // The failed write must not undo the add: the path is still listed for this run.
    EXPECT_EQ(list(), std::vector<std::string>{"/maps/a.txt"});
}

// --- the Load dialog ---

struct RecentLoadDialog : EditorTest {
    std::string root;
    void SetUp() override {
        root = "/tmp/tilecast_recent_dialog_" + std::to_string(getpid());
        std::string command = "rm -rf " + root;
        ASSERT_EQ(system(command.c_str()), 0);
        // The environment and the empty list are in place before the editor starts, so it does not
        // touch the user's own config folder.
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        recent_files_clear();
        EditorTest::SetUp();
    }
    void TearDown() override {
        EditorTest::TearDown();
        std::string command = "rm -rf " + root;
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // The n-th button of the recent list, under the Load dialog, or 0.
    static uint32_t recent_button(int n) {
        const uint32_t list = editor_dialogs_recent_window();
        // A list window without a parent is not on screen, which counts as having no buttons; the
        // tests read 0 as "no such row".
        return ui_get_parent(list) ? editor_find(list, UI_BUTTON, n) : 0;
    }
    // A click wherever the object is under the pointer.
    static void click_on(uint32_t h) {
        // Tries points 4 apart across and 2 apart down and asks the UI what is hot at each, so the
        // rows' positions need not be known here. An object smaller than a step could be missed,
        // and a covered one is not clicked.
        for (int y = 0; y < 600; y += 2)
            for (int x = 0; x < 800; x += 4) {
                ui_mouse_motion((float)x, (float)y);
                if (ui_get_hot() != h) continue;
                click_at(x, y);
                return;
            }
        ADD_FAILURE() << "object " << h << " is nowhere under the pointer";
    }
    static std::string load_field_text() {
        strview text;
        ui_text_input_get_str(&text, front_field());
        // The view is a begin and end pair, so the length is taken from the two and no terminating
        // zero is expected.
        return std::string((const char*)text.begin, (size_t)(text.end - text.begin));
    }
    static std::string absolute(const std::string& path) {
        char resolved[PATH_MAX];
        // realpath works only for a file that exists; otherwise the path comes back unchanged.
        return realpath(path.c_str(), resolved) ? resolved : path;
    }
};

TEST_F(RecentLoadDialog, OffersTheDemoFirstThenListsWhatWasSavedOrLoadedAndAClickFillsThePath) {
    recent_files_load();  // a first start: no file yet
    click_at(MENU_X, MENU_LOAD_Y);
    frame();
    // There may be no demo map, in which case this part is passed over.
    if (const char* demo = assets_demo_map()) {
        click_on(recent_button(0));
        EXPECT_EQ(load_field_text(), demo);
        EXPECT_EQ(recent_button(1), 0u) << "the demo alone";
    }
    press_escape();
    frame();
    EXPECT_EQ(recent_button(0), 0u) << "the list closes with the dialog";

    const std::string a = root + "_a.txt", b = root + "_b.txt";
    save_as(a);
    save_as(b);
    // Three actions on two files: loading a moves its row to the front and adds no second one. The
    // missing third row below also shows that the demo is no longer offered.
    load_from(a);  // newest first: a, then b
    click_at(MENU_X, MENU_LOAD_Y);
    frame();
    EXPECT_EQ(recent_button(2), 0u) << "two maps, two rows";
    click_on(recent_button(1));
    EXPECT_EQ(load_field_text(), absolute(b));
    EXPECT_EQ(ui_get_text_active(), front_field()) << "the path is ready to confirm or mend";
    press_return();
    frame();
    EXPECT_EQ(std::string(editor_last_path()), absolute(b));
    // Loading b from its row moves it from second place to first.
    EXPECT_EQ(std::string(recent_files_get(0)), absolute(b));
    remove(a.c_str());
    remove(b.c_str());
}
