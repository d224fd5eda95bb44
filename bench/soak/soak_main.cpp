// soak: drives the real plugin module with the reference child for a long
// time and prints what the process holds at the start and the end
// (handles or descriptors, threads, memory). A tool, never a test: its
// figures are read, not asserted. One scenario per run (the module keeps
// its state for the life of the process). bench/README.md has the figures.
#include <cstdio>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "bench/soak/soak_scenarios.h"

int main(int argc, char** argv) {
    CLI::App app("Soak figures of the plugin module with the reference child", "soak");
    std::string scenario;
    soak::SoakOptions options;
    const std::map<std::string, int (*)(const soak::SoakOptions&)> scenarios = {
        {"connect", soak::RunConnectCycles}, {"crash", soak::RunCrashCycles},
        {"packages", soak::RunPackages},     {"release", soak::RunReleaseUnderTraffic},
        {"steady", soak::RunSteady},
    };
    app.add_option("scenario", scenario,
                   "connect (10^4 connect/disconnect cycles), crash (10^3 crash/restart "
                   "cycles), packages (10^5 numbered packages each way), release (release under "
                   "traffic both ways), steady (traffic for --minutes, figures every minute)")
        ->required()
        ->check(CLI::IsMember({"connect", "crash", "packages", "release", "steady"}));
    app.add_option("--count", options.count,
                   "cycles or packages instead of the scenario's default (release: what the "
                   "child has to send)");
    app.add_option("--minutes", options.minutes, "steady: how long (60)");
    app.add_option("--rate", options.rate, "steady: packages per second each way (10)");
    app.add_option("--seconds", options.seconds, "release: traffic before the release (3)");
    app.add_flag("--keep", options.keep_folder,
                 "leave the folder of the module, the children and the log behind");
    CLI11_PARSE(app, argc, argv);
    return scenarios.at(scenario)(options);
}
