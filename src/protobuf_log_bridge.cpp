// protobuf reports problems (a parse missing required fields, for example)
// through its own log; by default that goes to standard error, which is the
// host's. Route it to our logger instead, from the moment the module loads.
#include <google/protobuf/stubs/logging.h>

#include <string>

#include "Common/log/log.h"
#include "Common/log/log_text.h"

namespace zevu_zadi {
namespace {

void ForwardProtobufLog(google::protobuf::LogLevel level, const char* filename, int line,
                        const std::string& message) {
    int32_t our_level = base::kLevelError;
    if (level == google::protobuf::LOGLEVEL_INFO) our_level = base::kLevelInfo;
    if (level == google::protobuf::LOGLEVEL_WARNING) our_level = base::kLevelWarning;
    if (level == google::protobuf::LOGLEVEL_FATAL) our_level = base::kLevelFatal;
    base::ILogger& logger = base::GetLogger();
    if (logger.IsEnabled(our_level)) {
        base::LogStatement(logger, our_level, filename != nullptr ? filename : "", line,
                           "[protobuf] %s", base::LogText(message).c_str());
    }
}

// The protobuf runtime may outlive this module (natively it is a shared
// library of its own): at unload its handler goes back to what it was, so
// that no later report jumps into unmapped code.
struct ProtobufLogBridge {
    google::protobuf::LogHandler* previous;
    ProtobufLogBridge() : previous(google::protobuf::SetLogHandler(&ForwardProtobufLog)) {}
    ~ProtobufLogBridge() { google::protobuf::SetLogHandler(previous); }
};

const ProtobufLogBridge g_bridge;

}  // namespace

// Referenced by the core so that the linker keeps this object (and its
// load-time registration) in every binary that uses the core.
void LinkProtobufLogBridge() {}

}  // namespace zevu_zadi
