// What create_game_plugin does: find the module folder, start the logger,
// create the singleton. Host thread only.
#pragma once

#include "include/zadi_plugin/game_plugin.h"

namespace zevu_zadi {

// Null when the module folder cannot be determined (then nothing else
// happens: no logger, no singleton).
zadi_plugin::v1::IGame_plugin* get_instance_by_id();

// The core's error code; creates the singleton if needed, starts no logger.
uint32_t get_last_error();

}  // namespace zevu_zadi
