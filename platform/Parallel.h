#pragma once

// Work on independent items on every core of the machine: measuring an archive's 144 entries
// takes half the time on two cores.

#include <cstddef>
#include <functional>

// Runs work(0) to work(count - 1), each once, on as many threads as the process has cores to run on (or
// `most`, where fewer, for work whose items each need much memory; fewer again where no more
// threads can be made, down to the caller's own), and returns when all have
// run. The first failure any of them raised is raised again here, once every thread has stopped;
// the items not yet begun then never run.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t item)>& work, std::size_t most = 0);
