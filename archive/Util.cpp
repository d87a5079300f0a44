/*
 * Hands each question or message to the prompter current at that moment.
 */
#include "archive/Util.h"

#include "platform/Prompts.h"

bool Confirm(const std::string& Message) { return currentPrompter().confirm(Message); }

void Inform(const std::string& Message) { currentPrompter().inform(Message); }
