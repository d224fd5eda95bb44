// reference_host: loads the plugin like the game-platform client does and
// drives it from a script (see --help, and host_main.cpp).
#include <iostream>
#include <string>
#include <vector>

#include "tools/reference_host/host_main.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return reference_host::RunReferenceHost(args, std::cout, std::cerr, std::cin);
}
