#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Common/log/mem_log.h"
#include "tests/log/log_test_support.h"

namespace {

using base::MemLog;
using log_reader::FileKind;
using log_test::TempFolder;
namespace fs = std::filesystem;
constexpr size_t kCap = MemLog::kCapacity;

std::string RingOf(const fs::path& file) {
    return log_test::ReadBytes(file).substr(MemLog::kRingOffset, kCap);
}

TEST(MemLog, OpenFramesTheMappedFileWithHeaderAndMarker) {
    TempFolder folder;
    const fs::path file = folder / "viriz.vivudo_raz.log";
    MemLog mem;
    mem.Open(file.u16string(), /*encrypt=*/false);
    ASSERT_TRUE(mem.is_mapped());
    EXPECT_EQ(MemLog::kFileSize, 3145890u);
    EXPECT_EQ(fs::file_size(file), MemLog::kFileSize);
    const std::string bytes = log_test::ReadBytes(file);
    base::log_crypt::HeaderFields header;
    std::string why;
    ASSERT_TRUE(base::log_crypt::ParseHeader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size(), &header, &why))
        << why;
    EXPECT_FALSE(header.compress);
    uint32_t created = 0;
    ASSERT_TRUE(base::log_crypt::ParseMarker(
        reinterpret_cast<const uint8_t*>(bytes.data()) + 3145878, 12, &created));
    EXPECT_EQ(created, header.created);
    EXPECT_EQ(mem.write_position(), 0u);
    EXPECT_FALSE(mem.wrapped());
}

