// Decoding of the logger's files for the log reader (and for the tests,
// which decode every file the logger writes): protected or plain log files,
// memory-log files and memory-log dumps.
//
// A log file is a LogCryptHeader, the processed text in one or more
// segments (each further segment begins with a SegmentMarker and a repeated
// header and starts a new zlib stream), and a closing SegmentMarker. A
// memory log (file or dump) is a header, ring bytes and a marker; its
// entries are encrypted 8-byte blocks or plain text, with blank (0x20) fill
// where the ring wrapped. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/log/log_crypt_format.h"
#include "Common/log/log_keys.h"

namespace log_reader {

enum class FileKind {
    kAuto,       // decide from the header and the size
    kLogFile,    // a log file written by the logger's file sink
    kMemoryLog,  // a memory-log file or a dump of one
};

struct DecodeResult {
    bool header_ok = false;  // the header passed every check
    FileKind kind = FileKind::kAuto;
    base::log_crypt::HeaderFields header;
    std::string text;                   // everything that could be decoded
    int segments = 0;                   // log files: segments seen
    bool final_marker = false;          // the closing marker is present
    bool complete = false;              // decoded to the end without a problem
    std::vector<std::string> problems;  // what went wrong or is missing, in order
    std::vector<std::string> notes;     // facts worth knowing that are not faults
};

// Decodes `bytes`. `private_key` is needed for encrypted files; without it
// (or with the wrong one) the result says so.
DecodeResult Decode(std::string_view bytes, FileKind kind,
                    const std::optional<base::log_crypt::PrivateKey>& private_key);

// Reads a whole file (UTF-8 path). False with `error` filled on failure.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);

const char* FileKindName(FileKind kind);

}  // namespace log_reader
