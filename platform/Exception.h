#pragma once

#include <stdexcept>
#include <string>

// The one failure type of the system: it carries the message the user is shown.
// The core raises it and never catches it; the user interface's top-level handler shows it.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