TEST(MemLog, AFileThatCannotBeOpenedLeavesItClosed) {
    TempFolder folder;
    MemLog mem;
    mem.Open((folder / "missing" / "mem.log").u16string(), false);
    EXPECT_FALSE(mem.is_mapped());
    EXPECT_FALSE(mem.Append("\n[head]", "text"));
    EXPECT_FALSE(mem.DumpToFile((folder / "dump.log").u16string()));
    EXPECT_FALSE(fs::exists(folder / "dump.log"));
    mem.FlushMemLog();  // reports "Flush File Error" to the debugger output
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(MemLog, PlainEntriesFollowEachOtherInTheRing) {
    TempFolder folder;
    const fs::path file = folder / "mem.log";
    MemLog mem;
    mem.Open(file.u16string(), false);
    ASSERT_TRUE(mem.Append("\n[head1]\t", "first"));
    ASSERT_TRUE(mem.Append("\n[head2]\t", "second"));
    EXPECT_EQ(mem.write_position(), 14u + 15u);
    EXPECT_EQ(RingOf(file).substr(0, 29), "\n[head1]\tfirst\n[head2]\tsecond");
    // Nothing to append: ignored.
    EXPECT_FALSE(mem.Append("", ""));
    EXPECT_EQ(mem.write_position(), 29u);
}

TEST(MemLog, WrapRuleAtTheEndOfTheRing) {
    // The space left is 100 bytes; an entry shorter than that fits, one as
    // long or longer wraps: blanks to the end, the entry at the start.
    const struct {
        size_t entry;
        bool wraps;
    } cases[] = {{99, false}, {100, true}, {101, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        TempFolder folder;
        const fs::path file = folder / "mem.log";
        MemLog mem;
        mem.Open(file.u16string(), false);
        ASSERT_TRUE(mem.Append("", std::string(kCap - 100, 'a')));
        ASSERT_EQ(mem.write_position(), kCap - 100);
        const std::string entry = std::string(c.entry - 1, 'b') + "!";
        ASSERT_TRUE(mem.Append("", entry));
        const std::string ring = RingOf(file);
        EXPECT_EQ(mem.wrapped(), c.wraps);
        if (c.wraps) {
            EXPECT_EQ(mem.write_position(), c.entry);
            EXPECT_EQ(ring.substr(kCap - 100), std::string(100, ' '));
            EXPECT_EQ(ring.substr(0, c.entry), entry);
        } else {
            EXPECT_EQ(mem.write_position(), kCap - 100 + c.entry);
            EXPECT_EQ(ring.substr(kCap - 100, c.entry), entry);
            EXPECT_EQ(ring[0], 'a');
        }
    }
}

TEST(MemLog, EntriesOfTheRingSizeOrMoreAreSkipped) {
    TempFolder folder;
    MemLog mem;
    mem.Open((folder / "mem.log").u16string(), false);
    ASSERT_TRUE(mem.Append("\n[x]", "y"));
    EXPECT_FALSE(mem.Append("", std::string(kCap, 'z')));
    EXPECT_FALSE(mem.Append("head", std::string(kCap, 'z')));
    EXPECT_EQ(mem.write_position(), 5u);
    EXPECT_FALSE(mem.wrapped());
    // One byte less than the ring is still an entry (and wraps here).
    EXPECT_TRUE(mem.Append("", std::string(kCap - 1, 'z')));
    EXPECT_TRUE(mem.wrapped());
    EXPECT_EQ(mem.write_position(), kCap - 1);
}

TEST(MemLog, EncryptedEntriesJoinIntoOneBlockStream) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    const fs::path file = folder / "mem.log";
    MemLog mem;
    mem.Open(file.u16string(), true);
    // 10 + 3 bytes: one block out, 5 bytes wait for the next entry.
    ASSERT_TRUE(mem.Append("\n[head 1]\t", "abc"));
    EXPECT_EQ(mem.write_position(), 8u);
    ASSERT_TRUE(mem.Append("\n[head 2]\t", "defghij"));
    EXPECT_EQ(mem.write_position(), 24u);  // 5 + 17 = 22: 16 more, 6 wait
    const auto result = log_test::DecodeFile(file, FileKind::kMemoryLog);
    EXPECT_TRUE(result.complete) << log_test::Problems(result);
    EXPECT_EQ(result.text, std::string("\n[head 1]\tabc\n[head 2]\tdefghi").substr(0, 24));
}

// Appends `count` numbered lines of `text_size` letters to a new memory
// log, dumps it and decodes the dump. `logged` is everything appended, less
// the bytes the cipher still holds back (the last length mod 8).
struct DumpedRing {
    std::string logged;
    bool wrapped = false;
    size_t position = 0;
    uint64_t dump_size = 0;
    log_reader::DecodeResult decoded;
};

DumpedRing AppendAndDump(bool encrypt, int count, size_t text_size) {
    TempFolder folder;
    MemLog mem;
    mem.Open((folder / "mem.log").u16string(), encrypt);
    DumpedRing ring;
    for (int i = 0; i < count; ++i) {
        const std::string head = "\n[line " + std::to_string(i) + "]\t";
        const std::string text(text_size, static_cast<char>('a' + i % 26));
        EXPECT_TRUE(mem.Append(head, text));
        ring.logged += head + text;
    }
    ring.logged.resize(ring.logged.size() - (encrypt ? ring.logged.size() % 8 : 0));
    ring.wrapped = mem.wrapped();
    ring.position = mem.write_position();
    const fs::path dump = folder / "dump.log";
    EXPECT_TRUE(mem.DumpToFile(dump.u16string()));
    ring.dump_size = fs::file_size(dump);
    ring.decoded = log_test::DecodeFile(dump, FileKind::kMemoryLog);
    return ring;
}

TEST(MemLog, DumpOfAnUnwrappedRingHoldsHeaderEntriesAndMarker) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt);
        const DumpedRing ring = AppendAndDump(encrypt, 40, 100);
        ASSERT_FALSE(ring.wrapped);
        EXPECT_EQ(ring.dump_size, 150u + ring.position + 12u);
        EXPECT_TRUE(ring.decoded.complete) << log_test::Problems(ring.decoded);
        EXPECT_EQ(ring.decoded.text, ring.logged);
    }
}

