#include "cli/Replacing.h"

#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"
#include "report/Hashes.h"
#include "report/Json.h"
#include "sound/WAVInfo.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace {

// How a file was taken in place of its entry.
enum class Taken { AsWAV, AsIs, Converted, FromPatch };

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

// What was done, or would be, to one entry.
struct Record {
    int index = 0;
    std::string file;
    Taken how = Taken::AsWAV;
    std::string before; // format and size, in words
    std::string after;
    Json oldEntry; // with --json: the entry as it was
};

// What a run did, or would do: the result both runs print.
struct Replaced {
    const ReplacementPlan* plan;
    const ReplaceOptions* options;
    const TDRSObject* archive; // as saved
    Json archiveBefore;
    std::int64_t sizeBefore = 0;
    std::int64_t sizeAfter = 0;
    std::string target = {};
    std::string backup = {}; // empty: none kept
    std::vector<Record> records = {};
};

std::string formatAndSize(const TWAVStream& entry)
{
    return inspectWAV(entry).formatText() + ", " + std::to_string(entry.Size()) + " bytes";
}

// "FILE", "converted from FILE", ...: where the new bytes came from.
std::string sourceText(const Record& record)
{
    switch (record.how) {
    case Taken::AsIs:
        return record.file + ", as it is";
    case Taken::Converted:
        return "converted from " + record.file;
    case Taken::FromPatch:
        return record.file + ", from the patch";
    default:
        return record.file;
    }
}

// What would otherwise be a warning is a refusal under --strict: every one is said, then the
// whole run is refused at the end of the plan.
class Policy {
public:
    explicit Policy(bool strict) : strict(strict) {}
    void object(const std::string& text)
    {
        strict ? complain(text) : warn(text);
        ++objections;
    }
    void enforce() const
    {
        if (strict && objections)
            throw Exception(counted(static_cast<std::size_t>(objections), "warning", "warnings") +
                            " refused (--strict): nothing written");
    }

private:
    bool strict;
    int objections = 0;
};

// Loads a WAV file into the entry. A file that is no WAV file at all is named as such, with the
// way to take it when libsndfile can read it; any other failure names the file and says why.
void loadWAV(TWAVStream& entry, const std::string& file)
{
    try {
        entry.LoadFromWAVFile(file);
    } catch (const InvalidWAVFile&) {
        throw Exception(file + ": not a WAV file (it does not begin with RIFF)" +
                            (isReadableAudio(file) ? "; --convert converts it" : ""),
                        {}, file);
    } catch (const Exception& failure) {
        throw Exception("cannot read " + file + ": " + (failure.reason().empty() ? failure.what() : failure.reason()),
                        failure.reason(), file);
    }
}

// Takes the file's bytes as they are when they are the bytes the patch was made of; false when the
// file has changed since, and so goes through the ordinary checks.
bool restoreFromPatch(TWAVStream& entry, const std::string& file, const PatchEntry& patched)
{
    FileImage image = readWholeFile(file, FileAccess::Read, std::numeric_limits<std::int32_t>::max());
    if (image.failure != ReadFailure::None)
        throw Exception("cannot read " + file + ": " + image.reason, image.reason, file);
    if (sha256Hex(image.bytes.get(), static_cast<std::size_t>(image.size)) != patched.newSha256)
        return false;
    entry.RestoreImage(std::move(image.bytes), static_cast<std::int32_t>(image.size), file);
    return true;
}

// Converts the file to its entry's format, or the one asked for, and puts it in place of the
// entry's bytes, named after the file.
void convertInto(TWAVStream& entry, const Replacement& replacement, const ReplaceOptions& options)
{
    std::optional<LoudnessReference> match;
    if (options.matchLoudness)
        match = LoudnessReference {entry.Memory(), static_cast<std::size_t>(entry.Size()), entryLabel(replacement.index)};
    try {
        const ConvertedAudio converted = convertReporting(
            replacement.file, entryFormat(inspectWAV(entry), options.format, replacement.index), match);
        auto image = std::make_shared_for_overwrite<std::uint8_t[]>(converted.wav.size());
        std::copy(converted.wav.begin(), converted.wav.end(), image.get());
        entry.LoadFromWAVImage(std::move(image), static_cast<std::int32_t>(converted.wav.size()), replacement.file);
    } catch (const std::bad_alloc&) {
        throw Exception("cannot convert " + replacement.file + ": there is not enough memory", {}, replacement.file);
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
            throw Exception(what + ": --convert converts it, --as-is takes its bytes as they are; nothing written", {},
                            replacement.file);
        policy.object(what + ", taken as it is" + isEntry);
        return Taken::AsIs;
    }
    if (!wav.sameFormatAs(replaced))
        policy.object(replacement.file + ": another format: " + wav.formatText() + isEntry);
    return Taken::AsWAV;
}

// Takes one file in place of its entry, and holds it to the policy.
Record take(TDRSObject& archive, const Replacement& replacement, const ReplacementPlan& plan,
            const ReplaceOptions& options, Policy& policy)
{
    TWAVStream& entry = *archive.Sounds(replacement.index);
    Record record {replacement.index, replacement.file, Taken::AsWAV, formatAndSize(entry), {},
                   options.json ? entryJson(archive, replacement.index) : Json()};
    const PatchEntry* patched = plan.patch ? plan.patch->find(replacement.index) : nullptr;
    const std::string oldHash = patched ? sha256Hex(entry) : std::string();
    const bool restored = patched && restoreFromPatch(entry, replacement.file, *patched);
    if (patched && !restored)
        policy.object(replacement.file + " is not the file the patch's manifest names: the folder is not the patch it "
                                         "says it is");
    if (restored) {
        record.how = Taken::FromPatch;
        if (oldHash != patched->oldSha256)
            policy.object(entryLabel(replacement.index) + " is not the entry " + plan.patch->oldPath +
                          " had: patch made against another archive");
    } else if (options.convert) {
        record.how = Taken::Converted;
        convertInto(entry, replacement, options);
    } else {
        record.how = takeWAV(entry, replacement, options, policy);
    }
    record.after = formatAndSize(entry);
    return record;
}

