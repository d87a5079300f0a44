#pragma once

// How much more memory this process may take, so that work sized by memory (repairs at once,
// threads) fits the machine it runs on and the limits it runs under.

#include <cstdint>

// Bytes of address space left under the process's limit (ulimit -v); the largest value of the
// type where there is no limit.
std::uint64_t addressSpaceToSpare();

// Bytes the process may still fill: the least of the memory the system has available, what its
// control group's limit leaves, and addressSpaceToSpare().
std::uint64_t memoryToSpare();
