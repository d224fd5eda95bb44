// The C runtime splits the command line by the Windows argument rules; the
// words arrive as UTF-16 (wmain) and go on as UTF-8.
#include <iostream>
#include <string>
#include <vector>

#include "Common/platform/standard_streams.h"
#include "Common/platform/text_convert.h"
#include "tools/reference_child/child_main.h"

int wmain(int argc, wchar_t** argv) {
    // A windowed program: --help and errors reach a console only this way.
    platform::UseParentConsole();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    return reference_child::RunReferenceChild(args, std::cout, std::cerr);
}