// Warns of each file of the patch that the folder no longer holds.
void objectToMissingFiles(const ReplacementPlan& plan, Policy& policy)
{
    if (!plan.patch)
        return;
    for (const PatchEntry& patched : plan.patch->entries)
        if (std::none_of(plan.files.begin(), plan.files.end(), [&](const Replacement& r) { return r.index == patched.index; }))
            policy.object("the patch's " + patched.file + " is missing: " + entryLabel(patched.index) + " stays as it is");
}

std::vector<Record> takeAll(TDRSObject& archive, const ReplacementPlan& plan, const ReplaceOptions& options)
{
    Policy policy(options.strict);
    objectToMissingFiles(plan, policy);
    std::vector<Record> records;
    Progress progress(options.convert ? "converting" : "reading", static_cast<long>(plan.files.size()), "files");
    for (const Replacement& replacement : plan.files) {
        try {
            records.push_back(take(archive, replacement, plan, options, policy));
        } catch (const Exception& failure) {
            throw EntryFailure(replacement.index, failure);
        }
        progress.step(static_cast<long>(records.size()));
    }
    policy.enforce();
    return records;
}

// Saves, or for a dry run checks the save; a failure says which file and why, as both runs say it.
void save(TDRSObject& archive, const ReplaceOptions& options, bool inPlace, const std::string& target,
          const std::string& backup)
{
    try {
        if (options.dryRun)
            inPlace ? archive.CheckSave(backup) : archive.CheckSaveAs(target);
        else
            inPlace ? archive.Save(backup) : archive.SaveAs(target);
    } catch (const BackupFailure& failure) {
        throw Exception("cannot make the backup " + failure.file() + ": " + failure.reason() + " (nothing changed)",
                        failure.reason(), failure.file());
    } catch (const Exception& failure) {
        const std::string reason = failure.reason().empty() ? failure.what() : failure.reason();
        throw Exception("cannot save " + target + ": " + reason + " (nothing changed)", failure.reason(), target);
    }
}

void printText(const Replaced& done)
{
    const bool dryRun = done.options->dryRun;
    const std::string verb = dryRun ? "would replace " : "replaced ";
    for (const Ignored& file : done.plan->ignored)
        say("ignored " + file.file + ": " + file.reason);
    for (const Record& record : done.records)
        say(verb + entryNumber(record.index) + ": " + record.before + " -> " + record.after + " (" + sourceText(record) + ")");
    const std::string sizes = counted(done.records.size(), "entry", "entries") + " replaced, " +
                              std::to_string(done.sizeBefore) + " -> " + std::to_string(done.sizeAfter) + " bytes";
    const std::string kept = done.backup.empty() ? ""
                             : dryRun ? "; the previous archive would be kept as " + done.backup
                                      : "; the previous archive is kept as " + done.backup;
    say((dryRun ? "would save " : "saved ") + done.target + ": " + sizes + kept + (dryRun ? "; nothing written (--dry-run)" : ""));
}

Json toJson(const Replaced& done)
{
    Json document = jsonDocument(done.plan->command);
    document["dry_run"] = done.options->dryRun;
    document["archive"] = done.archiveBefore;
    document["output"] = {{"path", printableText(done.target)},
                          {"size", done.sizeAfter},
                          {"backup", done.backup.empty() ? Json(nullptr) : Json(printableText(done.backup))}};
    document["replaced"] = Json::array();
    for (const Record& record : done.records)
        document["replaced"].push_back({{"index", record.index},
                                        {"file", printableText(record.file)},
                                        {"taken", takenName(record.how)},
                                        {"old", record.oldEntry},
                                        {"new", entryJson(*done.archive, record.index)}});
    document["ignored"] = Json::array();
    for (const Ignored& file : done.plan->ignored)
        document["ignored"].push_back({{"file", printableText(file.file)}, {"reason", file.reason}});
    document["warnings"] = warningsGiven();
    return document;
}

} // namespace

Outcome replaceEntries(const ReplacementPlan& plan, const ReplaceOptions& options)
{
    const bool inPlace = options.output.empty() || resolvedPath(options.output) == resolvedPath(options.archive);
    if (options.backup && !inPlace)
        throw UsageError("--backup keeps the archive that a save in place replaces: it goes without -o");
    TDRSObject archive;
    archive.OnModified = [](TObject*) {}; // entries report their changes to the archive
    // A copy only reads its source: it needs no right to write it, and takes no lock from an
    // editor. A dry run in place makes every check of an edit but takes no lock either.
    loadArchive(archive, options.archive,
                !inPlace ? FileAccess::Read : options.dryRun ? FileAccess::Trial : FileAccess::Edit);
    Replaced done {&plan, &options, &archive, options.json ? archiveJson(options.archive, archive) : Json(),
                   archive.ImageSize()};
    done.records = takeAll(archive, plan, options);
    archive.RebuildDirectory();
    done.target = inPlace ? options.archive : options.output;
    done.backup = options.backup ? options.archive + ".bak" : std::string();
    save(archive, options, inPlace, done.target, done.backup);
    // The rebuilt directory lays the entries out back to back: the last ends where the file does.
    const TDRSEntry& last = archive.Header().Directory[DRSEntryCount - 1];
    done.sizeAfter = std::int64_t(last.Offset) + last.Size;
    show(done, options.json);
    return Outcome::Done;
}
