#pragma once

#include <string>

// How the core asks the user something. The program installs a Qt implementation at start-up;
// tests install a scripted one. With none installed, questions are answered No and information
// goes to standard error.
class Prompter {
public:
    virtual ~Prompter() = default;
    // True exactly when the user answers Yes.
    virtual bool confirm(const std::string& message) = 0;
    virtual void inform(const std::string& message) = 0;
};

// Installs the prompter the core uses from now on (not owned) and returns the one it replaces;
// nullptr restores the default.
Prompter* installPrompter(Prompter* prompter);
Prompter& currentPrompter();
