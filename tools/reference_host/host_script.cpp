/*
 * Parses and runs the reference host's command language. SplitWords cuts a line into words, using
 * QuoteEnd and JsonEnd to keep quoted text and bracketed JSON whole. SplitScriptLines uses the
 * same two scanners, so a ';' inside quotes or JSON does not end a command. RunCommand dispatches
 * on the first word, reads key=value arguments through ParseKeyValues and numbers through Integer,
 * and catches the std::invalid_argument of a bad number once per command as its error text.
 * ScriptContext carries the plugin, the recording host and the hooks; RunCommand reports plugin
 * calls through them before making them and calls after_tick after each tick.
 */
#include "tools/reference_host/host_script.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "tools/reference_host/init_info_encoder.h"

namespace reference_host {
namespace {

using KeyValues = std::map<std::string, std::string>;

// Maps the words from index `first` onward: the text before the first '=' is the key and all after
// it the value, so k=a=b gives key k and value a=b. A word without '=' maps to an empty value, and
// a repeated key keeps its last value.
KeyValues ParseKeyValues(const std::vector<std::string>& words, size_t first) {
    KeyValues values;
    for (size_t i = first; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            values[words[i]] = "";
        } else {
            values[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
    }
    return values;
}

// A key that is absent gives `fallback`; a key given with no value gives an empty string, not the
// fallback.
std::string Get(const KeyValues& values, const char* key, const char* fallback = "") {
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

// A whole word as an integer (decimal, 0x hex or 0 octal); `what` names
// it in the error.
long long Integer(const std::string& text, const std::string& what) {
    // errno is cleared because strtoll only sets it on overflow. Base 0 reads the prefix, so
    // "0x1F" is 31 and "017" is 15, while "9x" fails because `end` stops short of the text's end.
    // Empty text is refused outright, since strtoll would read it as 0.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE)
        throw std::invalid_argument(what + " must be a number, not '" + text + "'");
    return value;
}

// Unlike Get, a key that is present is always parsed, so "zone=" or a bare "zone" throws instead
// of falling back.
long long GetInt(const KeyValues& values, const char* key, long long fallback = 0) {
    const auto it = values.find(key);
    return it == values.end() ? fallback : Integer(it->second, key);
}

// "-" stands for a null text.
const char* TextOrNull(const std::string& word) {
    return word == "-" ? nullptr : word.c_str();
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// Copies at most size - 1 bytes and always terminates, so a longer text is cut to fit the fixed
// array.
void CopyText(char* out, size_t size, const std::string& text) {
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}

}  // namespace

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The end (one past the closing bracket) of the JSON value whose opening
// bracket is at `at`; npos when it is not closed.
size_t JsonEnd(const std::string& text, size_t at) {
    // Brackets of both kinds count toward one depth. Strings are skipped whole, a backslash hiding
    // the next character, so brackets inside them don't count: in {"a":"}"} only the last } brings
    // the depth back to 0.
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            // A string still open at the end of the text leaves the whole value unclosed.
            if (i >= text.size()) return std::string::npos;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::string::npos;
}

// The end (one past the closing quote) of the quoted text at `at`; npos
// when it is not closed. In "..." a backslash escapes the next character.
size_t QuoteEnd(const std::string& text, size_t at) {
    // Single quotes have no escapes, so 'a\' ends at its second quote. In "a\"b" the escaped quote
    // is passed over, and the end is one past the final quote.
    const char quote = text[at];
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (quote == '"' && text[i] == '\\') {
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

// Pieces glue into one word until a blank, so ab"c d"e becomes the single word abc de. A JSON
// value at a word's start may also be followed by more characters in the same word.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        std::string word;
        // Only a bracket at the start of a word opens a JSON word. It is copied as written, quotes
        // and backslashes included, so the plugin receives the JSON unchanged.
        if (line[i] == '{' || line[i] == '[') {
            const size_t end = JsonEnd(line, i);
            if (end == std::string::npos) {
                *error = std::string("no closing bracket for the ") + line[i] + " at column " +
                         std::to_string(i + 1);
                return false;
            }
            word.assign(line, i, end - i);
            i = end;
        }
        while (i < line.size() && !IsBlank(line[i])) {
            const char c = line[i];
            if (c != '"' && c != '\'') {
                word.push_back(c);
                ++i;
                continue;
            }
            const size_t end = QuoteEnd(line, i);
            if (end == std::string::npos) {
                *error = std::string("no closing ") + c + " for the one at column " +
                         std::to_string(i + 1);
                return false;
            }
            for (size_t k = i + 1; k + 1 < end; ++k) {
                if (c == '"' && line[k] == '\\' && k + 2 < end) ++k;
                word.push_back(line[k]);
            }
            i = end;
        }
        words->push_back(std::move(word));
    }
    return true;
}

// Scans only to pass over quoted text and JSON, without unquoting, which SplitWords does later.
// `echo a; send x {"t":"a;b"}` thus gives two lines, and the ';' inside the JSON stays.
std::vector<std::string> SplitScriptLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0, i = 0;
    // A bracket opens a JSON word only at a word's start, so in a{b;c} the ';' still splits.
    bool word_start = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = ++i;
            word_start = true;
            continue;
        }
        const bool quote = c == '"' || c == '\'';
        if (quote || (word_start && (c == '{' || c == '['))) {
            const size_t end = quote ? QuoteEnd(text, i) : JsonEnd(text, i);
            // Unclosed: the rest is one line, and SplitWords says what is wrong.
            i = end == std::string::npos ? text.size() : end;
            word_start = false;
            continue;
        }
        word_start = IsBlank(c);
        ++i;
    }
    // A trailing ';' or line break adds no empty last line. ';;' leaves an empty line between,
    // which RunCommand accepts as blank.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A key that is left out stays unset and is not encoded, while account= is encoded as an empty
// text. The casts cut numbers to 32 bits, and need_update is true for any non-zero number.
std::string SerializeInitInfo(const std::vector<std::string>& key_values) {
    const KeyValues v = ParseKeyValues(key_values, 0);
    const auto text = [&](const char* key) -> std::optional<std::string> {
        if (!v.count(key)) return std::nullopt;
        return Get(v, key);
    };
    const auto integer = [&](const char* key) -> std::optional<int32_t> {
        if (!v.count(key)) return std::nullopt;
        return static_cast<int32_t>(GetInt(v, key));
    };
    InitInfo info;
    info.account_id = text("account");
    info.login_type = integer("login_type");
    info.login_id = text("login");
    if (v.count("zone")) info.zone_id = static_cast<uint32_t>(GetInt(v, "zone"));
    info.zone_name = text("zone_name");
    info.game_path = text("game_path");
    if (v.count("need_update")) info.game_need_update = GetInt(v, "need_update") != 0;
    info.version_type = integer("version_type");
    info.version_language = integer("version_language");
    info.area_code = text("area_code");
    return EncodeInitInfo(info);
}

bool RunCommand(ScriptContext& ctx, const std::string& line, std::string* error) {
    const size_t first = line.find_first_not_of(" \t");
    // Empty and blank lines, and lines whose first non-blank character is '#', succeed without
    // doing anything.
    if (first == std::string::npos || line[first] == '#') return true;
    std::vector<std::string> w;
    if (!SplitWords(line, &w, error)) return false;
    if (w.empty()) return true;
    const std::string& cmd = w[0];
    IGame_plugin* p = ctx.plugin;
    // A missing word reads as an empty string, held in a static so the returned reference stays
    // valid.
    const auto arg = [&](size_t i) -> const std::string& {
        static const std::string empty;
        return i < w.size() ? w[i] : empty;
    };
    // A missing argument is 0, so a bare "tick" ticks at host time 0.
    const auto num = [&](size_t i) -> long long {
        if (arg(i).empty()) return 0;
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // about "literal" + std::to_string(...).
        std::string what = "argument ";
        what += std::to_string(i);
        return Integer(arg(i), what);
    };
    const auto say = [&](const std::string& text) {
        if (ctx.print) ctx.print(text);
    };
    static const std::set<std::string> kPluginCalls = {
        "init2",    "initex",           "zone_change",  "before_game_begin", "game_begin",
        "game_end", "game_need_update", "update_begin", "update_end",        "notify_env",
        "send",     "release",          "slots"};
    // A plugin call is reported with its whole command line before it runs, and only when a plugin
    // object exists. A command that then fails on a bad number has still been reported.
    if (ctx.host_call && p != nullptr && kPluginCalls.count(cmd) != 0) ctx.host_call(line);
    const auto ticked = [&] {
        if (ctx.after_tick) ctx.after_tick();
    };
    try {
        if (cmd == "echo") {
            // The text is cut from the raw line after the five characters of "echo ", so quotes
            // print as typed and are not removed.
            say(line.size() > 5 ? line.substr(5) : "");
        } else if (cmd == "note") {
            if (ctx.note) ctx.note(line.size() > 5 ? line.substr(5) : "");
        } else if (cmd == "child_script") {
            const std::filesystem::path target =
                std::filesystem::path(ctx.plugin_folder) / "DuzedEreze.script";
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            // With "-" the script file is just truncated, leaving it empty.
            if (arg(1) != "-") {
                std::ifstream in(arg(1), std::ios::binary);
                if (!in) {
                    *error = "cannot read " + arg(1);
                    return false;
                }
                out << in.rdbuf();
            }
            if (!out) {
                *error = "cannot write " + target.string();
                return false;
            }
        } else if (cmd == "version") {
            say("get_version() -> " + std::to_string(ctx.get_version()));
        } else if (cmd == "last_error") {
            say("last_error() -> " + std::to_string(ctx.last_error()));
        } else if (p == nullptr) {
            *error = "no plugin object (create_game_plugin returned null)";
            return false;
        } else if (cmd == "slots") {
            say("interface_version() -> " + std::to_string(p->interface_version()));
            // Calls each reserved slot with fixed arguments and prints the results of those that
            // return one.
            p->reserved8();
            say(std::string("reserved9(1..7) -> ") + Bool(p->reserved9(1, 2, 3, 4, 5, 6, 7)));
            say(std::string("reserved11() -> ") + Bool(p->reserved11()));
            say(std::string("reserved16(1, 2, 3) -> ") + Bool(p->reserved16(1, 2, 3)));
            say(std::string("reserved18() -> ") + Bool(p->reserved18()));
            p->reserved19(19);
        } else if (cmd == "init2") {
            const KeyValues v = ParseKeyValues(w, 1);
            // These strings outlive the Init2 call, so their c_str pointers stay valid. An absent
            // key is passed as null, not as empty text, and absent numbers are 0.
            const std::string account = Get(v, "account"), login = Get(v, "login");
            const std::string zone_name = Get(v, "zone_name"), game_path = Get(v, "game_path");
            const bool ok = p->Init2(v.count("account") ? account.c_str() : nullptr,
                                     static_cast<int32_t>(GetInt(v, "login_type")),
                                     v.count("login") ? login.c_str() : nullptr,
                                     static_cast<uint32_t>(GetInt(v, "zone")),
                                     v.count("zone_name") ? zone_name.c_str() : nullptr,
                                     v.count("game_path") ? game_path.c_str() : nullptr,
                                     GetInt(v, "need_update") != 0, ctx.host);
            say(std::string("Init2 -> ") + Bool(ok));
        } else if (cmd == "initex") {
            const std::string bytes =
                SerializeInitInfo(std::vector<std::string>(w.begin() + 1, w.end()));
            const bool ok = p->InitEx(bytes.data(), static_cast<int32_t>(bytes.size()), ctx.host);
            say(std::string("InitEx(") + std::to_string(bytes.size()) + " bytes) -> " + Bool(ok));
        } else if (cmd == "tick") {
            p->tick(static_cast<double>(num(1)));
            ticked();
        } else if (cmd == "run") {
            using clock = std::chrono::steady_clock;
            const auto start = clock::now();
            // Ticks with the steady clock's milliseconds as host time until `duration` ms of real
            // time have passed, sleeping `step` ms (10 by default) between ticks. The elapsed time
            // is read before each tick, so "run 100 10" gives about eleven ticks, the last after
            // 100 ms, and "run 0" gives exactly one.
            const long long duration = num(1), step = w.size() > 2 ? num(2) : 10;
            for (;;) {
                const long long elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start)
                        .count();
                p->tick(static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                clock::now().time_since_epoch())
                                                .count()));
                ticked();
                if (elapsed >= duration) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(step));
            }
        } else if (cmd == "zone_change") {
            p->on_zone_change(static_cast<uint32_t>(num(1)));
        } else if (cmd == "before_game_begin") {
            p->on_before_game_begin();
        } else if (cmd == "game_begin") {
            p->on_game_begin(static_cast<uint32_t>(num(1)), static_cast<int32_t>(num(2)));
        } else if (cmd == "game_end") {
            p->on_game_end(static_cast<uint32_t>(num(1)));
        } else if (cmd == "game_need_update") {
            p->on_game_need_update();
        } else if (cmd == "update_begin") {
            p->on_game_update_begin(TextOrNull(arg(1)), TextOrNull(arg(2)));
        } else if (cmd == "update_end") {
            p->on_game_update_end(static_cast<int32_t>(num(1)));
        } else if (cmd == "notify_env") {
            say(std::string("notify_env -> ") + Bool(p->notify_env(static_cast<int32_t>(num(1)))));
        } else if (cmd == "send") {
            // Without DATA, or with "-", the plugin gets a null pointer and size 0; USER defaults
            // to 0.
            const std::string data = w.size() > 2 ? arg(2) : "-";
            const bool null_data = data == "-";
            const bool ok = p->SendCmdToPlugin(arg(1).c_str(), null_data ? nullptr : data.data(),
                                               null_data ? 0 : static_cast<uint32_t>(data.size()),
                                               static_cast<uint32_t>(w.size() > 3 ? num(3) : 0));
            say("SendCmdToPlugin(" + arg(1) + ") -> " + Bool(ok));
        } else if (cmd == "release") {
            say(std::string("release -> ") + Bool(p->release()));
        } else if (cmd == "bar_info") {
            const KeyValues v = ParseKeyValues(w, 1);
            // The answer is zeroed, filled and stored on the recording host. No plugin method is
            // called here, though a plugin object is still required.
            NetbarInfo info{};
            info.netbar_id = static_cast<int32_t>(GetInt(v, "netbar_id"));
            info.zadi_rank = static_cast<int32_t>(GetInt(v, "rank"));
            info.addon_enabled = GetInt(v, "addon") != 0;
            CopyText(info.netbar_name, sizeof info.netbar_name, Get(v, "name"));
            CopyText(info.netbar_tool_name, sizeof info.netbar_tool_name, Get(v, "tool_name"));
            ctx.host->bar_info = info;
        } else {
            *error = "unknown command: " + cmd;
            return false;
        }
    } catch (const std::exception& e) {
        *error = cmd + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace reference_host
