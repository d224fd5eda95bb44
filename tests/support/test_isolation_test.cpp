// Every test runs with a runtime folder and a temp folder of its own
// (support/run_isolated): private, empty at its start, gone after it. Each
// case below leaves a file behind and expects to find none: two tests (or
// two runs) that shared a folder would see each other's.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct FolderCase {
    const char* variable;
    const char* marker;
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.variable << " " << c.marker;
}

class TestIsolation : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TestIsolation, FolderIsPrivateEmptyAndOurOwn) {
    const char* value = std::getenv(GetParam().variable);
    ASSERT_NE(value, nullptr) << GetParam().variable << " is not set";
    const fs::path folder(value);
    ASSERT_TRUE(folder.is_absolute()) << folder;
    struct stat info {};
    ASSERT_EQ(::lstat(value, &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
    EXPECT_EQ(info.st_uid, ::getuid()) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    for (const auto& entry : fs::directory_iterator(folder))
        ADD_FAILURE() << "another test's file: " << entry.path();
    std::ofstream(folder / GetParam().marker) << "left on purpose\n";
}

INSTANTIATE_TEST_SUITE_P(Folders, TestIsolation,
                         ::testing::Values(FolderCase{"XDG_RUNTIME_DIR", "runtime_first"},
                                           FolderCase{"XDG_RUNTIME_DIR", "runtime_second"},
                                           FolderCase{"TMPDIR", "temp_first"},
                                           FolderCase{"TMPDIR", "temp_second"}));

TEST(TestIsolationFolders, TempFolderIsTheTestsOwnAndNotTheRuntimeFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    ASSERT_TRUE(runtime != nullptr && temp != nullptr);
    EXPECT_NE(fs::path(runtime), fs::path(temp));
    // Sandboxes, logs and records of the tests go where the library puts
    // temporary files.
    EXPECT_EQ(fs::temp_directory_path(), fs::path(temp));
}

}  // namespace
