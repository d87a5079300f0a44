#include "platform/Parallel.h"

#include "platform/Memory.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The address space each thread's stack reserves: the stack limit, as glibc sizes new threads.
std::uint64_t threadStackBytes()
{
    rlimit limit {};
    constexpr std::uint64_t unlimitedStack = 32u << 20; // what glibc takes where there is no limit
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return unlimitedStack;
    return limit.rlim_cur;
}

// The address space a thread's first allocation reserves: glibc gives each thread an arena of
// its own, a heap of 64 MiB on a 64-bit machine.
constexpr std::uint64_t ThreadArenaBytes = 64u << 20;

// Under an address-space limit, the threads whose stacks and arenas take no more than half of
// what is left, so that the work itself keeps the rest. A library that does not check its
// allocations fails worst where the limit is met, so the threads never crowd it.
std::size_t threadsThatFit()
{
    const std::uint64_t perThread = threadStackBytes() + ThreadArenaBytes;
    return static_cast<std::size_t>(std::min<std::uint64_t>(addressSpaceToSpare() / 2 / perThread + 1, 1024));
}

// The cores this process may run on (taskset, a container's share), not all the machine has: more
// threads than that only take turns, each holding its work's memory.
std::size_t coresToRunOn()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

void forEachInParallel(std::size_t count, const std::function<void(std::size_t item)>& work, std::size_t most)
{
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr failure;
    std::mutex keeping;
    auto worker = [&] {
        for (std::size_t item; !failed && (item = next++) < count;) {
            try {
                work(item);
            } catch (...) {
                const std::lock_guard lock(keeping);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    const std::size_t cores = std::min<std::size_t>(coresToRunOn(), threadsThatFit());
    const std::size_t threads =
        std::clamp<std::size_t>(most ? std::min(most, cores) : cores, 1, std::max<std::size_t>(count, 1));
    {
        std::vector<std::jthread> helpers;
        try {
            for (std::size_t i = 1; i < threads; ++i)
                helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            // No room for another thread's stack (a memory limit, a cap on threads): the work goes
            // on with the threads there are.
        }
        worker();
    }
    if (failure)
        std::rethrow_exception(failure);
}