TEST(MemLog, DumpOfAWrappedRingStartsWithTheOldestEntry) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt);
        // About 1.3 rings of 20 KB entries.
        const DumpedRing ring = AppendAndDump(encrypt, 200, 20000);
        ASSERT_TRUE(ring.wrapped);
        EXPECT_EQ(ring.dump_size, MemLog::kFileSize);
        EXPECT_TRUE(ring.decoded.complete) << log_test::Problems(ring.decoded);
        std::string text = ring.decoded.text;
        if (!encrypt) {
            // The blank fill where the ring wrapped (the lines hold no two
            // blanks in a row).
            const size_t blanks = text.find("  ");
            ASSERT_NE(blanks, std::string::npos);
            text.erase(blanks, text.find_first_not_of(' ', blanks) - blanks);
        }
        // Oldest first: the dump is the logged stream's last part, from
        // somewhere in an entry of the previous lap to the newest entry.
        ASSERT_GT(text.size(), MemLog::kCapacity - 2 * 20100);
        EXPECT_TRUE(ring.logged.compare(ring.logged.size() - text.size(), text.size(), text) == 0)
            << "the dump is not the end of the logged text";
    }
}

TEST(MemLog, DumpOverALongerFileLeavesNoStaleTail) {
    TempFolder folder;
    const fs::path dump = folder / "dump.log";
    log_test::WriteBytes(dump, std::string(MemLog::kFileSize + 5000, 'X'));
    MemLog mem;
    mem.Open((folder / "mem.log").u16string(), false);
    ASSERT_TRUE(mem.Append("\n[h]\t", "short"));
    ASSERT_TRUE(mem.DumpToFile(dump.u16string()));
    EXPECT_EQ(fs::file_size(dump), 150u + 10u + 12u);
    const auto result = log_test::DecodeFile(dump, FileKind::kMemoryLog);
    EXPECT_TRUE(result.complete) << log_test::Problems(result);
    EXPECT_EQ(result.text, "\n[h]\tshort");
}

TEST(MemLog, DumpToAFolderThatDoesNotExistFails) {
    TempFolder folder;
    MemLog mem;
    mem.Open((folder / "mem.log").u16string(), false);
    ASSERT_TRUE(mem.Append("\n[h]\t", "text"));
    EXPECT_FALSE(mem.DumpToFile((folder / "no" / "dump.log").u16string()));
}

TEST(MemLog, ReopenKeepsTheOldRingUntilOverwritten) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    const fs::path file = folder / "mem.log";
    {
        MemLog mem;
        mem.Open(file.u16string(), true);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(mem.Append("\n[line " + std::to_string(i) + "]\t", std::string(50, 'o')));
    }
    MemLog mem;
    mem.Open(file.u16string(), true);
    ASSERT_TRUE(mem.Append("\n[new run]\t", "hello there"));
    // The old run's entries are under another file key now: the reader
    // shows the new entry and marks the rest as unreadable.
    const auto result = log_test::DecodeFile(file, FileKind::kMemoryLog);
    // 22 bytes: the first 16 are out, 6 wait for the next entry.
    EXPECT_EQ(result.text.rfind("\n[new run]\thello\n[... ", 0), 0u) << result.text.substr(0, 80);
    // No old entry passes as text.
    EXPECT_EQ(result.text.find("[line"), std::string::npos);
    EXPECT_NE(result.text.find("not readable with this key"), std::string::npos);
}

TEST(MemLog, FlushSetsTheLastWriteTimeToNow) {
    TempFolder folder;
    const fs::path file = folder / "mem.log";
    MemLog mem;
    mem.Open(file.u16string(), false);
    ASSERT_TRUE(mem.Append("\n[h]\t", "flushed"));
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
    std::error_code ec;
    fs::last_write_time(file, old_time, ec);
    if (ec) GTEST_SKIP() << "the open memory log is shared for reading only here: " << ec.message();
    ASSERT_GT(fs::file_time_type::clock::now() - fs::last_write_time(file), std::chrono::hours(47));
    mem.FlushMemLog();
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(file);
    EXPECT_LT(age, std::chrono::hours(1));
    EXPECT_EQ(RingOf(file).substr(0, 12), "\n[h]\tflushed");
}

