#include "edit/Fixing.h"

#include "archive/EntryNumbers.h"
#include "convert/Repair.h"
#include "facts/Json.h"
#include "judge/Figures.h"
#include "judge/Judge.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/Parallel.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// A DC offset that a removal leaves is under this share of full scale.
constexpr double ResidualOffset = 0.001;

// The repairs an entry is asked for.
struct Asked {
    bool loudness = false;
    bool dc = false;
    bool leading = false;
    bool trailing = false;
    bool any() const { return loudness || dc || leading || trailing; }
};

// What a run does as it goes, and what it did.
struct FixRun {
    const FixOptions* options;
    const TDRSObject* archive; // as saved
    const ArchiveSave* saving;
    const JudgedChange* report;  // the entries as the judge found them
    const Listener* listener;
    std::vector<Fix> fixes = {}; // planned; once repaired, those that change their entry
    std::vector<Left> left = {};
    // Saved: the repairs, or with -o a copy of the archive when there is nothing to repair.
    bool saves() const { return !fixes.empty() || !saving->inPlace(); }
    bool written() const { return !options->dryRun && saves(); }
};

// The entries as check --audio judges them: every one against the archive's median, or with a
// base the entries that differ from it, each against the entry it replaces. Entries named are
// judged among all, for what stops their repair.
JudgedChange judged(const FixOptions& options, const TDRSObject& archive, const LoadedArchive* base,
                    const Listener& listener)
{
    long done = 0;
    auto measured = [&] { listener.step("measuring", ++done, DRSEntryCount, "entries"); };
    if (!base || !options.chosen.empty())
        return {judgeArchive(archive, options.rules, measured), {}};
    return judgeChange(base->archive, archive, options.rules, measured);
}

// What the judge held an entry against: the archive's median, or the entry it replaces.
JudgedAgainst againstOf(const JudgedChange& report, const EntryReport& entry)
{
    if (report.replaced.entries.empty())
        return {report.changed.median};
    const EntryReport& old = report.replaced.entry(entry.index);
    return {std::nullopt, old.loudness(), old.measures ? std::optional<double>(old.measures->seconds) : std::nullopt, true};
}

// Why an entry cannot be repaired: clipping that only its source can mend, a silent sound (never
// trimmed to nothing), or no WAV file that the meter measures. Nothing when it can be.
std::optional<std::string> reasonToLeave(const EntryReport& entry)
{
    for (const AudioFlag& flag : entry.flags)
        switch (flag.kind) {
        case FlagKind::Clipping:
        case FlagKind::FlatPeaks:
            return "clipped: needs its source (" + flag.text + ")";
        case FlagKind::Silent:
            return "silent: there is no sound to trim it to";
        case FlagKind::NotWav:
        case FlagKind::StrangeSamples:
        case FlagKind::ShortData:
        case FlagKind::Unmeasured:
            return flag.text;
        default:
            break;
        }
    return unrepairable(entry.bytes, entry.size);
}

// What an entry flagged for nothing that fix repairs is left with: a length far from the entry's
// it replaces, or floats past full scale.
std::optional<std::string> unrepairedFlag(const EntryReport& entry)
{
    for (const AudioFlag& flag : entry.flags)
        if (repairOf(flag.kind) == RepairKind::None)
            return flag.text + " (no repair of fix mends that)";
    return std::nullopt;
}

// Judges each repaired entry again as it is now, against what it was held against: a length is
// judged after its trim, and what no repair mends is said.
void judgeRepaired(FixRun& run, const TDRSObject& archive)
{
    forEachInParallel(run.fixes.size(), [&](std::size_t i) {
        Fix& fix = run.fixes[i];
        EntryReport entry = measureEntries(archive, {fix.index}, 0).front();
        judgeEntry(entry, fix.against, run.options->rules);
        // A loudness the ceiling kept short is said as such.
        std::erase_if(entry.flags, [&](const AudioFlag& flag) {
            return flag.kind == FlagKind::Loudness && fix.plan.shortOfTarget();
        });
        fix.remaining = entry.flags;
    });
}

