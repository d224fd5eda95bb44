// log_reader: prints the text of the logger's files for support engineers.
// Everything but the process entry is in log_reader_cli.cpp (see --help).
#include <iostream>
#include <string>
#include <vector>

#include "tools/log_reader/log_reader_cli.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return log_reader::RunLogReader(args, std::cout, std::cerr);
}
