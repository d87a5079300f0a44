#pragma once

// How a command comes out, and the exit status each way gives: the manual page's EXIT STATUS
// table. A command that ran to its end says how it came out; one that cannot do its job raises
// Exception (status 1), or Trouble (status 2) where 1 keeps meaning "found".

#include "edit/Notices.h"
#include "platform/Exception.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// How a command that ran to its end came out.
enum class Outcome {
    Done,  // status 0: done; for diff, alike; for check, no problems
    Found, // status 1: diff found differences, check found problems
};

constexpr int FailedStatus = 1;  // a command that failed; nothing written
constexpr int TroubleStatus = 2; // see Trouble

inline int exitStatus(Outcome outcome) { return outcome == Outcome::Done ? 0 : FailedStatus; }

// A failure that ends zumel-cli with status 2 rather than 1: for diff and check, an archive
// that cannot be read or a patch that cannot be written.
class Trouble : public Exception {
public:
    using Exception::Exception;
};

// A command line that asks for something impossible: also status 2. Its message is about the
// command line, and is said after the command's name, as is an edit's InvalidRequest.
class UsageError : public Trouble {
public:
    using Trouble::Trouble;
};
