#include "cli/JudgingOptions.h"

#include "cli/CommandOptions.h"
#include "cli/NumberOptions.h"
#include "cli/Rules.h"
#include "judge/Figures.h"

#include <CLI/CLI.hpp>

namespace {

const NumberRange Silences {.lowest = 0, .highest = 600000, .unit = "ms"};

// A number of milliseconds on the command line, kept in seconds.
CLI::Option* addMilliseconds(CLI::App& command, const std::string& names, double& seconds, const std::string& description)
{
    const std::string option = names;
    return addTextOption(
        command, names, [&seconds, option](const std::string& text) { seconds = parseNumber(text, option, Silences) / 1000; },
        "MS", description);
}

} // namespace

void addJudgingOptions(CLI::App& command, JudgingRules& rules, Rules& commandRules, const char* whatTheyDo,
                       CLI::Option* needs)
{
    const std::string with = needs ? "with " + needs->get_name() + ", " : "";
    CLI::Option* options[] = {
        addNumberOption(command, "--loudness-spread", rules.spread, LoudnessSpreads, "LU",
                        with + whatTheyDo + " a sound this many LU from the loudness it should stand near (the archive's "
                               "median, or the entry it replaces), " + LoudnessSpreads.words() + "; 6 unless given"),
        addMilliseconds(command, "--leading-silence", rules.leadingSilence,
                        with + whatTheyDo + " silence longer than this before a sound starts, " + Silences.words() +
                            "; " + fixedText(DefaultLeadingSilence * 1000, 0) + " unless given"),
        addMilliseconds(command, "--trailing-silence", rules.trailingSilence,
                        with + whatTheyDo + " silence longer than this after a sound ends, " + Silences.words() + "; " +
                            fixedText(DefaultTrailingSilence * 1000, 0) + " unless given"),
    };
    if (needs)
        for (CLI::Option* option : options)
            commandRules.needs(option, needs);
}
