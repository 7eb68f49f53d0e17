// Command line: the option table, its parser and the usage text with the
// controls' summary. Runs before SDL starts; --convert uses the map module
// and never opens a window.
#include "cli.hpp"

#include "assets.hpp"
#include "editor_help.hpp"
#include "init.hpp"
#include "map.hpp"

#include <SDL.h>

#include <cstring>

namespace {

int help_run(cli_request* request, char** values, FILE* out, FILE* err) {
    (void)request;
    (void)values;
    (void)err;
    cli_print_usage(out);
    return 0;
}

int version_run(cli_request* request, char** values, FILE* out, FILE* err) {
    (void)request;
    (void)values;
    (void)err;
    fprintf(out, "tilecast %s\n", TILECAST_VERSION);
    return 0;
}

// Diagnostics of the conversion go to standard output, as the editor's do;
// the exit status says how it went.
int convert_run(cli_request* request, char** values, FILE* out, FILE* err) {
    (void)request;
    (void)out;
    // An extension no format has would write our text under a misleading name.
    if (!map_path_is_writable_format(values[1])) {
        fprintf(err,
                "tilecast: --convert: %s: OUT must end in .tmx, .tmj, .json, .txt or .map (or have no extension)\n",
                values[1]);
        return 2;
    }
    // The assets only name the tileset image in Tiled files; without them the
    // conversion still works and writes the sheet's relative path.
    char* exe_dir = SDL_GetBasePath();
    assets_locate_root(exe_dir);
    SDL_free(exe_dir);
    return map_convert(values[0], values[1]);
}

int uncapped_run(cli_request* request, char** values, FILE* out, FILE* err) {
    (void)request;
    (void)values;
    (void)out;
    (void)err;
    init_set_uncapped(true);
    return CLI_RUN;
}

// New options go here, one row each; the parser and the usage follow the table.
constexpr cli_option CLI_OPTIONS[] = {
    {"--help", 0, "", "print this text and exit", help_run},                   // --help
    {"--version", 0, "", "print the name and version and exit", version_run},  // --version
    {"--convert", 2, "IN OUT", "convert a map between formats by extension (.tmx, .tmj/.json, else ours); no window",
     convert_run},  // --convert
    {"--uncapped", 0, "", "draw frames as fast as possible (no vertical sync, no idle wait), as TILECAST_UNCAPPED=1",
     uncapped_run},  // --uncapped
};

const cli_option* find_option(const char* name) {
    for (const cli_option& option : CLI_OPTIONS)
        if (strcmp(option.name, name) == 0) return &option;
    return nullptr;
}

int usage_error(FILE* err, const char* what, const char* word) {
    fprintf(err, "tilecast: %s %s\n", what, word);
    cli_print_usage(err);
    return CLI_STATUS_USAGE;
}

}  // namespace

void cli_print_usage(FILE* to) {
    fprintf(to, "usage: tilecast [PATH]\n");
    for (const cli_option& option : CLI_OPTIONS)
        fprintf(to, "       tilecast %s%s%s\n", option.name, option.values[0] ? " " : "", option.values);
    fprintf(to, "\n  PATH  map file to open in the editor (without it, an empty 16 x 16 map)\n");
    for (const cli_option& option : CLI_OPTIONS) fprintf(to, "  %s  %s\n", option.name, option.summary);
    fprintf(to, "\nControls (where, keys, what they do; F1 in the editor shows its mode's):\n");
    editor_help_print_text(to);
}

// Options and the path may come in any order; "--" ends the options, so a
// map whose name starts with "-" can still be opened. A lone "-" is a path.
cli_request cli_parse(int argc, char** argv, FILE* out, FILE* err) {
    cli_request request{nullptr, CLI_RUN};
    bool options_ended = false;
    for (int i = 1; i < argc && request.status == CLI_RUN; i++) {
        const char* word = argv[i];
        const bool is_option = !options_ended && word[0] == '-' && word[1] != 0;
        if (is_option && strcmp(word, "--") == 0) {
            options_ended = true;
        } else if (is_option) {
            const cli_option* option = find_option(word);
            if (!option) {
                request.status = usage_error(err, "unknown option", word);
            } else if (argc - 1 - i < option->value_count) {
                request.status = usage_error(err, "missing values after", word);
            } else {
                request.status = option->run(&request, argv + i + 1, out, err);
                i += option->value_count;
            }
        } else if (request.map_path) {
            request.status = usage_error(err, "one map path only; also given", word);
        } else {
            request.map_path = word;
        }
    }
    return request;
}
