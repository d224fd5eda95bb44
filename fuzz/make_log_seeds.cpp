// Writes the log decoder's seed files with the real logger (development
// keys built in): a protected log file, one of several segments, a plain
// one, and a memory-log dump cut to its written
// blocks (the decoder reads a ring of any size; a full dump is 3 MiB).
//   make_log_seeds OUT_FOLDER
// Run by hand when the file format changes; the output goes to
// fuzz/corpus/log_decoder_fuzz/.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/log/log.h"
#include "Common/log/log_cipher.h"
#include "Common/log/log_crypt.h"
#include "Common/log/log_crypt_format.h"
#include "Common/log/logger.h"
#include "Common/platform/process_info.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return std::move(content).str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SomeLines(base::logger& logger) {
    base::LogStatement(logger, base::kLevelInfo, __FILE__, __LINE__,
                       "[ActionOperation] HandleCmd : recv data cmd: %s, data: %s", "sys_standby",
                       "");
    base::LogStatement(logger, base::kLevelError, __FILE__, __LINE__,
                       "JsonParse err cmd=%s, body=%s", "game_event", "{\"data\":");
    base::LogStatement(logger, base::kLevelWarning, __FILE__, __LINE__, "%s",
                       "non-ASCII \xc3\xa9\xe6\x97\xa5 and a tab\there");
}

// A plain or protected log file.
fs::path LogFile(const fs::path& folder, bool protect) {
    base::logger logger;
    if (!logger.Init(false, u"seed", folder.u16string().c_str(), nullptr, true, protect, false,
                     52428800, 336)) {
        std::fprintf(stderr, "logger Init failed in %s\n", folder.string().c_str());
        std::exit(1);
    }
    const fs::path file(logger.LogFilePath());
    SomeLines(logger);
    logger.Uninit();
    return file;
}

// A protected log file of several segments, made by the file sink's
// LogCrypt with a small segment limit (the sink's is far larger).
std::string SegmentedLogFile() {
    base::log_crypt::LogCrypt crypt(0, true, true, 96);
    std::string bytes(crypt.header().begin(), crypt.header().end());
    for (int line = 0; line < 6; ++line) {
        const std::string text = "\n[2026-12-12 00:00:0" + std::to_string(line) +
                                 ".000][7][INFO][seed.cpp(1)]Seed\tline " + std::to_string(line) +
                                 " of a file with several segments";
        if (!crypt.Process(text, line == 5, bytes)) {
            std::fprintf(stderr, "LogCrypt::Process failed\n");
            std::exit(1);
        }
    }
    bytes.append(crypt.marker().begin(), crypt.marker().end());
    return bytes;
}

// A memory-log dump with the never-written (blank) blocks left out.
std::string MemoryLogDump(const fs::path& folder) {
    base::logger logger;
    // A timestamp in the log file's name: without it the log file would take
    // the memory log's name (the memory log never has one).
    if (!logger.Init(true, u"seedmem", folder.u16string().c_str(), nullptr, true, true, true,
                     52428800, 336)) {
        std::fprintf(stderr, "logger Init failed in %s\n", folder.string().c_str());
        std::exit(1);
    }
    SomeLines(logger);
    const fs::path dump = folder / "dump.log";
    if (!logger.DumpMemLog(dump.u16string().c_str())) {
        std::fprintf(stderr, "DumpMemLog failed\n");
        std::exit(1);
    }
    logger.Uninit();
    const std::string bytes = ReadBytes(dump);
    namespace lc = base::log_crypt;
    std::string cut = bytes.substr(0, lc::kHeaderSize);
    const std::string blank(lc::kBlockSize, ' ');
    const std::string zero(lc::kBlockSize, '\0');
    for (size_t at = lc::kHeaderSize; at + lc::kBlockSize <= bytes.size() - lc::kMarkerSize;
         at += lc::kBlockSize) {
        const std::string block = bytes.substr(at, lc::kBlockSize);
        if (block != blank && block != zero) cut += block;
    }
    cut += bytes.substr(bytes.size() - lc::kMarkerSize);
    return cut;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_log_seeds OUT_FOLDER\n");
        return 2;
    }
    const fs::path out(argv[1]);
    const fs::path scratch = fs::temp_directory_path() /
                             ("make_log_seeds_" + std::to_string(platform::CurrentProcessId()));
    fs::create_directories(out);
    fs::create_directories(scratch / "protected");
    fs::create_directories(scratch / "plain");
    fs::create_directories(scratch / "mem");
    // Byte 0 of a seed is the decoder's mode (see log_decoder_fuzz.cpp):
    // 0 = kind from the file, with the key.
    WriteBytes(out / "protected_log",
               std::string(1, '\0') + ReadBytes(LogFile(scratch / "protected", true)));
    WriteBytes(out / "protected_segments", std::string(1, '\0') + SegmentedLogFile());
    WriteBytes(out / "plain_log",
               std::string(1, '\0') + ReadBytes(LogFile(scratch / "plain", false)));
    WriteBytes(out / "memory_log_dump", std::string(1, '\0') + MemoryLogDump(scratch / "mem"));
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