// Entries named get every repair asked for; the others, those of what they are flagged for.
Asked askedOf(const EntryReport& entry, const FixOptions& options)
{
    const bool named = !options.chosen.empty();
    auto wants = [&](bool repair, FlagKind kind) {
        return repair && (named || std::any_of(entry.flags.begin(), entry.flags.end(),
                                               [kind](const AudioFlag& flag) { return flag.kind == kind; }));
    };
    return {wants(options.loudness, FlagKind::Loudness), wants(options.dc, FlagKind::DcOffset),
            wants(options.trim, FlagKind::LeadingSilence), wants(options.trim, FlagKind::TrailingSilence)};
}

// A gain lifts a small offset with the sound: where the loudness is repaired, an offset that
// would pass the judge's limit once raised is removed too, with room to spare.
void askOffsetOf(RepairRequest& request, const Asked& asked, const FixOptions& options)
{
    request.dc = asked.dc || (options.dc && asked.loudness);
    request.largestOffset = asked.dc ? ResidualOffset : LargestDCOffset / 2;
}

// `targets` are there when the loudness is asked for.
Fix fixOf(const EntryReport& entry, const Asked& asked, const FixRun& run, const LoudnessTargets* targets)
{
    Fix fix {entry.index};
    fix.against = againstOf(*run.report, entry);
    RepairRequest& request = fix.request;
    request.ceiling = run.options->ceiling;
    if (asked.loudness) {
        const LoudnessReference reference = targets->referenceFor(entry.index);
        request.loudness = referenceLoudness(reference);
        fix.target = reference.lufs ? reference.name : reference.name + " (" + lufsText(request.loudness) + ")";
    }
    askOffsetOf(request, asked, *run.options);
    if (asked.leading)
        request.leadingSilence = TrimPad;
    if (asked.trailing)
        request.trailingSilence = TrimPad;
    if (run.options->json)
        fix.oldEntry = entryJson(*run.archive, entry.index);
    return fix;
}

// Plans the repair of each entry concerned, or says why it is left; `targets` are there when the
// loudness is repaired.
void planFixes(FixRun& run, const LoudnessTargets* targets)
{
    const std::vector<int>& chosen = run.options->chosen;
    for (const EntryReport& entry : run.report->changed.entries) {
        const bool named = std::find(chosen.begin(), chosen.end(), entry.index) != chosen.end();
        if (chosen.empty() ? entry.flags.empty() : !named)
            continue;
        if (const std::optional<std::string> stop = reasonToLeave(entry)) {
            run.left.push_back({entry.index, *stop});
            continue;
        }
        const Asked asked = askedOf(entry, *run.options);
        if (!asked.any()) {
            if (const std::optional<std::string> unmended = unrepairedFlag(entry); unmended && chosen.empty())
                run.left.push_back({entry.index, *unmended});
            continue;
        }
        try {
            run.fixes.push_back(fixOf(entry, asked, run, targets));
        } catch (const Exception& failure) {
            run.left.push_back({entry.index, describe(failure)});
        }
    }
}

// How many repairs may run at once: each holds its sound as floats and as written, and together
// they take no more than a quarter of the memory the process may still fill, which scales with
// the machine and shrinks under a limit.
std::size_t repairsAtOnce(const std::vector<Fix>& fixes, const TDRSObject& archive)
{
    double largest = 1;
    for (const Fix& fix : fixes) {
        const TWAVStream& entry = *archive.Sounds(fix.index);
        const int bits = std::max(8, int(inspectWAV(entry).bitsPerSample));
        largest = std::max(largest, double(entry.Size()) * (32.0 / bits + 1));
    }
    return std::max<std::size_t>(1, static_cast<std::size_t>(double(memoryToSpare()) / 4 / largest));
}

// Where the sound falls silent moved with each repair of it, which would have trimmed into it.
constexpr const char* SilencesMoved = "where it falls silent moves with each repair of it";

