#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/platform/event.h"
#include "Common/src/base_named_pipe_buffers.h"
#include "Common/src/receive_backlog.h"

namespace base {
namespace {

TEST(PackageRing, KeepsOrderAtBothEndsWhileItGrows) {
    PackageRing<std::string> ring;
    std::vector<std::string> expected;
    // Past several doublings, with the head wrapped round the storage.
    for (int i = 0; i < 100; ++i) {
        ring.push_back("back" + std::to_string(i));
        expected.push_back("back" + std::to_string(i));
        if (i % 7 == 0) {
            ring.push_front("front" + std::to_string(i));
            expected.insert(expected.begin(), "front" + std::to_string(i));
        }
        if (i % 3 == 0) {
            ASSERT_EQ(ring.pop_front(), expected.front());
            expected.erase(expected.begin());
        }
    }
    ASSERT_EQ(ring.size(), expected.size());
    for (const std::string& item : expected) EXPECT_EQ(ring.pop_front(), item);
    EXPECT_TRUE(ring.empty());
}

TEST(SpareBuffers, HandsBackKeptBuffersWithinTheLimit) {
    const std::string big(1000, 'x');
    SpareBuffers spares(2500);
    EXPECT_TRUE(spares.Take().empty());
    std::vector<const char*> kept;
    for (int i = 0; i < 3; ++i) {
        std::string buffer = big;
        kept.push_back(buffer.data());
        spares.Give(std::move(buffer));  // the third goes over 2500: freed
    }
    // The last kept first, with its bytes where they were.
    std::string first = spares.Take();
    EXPECT_EQ(first.data(), kept[1]);
    EXPECT_GE(first.capacity(), big.size());
    EXPECT_EQ(spares.Take().data(), kept[0]);
    EXPECT_TRUE(spares.Take().empty());
    // A short string has no buffer to keep.
    spares.Give("short");
    EXPECT_EQ(spares.Take().capacity(), std::string().capacity());
}

TEST(ReceiveBacklog, PackagesAreTakenByNumberAndSettledWhenHandled) {
    ReceiveBacklog backlog;
    const uint32_t first = backlog.Push(std::string(300, 'a'));
    const uint32_t second = backlog.Push(std::string(500, 'b'));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(backlog.bytes(), ReceiveBacklog::Weight(300) + ReceiveBacklog::Weight(500));

    std::string package;
    ASSERT_TRUE(backlog.Take(first, package));
    EXPECT_EQ(package, std::string(300, 'a'));
    EXPECT_FALSE(backlog.Take(first, package));  // taken once only
    const char* bytes = package.data();
    backlog.Handled(std::move(package));
    EXPECT_EQ(backlog.bytes(), ReceiveBacklog::Weight(500));
    // The handled package's buffer carries the next one.
    EXPECT_EQ(backlog.TakeBuffer().data(), bytes);
}

TEST(ReceiveBacklog, PackagesOfEventsThatNeverRanAreDroppedAndSettled) {
    ReceiveBacklog backlog;
    backlog.Push("one");
    backlog.Push("two");
    const uint32_t third = backlog.Push("three");
    const uint32_t fourth = backlog.Push("four");
    std::string package;
    ASSERT_TRUE(backlog.Take(third, package));
    EXPECT_EQ(package, "three");
    // "one" and "two" are gone; "four" still waits for its event.
    EXPECT_EQ(backlog.bytes(), ReceiveBacklog::Weight(5) + ReceiveBacklog::Weight(4));
    backlog.Handled(std::move(package));
    EXPECT_EQ(backlog.bytes(), ReceiveBacklog::Weight(4));
    ASSERT_TRUE(backlog.Take(fourth, package));
    EXPECT_EQ(package, "four");
    backlog.Handled(std::move(package));
    EXPECT_EQ(backlog.bytes(), 0u);
}

TEST(ReceiveBacklog, AFullBacklogWaitsUntilHandledDownToTheResumeMark) {
    ReceiveBacklog backlog;
    platform::Event stop(true, false);
    // Five are above the limit, two at the resume mark or below.
    const size_t size = ReceiveBacklog::kLimitBytes / 4 - 1024;
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 5; ++i) numbers.push_back(backlog.Push(std::string(size, 'p')));
    ASSERT_GT(backlog.bytes(), ReceiveBacklog::kLimitBytes);
    // Stopped while full: the wait ends without a resume.
    stop.Set();
    EXPECT_FALSE(backlog.WaitWhileFull(stop));
    stop.Reset();
    // Three handled: two left, within the resume mark.
    std::string package;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(backlog.Take(numbers[i], package));
        backlog.Handled(std::move(package));
    }
    EXPECT_LE(backlog.bytes(), ReceiveBacklog::kResumeBytes);
    EXPECT_TRUE(backlog.WaitWhileFull(stop));
}

}  // namespace
}  // namespace base
