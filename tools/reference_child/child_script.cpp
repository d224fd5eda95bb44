/*
 * Parses script text line by line into a ChildScript. Trailing blanks are cut and blank and "#"
 * lines skipped; the first word picks the step, and the rest is checked against what that step
 * takes. A "pipe" line sets the pipe name instead of adding a step. Parsing stops at the first bad
 * line, with an error naming its number and text.
 */
#include "tools/reference_child/child_script.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace reference_child {
namespace {

// Digits only, so signs, blanks and empty text fail, as do values above 32 bits. Example: "007"
// gives 7, and "4294967296" fails.
bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// What separates words: a carriage return too, as it is dropped at the end
// of a line (a script saved with Windows line ends, or a stray one).
constexpr const char* kBlanks = " \t\r";

// The first word of `line` and the rest after the blanks that follow it.
void SplitFirst(const std::string& line, std::string& first, std::string& rest) {
    // Example: "send ping {}" gives "send" and "ping {}"; with no blank the rest is empty.
    const size_t end = line.find_first_of(kBlanks);
    first = line.substr(0, end);
    if (end == std::string::npos) {
        rest.clear();
        return;
    }
    const size_t start = line.find_first_not_of(kBlanks, end);
    rest = start == std::string::npos ? std::string() : line.substr(start);
}

}  // namespace

bool ParseChildScript(const std::string& text, ChildScript& script, std::string* error) {
    // The script is reset first; on failure it keeps the steps of the lines before the bad one.
    script = ChildScript();
    std::vector<ChildStep>& steps = script.steps;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    const auto fail = [&](const char* why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why + ": " + line;
        return false;
    };
    while (std::getline(lines, line)) {
        // Counted before skipping, so the number in an error is the line's place in the file.
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const size_t start = line.find_first_not_of(kBlanks);
        if (start == std::string::npos || line[start] == '#') continue;
        std::string word, rest;
        SplitFirst(line.substr(start), word, rest);

        ChildStep step{ChildStep::Kind::hang, {}, {}, 0};
        std::string arg, more;
        SplitFirst(rest, arg, more);
        if (word == "pipe") {
            if (arg.empty() || !more.empty()) return fail("one pipe name is needed");
            // A later pipe line replaces an earlier one.
            script.pipe_name = arg;
            continue;
        }
        if (word == "send" || word == "request") {
            if (arg.empty()) return fail("a command name is needed");
            step.kind = word == "send" ? ChildStep::Kind::send : ChildStep::Kind::request;
            step.cmd = arg;
            // The body is the rest of the line, blanks inside included, minus the trailing blanks
            // cut above.
            step.body = more;
        } else if (word == "reply_late" || word == "sleep" || word == "exit") {
            if (!more.empty() || !ParseNumber(arg, step.value)) return fail("one number is needed");
            step.kind = word == "reply_late" ? ChildStep::Kind::reply_late
                        : word == "sleep"    ? ChildStep::Kind::sleep
                                             : ChildStep::Kind::exit;
        } else if (word == "wait") {
            if (arg.empty()) return fail("a command name is needed");
            step.kind = ChildStep::Kind::wait;
            step.cmd = arg;
            // With no time-out, value stays 0, meaning no limit; "wait x 1 2" fails because "1 2"
            // is not a number.
            if (!more.empty() && !ParseNumber(more, step.value)) return fail("bad time-out");
        } else {
            static const struct {
                const char* word;
                ChildStep::Kind kind;
            } kBare[] = {
                {"reply_wrong_stamp", ChildStep::Kind::reply_wrong_stamp},
                {"reply_wrong_name", ChildStep::Kind::reply_wrong_name},
                {"no_reply", ChildStep::Kind::no_reply},
                {"silent", ChildStep::Kind::silent},
                {"hang", ChildStep::Kind::hang},
                {"crash", ChildStep::Kind::crash},
            };
            bool known = false;
            for (const auto& bare : kBare) {
                if (word == bare.word) {
                    step.kind = bare.kind;
                    known = true;
                }
            }
            if (!known) return fail("unknown step");
            // A bare step with any word after it fails.
            if (!rest.empty()) return fail("no argument expected");
        }
        steps.push_back(std::move(step));
    }
    // Empty text gives an empty script and true.
    return true;
}

}  // namespace reference_child