// The reason an entry whose repair changes nothing is left: the ceiling stopped every raise, any
// lowering would have made it silent, or its trims would not settle.
std::string unchangedReason(const Fix& fix, double ceiling)
{
    if (fix.plan.keptAudible)
        return "not lowered: any lowering would make it silent (" + luChangeText(fix.plan.wantedGain) + " wanted)";
    if (fix.plan.silencesKept && !fix.plan.shortOfTarget())
        return std::string("not trimmed: ") + SilencesMoved;
    return "not raised: its true peak would pass " + fixedText(ceiling, 1) + " dBTP at any raise (" +
           luChangeText(fix.plan.wantedGain) + " wanted)";
}

// Makes the repairs, a few at once as memory allows, and puts each repaired sound in place of its
// entry's bytes, whose pages the process gives back. A repair that fails leaves its entry with
// the reason; one that changes nothing is dropped.
void repairAll(FixRun& run, TDRSObject& archive)
{
    // A repair's blocks of a megabyte and more come from the system and go back to it when freed,
    // rather than stay with the allocator between repairs: the run's peak is then the archive
    // and the repairs under way, for an eighth more time.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::vector<std::shared_ptr<std::uint8_t[]>> images(run.fixes.size());
    std::vector<std::int32_t> sizes(run.fixes.size());
    std::vector<std::string> failures(run.fixes.size());
    const auto total = static_cast<long>(run.fixes.size());
    std::mutex progressing;
    long done = 0;
    forEachInParallel(run.fixes.size(), [&](std::size_t i) {
        Fix& fix = run.fixes[i];
        const TWAVStream& entry = *archive.Sounds(fix.index);
        try {
            Repaired repaired = repairSound(entry.Memory(), static_cast<std::size_t>(entry.Size()), fix.request);
            fix.plan = repaired.plan;
            if (!repaired.wav.empty()) {
                // The entry holds the repaired bytes where they are, without a copy.
                auto held = std::make_shared<std::vector<std::uint8_t>>(std::move(repaired.wav));
                images[i] = std::shared_ptr<std::uint8_t[]>(held, held->data());
                sizes[i] = static_cast<std::int32_t>(held->size());
                releaseMappedPages(entry.Memory(), static_cast<std::size_t>(entry.Size()));
            }
        } catch (const Exception& failure) {
            failures[i] = describe(failure);
        }
        const std::lock_guard lock(progressing);
        run.listener->step("repairing", ++done, total, "entries");
    }, repairsAtOnce(run.fixes, archive));
    std::vector<Fix> changed;
    for (std::size_t i = 0; i < run.fixes.size(); ++i) {
        Fix& fix = run.fixes[i];
        if (!failures[i].empty() || !images[i]) {
            const bool held =
                failures[i].empty() && (fix.plan.shortOfTarget() || fix.plan.keptAudible || fix.plan.silencesKept);
            if (!failures[i].empty() || held)
                run.left.push_back({fix.index, held ? unchangedReason(fix, run.options->ceiling) : failures[i]});
            continue;
        }
        TWAVStream& entry = *archive.Sounds(fix.index);
        entry.LoadFromWAVImage(std::move(images[i]), sizes[i], entry.SourceFile());
        changed.push_back(std::move(fix));
    }
    run.fixes = std::move(changed);
    std::sort(run.left.begin(), run.left.end(), [](const Left& a, const Left& b) { return a.index < b.index; });
}

// Above this raise, in dB, a sound's noise rises with it where a listener hears it.
constexpr double NoisyRaise = 20;

