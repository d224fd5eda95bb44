// libFuzzer target: the reference child's script parser on arbitrary text.
// Checked: a refused script names its line; an accepted one holds words
// without blanks or line breaks, and written out again step by step it
// parses to the very same script (nothing is read that the text did not
// say, nothing said is lost).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tools/reference_child/child_script.h"

namespace {

using reference_child::ChildScript;
using reference_child::ChildStep;

const char* Word(ChildStep::Kind kind) {
    switch (kind) {
        case ChildStep::Kind::send:
            return "send";
        case ChildStep::Kind::request:
            return "request";
        case ChildStep::Kind::reply_late:
            return "reply_late";
        case ChildStep::Kind::reply_wrong_stamp:
            return "reply_wrong_stamp";
        case ChildStep::Kind::reply_wrong_name:
            return "reply_wrong_name";
        case ChildStep::Kind::no_reply:
            return "no_reply";
        case ChildStep::Kind::wait:
            return "wait";
        case ChildStep::Kind::sleep:
            return "sleep";
        case ChildStep::Kind::silent:
            return "silent";
        case ChildStep::Kind::hang:
            return "hang";
        case ChildStep::Kind::exit:
            return "exit";
        case ChildStep::Kind::crash:
            return "crash";
    }
    return "?";
}

// Rebuilds script text the parser accepts: an optional pipe line, then one line per step holding
// the kind's word and its operands. An empty body and a zero wait value are left out, so the
// parser must read them back as empty and zero. For example, a wait on "x" with value 0 writes
// "wait x", and with value 5 writes "wait x 5".
std::string Write(const ChildScript& script) {
    std::string text;
    if (!script.pipe_name.empty()) text += "pipe " + script.pipe_name + "\n";
    for (const ChildStep& step : script.steps) {
        text += Word(step.kind);
        switch (step.kind) {
            case ChildStep::Kind::send:
            case ChildStep::Kind::request:
                text += " " + step.cmd;
                // The body follows a single space, which is why the checks below require that it
                // not start with a blank, tab or carriage return.
                if (!step.body.empty()) text += " " + step.body;
                break;
            case ChildStep::Kind::wait:
                text += " " + step.cmd;
                if (step.value != 0) text += " " + std::to_string(step.value);
                break;
            case ChildStep::Kind::reply_late:
            case ChildStep::Kind::sleep:
            case ChildStep::Kind::exit:
                // These kinds always write their number, even 0.
                text += " " + std::to_string(step.value);
                break;
            // Other kinds write only their word, so any cmd, body or value they held would not
            // survive the round trip that SameStep checks.
            default:
                break;
        }
        text += "\n";
    }
    return text;
}

// Steps match only if all four fields a step can carry are equal.
bool SameStep(const ChildStep& a, const ChildStep& b) {
    return a.kind == b.kind && a.cmd == b.cmd && a.body == b.body && a.value == b.value;
}

// True for a non-empty text with no blank, tab, carriage return or line feed.
bool OneWord(const std::string& word) {
    return !word.empty() && word.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ChildScript script;
    std::string error;
    if (!reference_child::ParseChildScript(text, script, &error)) {
        // A refused script's message must begin with "line ".
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(script.pipe_name.empty() || OneWord(script.pipe_name));
    for (const ChildStep& step : script.steps) {
        // Only these three kinds take a name; every other kind must leave cmd empty.
        const bool named = step.kind == ChildStep::Kind::send ||
                           step.kind == ChildStep::Kind::request ||
                           step.kind == ChildStep::Kind::wait;
        FUZZ_CHECK(named ? OneWord(step.cmd) : step.cmd.empty());
        FUZZ_CHECK(step.body.find('\n') == std::string::npos);
        FUZZ_CHECK(step.body.empty() ||
                   std::string_view(" \t\r").find(step.body.front()) == std::string_view::npos);
    }
    ChildScript again;
    // The rewritten text must parse again, and the same error string is reused for it.
    FUZZ_CHECK(reference_child::ParseChildScript(Write(script), again, &error));
    FUZZ_CHECK(again.pipe_name == script.pipe_name);
    // The counts must match first, so that indexing again.steps below stays in range.
    FUZZ_CHECK(again.steps.size() == script.steps.size());
    for (size_t i = 0; i < script.steps.size(); ++i)
        FUZZ_CHECK(SameStep(again.steps[i], script.steps[i]));
    return 0;
}
