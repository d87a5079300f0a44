#pragma once

// Work on independent items on every core of the machine: measuring an archive's 144 entries
// takes half the time on two cores.

#include <cstddef>
#include <functional>
#include <future>
#include <system_error>

// Runs work(0) to work(count - 1), each once, on as many threads as the process has cores to run on (or
// `most`, where fewer, for work whose items each need much memory; fewer again where no more
// threads can be made, down to the caller's own), and returns when all have
// run. The first failure any of them raised is raised again here, once every thread has stopped;
// the items not yet begun then never run.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t item)>& work, std::size_t most = 0);

// Starts `work` on a thread of its own, for the caller to go on meanwhile; where no thread can be
// made, it runs when its result is asked for.
template <typename Work>
std::future<std::invoke_result_t<Work>> startOnItsOwn(Work work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}
