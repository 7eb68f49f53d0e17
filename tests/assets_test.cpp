// Asset root: the working directory wins when it holds the asset folders, then
// the executable's parent (the repository's build/), then the installed
// share/tilecast/; with none of them one line names every place looked in.
#include "assets.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// A scratch tree, and the working directory moved into it for the test.
class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        std::string pattern = ::testing::TempDir() + "assets_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tree = pattern + "/";
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd), 0);
        std::string command = "rm -rf '" + tree + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        assets_set_root("");
    }
    void make_dirs(const std::string& relative) {
        std::string command = "mkdir -p '" + tree + relative + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    void make_assets(const std::string& root) {
        for (const char* folder : ASSETS_FOLDERS) make_dirs(root + folder);
    }
    char old_cwd[PATH_MAX];
    std::string tree;
};

}  // namespace

TEST_F(AssetsTest, FirstPlaceHoldingEveryFolderIsTheRoot) {
    struct {
        const char* name;
        const char* asset_roots[2];  // where complete asset trees are made, relative to the tree
        const char* expect_root;     // relative to the tree; "" means the working directory
    } cases[] = {
        {"working directory first", {"work/", "prefix/share/tilecast/"}, ""},
        {"repository layout", {"prefix/", nullptr}, "prefix/bin/../"},
        {"installed layout", {"prefix/share/tilecast/", nullptr}, "prefix/bin/../share/tilecast/"},
    };
    for (const auto& c : cases) {
        std::string command = "rm -rf '" + tree + "'*";
        ASSERT_EQ(system(command.c_str()), 0);
        make_dirs("work");
        make_dirs("prefix/bin");
        for (const char* root : c.asset_roots)
            if (root) make_assets(root);
        ASSERT_EQ(chdir((tree + "work").c_str()), 0);
        ::testing::internal::CaptureStdout();
        bool found = assets_find_root((tree + "prefix/bin/").c_str());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.name;
        ASSERT_TRUE(found) << c.name;
        std::string expected = *c.expect_root ? tree + c.expect_root : "";
        EXPECT_EQ(assets_root(), expected) << c.name;
        EXPECT_EQ(std::string(assets_path("textures/terrain.png")), expected + "textures/terrain.png") << c.name;
    }
}

TEST_F(AssetsTest, AFolderMissingFromACandidateRulesItOut) {
    make_dirs("work");
    make_dirs("bin");
    make_assets("");
    make_dirs("work/shaders");  // the working directory has only one of the four
    ASSERT_EQ(rmdir((tree + "sounds").c_str()), 0);
    ASSERT_EQ(chdir((tree + "work").c_str()), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(assets_find_root((tree + "bin").c_str()));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("the working directory"), std::string::npos) << printed;
    EXPECT_NE(printed.find(tree + "bin/../,"), std::string::npos) << printed;
    EXPECT_NE(printed.find(tree + "bin/../share/tilecast/"), std::string::npos) << printed;
}

TEST_F(AssetsTest, PathsUnderTheWorkingDirectoryStayAsGiven) {
    assets_set_root("");
    const char* relative = "sounds/sfx/fireball.wav";
    EXPECT_EQ(assets_path(relative), relative);
    assets_set_root("/opt/game/");
    const char* joined = assets_path(relative);
    EXPECT_STREQ(joined, "/opt/game/sounds/sfx/fireball.wav");
    EXPECT_EQ(assets_path(relative), joined) << "one string per asset, kept for the program's life";
}

// A first start offers the demo where the root holds it, and nothing where it
// does not (a root of assets without maps/, or a folder in its place).
TEST_F(AssetsTest, TheDemoMapIsOfferedOnlyWhereTheRootHoldsIt) {
    struct demo_case {
        const char* what;
        const char* make;  // shell command run in the root before the look-up, or null
        bool offered;
    };
    static const demo_case CASES[] = {
        {"the demo there", "mkdir -p maps && touch maps/demo.txt", true},
        {"no maps folder", nullptr, false},
        {"a folder named like it", "mkdir -p maps/demo.txt", false},
    };
    for (const demo_case& c : CASES) {
        const std::string root = tree + std::to_string(&c - CASES) + "/";
        make_assets(std::to_string(&c - CASES) + "/");
        if (c.make) {
            const std::string command = "cd '" + root + "' && " + c.make;
            ASSERT_EQ(system(command.c_str()), 0) << c.what;
        }
        assets_set_root(root.c_str());
        const char* offered = assets_demo_map();
        EXPECT_EQ(offered != nullptr, c.offered) << c.what;
        if (offered) {
            EXPECT_EQ(std::string(offered), root + "maps/demo.txt") << c.what;
        }
    }
    // From the checkout, as make run starts it: the relative path.
    assets_set_root("");
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_STREQ(assets_demo_map(), "maps/demo.txt");
}
