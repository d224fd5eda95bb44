// The reference child agent DuzedEreze.exe (natively also named
// DuzedEreze.exe, so the plugin finds and kills it by the same name).
//
// Beside its executable it looks for "<name>.script" (child_script.h; the
// ".exe" of the name dropped). When that file exists the child also records
// what it sees into "<name>.<pid>.record" (child_recorder.h); without it the
// child only follows the contract and records nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace reference_child {

struct ChildFiles {
    std::filesystem::path script;
    std::filesystem::path record;  // empty when nothing is recorded
};

// The files of the child whose executable is `exe` and whose id is `pid`.
ChildFiles ChildFilesFor(const std::filesystem::path& exe, uint32_t pid);

// The whole child; `args` are its words, the program first.
int RunReferenceChild(const std::vector<std::string>& args);

}  // namespace reference_child
