/*
 * Drives ScopedGeneric with fake traits whose handles are ints: any negative value is invalid and
 * each free is appended to a global list. The tests read that list to see which handles were
 * freed, in what order, and how often.
 */
#include "Common/platform/scoped_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// Every handle freed, in order; SetUp empties it before each test.
std::vector<int> g_freed;

struct FakeTraits {
    using Handle = int;
    static constexpr int InvalidValue() noexcept { return -1; }
    static bool IsValid(int h) noexcept { return h >= 0; }
    static void Free(int h) noexcept { g_freed.push_back(h); }
};
using FakeScoped = ScopedGeneric<FakeTraits>;

class ScopedHandleTest : public ::testing::Test {
  protected:
    void SetUp() override { g_freed.clear(); }
};

TEST_F(ScopedHandleTest, ClosesExactlyOnceOnDestruction) {
    {
        FakeScoped h(7);
        EXPECT_TRUE(h.is_valid());
    }
    EXPECT_EQ(g_freed, std::vector<int>{7});
}

TEST_F(ScopedHandleTest, InvalidHandleIsNeverFreed) {
    {
        FakeScoped h;
        EXPECT_FALSE(h.is_valid());
        FakeScoped g(-1);
    }
    EXPECT_TRUE(g_freed.empty());
}

TEST_F(ScopedHandleTest, MoveTransfersOwnership) {
    {
        FakeScoped a(3);
        FakeScoped b(std::move(a));
        EXPECT_FALSE(a.is_valid());
        EXPECT_EQ(b.get(), 3);
        FakeScoped c(4);
        // Moving into a valid holder frees what it held first.
        c = std::move(b);  // 4 closed now, 3 owned by c
        EXPECT_EQ(g_freed, std::vector<int>{4});
        c = std::move(c);  // self-move keeps the handle
        EXPECT_EQ(c.get(), 3);
    }
    EXPECT_EQ(g_freed, (std::vector<int>{4, 3}));
}

TEST_F(ScopedHandleTest, ResetAndRelease) {
    FakeScoped h(1);
    h.reset(2);
    EXPECT_EQ(g_freed, std::vector<int>{1});
    // Resetting to the handle already held frees nothing.
    h.reset(2);  // same handle: not closed
    EXPECT_EQ(g_freed, std::vector<int>{1});
    EXPECT_EQ(h.release(), 2);
    EXPECT_FALSE(h.is_valid());
    // After release the holder is empty, so this reset has nothing to free and 2 is never freed.
    h.reset();
    EXPECT_EQ(g_freed, std::vector<int>{1});
}

TEST(NativeHandle, InvalidValuesOfThePlatform) {
    EXPECT_FALSE(NativeHandleTraits::IsValid(NativeHandleTraits::InvalidValue()));
    ScopedHandle none;
    EXPECT_FALSE(none.is_valid());
}

}  // namespace
}  // namespace platform
