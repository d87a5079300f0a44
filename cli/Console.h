#pragma once

// What zumel-cli says: lines on standard output and warnings on standard error, every byte that
// came from a file or a file name made printable.

#include "platform/Prompts.h"

#include <exception>
#include <string>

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

// One line on standard output.
void say(const std::string& line);
// One line on standard error: "warning: " and the text.
void warn(const std::string& text);
// One line on standard error: "zumel-cli: " and the text.
void complain(const std::string& text);
// A failure as one line: its message and, unless the message already ends with it, its reason.
std::string describe(const std::exception& failure);
// "1 entry", "2 entries".
std::string counted(std::size_t count, const std::string& one, const std::string& many);

// Shows "what N/total" on standard error while it is a terminal, ending with a new line.
class Progress {
public:
    Progress(const char* what, int total);
    ~Progress();
    void step(int done);

private:
    const char* what;
    int total;
    bool shown;
};
