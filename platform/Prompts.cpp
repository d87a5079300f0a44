/*
 * Holds one process-wide pointer to the installed prompter and falls back to a console one that
 * reads no input, so an unattended run does not wait for an answer.
 */
#include "platform/Prompts.h"

#include <iostream>
#include <utility>

namespace {

class ConsolePrompter : public Prompter {
public:
    bool confirm(const std::string& message) override
    {
        std::cerr << message << " (answered No)\n";
        return false;
    }
    void inform(const std::string& message) override { std::cerr << message << '\n'; }
};

ConsolePrompter consolePrompter;
Prompter* installed = nullptr;

} // namespace

Prompter* installPrompter(Prompter* prompter) { return std::exchange(installed, prompter); }

Prompter& currentPrompter() { return installed ? *installed : consolePrompter; }
