/*
 * Sends results to standard output and everything else to a private stream on the standard error
 * the program started with. Warnings, notes, failures and progress share that stream, so print and
 * complain first close a progress line left open, and the next step draws it again below. A
 * warning is both printed and stored, which lets addWarnings copy into a JSON document those given
 * before it is called. The quiet flag is read as each line or progress display begins, so setQuiet
 * has to run before the work starts.
 */
#include "cli/Console.h"

#include "facts/Json.h"
#include "platform/Exception.h"
#include "platform/LibrarySilence.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

// Standard error as the program found it: while a library's words are held back (see
// LibrarySilence), the command's words, progress among them, must still reach the user.
std::FILE* const messages = [] {
    // The copy gets a descriptor of 3 or above, clear of the three standard streams, and is closed
    // on exec, so a program started from here does not inherit it.
    const int kept = ::fcntl(ourStandardError(), F_DUPFD_CLOEXEC, 3);
    std::FILE* stream = kept >= 0 ? ::fdopen(kept, "w") : nullptr;
    if (!stream)
        return stderr;
    // Line buffering sends a message out at its newline. Progress text has no newline, which is
    // why step and the ticker flush by hand.
    std::setvbuf(stream, nullptr, _IOLBF, 0);
    return stream;
}();

bool quiet = false;
std::vector<Notice> warnings;
// A progress line is on the terminal with no new line after it yet: a message starts a line of
// its own, and the next step draws the progress again below it.
bool progressLineOpen = false;

void endProgressLine()
{
    // Clears the flag as it reads it, so calling this twice in a row writes one newline, not two.
    if (std::exchange(progressLineOpen, false))
        std::fputc('\n', messages);
}

} // namespace

void setQuiet(bool value) { quiet = value; }

void say(const std::string& line)
{
    if (!quiet)
        print(line);
}

void print(const std::string& line)
{
    endProgressLine();
    std::printf("%s\n", printableText(line).c_str());
}

void warn(const Notice& notice)
{
    // Stored and printed whatever quiet says, since complain does not look at that flag.
    warnings.push_back(notice);
    complain("warning: " + notice.text);
}

const std::vector<Notice>& warningsGiven() { return warnings; }

void note(const std::string& text)
{
    if (!quiet)
        complain("note: " + text);
}

Json noticeJson(const Notice& notice)
{
    return {{"kind", notice.kind},
            {"file", notice.file.empty() ? Json(nullptr) : Json(printableText(notice.file))},
            {"entry", notice.entry ? Json(*notice.entry) : Json(nullptr)},
            {"text", printableText(notice.text)}};
}

void addWarnings(Json& document)
{
    document["warnings"] = Json::array();
    document["warning_details"] = Json::array();
    for (const Notice& warning : warningsGiven()) {
        document["warnings"].push_back(printableText(warning.text));
        document["warning_details"].push_back(noticeJson(warning));
    }
}

void complain(const std::string& text)
{
    // Lines already printed but still buffered go out first, so that output and messages keep
    // their order when both reach the same terminal or log.
    std::fflush(stdout);
    endProgressLine();
    std::fprintf(messages, "zumel-cli: %s\n", printableText(text).c_str());
}

void printJson(const Json& document) { std::printf("%s\n", document.dump(2).c_str()); }

ConsoleListener::ConsoleListener()
{
    hearing.warning = [](const Notice& notice) { warn(notice); };
    hearing.note = [](const std::string& text) { note(text); };
    // Captures this, which is one reason a listener cannot be copied: a copy would drive the
    // original's progress line.
    hearing.progress = [this](const std::string& what, long done, long total, const std::string& unit) {
        if (!shown || what != stage) {
            // Destroying the old stage's Progress ends its line, so the new stage draws on a line
            // of its own.
            shown.reset();
            shown = std::make_unique<Progress>(what, total, unit);
            stage = what;
        }
        shown->step(done);
    };
}

Progress::Progress(std::string what, long total, std::string unit)
    : what(std::move(what)), total(total), unit(std::move(unit)), shown(!quiet && ::isatty(::fileno(messages)) != 0)
{
}

Progress::~Progress()
{
    // A message may have ended the line since the last step; endProgressLine then writes nothing
    // more.
    if (drawn)
        endProgressLine();
}

void Progress::step(long done)
{
    if (!shown)
        return;
    std::fprintf(messages, "\r%s %ld/%ld %s", printableText(what).c_str(), done, total, unit.c_str());
    std::fflush(messages);
    drawn = progressLineOpen = true;
}

PlayTicker::PlayTicker(const std::string& name, double seconds)
{
    if (quiet || ::isatty(::fileno(messages)) == 0)
        return;
    // The thread works on its own copies of the name and length, so the caller's string may go
    // first. When the ticker is destroyed, std::jthread requests the stop and joins.
    ticking = std::jthread([shown = printableText(name), seconds](std::stop_token stop) {
        const auto start = std::chrono::steady_clock::now();
        std::mutex sleeping;
        std::condition_variable_any woken;
        std::unique_lock lock(sleeping);
        while (!stop.stop_requested()) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            // The time shown stops at the sound's length: 2.7 s into a sound of 2.5 s reads
            // 2.5/2.5.
            std::fprintf(messages, "\r%s %.1f/%.1f s ", shown.c_str(), std::min(elapsed.count(), seconds), seconds);
            std::fflush(messages);
            // Wakes at once when the ticker goes.
            woken.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
        }
        std::fputc('\n', messages);
    });
}
