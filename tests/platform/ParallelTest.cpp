// Work spread over threads, where the machine's limits allow fewer threads than it has cores.

#include "platform/Memory.h"
#include "platform/Parallel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// Runs every item once on the threads there are room for, and exits 0 when all ran.
[[noreturn]] void runEveryItemUnder(std::uint64_t addressSpace)
{
    const rlimit limit {addressSpace, addressSpace};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
    if (addressSpaceToSpare() >= addressSpace)
        std::_Exit(4); // the limit is not seen
    std::vector<std::atomic<int>> runs(500);
    forEachInParallel(runs.size(), [&](std::size_t item) { ++runs[item]; });
    for (const std::atomic<int>& count : runs)
        if (count != 1)
            std::_Exit(5);
    std::_Exit(0);
}

// Address sanitizing reserves terabytes of shadow memory: no address-space limit lets it run.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

TEST(Parallel, WorkRunsWholeWhereTheLimitsLeaveRoomForFewThreads)
{
    if (Sanitized)
        GTEST_SKIP() << "no address-space limit under the address sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Room for the process as it is and a little more, so that few or no more thread stacks fit.
    for (std::uint64_t extra : {std::uint64_t(4) << 20, std::uint64_t(40) << 20, std::uint64_t(400) << 20}) {
        SCOPED_TRACE(extra >> 20);
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        const std::uint64_t inUse = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        EXPECT_EXIT(runEveryItemUnder(inUse + extra), testing::ExitedWithCode(0), "");
    }
}

} // namespace
