#pragma once

// What the page of a stack shows, from the stack as it is: its patches, and each conflict's
// sides measured, the winner marked.

#include "mods/ModStack.h"
#include "report/StackPage.h"

StackPage stackPage(const ModStack& stack);
