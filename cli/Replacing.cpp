#include "cli/Replacing.h"

#include "archive/EntryNumbers.h"
#include "report/Hashes.h"
#include "cli/Console.h"
#include "platform/Words.h"
#include "report/Json.h"
#include "platform/Files.h"
#include "platform/PrintableText.h"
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
    Json oldEntry;      // with --json: the entry as it was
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

// The archive's size once its entries lie back to back after the header.
std::int64_t savedSize(const TDRSObject& archive)
{
    std::int64_t size = DRSHeaderSize;
    for (int i = 0; i < DRSEntryCount; ++i)
        size += archive.Sounds(i)->Size();
    return size;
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
                        (isReadableAudio(file) ? "; --convert converts it" : ""));
    } catch (const Exception& failure) {
        throw Exception("cannot read " + file + ": " + (failure.reason().empty() ? failure.what() : failure.reason()));
    }
}

// Takes the file's bytes as they are when they are the bytes the patch was made of; false when the
// file has changed since, and so goes through the ordinary checks.
bool restoreFromPatch(TWAVStream& entry, const std::string& file, const PatchEntry& patched)
{
    FileImage image = readWholeFile(file, FileAccess::Read, std::numeric_limits<std::int32_t>::max());
    if (image.failure != ReadFailure::None)
        throw Exception("cannot read " + file + ": " + image.reason);
    if (sha256Hex(image.bytes.get(), static_cast<std::size_t>(image.size)) != patched.newSha256)
        return false;
    entry.RestoreImage(std::move(image.bytes), static_cast<std::int32_t>(image.size), file);
    return true;
}

// Puts converted bytes in place of the entry's, named after the file they came from.
void putConverted(TWAVStream& entry, const ConvertedAudio& converted, const std::string& file)
{
    auto image = std::make_shared_for_overwrite<std::uint8_t[]>(converted.wav.size());
    std::copy(converted.wav.begin(), converted.wav.end(), image.get());
    entry.LoadFromWAVImage(std::move(image), static_cast<std::int32_t>(converted.wav.size()), file);
}

// Takes one file in place of its entry, and holds it to the policy.
Record take(TDRSObject& archive, const Replacement& replacement, const ReplaceOptions& options,
            const PatchManifest* patch, Policy& policy)
{
    TWAVStream& entry = *archive.Sounds(replacement.index);
    Record record;
    record.index = replacement.index;
    record.file = replacement.file;
    record.before = formatAndSize(entry);
    if (options.json)
        record.oldEntry = entryJson(archive, replacement.index);
    const WAVInfo replaced = inspectWAV(entry);
    const PatchEntry* patched = patch ? patch->find(replacement.index) : nullptr;
    const std::string oldHash = patched ? sha256Hex(entry) : std::string();

    const bool restored = patched && restoreFromPatch(entry, replacement.file, *patched);
    if (patched && !restored)
        policy.object(replacement.file + " is not the file the patch's manifest names: the folder is not the patch it "
                                         "says it is");
    if (restored) {
        record.how = Taken::FromPatch;
        if (oldHash != patched->oldSha256)
            policy.object(entryLabel(replacement.index) + " is not the entry " + patch->oldPath +
                          " had: patch made against another archive");
    } else if (options.convert) {
        record.how = Taken::Converted;
        std::optional<LoudnessReference> match;
        if (options.matchLoudness)
            match = LoudnessReference {entry.Memory(), static_cast<std::size_t>(entry.Size()),
                                       entryLabel(replacement.index)};
        try {
            putConverted(entry,
                         convertReporting(replacement.file, entryFormat(replaced, options.format, replacement.index), match),
                         replacement.file);
        } catch (const std::bad_alloc&) {
            throw Exception("cannot convert " + replacement.file + ": there is not enough memory");
        }
    } else {
        loadWAV(entry, replacement.file);
        const WAVInfo wav = inspectWAV(entry);
        const std::string isEntry = "; " + entryLabel(replacement.index) + " is " + replaced.formatText();
        if (!wav.isPlainPCM()) {
            const std::string what = replacement.file + ": not a plain PCM WAV file (" +
                                     (wav.wellFormed() ? wav.formatText() : wav.problems.front()) + ")";
            if (!options.asIs)
                throw Exception(what + ": --convert converts it, --as-is takes its bytes as they are; nothing written");
            record.how = Taken::AsIs;
            policy.object(what + ", taken as it is" + isEntry);
        } else if (!wav.sameFormatAs(replaced)) {
            policy.object(replacement.file + ": another format: " + wav.formatText() + isEntry);
        }
    }
    record.after = formatAndSize(entry);
    return record;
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
    } catch (const Exception& failure) {
        const std::string reason = failure.reason().empty() ? failure.what() : failure.reason();
        if (!failure.file().empty())
            throw Exception("cannot make the backup " + failure.file() + ": " + reason + " (nothing changed)");
        throw Exception("cannot save " + target + ": " + reason + " (nothing changed)");
    }
}

} // namespace

