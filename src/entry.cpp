// Program entry: the command line is read here, before any window opens;
// everything else lives in the init module so tests can link the library
// without a second main.
#include "cli.hpp"
#include "init.hpp"
#include "tile_map_editor.hpp"

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Every diagnostic is one line; line buffering shows each as it happens,
    // also when standard output is a pipe or a file. Done before any output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Characters as UTF-8 (only the character type: numbers keep the C
    // locale's point), so the window system takes a title such as
    // "Tilecast \u2014 map.txt" as it is rather than byte by byte as Latin-1.
    if (!setlocale(LC_CTYPE, "") || !strstr(setlocale(LC_CTYPE, nullptr), "UTF-8")) setlocale(LC_CTYPE, "C.UTF-8");
    const cli_request request = cli_parse(argc, argv, stdout, stderr);
    if (request.status != CLI_RUN) return request.status;
    if (request.map_path) editor_set_start_map(request.map_path);
    return init_main(argc, argv);
}