// What a run says beside its repairs: each entry left as it was and why, a raise the ceiling kept
// short of its target, a raise loud enough to bring up the noise, and a flag the judge still gives
// a repaired entry, so that a check after fix fails on no surprise.
void warnOfRepairs(const FixRun& run)
{
    const Listener& listener = *run.listener;
    for (const Left& left : run.left)
        listener.warn({"left", entryLabel(left.index) + " left as it is: " + left.reason, {}, left.index});
    const double ceiling = run.options->ceiling;
    for (const Fix& fix : run.fixes) {
        const std::string entry = entryLabel(fix.index);
        if (fix.plan.shortOfTarget())
            listener.warn({"loudness-short",
                  entry + ": " + fixedText(fix.plan.wantedGain - fix.plan.gain, 1) + " LU quieter than " + fix.target +
                      ": more gain would take its true peak past " + fixedText(ceiling, 1) + " dBTP",
                  {}, fix.index});
        if (fix.plan.silencesKept)
            listener.warn({"silences-kept", entry + ": its silences left as they are: " + SilencesMoved, {}, fix.index});
        if (fix.plan.gain > NoisyRaise)
            listener.warn({"noise-raised",
                  entry + ": raised " + fixedText(fix.plan.gain, 1) + " dB, and whatever noise it holds with it: its "
                  "source, recorded louder, is the better cure",
                  {}, fix.index});
        for (const AudioFlag& flag : fix.remaining)
            listener.warn({"unmended",
                  entry + " is still flagged: " + flag.text +
                      (repairOf(flag.kind) == RepairKind::None ? " (no repair of fix mends that)" : ""),
                  {}, fix.index});
    }
}

// The target of every entry's loudness: the one asked for, else the entry a change replaces, or
// without a base the archive's median.
LoudnessTarget targetOf(const FixOptions& options)
{
    if (options.target && options.target->kind == LoudnessTarget::Kind::Replaced && options.against.empty())
        throw InvalidRequest("--loudness-target replaced names the entry a change replaces: it needs --against BASE");
    if (options.target)
        return *options.target;
    return options.against.empty() ? LoudnessTarget {LoudnessTarget::Kind::Median} : LoudnessTarget {};
}

// The run itself, which a shortage of memory stops wherever it falls.
Fixed fixInMemory(const FixOptions& options, const Listener& listener)
{
    const LoudnessTarget target = targetOf(options);
    Fixed fixed {&options, ArchiveSave(options)};
    LoadedArchive loaded;
    TDRSObject& archive = loaded.archive;
    archive.OnModified = [](TObject*) {}; // entries report their changes to the archive
    fixed.saving.load(loaded);
    LoadedArchive base;
    if (!options.against.empty())
        loadArchive(base, options.against, FileAccess::Read);
    const LoadedArchive* against = options.against.empty() ? nullptr : &base;
    const JudgedChange report = judged(options, archive, against, listener);
    FixRun run {&options, &archive, &fixed.saving, &report, &listener};
    std::optional<LoudnessTargets> targets;
    if (options.loudness)
        targets.emplace(target, archive, options.archive, against, report.changed.median);
    planFixes(run, targets ? &*targets : nullptr);
    repairAll(run, archive);
    judgeRepaired(run, archive);
    warnOfRepairs(run);
    if (run.saves()) {
        archive.RebuildDirectory();
        fixed.saving.save(archive);
    }
    if (options.json)
        for (Fix& fix : run.fixes)
            fix.newEntry = entryJson(archive, fix.index);
    fixed.fixes = std::move(run.fixes);
    fixed.left = std::move(run.left);
    fixed.allowed = report.changed.allowed();
    return fixed;
}

// Beside the archive, what a run takes at the least: the libraries, a thread, one repair.
constexpr std::uintmax_t FixOverhead = std::uintmax_t(64) << 20;

// About what a run of `archiveBytes` needs: the archive, and under an address-space limit the
// repaired sounds too, which never free the archive's own addresses (a limit on memory in use
// counts the archive's pages given back instead).
std::uintmax_t fixNeeds(std::uintmax_t archiveBytes)
{
    const bool addressesCounted = addressSpaceToSpare() != std::numeric_limits<std::uint64_t>::max();
    return archiveBytes * (addressesCounted ? 2 : 1) + FixOverhead;
}

} // namespace

Fixed fixArchive(const FixOptions& options, const Listener& listener)
{
    try {
        return fixInMemory(options, listener);
    } catch (const std::bad_alloc&) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(options.archive, unknown);
        throw Exception("not enough memory: fix needs about " + std::to_string(fixNeeds(unknown ? 0 : size) >> 20) +
                            " MiB here",
                        {}, options.archive);
    }
}
