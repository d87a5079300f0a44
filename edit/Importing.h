#pragma once

#include "edit/Replacing.h"

#include <string>

// The plan of an import: every file of `folder` that stands for an entry, in entry order, and the
// others in name order with the reason each is left alone. Only NNN.wav names an entry (any
// case), or with `convert` NNN.* of an audio type; anything else is left alone, never guessed at.
// A folder holding nothing to import is refused at once.
ReplacementPlan importPlan(const std::string& folder, bool convert);