TEST(MemLog, EntriesFromManyThreadsStayWhole) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    MemLog mem;
    mem.Open((folder / "mem.log").u16string(), true);
    constexpr int kThreads = 4, kPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&mem, t] {
            for (int i = 0; i < kPerThread; ++i) {
                mem.Append("\n[t" + std::to_string(t) + " #" + std::to_string(i) + "]\t",
                           "payload-" + std::to_string(t * 1000 + i) + "-end");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(mem.Append("\n[last]\t", "padding-after"));
    const fs::path dump = folder / "dump.log";
    ASSERT_TRUE(mem.DumpToFile(dump.u16string()));
    const auto result = log_test::DecodeFile(dump, FileKind::kMemoryLog);
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    // Each thread's lines appear whole and in its own order.
    for (int t = 0; t < kThreads; ++t) {
        size_t at = 0;
        for (int i = 0; i < kPerThread; ++i) {
            const std::string line = "\n[t" + std::to_string(t) + " #" + std::to_string(i) +
                                     "]\tpayload-" + std::to_string(t * 1000 + i) + "-end";
            at = result.text.find(line, at);
            ASSERT_NE(at, std::string::npos) << line;
        }
    }
}

// Entries are enciphered outside the lock and copied into their place
// after it: a dump taken meanwhile waits for them, so it never holds a
// place without its entry (which would decode as noise).
TEST(MemLog, DumpsTakenWhileThreadsAppendHoldOnlyWholeEntries) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    MemLog mem;
    mem.Open((folder / "mem.log").u16string(), true);
    // At most 2 x 50000 entries of 24 bytes: the ring does not wrap.
    constexpr int kThreads = 2, kPerThread = 50000, kDumps = 20;
    std::atomic<bool> stop{false};
    std::atomic<int> appended{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            char text[32];
            for (int i = 0; i < kPerThread && !stop.load(); ++i) {
                // 6 + 18 bytes: whole blocks, so the cipher holds nothing back.
                std::snprintf(text, sizeof text, "entry-%05d-end___", i);
                mem.Append("\n[t" + std::to_string(t) + "]\t", text);
                ++appended;
            }
        });
    }
    while (appended.load() < 1000) std::this_thread::yield();
    const std::regex entry("\n\\[t[0-9]\\]\tentry-[0-9]{5}-end___");
    bool whole = true;
    for (int dump = 0; whole && dump < kDumps && appended.load() < kThreads * kPerThread; ++dump) {
        const fs::path file = folder / ("dump" + std::to_string(dump) + ".log");
        ASSERT_TRUE(mem.DumpToFile(file.u16string()));
        const auto result = log_test::DecodeFile(file, FileKind::kMemoryLog);
        ASSERT_TRUE(result.complete) << log_test::Problems(result);
        // The decoder stops at a place never written (zero bytes): every
        // byte of the dumped ring must decode.
        const uint64_t ring_bytes =
            fs::file_size(file) - MemLog::kRingOffset - (MemLog::kFileSize - MemLog::kMarkerOffset);
        whole = result.text.size() == ring_bytes;
        EXPECT_EQ(result.text.size(), ring_bytes) << "dump " << dump;
        for (size_t at = 0; whole && at < result.text.size(); at += 24) {
            whole = std::regex_match(result.text.substr(at, 24), entry);
            EXPECT_TRUE(whole) << "dump " << dump << " at " << at << ": "
                               << result.text.substr(at, 24);
        }
    }
    stop = true;
    for (auto& thread : threads) thread.join();
}

}  // namespace
