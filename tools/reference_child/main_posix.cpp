/*
 * Passes the process arguments, program name first, to RunReferenceChild with the standard
 * streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/reference_child/child_main.h"

int main(int argc, char** argv) {
    return reference_child::RunReferenceChild(std::vector<std::string>(argv, argv + argc),
                                              std::cout, std::cerr);
}
