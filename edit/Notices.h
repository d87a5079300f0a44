#pragma once

// What an edit of an archive says beside what it does, for a front end to show: warnings and
// notes as they come, how far it has come, and the failures it raises.

#include "platform/Exception.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A failure about one entry of the archive, which a JSON error document names.
class EntryFailure : public Exception {
public:
    EntryFailure(int index, const Exception& failure)
        : Exception(failure.what(), failure.reason(), failure.file()), index(index)
    {
    }
    int entry() const { return index; }

private:
    int index;
};

// What an edit says of one of its inputs beside what it did: a warning, or a problem that
// refuses the run. Its kind tells a script one from another ("another-format", "needs-convert");
// its words are those standard error gives.
struct Notice {
    std::string kind;
    std::string text;
    std::string file = {};
    std::optional<int> entry = {};
};

// A run refused for what its inputs hold, naming every problem. With one problem, its words are
// the message; with more, each is said on a line of its own and the message sums them up.
class Refusal : public Exception {
public:
    Refusal(const std::string& message, std::vector<Notice> problems)
        : Exception(message, {}, problems.size() == 1 ? problems.front().file : std::string()),
          all(std::move(problems))
    {
    }
    const std::vector<Notice>& problems() const { return all; }

private:
    std::vector<Notice> all;
};

// A request that cannot be made as it is asked (options that need others, a target that names
// nothing to match): the front end's to word, as a command line words a usage error.
class InvalidRequest : public Exception {
public:
    using Exception::Exception;
};

// A failure as one line: its message and, unless the message says it already, its reason.
std::string describe(const std::exception& failure);

// Hears what an edit does as it goes: each warning as it is given, a note of something left alone
// on purpose, and how far a stage has come ("converting", 3 of 12 "files"). Each may be left out.
struct Listener {
    std::function<void(const Notice&)> warning;
    std::function<void(const std::string&)> note;
    std::function<void(const std::string& stage, long done, long total, const std::string& unit)> progress;

    void warn(const Notice& notice) const
    {
        if (warning)
            warning(notice);
    }
    void tell(const std::string& text) const
    {
        if (note)
            note(text);
    }
    void step(const std::string& stage, long done, long total, const std::string& unit) const
    {
        if (progress)
            progress(stage, done, total, unit);
    }
};
