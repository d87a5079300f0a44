/*
 * Turns the word given to --loudness-target into a LoudnessTarget and registers the option with a
 * command. The option's callback hands its text to parseLoudnessTarget, which tries the forms in a
 * fixed order: the two plain words, a figure, an archive with an entry number, and last an
 * existing path. The order decides what a word means, so a file named "median" or "-16" is taken
 * for the earlier form and not for an archive.
 */
#include "cli/LoudnessTargetWords.h"

#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/EntryArguments.h"
#include "cli/NumberOptions.h"
#include "cli/Outcome.h"
#include "platform/PrintableText.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

const NumberRange Figures {.lowest = -70, .highest = 0, .unit = "LUFS"};

} // namespace

const char* loudnessTargetWords()
{
    return "replaced (the entry it replaces), median (the archive's median), ARCHIVE (the same entry in another "
           "archive), ARCHIVE:INDEX (that entry) or a figure in LUFS, -70 to 0";
}

CLI::Option* addLoudnessTargetOption(CLI::App& command, LoudnessTarget& target, const std::string& otherwise)
{
    return addTextOption(
        command, "--loudness-target", [&target](const std::string& text) { target = parseLoudnessTarget(text); },
        "TARGET", std::string("the loudness to bring a sound to: ") + loudnessTargetWords() + "; " + otherwise);
}

LoudnessTarget parseLoudnessTarget(const std::string& text)
{
    if (text == "replaced")
        return {};
    if (text == "median")
        return {LoudnessTarget::Kind::Median};
    if (std::regex_match(text, std::regex(R"(-?[0-9]+(\.[0-9]+)?)")))
        return {LoudnessTarget::Kind::Figure, {}, 0, parseNumber(text, "--loudness-target", Figures)};
    // The last colon splits the word, so "a:b:17" tests "17" as the entry number. Where
    // parseEntryIndex yields nothing, the whole word goes on to be tried as a path, colon
    // included.
    if (const auto colon = text.rfind(':'); colon != std::string::npos && parseEntryIndex(text.substr(colon + 1))) {
        const auto [path, index] = parseLikeArgument(text);
        return {LoudnessTarget::Kind::Entry, path, index};
    }
    // Any other word is an archive's name: one that names no file is a slip ("Median", "-16LUFS").
    std::error_code error;
    if (text.empty() || !fs::exists(fs::symlink_status(text, error)))
        throw UsageError("--loudness-target takes " + std::string(loudnessTargetWords()) + ", not \"" +
                         printableText(text) + "\", which names no file");
    return {LoudnessTarget::Kind::SameEntryIn, text};
}
