#pragma once

#include "platform/Prompts.h"

#include <cstdio>
#include <optional>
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

// Entry `index` as file names and messages show it: three digits, 000 to 143.
std::string entryNumber(int index);
// The file name of entry `index`: 000.wav to 143.wav.
std::string entryFileName(int index);
// `text` as an entry index from 0 to 143, or nothing when it is not one.
std::optional<int> parseEntryIndex(const std::string& text);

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
