/*
 * Adds the options that set the limits a sound is judged by, for any command that judges sounds.
 * addJudgingOptions registers five options that write into the caller's JudgingRules, and ties
 * each to another option when the caller names one. The values are stored during parsing, after
 * these functions have returned, so the JudgingRules must live at least that long. Text that
 * parseAllowed cannot read as an entry and a flag ends in a UsageError.
 */
#include "cli/JudgingOptions.h"

#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/NumberOptions.h"
#include "cli/Outcome.h"
#include "cli/Rules.h"
#include "judge/Figures.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

namespace {

// This range is in milliseconds as typed, although the limits are kept in seconds: the highest,
// 600000, is stored as 600.
const NumberRange Silences {.lowest = 0, .highest = 600000, .unit = "ms"};
// The ratio works both ways, as many times longer or shorter, so it has to stay above 1: at 1 an
// entry of unchanged length would already reach it.
const NumberRange LengthRatios {.lowest = 1.1, .highest = 100};

// A number of milliseconds on the command line, kept in seconds.
CLI::Option* addMilliseconds(CLI::App& command, const std::string& names, double& seconds, const std::string& description)
{
    // The callback runs at parse time, so it carries its own copy of the name for messages and a
    // reference to the caller's variable. The range applies to the number before the division: 250
    // passes as 250 ms and is stored as 0.25.
    const std::string option = names;
    return addTextOption(
        command, names, [&seconds, option](const std::string& text) { seconds = parseNumber(text, option, Silences) / 1000; },
        "MS", description);
}

// "17:length": entry 017 may keep its length flag.
AllowedFlag parseAllowed(const std::string& text)
{
    // The text is split at the first colon: "17:length" gives entry 17 and the flag named
    // "length". Without a colon both halves are left unset, so that case ends in the same error as
    // an unknown entry or flag. The test for npos matters, since npos + 1 wraps to 0 and the whole
    // text would be looked up as a flag.
    const std::size_t colon = text.find(':');
    const std::optional<int> index = colon == std::string::npos ? std::nullopt : parseEntryIndex(text.substr(0, colon));
    const std::optional<FlagKind> kind = colon == std::string::npos ? std::nullopt : flagKindNamed(text.substr(colon + 1));
    if (!index || !kind)
        throw UsageError("--allow takes an entry and a flag, INDEX:FLAG such as 17:length, not \"" + printableText(text) +
                         "\"; the flags are " + joinedAsList(flagNames(), "and"));
    return {*index, *kind};
}

// --allow INDEX:FLAG, as often as there are flags to allow.
CLI::Option* addAllowOption(CLI::App& command, JudgingRules& rules, Rules& commandRules, const std::string& with)
{
    CLI::Option* allow = command
                             .add_option_function<std::vector<std::string>>(
                                 "--allow",
                                 [&rules](const std::vector<std::string>& given) {
                                     // The values of all uses of --allow arrive together as one
                                     // list, because of TakeAll below. Each one is added to
                                     // `allowed`, and an empty text is passed over.
                                     for (const std::string& text : given)
                                         if (!text.empty())
                                             rules.allowed.push_back(parseAllowed(text));
                                 },
                                 with + "let entry INDEX keep FLAG (such as 17:length), which then counts for nothing; "
                                        "given again for each")
                             ->allow_extra_args(false)
                             ->expected(0, 1)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                             ->type_name("INDEX:FLAG");
    // Each --allow takes one value at most, so a word after it is left for the command's own
    // arguments; several flags need the option several times, which is declared here.
    commandRules.repeats(allow);
    return allow;
}

} // namespace

void addJudgingOptions(CLI::App& command, JudgingRules& rules, Rules& commandRules, const char* whatTheyDo,
                       CLI::Option* needs)
{
    // Being a std::string, even when empty, this also lets the descriptions below be joined with +
    // from plain character pointers.
    const std::string with = needs ? "with " + needs->get_name() + ", " : "";
    // A braced list is evaluated from left to right, so the options are added in the order
    // written. The defaults for the silences come from constants in seconds, shown times 1000,
    // while the 6 and the 2 are plain text that must follow the defaults in JudgingRules.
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
        addNumberOption(command, "--length-ratio", rules.lengthRatio, LengthRatios, "RATIO",
                        with + whatTheyDo + " a changed entry this many times as long as the entry it replaces, or as "
                               "short, " + LengthRatios.words() + "; 2 unless given"),
        addAllowOption(command, rules, commandRules, with),
    };
    if (needs)
        for (CLI::Option* option : options)
            commandRules.needs(option, needs);
}
