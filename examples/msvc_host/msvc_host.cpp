// A host built the way game-platform clients are built: for the MSVC ABI
// (thiscall slots, MSVC class layout), from the public header alone, with
// no C or C++ runtime at all. It loads vivudo_raz.dll from its own folder,
// where DuzedEreze.exe must lie too, and holds one whole conversation:
// Init2, the child's commands, a host command and the child's answer, every
// host event, release, FreeLibrary. It prints what happens and exits with 0
// when every check held, 1 otherwise.
//
// The child beside the DLL is expected to follow this script:
//   send child_hello {"data":{"from":"child"}}
//   wait host_ping
//   send child_pong {"data":{"pong":1}}
//   wait sys_game_update_end
//   send sys_switch_zone {"data":{"zone_id":12}}
//   send sys_start_game
//   send sys_plugin_ready
//
// Build (examples/CMakeLists.txt does it in the mingw32 preset):
//   clang++ --target=i686-pc-windows-msvc -ffreestanding -fno-exceptions -fno-rtti
//           -fno-stack-protector -mno-stack-arg-probe -std=c++14 -O2 -I include
//           -c msvc_host.cpp -o msvc_host.obj
//   lld-link /subsystem:console /entry:HostMain /nodefaultlib /safeseh:no
//            /out:msvc_host.exe msvc_host.obj libkernel32.a
#include "zadi_plugin/game_plugin.h"

using zevu_zadi::NetbarInfo;
using zevu_zadi::zadi_plugin::v1::IGame_plugin;
using zevu_zadi::zadi_plugin::v1::IPlugin_host_callback;

