#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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
    const std::size_t cores = std::thread::hardware_concurrency();
    const std::size_t threads =
        std::clamp<std::size_t>(most ? std::min(most, cores) : cores, 1, std::max<std::size_t>(count, 1));
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < threads; ++i)
            helpers.emplace_back(worker);
        worker();
    }
    if (failure)
        std::rethrow_exception(failure);
}
