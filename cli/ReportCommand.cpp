#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "edit/EntryFiles.h"
#include "cli/JudgingOptions.h"
#include "cli/NumberOptions.h"
#include "platform/Parallel.h"
#include "platform/Words.h"
#include "judge/Figures.h"
#include "report/HtmlPages.h"
#include "report/JsonReport.h"
#include "report/PageSounds.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>

namespace fs = std::filesystem;

namespace {

// How much sound a page may carry inside it: past a gigabyte a browser takes minutes to open it.
const NumberRange EmbeddedMiB {.lowest = 0, .highest = 1024, .unit = "MiB"};

// "-o -": the page on standard output.
constexpr const char* StandardOutput = "-";

struct ReportOptions {
    std::string archive;
    std::string output;
    std::string against; // the archive before: a page of the change; empty: a page of the archive
    std::string beforeFix; // with --against: the new archive as it was before fix
    double embedMiB = 64;               // sounds up to this much go inside the page
    bool link = false;                  // sounds always beside the page
    JudgingRules rules;
    bool force = false;
    bool json = false; // the page's document on standard output instead of a page
};

// A page to write, whichever kind: what it knows (the model of an archive or of a change) and
// the sounds its players play. Its renderer, HTML or JSON, is chosen where it is written.
struct PagePlan {
    std::shared_ptr<const ArchiveReport> archive; // the page of an archive, or
    std::shared_ptr<const Review> review;         // the page of a change
    std::vector<NamedContents> sounds;            // NNN.wav, or old/ and new/ NNN.wav
};

void addSounds(PagePlan& plan, const ArchiveReport& archive, const std::vector<int>& which, const std::string& prefix)
{
    for (int index : which)
        if (const EntryReport& entry = archive.entry(index); entry.playable())
            plan.sounds.push_back({prefix + entryFileName(index), entry.bytes, entry.size});
}

// The sounds of the page of an archive, known before its entries are measured: every entry a
// browser plays, as NNN.wav.
std::vector<NamedContents> archiveSounds(const LoadedArchive& archive)
{
    std::vector<NamedContents> sounds;
    for (int index : everyEntry()) {
        const TWAVStream& sound = *archive.archive.Sounds(index);
        const auto size = static_cast<std::size_t>(sound.Size());
        if (playableSound(sound.Memory(), size))
            sounds.push_back({entryFileName(index), sound.Memory(), size});
    }
    return sounds;
}

// Measures what the page shows, with the progress on a terminal. A page of an archive plays
// `archiveFiles` (see archiveSounds); `facts`, where given, gives its facts once its entries are
// measured (see reportArchive).
PagePlan measure(const ReportOptions& options, const LoadedArchive& newArchive, const LoadedArchive& oldArchive,
                 const LoadedArchive& beforeFix, const std::vector<NamedContents>& archiveFiles,
                 const std::function<ArchiveFacts()>& facts = {})
{
    Progress progress("measuring", DRSEntryCount, "entries");
    long done = 0;
    auto measured = [&] { progress.step(++done); };
    PagePlan plan;
    if (options.against.empty()) {
        plan.archive = std::make_shared<ArchiveReport>(reportArchive(newArchive, options.rules, measured, facts));
        plan.sounds = archiveFiles;
        return plan;
    }
    plan.review = std::make_shared<Review>(
        reviewChange(oldArchive, newArchive, options.rules, measured, options.beforeFix.empty() ? nullptr : &beforeFix));
    addSounds(plan, plan.review->before, plan.review->comparison.differing, "old/");
    addSounds(plan, plan.review->after, plan.review->comparison.differing, "new/");
    return plan;
}

// The hashes of the archives the page shows, which name its sounds folder.
std::vector<std::string> hashesOf(const PagePlan& plan)
{
    if (plan.review)
        return {plan.review->after.facts.sha256, plan.review->before.facts.sha256};
    return {plan.archive->facts.sha256};
}

// "144 entries, 3 flags": what the page shows, in a few words.
std::string showsOf(const PagePlan& plan)
{
    if (!plan.review)
        return counted(plan.archive->entries.size(), "entry", "entries") + ", " +
               counted(plan.archive->flags().size(), "flag", "flags");
    const std::vector<int>& changed = plan.review->comparison.differing;
    return changed.empty() ? "no entry changed"
                           : counted(changed.size(), "changed entry", "changed entries") + ", " +
                                 std::to_string(plan.review->flaggedChanges()) + " of them flagged (" +
                                 counted(plan.review->changedFlags().size(), "flag", "flags") + ")";
}

void renderHtml(const PagePlan& plan, const SoundsPlacement& sounds, PageSink& page)
{
    if (plan.review)
        renderReviewPage(*plan.review, sounds, page);
    else
        renderArchivePage(*plan.archive, sounds, page);
}

Json documentOf(const PagePlan& plan) { return plan.review ? reviewJson(*plan.review) : archiveReportJson(*plan.archive); }

std::size_t bytesOf(const std::vector<NamedContents>& files)
{
    std::size_t bytes = 0;
    for (const NamedContents& file : files)
        bytes += file.size;
    return bytes;
}

std::string mebibytes(std::size_t bytes) { return fixedText(double(bytes) / (1 << 20), 1) + " MiB"; }

// Whether the sounds go beside the page: past --embed, or always with --link. A page on standard
// output has nowhere beside it.
bool soundsBeside(const ReportOptions& options, std::size_t bytes)
{
    const bool fits = double(bytes) <= options.embedMiB * 1024 * 1024;
    if (options.output == StandardOutput && (options.link || !fits))
        throw UsageError("a page on standard output carries its sounds inside it: " +
                         (options.link ? std::string("--link needs a page file")
                                       : "they come to " + mebibytes(bytes) + ", more than --embed allows"));
    return options.link || !fits;
}

// The sounds in `folder`, beside the page, which is said where --link did not ask for it.
SoundsPlacement besideIn(const ReportOptions& options, std::size_t bytes, const std::string& folder)
{
    if (!options.link)
        warn({"sounds-beside", "the sounds come to " + mebibytes(bytes) + ", more than --embed allows: they are written to " + folder,
              folder});
    return {false, fs::path(folder).filename().string()};
}

// Inside the page while they fit --embed; past it, beside the page.
SoundsPlacement placeSounds(const ReportOptions& options, const PagePlan& plan)
{
    const std::size_t bytes = bytesOf(plan.sounds);
    if (!soundsBeside(options, bytes))
        return {true, {}};
    return besideIn(options, bytes, pageSoundsFolder(options.output, hashesOf(plan)));
}

void writeSounds(const std::string& folder, const std::vector<NamedContents>& sounds)
{
    Progress progress("writing", static_cast<long>(sounds.size()), "sounds");
    writePageSounds(folder, sounds, [&](std::size_t written) { progress.step(static_cast<long>(written)); });
}

// The page of an archive whose sounds go beside it: the archive is hashed and its sounds written,
// which waits mostly on the disk, while its entries are measured on every core. The sounds folder
// is in place before the page is written, as it always is.
PagePlan measureWhileWriting(const ReportOptions& options, const LoadedArchive& archive,
                             const std::vector<NamedContents>& files, SoundsPlacement& sounds)
{
    struct Written {
        ArchiveFacts facts;
        std::string folder;
    };
    std::future<Written> writing = startOnItsOwn([&] {
        Written written {archiveFacts(archive), {}};
        written.folder = pageSoundsFolder(options.output, {written.facts.sha256});
        writePageSounds(written.folder, files);
        return written;
    });
    std::string folder;
    PagePlan plan = measure(options, archive, {}, {}, files, [&] {
        Written written = writing.get();
        folder = written.folder;
        return written.facts;
    });
    sounds = besideIn(options, bytesOf(plan.sounds), folder);
    return plan;
}

void writePage(const ReportOptions& options, const PagePlan& plan, const SoundsPlacement& sounds, bool soundsWritten)
{
    if (options.output == StandardOutput) {
        PageOnStandardOutput page;
        renderHtml(plan, sounds, page);
        page.finish();
        return;
    }
    const std::string folder = sounds.embedded ? std::string() : pageSoundsFolder(options.output, hashesOf(plan));
    const std::string replaced = soundsFolderNamedBy(options.output);
    // The sounds first, then the page that names them: a page is never in place before its sounds.
    if (!sounds.embedded && !soundsWritten)
        writeSounds(folder, plan.sounds);
    PageFile page(options.output, options.force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    renderHtml(plan, sounds, page);
    page.finish();
    removeReplacedPageSounds(options.output, replaced, folder);
}

Outcome writeReport(const ReportOptions& options)
{
    // One run at a time makes a page of a folder, so that the page it replaces is whole and the
    // sounds that page named are the ones removed.
    FileHandle onePageAtATime;
    if (!options.json && options.output != StandardOutput) {
        refuseOutputOverInput(options.output, {options.archive, options.against, options.beforeFix}, "-o OUT");
        onePageAtATime = lockPageFolder(options.output);
        refuseExistingOutput(options.output, options.force);
    }
    LoadedArchive newArchive, oldArchive, beforeFix;
    loadArchive(newArchive, options.archive, FileAccess::Read);
    if (!options.against.empty())
        loadArchive(oldArchive, options.against, FileAccess::Read);
    if (!options.beforeFix.empty())
        loadArchive(beforeFix, options.beforeFix, FileAccess::Read);
    if (options.json) { // the document names no sounds
        printJson(documentOf(measure(options, newArchive, oldArchive, beforeFix, {})));
        return Outcome::Done;
    }
    const std::vector<NamedContents> archiveFiles = options.against.empty() ? archiveSounds(newArchive)
                                                                            : std::vector<NamedContents> {};
    const bool writeWhileMeasuring = options.against.empty() && options.output != StandardOutput &&
                                     soundsBeside(options, bytesOf(archiveFiles));
    SoundsPlacement sounds;
    const PagePlan plan = writeWhileMeasuring ? measureWhileWriting(options, newArchive, archiveFiles, sounds)
                                              : measure(options, newArchive, oldArchive, beforeFix, archiveFiles);
    if (!writeWhileMeasuring)
        sounds = placeSounds(options, plan);
    writePage(options, plan, sounds, writeWhileMeasuring);
    if (options.output != StandardOutput)
        say("wrote " + options.output + ": " + showsOf(plan) + "; " +
            (sounds.embedded ? "the sounds are in the page" : "the sounds are in " + sounds.folder));
    return Outcome::Done;
}

} // namespace

Command addReportCommand(CLI::App& app)
{
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report", "Write a page that shows and plays every entry, or with --against the entries that changed");
    Command report {command, [options] { return writeReport(*options); }, {}};
    report.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive; with --against, the new one"));
    CLI::Option* output = addValueOption(*command, "-o,--output", options->output, "OUT",
                                         "write the page to OUT, an HTML file; - for standard output");
    report.rules.requireOne(output, addJsonOption(*command, options->json));
    CLI::Option* against = addValueOption(*command, "--against", options->against, "ARCHIVE",
                                          "the archive before: a page of the change, old beside new");
    report.rules.needs(addValueOption(*command, "--before-fix", options->beforeFix, "ARCHIVE",
                                      "with --against, ARCHIVE as it was before fix: each entry says what fix did to it"),
                       against);
    CLI::Option* link = command->add_flag("--link", options->link, "write the sounds beside the page, never in it");
    report.rules.excludes(addNumberOption(*command, "--embed", options->embedMiB, EmbeddedMiB, "MIB",
                                          "put the sounds in the page while they come to at most this many MiB, " +
                                              EmbeddedMiB.words() + "; 64 unless given"),
                          link);
    addJudgingOptions(*command, options->rules, report.rules, "flag");
    command->add_flag("--force", options->force, "replace the page when it exists");
    addQuietOption(*command);
    addExamples(*command, {"report sounds.drs -o report.html",
                           "report modded.drs --against sounds.drs -o review.html",
                           "report fixed.drs --against sounds.drs --before-fix modded.drs -o review.html"});
    return report;
}
