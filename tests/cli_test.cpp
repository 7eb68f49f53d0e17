// Command line: what each argument list asks for, and what it prints.
#include "cli.hpp"
#include "map.hpp"
#include "needs_tool.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct parsed {
    cli_request request;
    std::string out, err;
};

parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tilecast");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char *out_text = nullptr, *err_text = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE* out = open_memstream(&out_text, &out_len);
    FILE* err = open_memstream(&err_text, &err_len);
    parsed p;
    p.request = cli_parse((int)words.size(), argv.data(), out, err);
    fclose(out);
    fclose(err);
    p.out.assign(out_text, out_len);
    p.err.assign(err_text, err_len);
    free(out_text);
    free(err_text);
    // The path points into argv, which is gone after this; keep a copy.
    static std::string path;
    path = p.request.map_path ? p.request.map_path : "";
    if (p.request.map_path) p.request.map_path = path.c_str();
    return p;
}

struct cli_case {
    std::vector<std::string> words;
    int status;
    const char* path;   // expected map path, null for none
    bool usage_on_out;  // the usage went to standard output
    bool usage_on_err;  // the usage went to standard error (a mistake)
};

const cli_case CASES[] = {
    {{}, CLI_RUN, nullptr, false, false},
    {{"maps/a.map"}, CLI_RUN, "maps/a.map", false, false},
    {{"--help"}, 0, nullptr, true, false},
    {{"maps/a.map", "--help"}, 0, "maps/a.map", true, false},
    {{"--frobnicate"}, CLI_STATUS_USAGE, nullptr, false, true},
    {{"-x", "a.map"}, CLI_STATUS_USAGE, nullptr, false, true},
    {{"a.map", "b.map"}, CLI_STATUS_USAGE, "a.map", false, true},
    {{"--", "-odd.map"}, CLI_RUN, "-odd.map", false, false},
    {{"-"}, CLI_RUN, "-", false, false},
    {{"--version"}, 0, nullptr, false, false},
    {{"--convert", "a.map"}, CLI_STATUS_USAGE, nullptr, false, true},
};

TEST(Cli, EachArgumentListAsksForWhatItSays) {
    for (const cli_case& c : CASES) {
        std::string joined;
        for (const std::string& w : c.words) joined += w + " ";
        SCOPED_TRACE(joined);
        parsed p = parse(c.words);
        EXPECT_EQ(p.request.status, c.status);
        if (c.path)
            EXPECT_STREQ(p.request.map_path, c.path);
        else
            EXPECT_EQ(p.request.map_path, nullptr);
        EXPECT_EQ(p.out.find("usage: tilecast") != std::string::npos, c.usage_on_out) << p.out;
        EXPECT_EQ(p.err.find("usage: tilecast") != std::string::npos, c.usage_on_err) << p.err;
    }
}

TEST(Cli, AMistakeNamesTheWordAndHelpListsTheControls) {
    EXPECT_NE(parse({"--frobnicate"}).err.find("unknown option --frobnicate"), std::string::npos);
    const std::string help = parse({"--help"}).out;
    for (const char* control : {"Ctrl+Z", "Ctrl+Y", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+O", "Ctrl+N", "W, A, S, D"})
        EXPECT_NE(help.find(control), std::string::npos) << control;
}

TEST(Cli, VersionPrintsTheNameAndTheBuildsVersion) {
    parsed p = parse({"--version"});
    EXPECT_EQ(p.out, std::string("tilecast ") + TILECAST_VERSION + "\n");
    EXPECT_EQ(p.err, "");
}

std::string read_text(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// Ours to TMX to JSON and back to ours gives the file we started from, each
// step a conversion as the command line runs it; failures say why and exit 1.
TEST(Cli, ConvertGoesBetweenTheThreeFormats) {
    const std::string dir = ::testing::TempDir() + "cli_convert_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string ours = dir + "start.map";
    FILE* f = fopen(ours.c_str(), "wb");
    fputs("size 3 2\ntile 4 7\ntile 130 1\ncollision 1.500000 0.250000 0.500000 0.250000\n", f);
    fclose(f);
    struct step {
        std::string in, out;
    } steps[] = {{ours, dir + "a.tmx"},
                 {dir + "a.tmx", dir + "b.tmj"},
                 {dir + "b.tmj", dir + "c.json"},
                 {dir + "c.json", dir + "end.map"}};
    ::testing::internal::CaptureStdout();
    for (const step& s : steps) EXPECT_EQ(parse({"--convert", s.in, s.out}).request.status, 0) << s.in;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_text(dir + "end.map"), read_text(ours));
    EXPECT_NE(read_text(dir + "a.tmx").find("<map "), std::string::npos);

    struct failure {
        std::string in, out;
        const char* said;
    } failures[] = {
        {dir + "missing.map", dir + "x.tmx", "cannot open map file"},
        {dir + "a.tmx", dir + "no/such/folder/x.map", "Error saving file"},
    };
    for (const failure& c : failures) {
        ::testing::internal::CaptureStdout();
        parsed p = parse({"--convert", c.in, c.out});
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.request.status, 1) << c.in;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(c.said), std::string::npos) << printed;
    }

    // What the written file leaves out is named on one line; the conversion still succeeds.
    f = fopen((dir + "trees.tmx").c_str(), "wb");
    fputs(R"(<map width="1" height="1"><objectgroup name="objects"><object id="1" type="tree"/></objectgroup></map>)",
          f);
    fclose(f);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parse({"--convert", dir + "trees.tmx", dir + "trees.map"}).request.status, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "map " + dir + "trees.tmx: objects of type \"tree\" left out; only \"player\" and \"dummy\" are read\n" +
                  "map " + dir + "trees.tmx: " + dir +
                  "trees.map leaves out 1 thing Tilecast does not keep: 1 object of type \"tree\"\n");
    ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The real program, as a shell runs it: the exit status of each argument
// list (2 for a usage mistake, 1 for a failed conversion), and a conversion
// with no display at all, where a window it tried to open would fail SDL's
// start and the status would say so.
TEST(Cli, TheProgramExitsWithTheStatusOfWhatItWasAsked) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string program = std::string(self).substr(0, std::string(self).rfind('/')) + "/tilecast";
    if (access(program.c_str(), X_OK) != 0) NEEDS_TOOL_MISSING("no program beside the test: " << program);
    const std::string in = ::testing::TempDir() + "cli_window_" + std::to_string(getpid()) + ".map";
    FILE* f = fopen(in.c_str(), "wb");
    fputs("size 2 2\ntile 1 3\n", f);
    fclose(f);
    struct run_case {
        std::string arguments;
        int status;
    } cases[] = {
        {"--convert '" + in + "' '" + in + ".tmj'", 0},
        {"--version", 0},
        {"--help", 0},
        // 2 as written, not the constant: scripts depend on the number itself.
        {"--frobnicate", 2},
        {"--convert '" + in + "'", 2},
        {"--convert '" + in + "' '" + in + ".png'", 2},  // no format writes .png: nothing is written
        {"a.map b.map", 2},
        {"--convert '" + in + ".missing' '" + in + ".tmx'", 1},
        {"--convert '" + in + "' '" + in + ".no/such/folder/x.map'", 1},
    };
    for (const run_case& c : cases) {
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=no-such-driver '" + program + "' " +
                              c.arguments + " >/dev/null 2>&1";
        int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << command;
    }
    EXPECT_NE(read_text(in + ".tmj").find("\"tilelayer\""), std::string::npos);
    EXPECT_NE(access((in + ".png").c_str(), F_OK), 0);
    remove(in.c_str());
    remove((in + ".tmj").c_str());
}

}  // namespace
