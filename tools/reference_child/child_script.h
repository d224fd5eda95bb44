// The reference child's script: what it does besides following the
// contract. One step a line; blank lines and lines starting with "#" are
// skipped.
//
//   send CMD [BODY]      send CMD (need_reply 0); BODY is the rest of the line
//   request CMD [BODY]   the same with need_reply 1
//   reply_late MS        answer the next message that needs an answer MS ms late
//   reply_wrong_stamp    ... with a stamp that is not the request's
//   reply_wrong_name     ... naming another command
//   no_reply             leave the next message that needs an answer unanswered
//   wait CMD [MS]        serve until CMD arrives; exit code 3 when MS ms pass first
//   sleep MS             serve for MS ms (only wait while not connected)
//   silent               from now on read and record, never answer or send
//   hang                 stop doing anything, without ending
//   exit CODE            end with exit code CODE
//   crash                end by an illegal instruction
//   pipe NAME            connect to pipe NAME instead of the plugin's (a setting
//                        for tests, not a step: it holds wherever it stands)
//
// Steps that talk connect first (and announce "sys_standby"); "exit",
// "crash", "hang" and "sleep" do not. When the script ends the child
// connects if it has not, then serves until "sys_zadi_exits" (exit code 0)
// or until the pipe breaks (exit code 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference_child {

struct ChildStep {
    enum class Kind {
        send,
        request,
        reply_late,
        reply_wrong_stamp,
        reply_wrong_name,
        no_reply,
        wait,
        sleep,
        silent,
        hang,
        exit,
        crash,
    };
    Kind kind;
    std::string cmd;
    std::string body;
    uint32_t value = 0;  // ms, or the exit code; wait: 0 = no limit
};

struct ChildScript {
    std::string pipe_name;  // empty: the plugin's pipe
    std::vector<ChildStep> steps;
};

// False, with `error` naming the line, for an unknown or malformed step.
bool ParseChildScript(const std::string& text, ChildScript& script, std::string* error);

}  // namespace reference_child
