// Private state of the application core. Host thread only; no locks.
#pragma once

#include <cstdint>
#include <string>

#include "src/revovo_app.h"

namespace zevu_zadi::revovo_app {

class CRevovoApp::Pimpl {
public:
    uint32_t error_code = 0;
    IPlugin_host_callback* host = nullptr;
    CRevovoApp* plugin = nullptr;
    uint32_t running_game_pid = 0;
    int32_t env_kind = 0;
    std::string area_code;  // from InitEx, used for every launch of the child
    double last_tick_time = 0.0;
};

}  // namespace zevu_zadi::revovo_app
