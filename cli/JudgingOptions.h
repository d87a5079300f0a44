#pragma once

// The limits a sound is judged by, as check --audio, report and fix take them: how far from the
// loudness it should stand near a sound may be, and how long its silences may last.

#include "judge/AudioFlags.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

class Rules;

// --loudness-spread LU, --leading-silence MS and --trailing-silence MS into `rules`; each needs
// `needs` where it is given (check's --audio). `whatTheyDo` begins their descriptions: "warn of",
// "flag".
void addJudgingOptions(CLI::App& command, JudgingRules& rules, Rules& commandRules, const char* whatTheyDo,
                       CLI::Option* needs = nullptr);
