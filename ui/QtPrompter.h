#pragma once

#include "platform/Prompts.h"

// The archive's two questions as standard message boxes, centred on the screen.
class QtPrompter : public Prompter {
public:
    bool confirm(const std::string& message) override;
    void inform(const std::string& message) override;
};
