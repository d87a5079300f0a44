/*
 * Builds the JSON documents for an archive's report and for the review of a change. Both are put
 * together from the same small builders for entries, measures and flags, so an entry has the same
 * shape in either document. A figure that is missing is written as null under its key rather than
 * left out, so scripts can rely on the keys being there.
 */
#include "report/JsonReport.h"

#include "platform/PrintableText.h"

#include <cmath>

namespace {

Json optionalNumber(const std::optional<double>& value) { return value ? numberOrNull(*value) : Json(nullptr); }

// The figures of a measured sound; null for a figure it has not.
Json measuresJson(const std::optional<SoundMeasures>& measures)
{
    if (!measures)
        return nullptr;
    const SoundMeasures& sound = *measures;
    // A sound can be measured and still have no figures. It then gets an object, not null, in
    // which the duration and the strange samples are given and the other values are null.
    const bool figures = sound.hasFigures();
    // Both branches of a conditional need one common type, hence the explicit Json around null
    // here and around the plain values below.
    auto figure = [figures](double value) { return figures ? numberOrNull(value) : Json(nullptr); };
    return {
        {"duration_ms", std::llround(sound.seconds * 1000)},
        {"loudness_lufs", figures ? optionalNumber(sound.loudness) : Json(nullptr)},
        {"sample_peak_dbfs", figure(sound.samplePeak)},
        {"true_peak_dbfs", figures ? optionalNumber(sound.truePeak) : Json(nullptr)},
        {"clipped_samples", figures ? Json(sound.clippedSamples) : Json(nullptr)},
        {"dc_offset", figure(sound.dcOffset)},
        {"leading_silence_ms", figure(std::round(sound.leadingSilence * 1000))},
        {"trailing_silence_ms", figure(std::round(sound.trailingSilence * 1000))},
        {"silent", figures ? Json(sound.silent) : Json(nullptr)},
        {"strange_samples", sound.strangeSamples},
    };
}

Json flagsJson(const std::vector<AudioFlag>& flags)
{
    // Made an array at once, so that an entry without flags gives an empty list.
    Json list = Json::array();
    for (const AudioFlag& flag : flags)
        list.push_back(flagJson(flag));
    return list;
}

Json entryReportJson(const EntryReport& entry)
{
    Json json = entryJson(entry.index, entry.record, entry.bytes, entry.size);
    json["measures"] = measuresJson(entry.measures);
    json["flags"] = flagsJson(entry.flags);
    return json;
}

// What a repair did, as the samples show it; null for another sound.
Json repairJson(const std::optional<SoundRepair>& repair)
{
    if (!repair)
        return nullptr;
    // Nothing is rounded here, unlike the measures: 0.0125 s trimmed gives 12.5 ms. A gain of
    // 0.03, too small for the review page to put in words, still appears.
    return {{"gain_db", repair->gain},
            {"leading_trimmed_ms", repair->leadingTrimmed * 1000},
            {"trailing_trimmed_ms", repair->trailingTrimmed * 1000},
            {"dc_removed", repair->dcRemoved}};
}

} // namespace

Json flagJson(const AudioFlag& flag)
{
    // A flag that counts something gets a whole number, so 3.0 is written as 3. The unit is null
    // whenever the value is, even if the flag names one.
    return {
        {"index", flag.index},
        {"flag", flagName(flag.kind)},
        {"text", printableText(flag.text)},
        {"value", flag.value && flag.counts() ? Json(std::llround(*flag.value)) : optionalNumber(flag.value)},
        {"unit", flag.value && flag.unit ? Json(flag.unit) : Json(nullptr)},
        {"median_lufs", optionalNumber(flag.median)},
        {"replaced_lufs", optionalNumber(flag.replaced)},
    };
}

Json archiveReportJson(const ArchiveReport& archive)
{
    Json document = jsonDocument("report");
    document["page"] = "archive";
    document["archive"] = archiveJson(archive.facts);
    document["median_lufs"] = optionalNumber(archive.median);
    document["loudness_spread"] = archive.rules.spread;
    document["entries"] = Json::array();
    for (const EntryReport& entry : archive.entries)
        document["entries"].push_back(entryReportJson(entry));
    document["flags"] = flagsJson(archive.flags());
    return document;
}

Json reviewJson(const Review& review)
{
    Json document = jsonDocument("report");
    document["page"] = "review";
    document["old"] = archiveJson(review.before.facts);
    document["new"] = archiveJson(review.after.facts);
    document["header"] = Json::array();
    for (const std::string& line : review.comparison.header)
        document["header"].push_back(printableText(line));
    document["median_lufs"] = optionalNumber(review.after.median);
    document["loudness_spread"] = review.after.rules.spread;
    document["changed"] = Json::array();
    for (std::size_t i = 0; i < review.comparison.differing.size(); ++i) {
        // The position i belongs to both lists: with entries 4 and 17 differing, i = 1 means entry
        // 17 and changes[1]. The archives are asked by the entry's index, not by i.
        const int index = review.comparison.differing[i];
        const EntryChange& change = review.changes[i];
        // A null "fix" has two meanings: there is no sound from before fix, or there is one but
        // fix put another sound in its place.
        document["changed"].push_back({{"index", index},
                                       {"old", entryReportJson(review.before.entry(index))},
                                       {"new", entryReportJson(review.after.entry(index))},
                                       {"loudness_change_lu", optionalNumber(review.loudnessChange(index))},
                                       {"repair", repairJson(change.repair)},
                                       {"fix", change.beforeFix ? repairJson(change.fix) : Json(nullptr)}});
    }
    document["flags"] = flagsJson(review.changedFlags());
    return document;
}
