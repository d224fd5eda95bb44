// A small command language that drives every slot of the plugin, for the
// demo, the tests and host developers trying the plugin out.
//
//   init2 account=ID login_type=N login=ID zone=N zone_name=TEXT
//         game_path=PATH need_update=0|1
//   initex <same keys> area_code=TEXT      (serialized InitInfoMsg)
//   tick MS                                 one tick at host time MS
//   run MS STEP                             tick every STEP ms of real time for MS ms
//   zone_change ID | before_game_begin | game_begin PID RESULT | game_end PID
//   game_need_update | update_begin LOCAL|- UPDATE|- | update_end RESULT
//   notify_env KIND | send CMD [DATA|-] [USER] | release
//   bar_info netbar_id=N rank=N name=TEXT tool_name=TEXT   (get_bar_info's answer)
//   slots | version | last_error | echo TEXT | note TEXT
//   child_script FILE|-                     the reference child's script beside the
//                                           plugin (- : an empty one, which still
//                                           makes every child record what it sees)
//
// Words are separated by blanks. "..." groups a word with blanks (\" and
// \\ inside stand for " and \), '...' takes its text as it stands, and a
// word that begins with { or [ runs to its closing bracket, JSON strings
// and all, so a JSON body needs no quoting:
//   send my_cmd {"data":{"text":"two words; and a quote \""}} 7
// "#" starts a comment line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/reference_host/recording_host.h"

namespace reference_host {

struct ScriptContext {
    IGame_plugin* plugin = nullptr;
    RecordingHost* host = nullptr;
    uint64_t (*get_version)() = nullptr;
    uint32_t (*last_error)() = nullptr;
    std::function<void(const std::string&)> print;
    // Told of every command that calls into the plugin (the command line).
    std::function<void(const std::string&)> host_call;
    // Called after every tick.
    std::function<void()> after_tick;
    // Told of a "note" command.
    std::function<void(const std::string&)> note;
    // Where the plugin lies (and so the child and its script).
    std::string plugin_folder;
};

// Splits a line into words (quoting and JSON words as above). False, with
// `error`, for an unclosed quote or bracket.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);

// Splits the text of -c into command lines at ';' and line breaks that
// stand outside quotes and JSON words.
std::vector<std::string> SplitScriptLines(const std::string& text);

// Runs one command line. False (with `error`) for an unknown or malformed
// command; the plugin's own results are printed, not judged.
bool RunCommand(ScriptContext& context, const std::string& line, std::string* error);

// Serialized InitInfoMsg from key=value words (account, login_type, login,
// zone, zone_name, game_path, need_update, version_type, version_language,
// area_code).
std::string SerializeInitInfo(const std::vector<std::string>& key_values);

}  // namespace reference_host
