#pragma once

#include "platform/Prompts.h"

#include <cstdio>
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

// The file name of entry `index`: three digits and ".wav", 000.wav to 143.wav.
std::string entryFileName(int index);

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
