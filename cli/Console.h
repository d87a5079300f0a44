#pragma once

// What zumel-cli says: lines on standard output, and on standard error warnings and failures,
// each beginning "zumel-cli: ", every byte that came from a file or a file name made printable.

#include "cli/Outcome.h"
#include "edit/Notices.h"
#include "facts/JsonValue.h"
#include "platform/Prompts.h"

#include <exception>
#include <memory>
#include <thread>
#include <string>
#include <vector>

// A command line has nobody to ask: the archive's question is answered No (the commands save
// explicitly), and its messages are left to the commands, which report what they did.
class SilentPrompter : public Prompter {
public:
    SilentPrompter() : previous(installPrompter(this)) {}
    ~SilentPrompter() override { installPrompter(previous); }
    SilentPrompter(const SilentPrompter&) = delete;
    SilentPrompter& operator=(const SilentPrompter&) = delete;
    bool confirm(const std::string&) override { return false; }
    void inform(const std::string&) override {}

private:
    Prompter* previous;
};

// With --quiet, what a command did goes unsaid: only failures and warnings are printed.
void setQuiet(bool quiet);
// One line on standard output, unless quiet: what a command did.
void say(const std::string& line);
// One line on standard output, quiet or not: what a command found.
void print(const std::string& line);
// One line on standard error: "zumel-cli: warning: " and the notice's words.
void warn(const Notice& notice);
// Every warning given so far, for a JSON document to carry them too.
const std::vector<Notice>& warningsGiven();
// One line on standard error, unless quiet: "zumel-cli: note: " and the text. Something the
// command left alone on purpose, such as a file that names no entry.
void note(const std::string& text);
// {kind, file, entry, text}: a warning or a problem in a JSON document.
Json noticeJson(const Notice& notice);
// Every warning given so far into a command's document: "warnings", their words, and
// "warning_details", each a notice.
void addWarnings(Json& document);
// One line on standard error: "zumel-cli: " and the text.
void complain(const std::string& text);
// The document on standard output, indented.
void printJson(const Json& document);

// The progress of a batch, "extracting 17/144 entries", on one line of standard error that each
// step rewrites, while standard error is a terminal and the batch is not quiet; nothing on a pipe.
class Progress {
public:
    Progress(std::string what, long total, std::string unit);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void step(long done);

private:
    std::string what;
    long total;
    std::string unit;
    bool shown;
    bool drawn = false;
};

// What an edit says, on the console: its warnings as warn says them, its notes as note, and each
// stage's progress as a Progress line.
class ConsoleListener {
public:
    ConsoleListener();
    ConsoleListener(const ConsoleListener&) = delete;
    ConsoleListener& operator=(const ConsoleListener&) = delete;
    const Listener& listener() const { return hearing; }

private:
    Listener hearing;
    std::string stage;
    std::unique_ptr<Progress> shown;
};

// While a sound plays, a line on a terminal that says how far it has come ("003 1.2/2.5 s"),
// redrawn ten times a second by a thread of its own until the ticker goes: the thread is joined
// however the play ends. Nothing on a pipe, or when quiet.
class PlayTicker {
public:
    PlayTicker(const std::string& name, double seconds);

private:
    std::jthread ticking;
};
