/*
 * Measures an archive's sounds and puts what stands out into words. measureEntries decodes the
 * chosen entries, medianLoudness takes the middle of their finite loudness values, and audioFlags
 * compares each entry with the median its caller passes in. An entry that cannot be decoded or is
 * silent skips the checks that follow, so it is never judged against the median.
 */
#include "cli/AudioFlags.h"

#include "archive/EntryNumbers.h"
#include "cli/PageText.h"

#include <algorithm>
#include <cmath>

std::string AudioFlag::line() const { return entryLabel(index) + ": " + text; }

std::vector<EntryAudio> measureEntries(const TDRSObject& archive, const std::vector<int>& which,
                                       const std::function<void()>& measured)
{
    std::vector<EntryAudio> entries;
    for (int index : which) {
        const TWAVStream& entry = *archive.Sounds(index);
        const auto size = static_cast<std::size_t>(entry.Size());
        entries.push_back({index, inspectWAV(entry), measureSound(entry.Memory(), size, WaveformColumns)});
        // The callback is empty by default, and calling an empty std::function throws.
        if (measured)
            measured();
    }
    return entries;
}

std::vector<int> everyEntry()
{
    std::vector<int> all;
    for (int i = 0; i < DRSEntryCount; ++i)
        all.push_back(i);
    return all;
}

std::optional<double> medianLoudness(const std::vector<EntryAudio>& entries)
{
    std::vector<double> levels;
    // Entries without measures, without a loudness or with an infinite one are left out, so
    // silence cannot drag the median down.
    for (const EntryAudio& entry : entries)
        if (entry.measures && entry.measures->loudness && std::isfinite(*entry.measures->loudness))
            levels.push_back(*entry.measures->loudness);
    if (levels.empty())
        return std::nullopt;
    std::sort(levels.begin(), levels.end());
    const std::size_t middle = levels.size() / 2;
    // An even count averages the two middle values: -30, -24, -23 and -20 make middle 2 and give
    // (-24 + -23) / 2 = -23.5.
    return levels.size() % 2 ? levels[middle] : (levels[middle - 1] + levels[middle]) / 2;
}

std::vector<AudioFlag> audioFlags(const std::vector<EntryAudio>& entries, std::optional<double> median, double spread)
{
    std::vector<AudioFlag> flags;
    for (const EntryAudio& entry : entries) {
        const int i = entry.index;
        // The checks after this one read entry.measures, so an entry without them has to stop
        // here.
        if (!entry.wav.riffWave || !entry.measures) {
            flags.push_back({i, "not-wav", "not a WAV file that can be decoded (" +
                                               (entry.wav.problems.empty() ? "libsndfile cannot read it"
                                                                           : entry.wav.problems.front()) + ")"});
            continue;
        }
        // The comparison also keeps the subtraction from going below zero: 1000 bytes declared and
        // 960 present give "40 bytes fewer".
        if (entry.wav.hasData && entry.wav.dataPresent < entry.wav.dataSize)
            flags.push_back({i, "short-data", "the data chunk holds " +
                                                  std::to_string(entry.wav.dataSize - entry.wav.dataPresent) +
                                                  " bytes fewer than its header says"});
        const SoundMeasures& sound = *entry.measures;
        if (!sound.unmeasured.empty())
            flags.push_back({i, "unmeasured", "no loudness: " + sound.unmeasured});
        if (sound.silent) {
            flags.push_back({i, "silent", "silent: no sample above -60 dBFS"});
            continue;
        }
        if (sound.clippedSamples > 0)
            flags.push_back({i, "clipping", std::to_string(sound.clippedSamples) + " clipped samples"});
        if (std::fabs(sound.dcOffset) > LargestDCOffset)
            flags.push_back({i, "dc-offset", "a DC offset of " + fixedText(sound.dcOffset * 100, 1) + "% of full scale"});
        // NAN stands for a missing loudness and fails isfinite, as infinity does. The spread
        // itself is still allowed: with 6, a sound 6 LU away passes and one 6.5 LU away is
        // flagged.
        const double loudness = sound.loudness.value_or(NAN);
        if (median && std::isfinite(loudness) && std::fabs(loudness - *median) > spread)
            flags.push_back({i, "loudness", fixedText(std::fabs(loudness - *median), 1) + " LU " +
                                                (loudness > *median ? "louder" : "quieter") +
                                                " than the archive's median (" + fixedText(*median, 1) + ")"});
    }
    return flags;
}

std::string loudnessText(const SoundMeasures& measures)
{
    if (!measures.loudness)
        return "not measured";
    if (!std::isfinite(*measures.loudness))
        return "silent";
    return fixedText(*measures.loudness, 1) + " LUFS";
}