// The few system calls this host needs, declared as <windows.h> would.
extern "C" {
typedef void* HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, uint32_t size,
                                              uint32_t* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(uint32_t code);
__declspec(dllimport) HANDLE __stdcall LoadLibraryW(const wchar_t* path);
__declspec(dllimport) void* __stdcall GetProcAddress(HANDLE module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(HANDLE module);
__declspec(dllimport) uint32_t
    __stdcall GetModuleFileNameW(HANDLE module, wchar_t* path, uint32_t size);
__declspec(dllimport) uint32_t __stdcall GetTickCount();
__declspec(dllimport) void __stdcall Sleep(uint32_t ms);

// What MSVC's runtime would otherwise provide: the marker of floating-point
// use, the target of a pure virtual call, and the two memory helpers the
// compiler may call for copies and zeroing.
int _fltused = 0;
int __cdecl _purecall() {
    ExitProcess(3);
    return 0;
}
void* __cdecl memset(void* dest, int value, size_t size) {
    volatile unsigned char* out = static_cast<unsigned char*>(dest);
    while (size-- > 0) *out++ = static_cast<unsigned char>(value);
    return dest;
}
void* __cdecl memcpy(void* dest, const void* source, size_t size) {
    volatile unsigned char* out = static_cast<unsigned char*>(dest);
    const unsigned char* in = static_cast<const unsigned char*>(source);
    while (size-- > 0) *out++ = *in++;
    return dest;
}
}

namespace {

const uint32_t kStdOutput = static_cast<uint32_t>(-11);
const uint32_t kWaitMs = 30000;

size_t Length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

bool SameBytes(const void* a, size_t a_size, const char* b) {
    if (a_size != Length(b)) return false;
    const char* x = static_cast<const char*>(a);
    for (size_t i = 0; i < a_size; ++i)
        if (x[i] != b[i]) return false;
    return true;
}

void Print(const char* text) {
    uint32_t written = 0;
    WriteFile(GetStdHandle(kStdOutput), text, static_cast<uint32_t>(Length(text)), &written,
              nullptr);
}

void PrintBytes(const void* data, uint32_t size) {
    uint32_t written = 0;
    WriteFile(GetStdHandle(kStdOutput), data, size, &written, nullptr);
}

void PrintInt(int32_t value) {
    char digits[24];
    char* p = digits + sizeof digits;
    *--p = '\0';
    const bool negative = value < 0;
    uint32_t rest = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) *--p = '-';
    Print(p);
}

// Copies at most `capacity - 1` bytes and a NUL.
void CopyText(char* out, size_t capacity, const void* data, size_t size) {
    const char* in = static_cast<const char*>(data);
    size_t i = 0;
    for (; i + 1 < capacity && i < size; ++i) out[i] = in[i];
    out[i] = '\0';
}

// The callbacks, counted and printed. The plugin calls them from inside
// Init2 and tick, on this thread.
class Host final : public IPlugin_host_callback {
  public:
    struct ChildCommand {
        char name[64];
        char body[256];
        uint32_t body_size;
        uint32_t user_value;
    };

    IGame_plugin* plugin = nullptr;  // what create_game_plugin returned
    bool wrong_plugin = false;       // a callback named another object
    int ready = 0, errors = 0, start_game = 0, bar_info = 0;
    int32_t last_zone = -1;
    ChildCommand commands[16];
    int command_count = 0;

    // The child command `name`, or null.
    const ChildCommand* Find(const char* name) const {
        for (int i = 0; i < command_count; ++i)
            if (SameBytes(commands[i].name, Length(commands[i].name), name)) return &commands[i];
        return nullptr;
    }

    void reserved_callback0() override {}
    void reserved_callback1() override {}
    void on_ready(IGame_plugin* from) override {
        Saw(from);
        ++ready;
        Print("plugin -> host: on_ready\n");
    }
    void on_error(IGame_plugin* from, int32_t code, const char* text) override {
        Saw(from);
        ++errors;
        Print("plugin -> host: on_error ");
        PrintInt(code);
        Print(" ");
        Print(text != nullptr ? text : "(null)");
        Print("\n");
    }
    void reserved_callback4() override {}
    void reserved_callback5() override {}
    void on_start_game(IGame_plugin* from) override {
        Saw(from);
        ++start_game;
        Print("plugin -> host: on_start_game\n");
    }
    void on_switch_zone(IGame_plugin* from, int32_t zone_id) override {
        Saw(from);
        last_zone = zone_id;
        Print("plugin -> host: on_switch_zone ");
        PrintInt(zone_id);
        Print("\n");
    }
    void reserved_callback8() override {}
    bool get_bar_info(NetbarInfo* info) override {
        ++bar_info;
        Print("plugin -> host: get_bar_info\n");
        info->netbar_id = 0;
        return false;  // not an internet cafe
    }
    void on_child_command(IGame_plugin* from, const char* command, const void* body,
                          uint32_t body_size, uint32_t user_value) override {
        Saw(from);
        Print("plugin -> host: on_child_command ");
        Print(command);
        Print(" ");
        PrintBytes(body, body_size);
        Print("\n");
        if (command_count == 16) return;
        ChildCommand& c = commands[command_count++];
        CopyText(c.name, sizeof c.name, command, Length(command));
        CopyText(c.body, sizeof c.body, body, body_size);
        c.body_size = body_size;
        c.user_value = user_value;
    }

  private:
    void Saw(IGame_plugin* from) {
        if (from != plugin) wrong_plugin = true;
    }
};

class Run {
  public:
    bool Check(bool condition, const char* what) {
        Print(condition ? "ok: " : "FAILED: ");
        Print(what);
        Print("\n");
        if (!condition) failed_ = true;
        return condition;
    }
    bool failed() const { return failed_; }

    // Ticks with this host's clock (every 10 ms) until `done` holds; false
    // when kWaitMs pass first.
    template <class Done>
    bool TickUntil(IGame_plugin* plugin, Done done) {
        const uint32_t start = GetTickCount();
        for (;;) {
            plugin->tick(static_cast<double>(GetTickCount()));
            if (done()) return true;
            if (GetTickCount() - start > kWaitMs) return false;
            Sleep(10);
        }
    }

  private:
    bool failed_ = false;
};

// The DLL beside this executable.
HANDLE LoadPlugin() {
    wchar_t path[300];
    const uint32_t n = GetModuleFileNameW(nullptr, path, 260);
    if (n == 0 || n >= 260) return nullptr;
    uint32_t folder_end = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (path[i] == L'\\' || path[i] == L'/') folder_end = i + 1;
    const wchar_t name[] = L"vivudo_raz.dll";
    for (uint32_t i = 0; i < sizeof name / sizeof name[0]; ++i) path[folder_end + i] = name[i];
    return LoadLibraryW(path);
}

uint32_t Converse() {
    HANDLE module = LoadPlugin();
    Host host;
    Run run;
    if (!run.Check(module != nullptr, "LoadLibraryW vivudo_raz.dll beside the host")) return 1;
    const create_game_plugin_fn create_game_plugin =
        reinterpret_cast<create_game_plugin_fn>(GetProcAddress(module, "create_game_plugin"));
    const get_version_fn get_version =
        reinterpret_cast<get_version_fn>(GetProcAddress(module, "get_version"));
    const last_error_fn last_error =
        reinterpret_cast<last_error_fn>(GetProcAddress(module, "last_error"));
    if (!run.Check(create_game_plugin && get_version && last_error, "the three exports by name"))
        return 1;
    run.Check(get_version() == 1, "get_version() == 1");

    IGame_plugin* plugin = create_game_plugin();
    if (!run.Check(plugin != nullptr, "create_game_plugin() gives the plugin")) return 1;
    host.plugin = plugin;
    run.Check(create_game_plugin() == plugin, "create_game_plugin() again: the same object");
    run.Check(last_error() == 0, "last_error() == 0");
    run.Check(plugin->interface_version() == zevu_zadi::zadi_plugin::kInterfaceVersion,
              "interface_version() == 0x50000 (slot 0)");
    run.Check(!plugin->reserved9(1, 2, 3, 4, 5, 6, 7) && plugin->reserved11() &&
                  plugin->reserved16(1, 2, 3) && plugin->reserved18(),
              "reserved slots 9, 11, 16, 18 answer false, true, true, true");

    Print("host -> plugin: Init2\n");
    const bool started = plugin->Init2("10001", 2, "player one", 7, "zone seven",
                                       "C:\\Games\\game.exe", false, &host);
    if (run.Check(started, "Init2 launches the child")) {
        run.Check(host.bar_info == 1, "Init2 asked get_bar_info once");
        run.Check(run.TickUntil(plugin, [&] { return host.Find("child_hello") && host.ready; }),
                  "the child's first command reaches on_child_command, and on_ready came");
        const Host::ChildCommand* hello = host.Find("child_hello");
        run.Check(
            hello && SameBytes(hello->body, hello->body_size, "{\"data\":{\"from\":\"child\"}}"),
            "its body arrives byte for byte");

        const char ping[] = "{\"data\":{\"ping\":1}}";
        Print("host -> plugin: SendCmdToPlugin host_ping\n");
        run.Check(plugin->SendCmdToPlugin("host_ping", ping, sizeof ping - 1, 77),
                  "SendCmdToPlugin queues the host's command");
        run.Check(run.TickUntil(plugin, [&] { return host.Find("child_pong") != nullptr; }),
                  "the child answers the host's command");

        Print("host -> plugin: every host event\n");
        plugin->on_zone_change(12);
        plugin->on_before_game_begin();
        plugin->on_game_begin(4242, 0);
        plugin->on_game_end(4242);
        plugin->on_game_need_update();
        plugin->on_game_update_begin("1.0.2", nullptr);
        plugin->on_game_update_end(-1);
        run.Check(plugin->notify_env(0), "notify_env answers true");
        run.Check(
            run.TickUntil(
                plugin,
                [&] { return host.last_zone == 12 && host.start_game == 1 && host.ready == 2; }),
            "after the events the child switches zone (12), starts the game, is ready");
        run.Check(host.errors == 0, "no on_error: the child never died");
        run.Check(!host.wrong_plugin, "every callback names the plugin object");
    }

    Print("host -> plugin: release\n");
    run.Check(plugin->release(), "release answers true");
    plugin->tick(static_cast<double>(GetTickCount()));
    run.Check(!plugin->SendCmdToPlugin("late", nullptr, 0, 0),
              "after release SendCmdToPlugin does nothing (false)");
    run.Check(FreeLibrary(module) != 0, "FreeLibrary after release");
    if (run.failed()) return 1;
    Print("msvc_host: every check held\n");
    return 0;
}

}  // namespace

extern "C" void __cdecl HostMain() {
    ExitProcess(Converse());
}
