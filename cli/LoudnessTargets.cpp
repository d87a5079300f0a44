/*
 * Parses --loudness-target and then answers, entry by entry, what a sound is to be matched to.
 * Parsing settles the kind and its parameters; the LoudnessTargets constructor then loads the
 * named archive or finds the median, so that referenceFor only picks from what is held. A
 * reference carries either an entry's memory or no memory and a level, with a text for messages.
 * The archive is held by reference and the base by pointer, so both must outlive the object.
 */
#include "cli/LoudnessTargets.h"

#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/EntryArguments.h"
#include "cli/NumberOptions.h"
#include "cli/Outcome.h"
#include "convert/Loudness.h"
#include "convert/SoundMeasures.h"
#include "platform/Parallel.h"
#include "platform/PrintableText.h"
#include "judge/Figures.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <limits>
#include <regex>

namespace fs = std::filesystem;

namespace {

const NumberRange Figures {.lowest = -70, .highest = 0, .unit = "LUFS"};

// The median loudness of the archive's entries, as check judges it.
std::optional<double> medianOf(const TDRSObject& archive)
{
    // One slot for each entry index, with minus infinity standing for an entry that has no
    // loudness.
    std::vector<double> levels(DRSEntryCount, -std::numeric_limits<double>::infinity());
    // Each call writes only its own slot and the vector keeps its size, so the parallel calls need
    // no lock.
    forEachInParallel(levels.size(), [&](std::size_t i) {
        const TWAVStream& entry = *archive.Sounds(static_cast<int>(i));
        levels[i] = measureLoudness(entry.Memory(), static_cast<std::size_t>(entry.Size()))
                        .value_or(-std::numeric_limits<double>::infinity());
    });
    return medianLoudness(levels);
}

LoudnessReference referenceOf(const TDRSObject& archive, int index, const std::string& name)
{
    const TWAVStream& entry = *archive.Sounds(index);
    return {entry.Memory(), static_cast<std::size_t>(entry.Size()), name};
}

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
    // The pattern admits "-16" and "-16.5" but not "+3" or ".5", which are tried as paths. It also
    // admits "5" and "-200", so the range is passed on to parseNumber.
    if (std::regex_match(text, std::regex(R"(-?[0-9]+(\.[0-9]+)?)")))
        return {LoudnessTarget::Kind::Figure, {}, 0, parseNumber(text, "--loudness-target", Figures)};
    if (const auto colon = text.rfind(':'); colon != std::string::npos && parseEntryIndex(text.substr(colon + 1))) {
        const auto [path, index] = parseLikeArgument(text);
        return {LoudnessTarget::Kind::Entry, path, index};
    }
    // Any other word is an archive's name: one that names no file is a slip ("Median", "-16LUFS").
    std::error_code error;
    // symlink_status looks at a link itself, so a link passes here even where its target is gone.
    // The error_code overload reports a failed lookup without throwing a filesystem_error.
    if (text.empty() || !fs::exists(fs::symlink_status(text, error)))
        throw UsageError("--loudness-target takes " + std::string(loudnessTargetWords()) + ", not \"" +
                         printableText(text) + "\", which names no file");
    return {LoudnessTarget::Kind::SameEntryIn, text};
}

LoudnessTargets::LoudnessTargets(const LoudnessTarget& target, const TDRSObject& archive, std::string archiveName,
                                 const LoadedArchive* base, std::optional<double> measuredMedian)
    : target(target), archive(archive), archiveName(std::move(archiveName)), base(base), median(measuredMedian)
{
    if (target.kind == LoudnessTarget::Kind::SameEntryIn || target.kind == LoudnessTarget::Kind::Entry)
        loadArchive(named, target.archive, FileAccess::Read);
    // A median handed in by the caller is used as it is; otherwise it is measured and stored here,
    // and an empty result ends in the exception. referenceFor can therefore rely on a median being
    // present.
    if (target.kind == LoudnessTarget::Kind::Median && !median && !(median = medianOf(archive)))
        throw Exception("cannot match the archive's median loudness: no entry has a loudness");
}

LoudnessReference LoudnessTargets::referenceFor(int index) const
{
    switch (target.kind) {
    case LoudnessTarget::Kind::Replaced:
        // A base takes precedence over the archive being changed. Without an archive name the
        // label stands alone.
        return base ? referenceOf(base->archive, index, entryLabel(index) + " of " + base->path)
                    : referenceOf(archive, index, entryLabel(index) + (archiveName.empty() ? "" : " of " + archiveName));
    case LoudnessTarget::Kind::Median:
        return {nullptr, 0, "the archive's median (" + lufsText(median) + ")", median};
    case LoudnessTarget::Kind::SameEntryIn:
        return referenceOf(named.archive, index, entryLabel(index) + " of " + named.path);
    case LoudnessTarget::Kind::Entry:
        // The target's own index is used and the argument ignored, so all sounds are matched to
        // one entry.
        return referenceOf(named.archive, target.index, entryLabel(target.index) + " of " + named.path);
    case LoudnessTarget::Kind::Figure:
        break;
    }
    // Only a figure gets here: like the median, it has no sound data and gives its level directly.
    return {nullptr, 0, lufsText(target.lufs), target.lufs};
}
