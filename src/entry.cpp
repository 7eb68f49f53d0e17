// Program entry: the command line is read here, before any window opens;
// everything else lives in the init module so tests can link the library
// without a second main.
#include "cli.hpp"
#include "init.hpp"
#include "tile_map_editor.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    // Every diagnostic is one line; line buffering shows each as it happens,
    // also when standard output is a pipe or a file. Done before any output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const cli_request request = cli_parse(argc, argv, stdout, stderr);
    if (request.status != CLI_RUN) return request.status;
    if (request.map_path) editor_set_start_map(request.map_path);
    return init_main(argc, argv);
}