Outcome replaceEntries(const std::string& command, const std::vector<Replacement>& plan, const ReplaceOptions& options,
                       const std::optional<PatchManifest>& patch, const std::vector<Ignored>& ignored)
{
    const bool inPlace = options.output.empty() || resolvedPath(options.output) == resolvedPath(options.archive);
    if (options.backup && !inPlace)
        throw UsageError("--backup keeps the archive that a save in place replaces: it goes without -o");
    // The document says everything; a line of text would break it.
    if (options.json)
        setQuiet(true);
    SilentPrompter quiet;
    TDRSObject archive;
    archive.OnModified = [](TObject*) {}; // entries report their changes to the archive
    // A copy only reads its source: it needs no right to write it, and takes no lock from an
    // editor. A dry run in place makes every check of an edit but takes no lock either.
    loadArchive(archive, options.archive,
                !inPlace ? FileAccess::Read : options.dryRun ? FileAccess::Trial : FileAccess::Edit);
    const Json archiveBefore = options.json ? archiveJson(options.archive, archive) : Json();
    const std::int64_t sizeBefore = archive.ImageSize();

    for (const Ignored& file : ignored)
        say("ignored " + file.file + ": " + file.reason);
    Policy policy(options.strict);
    if (patch)
        for (const PatchEntry& patched : patch->entries)
            if (std::none_of(plan.begin(), plan.end(), [&](const Replacement& r) { return r.index == patched.index; }))
                policy.object("the patch's " + patched.file + " is missing: " + entryLabel(patched.index) +
                              " stays as it is");
    std::vector<Record> records;
    {
        Progress progress(options.convert ? "converting" : "reading", static_cast<long>(plan.size()), "files");
        for (const Replacement& replacement : plan) {
            records.push_back(take(archive, replacement, options, patch ? &*patch : nullptr, policy));
            progress.step(static_cast<long>(records.size()));
        }
    }
    policy.enforce();

    archive.RebuildDirectory();
    const std::string target = inPlace ? options.archive : options.output;
    const std::string backup = options.backup ? options.archive + ".bak" : std::string();
    save(archive, options, inPlace, target, backup);

    const std::int64_t sizeAfter = savedSize(archive);
    if (options.json) {
        Json document = jsonDocument(command);
        document["dry_run"] = options.dryRun;
        document["archive"] = archiveBefore;
        document["output"] = {{"path", printableText(target)},
                              {"size", sizeAfter},
                              {"backup", backup.empty() ? Json(nullptr) : Json(printableText(backup))}};
        document["replaced"] = Json::array();
        for (const Record& record : records)
            document["replaced"].push_back({{"index", record.index},
                                            {"file", printableText(record.file)},
                                            {"taken", takenName(record.how)},
                                            {"old", record.oldEntry},
                                            {"new", entryJson(archive, record.index)}});
        document["ignored"] = Json::array();
        for (const Ignored& file : ignored)
            document["ignored"].push_back({{"file", printableText(file.file)}, {"reason", file.reason}});
        document["warnings"] = warningsGiven();
        printJson(document);
        return Outcome::Done;
    }
    const std::string verb = options.dryRun ? "would replace " : "replaced ";
    for (const Record& record : records)
        say(verb + entryNumber(record.index) + ": " + record.before + " -> " + record.after + " (" + sourceText(record) + ")");
    const std::string sizes = counted(records.size(), "entry", "entries") + " replaced, " + std::to_string(sizeBefore) +
                              " -> " + std::to_string(sizeAfter) + " bytes";
    const std::string kept = backup.empty() ? ""
                             : options.dryRun ? "; the previous archive would be kept as " + backup
                                              : "; the previous archive is kept as " + backup;
    say((options.dryRun ? "would save " : "saved ") + target + ": " + sizes + kept +
        (options.dryRun ? "; nothing written (--dry-run)" : ""));
    return Outcome::Done;
}
