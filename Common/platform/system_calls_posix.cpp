#include "Common/platform/system_calls_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::system_calls {
namespace {

// open() is variadic: the table holds a plain function.
int RealOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

}  // namespace

Table& Calls() noexcept {
    // Constant-initialised: ready before any constructor of the process
    // could make a call.
    static Table table{{&::send}, {&::write}, {&RealOpen}, {&::posix_spawn}, {&::mmap}};
    return table;
}

}  // namespace platform::system_calls
