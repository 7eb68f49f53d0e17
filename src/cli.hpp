// Command line: a table of options read before the window opens, and a map
// path for the editor to start with. Options that only print or convert say
// so through the exit status they return; no window is opened for them.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int CLI_RUN = -1;          // go on and start the game
constexpr int CLI_STATUS_USAGE = 2;  // exit status of a command line the program does not understand

// What the command line asked for.
struct cli_request {
    const char* map_path;  // map the editor starts with; null for the empty starting map
    int status;            // CLI_RUN, or the status to exit with at once
};

// One row of the option table. `run` gets the option's values (value_count of
// them) and returns CLI_RUN to go on parsing, or an exit status.
struct cli_option {
    const char* name;     // "--help"
    int32_t value_count;  // words after the name that belong to it
    const char* values;   // how they are shown in the usage ("IN OUT"), "" when none
    const char* summary;  // one line of the usage
    int (*run)(cli_request* request, char** values, FILE* out, FILE* err);
};

// --- parsing ---
cli_request cli_parse(int argc, char** argv, FILE* out, FILE* err);  // reads argv[1..]; prints help and errors
void cli_print_usage(FILE* to);                                      // usage, options and the controls' summary
