// The three exports of the plugin module. Nothing may unwind into the host:
// each export catches everything and returns its failure value.
#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "src/plugin_entry.h"

extern "C" {

zevu_zadi::zadi_plugin::v1::IGame_plugin* create_game_plugin() {
    try {
        return zevu_zadi::get_instance_by_id();
    } catch (const std::exception& e) {
        ZLOG_ERROR("[revovo_app][create_game_plugin] exception:%s",
                   base::LogText(e.what()).c_str());
    } catch (...) {
        ZLOG_ERROR("[revovo_app][create_game_plugin] unknown exception");
    }
    return nullptr;
}

uint64_t get_version() {
    return 1;
}

uint32_t last_error() {
    try {
        return zevu_zadi::get_last_error();
    } catch (...) {
        ZLOG_ERROR("[revovo_app][last_error] exception");
        return 0;
    }
}

}  // extern "C"
