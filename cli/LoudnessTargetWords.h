#pragma once

// The words of --loudness-target, one set for every command that brings a sound to a loudness
// (replace, import, convert and fix): "replaced", the entry the sound replaces (for fix, its entry
// in the base of --against); "median", the archive's median, as check judges it; ARCHIVE, the
// same entry in another archive, the game's own; ARCHIVE:INDEX, one entry; or a figure in LUFS,
// such as -16.

#include "edit/LoudnessTargets.h"

#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

// The words of --loudness-target; anything else is a UsageError that says what it takes.
LoudnessTarget parseLoudnessTarget(const std::string& text);
// What the help and the manual page say the words are.
const char* loudnessTargetWords();
// --loudness-target TARGET into `target`; `otherwise` says what a sound is brought to without it.
CLI::Option* addLoudnessTargetOption(CLI::App& command, LoudnessTarget& target,
                                     const std::string& otherwise = "replaced unless given");
