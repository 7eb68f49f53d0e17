// Program entry: everything lives in the init module so tests can link the
// library without a second main.
#include "init.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    // Every diagnostic is one line; line buffering shows each as it happens,
    // also when standard output is a pipe or a file. Done before any output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return init_main(argc, argv);
}
