#pragma once

// What a fuzz target checks of each input: a failed condition aborts, which the fuzzer reports
// with the input that made it.

#include <cstdlib>

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}
