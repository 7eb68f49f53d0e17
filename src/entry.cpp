// Program entry: everything lives in the init module so tests can link the
// library without a second main.
#include "init.hpp"

int main(int argc, char** argv) {
    return init_main(argc, argv);
}
