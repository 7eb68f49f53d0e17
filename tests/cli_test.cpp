// Command line: what each argument list asks for, and what it prints.
#include "cli.hpp"

#include <gtest/gtest.h>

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
    const char* path;     // expected map path, null for none
    bool usage_on_out;    // the usage went to standard output
    bool usage_on_err;    // the usage went to standard error (a mistake)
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

}  // namespace
