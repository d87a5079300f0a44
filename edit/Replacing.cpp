#include "edit/Replacing.h"

#include "archive/EntryNumbers.h"
#include "edit/LoudnessTargets.h"
#include "facts/Hashes.h"
#include "facts/Json.h"
#include "platform/Parallel.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"
#include "sound/WAVInfo.h"
#include "sound/WAVStream.h"

#include <algorithm>
#include <future>
#include <limits>
#include <memory>
#include <new>

const char* takenName(Taken how)
{
    switch (how) {
    case Taken::AsWAV:
        return "wav";
    case Taken::AsIs:
        return "as-is";
    case Taken::Converted:
        return "converted";
    case Taken::FromPatch:
        return "patch";
    }
    return "";
}

namespace {

std::string formatAndSize(const TWAVStream& entry)
{
    return inspectWAV(entry).formatText() + ", " + std::to_string(entry.Size()) + " bytes";
}

// A file that cannot be taken in place of its entry, and what kind of problem that is.
class Unfit : public Exception {
public:
    Unfit(const char* kind, const std::string& message, const std::string& file)
        : Exception(message, {}, file), kind(kind)
    {
    }
    const char* kind;
};

// What would otherwise be a warning is a problem under --strict. Problems are gathered over the
// whole plan, so that one run names them all, and refuse the run at its end.
class Policy {
public:
    Policy(bool strict, const Listener& listener) : strict(strict), listener(listener) {}
    void object(Notice notice)
    {
        if (!strict)
            return listener.warn(notice);
        problems.push_back(std::move(notice));
        ++objections;
    }
    void refuse(Notice notice) { problems.push_back(std::move(notice)); }
    // Raises Refusal with every problem: one is the message itself; more are summed up.
    void enforce() const
    {
        if (problems.empty())
            return;
        const std::size_t refusals = problems.size() - objections;
        if (refusals == 1 && objections == 0)
            throw Refusal(problems.front().text, problems);
        std::vector<std::string> parts;
        if (refusals)
            parts.push_back(counted(refusals, "problem", "problems"));
        if (objections)
            parts.push_back(counted(objections, "warning", "warnings") + " refused (--strict)");
        throw Refusal(joinedAsList(parts, "and") + ": nothing written", problems);
    }

private:
    bool strict;
    const Listener& listener;
    std::vector<Notice> problems;
    std::size_t objections = 0;
};

// Loads a WAV file into the entry. A file that is no WAV file at all is named as such, with the
// way to take it when libsndfile can read it; any other failure names the file and says why.
void loadWAV(TWAVStream& entry, const std::string& file)
{
    try {
        entry.LoadFromWAVFile(file);
    } catch (const InvalidWAVFile& failure) {
        const std::string what = failure.kind().empty() ? "not a WAV file (it does not begin with RIFF)"
                                                        : "it is " + failure.kind() + ", not a WAV file";
        throw Unfit("not-wav", file + ": " + what + (isReadableAudio(file) ? "; --convert converts it" : ""), file);
    } catch (const Exception& failure) {
        throw Unfit("unreadable",
                    "cannot read " + file + ": " + (failure.reason().empty() ? failure.what() : failure.reason()), file);
    }
}

// The bytes of a patch's file, mapped as the archive is: they are only hashed and written out.
FileImage readPatchFile(const std::string& file)
{
    FileImage image = readWholeFile(file, FileAccess::Read, std::numeric_limits<std::int32_t>::max(), FileLoading::Map);
    if (image.failure != ReadFailure::None)
        throw Unfit("unreadable", "cannot read " + file + ": " + image.reason, file);
    return image;
}

// What taking a file needs beside the file: the plan, the options, the policy, and the loudness
// that a converted sound is brought to (with --match-loudness).
struct Taking {
    const ReplacementPlan& plan;
    const ReplaceOptions& options;
    Policy& policy;
    std::optional<LoudnessTargets> loudness = {};
};

// Converts the file to its entry's format, or the one asked for, and puts it in place of the
// entry's bytes, named after the file.
void convertInto(TWAVStream& entry, const Replacement& replacement, const Taking& taking)
{
    const ReplaceOptions& options = taking.options;
    std::optional<LoudnessReference> match;
    if (taking.loudness)
        match = taking.loudness->referenceFor(replacement.index);
    try {
        // What the conversion warns of is held to the policy, with the entry it is for.
        const ConvertedAudio converted = convertAndWarn(
            replacement.file, entryFormat(inspectWAV(entry), options.format, replacement.index), match, {},
            [&](Notice notice) {
                notice.entry = replacement.index;
                taking.policy.object(std::move(notice));
            });
        auto image = std::make_shared_for_overwrite<std::uint8_t[]>(converted.wav.size());
        std::copy(converted.wav.begin(), converted.wav.end(), image.get());
        entry.LoadFromWAVImage(std::move(image), static_cast<std::int32_t>(converted.wav.size()), replacement.file);
    } catch (const std::bad_alloc&) {
        throw Unfit("cannot-convert", "cannot convert " + replacement.file + ": there is not enough memory", replacement.file);
    } catch (const Exception& failure) {
        throw Unfit("cannot-convert", describe(failure), replacement.file);
    }
}

// Takes a WAV file as it is: a plain PCM one, or with --as-is any, which is a warning; another
// format than its entry's is a warning too.
Taken takeWAV(TWAVStream& entry, const Replacement& replacement, const ReplaceOptions& options, Policy& policy)
{
    const WAVInfo replaced = inspectWAV(entry);
    loadWAV(entry, replacement.file);
    const WAVInfo wav = inspectWAV(entry);
    const std::string isEntry = "; " + entryLabel(replacement.index) + " is " + replaced.formatText();
    if (!wav.isPlainPCM()) {
        const std::string what = replacement.file + ": not a plain PCM WAV file (" +
                                 (wav.wellFormed() ? wav.formatText() : wav.problems.front()) + ")";
        if (!options.asIs)
            throw Unfit("not-plain-pcm", what + ": --convert converts it, --as-is takes its bytes as they are",
                        replacement.file);
        policy.object({"taken-as-is", what + ", taken as it is" + isEntry, replacement.file, replacement.index});
        return Taken::AsIs;
    }
    if (!wav.sameFormatAs(replaced))
        policy.object({"another-format", replacement.file + ": another format: " + wav.formatText() + isEntry,
                       replacement.file, replacement.index});
    return Taken::AsWAV;
}

// Takes a file as any file is taken: converted with --convert, else as a WAV file held to the policy.
void takeOrdinarily(TWAVStream& entry, Record& record, const Taking& taking)
{
    const Replacement replacement {record.index, record.file};
    if (taking.options.convert) {
        record.how = Taken::Converted;
        convertInto(entry, replacement, taking);
    } else {
        record.how = takeWAV(entry, replacement, taking.options, taking.policy);
    }
}

// Takes one file of a patch: byte for byte while it has the manifest's hash, else through the
// ordinary checks. False when the entry holds the patch's bytes already.
bool takePatchFile(TWAVStream& entry, Record& record, const PatchEntry& patched, Taking& taking)
{
    Policy& policy = taking.policy;
    FileImage image = readPatchFile(record.file);
    const bool known = taking.options.known;
    if (!known && sha256Hex(image.bytes.get(), static_cast<std::size_t>(image.size)) != patched.newSha256) {
        policy.object({"changed-since-patch",
                       record.file + " is not the file the patch's manifest names: the folder is not the patch it says it is",
                       record.file, record.index});
        takeOrdinarily(entry, record, taking);
        return true;
    }
    const std::string oldHash = known ? patched.oldSha256 : sha256Hex(entry);
    if (oldHash == patched.newSha256)
        return false;
    if (oldHash != patched.oldSha256)
        policy.object({"another-archive",
                       entryLabel(record.index) + " is not the entry the patch was made against (in the archive of " +
                           shortSha256(taking.plan.patch->oldSha256) + "): patch made against another archive",
                       record.file, record.index});
    entry.RestoreImage(std::move(image.bytes), static_cast<std::int32_t>(image.size), record.file);
    record.how = Taken::FromPatch;
    return true;
}

// Takes one file in place of its entry, and holds it to the policy; nothing when the entry holds
// the patch's bytes already.
std::optional<Record> take(TDRSObject& archive, const Replacement& replacement, Taking& taking)
{
    const ReplacementPlan& plan = taking.plan;
    const ReplaceOptions& options = taking.options;
    Policy& policy = taking.policy;
    TWAVStream& entry = *archive.Sounds(replacement.index);
    const std::uint8_t* const oldBytes = entry.Memory();
    const auto oldSize = static_cast<std::size_t>(entry.Size());
    Record record {replacement.index, replacement.file, Taken::AsWAV, formatAndSize(entry), {},
                   options.json ? entryJson(archive, replacement.index) : Json()};
    const PatchEntry* patched = plan.patch ? plan.patch->find(replacement.index) : nullptr;
    if (patched) {
        if (!takePatchFile(entry, record, *patched, taking))
            return std::nullopt;
    } else {
        if (plan.patch)
            policy.object({"not-in-manifest",
                           replacement.file + ": the patch's manifest does not name it, so it is no part of the patch",
                           replacement.file, replacement.index});
        takeOrdinarily(entry, record, taking);
    }
    record.after = formatAndSize(entry);
    // The entry's old bytes are not written again: a mapped archive gives their pages back.
    releaseMappedPages(oldBytes, oldSize);
    return record;
}

// Warns of each file of the patch that the folder no longer holds, unless its entry holds the
// patch's bytes already.
void objectToMissingFiles(const TDRSObject& archive, Replaced& done, Policy& policy)
{
    const ReplacementPlan& plan = *done.plan;
    if (!plan.patch)
        return;
    for (const PatchEntry& patched : plan.patch->entries) {
        if (std::any_of(plan.files.begin(), plan.files.end(), [&](const Replacement& r) { return r.index == patched.index; }))
            continue;
        if (sha256Hex(*archive.Sounds(patched.index)) == patched.newSha256)
            done.alreadyApplied.push_back(patched.index);
        else
            policy.object({"missing-from-patch",
                           "the patch's " + patched.file + " is missing: " + entryLabel(patched.index) + " stays as it is",
                           patched.file, patched.index});
    }
}

// A patch onto an archive that holds none of the entries it was made against, nor any it puts in,
// was made for another game or another version: it is refused before anything else, or with
// `force` said once before the rest.
void refuseAnotherGame(const TDRSObject& archive, const Replaced& done, const Listener& listener)
{
    const std::optional<PatchManifest>& patch = done.plan->patch;
    if (!patch || patch->entries.empty())
        return;
    for (const PatchEntry& patched : patch->entries) {
        const std::string now = sha256Hex(*archive.Sounds(patched.index));
        if (now == patched.oldSha256 || now == patched.newSha256)
            return;
    }
    const std::size_t count = patch->entries.size();
    const std::string text = done.options->archive + ": " +
                             (count == 1 ? std::string("the one entry") : "none of the " + std::to_string(count) + " entries") +
                             " of the patch is the one it was made against (in the archive of " + shortSha256(patch->oldSha256) +
                             "): another game or another version?";
    if (!done.options->force) {
        const std::string refused = text + " (--force applies it)";
        throw Refusal(refused, {{"another-game", refused, done.options->archive, std::nullopt}});
    }
    listener.warn({"another-game", text, done.options->archive, std::nullopt});
}

// The hash of the archive as saved, computed on a core of its own while the save writes it (both
// only read the entries), or when asked for where no thread can be made. The save stays on the
// caller's thread.
std::future<std::string> hashWhileSaving(const TDRSObject& archive)
{
    return startOnItsOwn([&archive] { return savedSha256Hex(archive); });
}

void takeAll(TDRSObject& archive, Replaced& done, const Listener& listener)
{
    refuseAnotherGame(archive, done, listener);
    const ReplacementPlan& plan = *done.plan;
    const ReplaceOptions& options = *done.options;
    Policy policy(options.strict, listener);
    for (const Notice& refused : plan.refused)
        policy.refuse(refused);
    objectToMissingFiles(archive, done, policy);
    // The loudness each converted sound is brought to, found before any entry is replaced.
    Taking taking {plan, options, policy};
    if (options.matchLoudness)
        taking.loudness.emplace(options.loudnessTarget, archive);
    const std::string stage = options.convert ? "converting" : "reading";
    const auto total = static_cast<long>(plan.files.size());
    long read = 0;
    for (const Replacement& replacement : plan.files) {
        try {
            if (std::optional<Record> record = take(archive, replacement, taking))
                done.records.push_back(std::move(*record));
            else
                done.alreadyApplied.push_back(replacement.index);
        } catch (const Unfit& unfit) {
            policy.refuse({unfit.kind, unfit.what(), unfit.file(), replacement.index});
        } catch (const Exception& failure) {
            throw EntryFailure(replacement.index, failure);
        }
        listener.step(stage, ++read, total, "files");
    }
    policy.enforce();
    std::sort(done.alreadyApplied.begin(), done.alreadyApplied.end());
}

} // namespace

Replaced replaceEntries(const ReplacementPlan& plan, const ReplaceOptions& options, const Listener& listener)
{
    LoadedArchive loaded;
    TDRSObject& archive = loaded.archive;
    archive.OnModified = [](TObject*) {}; // entries report their changes to the archive
    Replaced done {&plan, &options, ArchiveSave(options)};
    done.saving.load(loaded);
    takeAll(archive, done, listener);
    if (done.nothingToDo())
        return done;
    archive.RebuildDirectory();
    // Known entries are the caller's to account for: their archive is not hashed again.
    const bool hashed = plan.patch && !options.known;
    std::future<std::string> hashing;
    if (hashed)
        hashing = hashWhileSaving(archive);
    done.saving.save(archive);
    if (hashed)
        done.savedSha256 = hashing.get();
    if (options.json)
        for (Record& record : done.records)
            record.newEntry = entryJson(archive, record.index);
    return done;
}
