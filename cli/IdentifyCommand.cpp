/*
 * Adds the identify command, which names the archive entries heard in one or more recordings.
 * identifyClips first turns each clip into features through clipFeatures, then hears the archive
 * once and compares every clip with those same entries. The results gather in an Identified
 * record, which show prints through printText or toJson. The outcome is Done only when each clip
 * has a sure match at the head of its list, and Found otherwise.
 */
#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/NumberOptions.h"
#include "facts/Json.h"
#include "identify/Identifying.h"
#include "identify/Listening.h"
#include "judge/Figures.h"
#include "platform/PrintableText.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

struct IdentifyOptions {
    std::string archive;
    std::vector<std::string> clips;
    int top = 3;
    bool all = false;
    bool json = false;
};

// A clip of at least this long, and at most this long, in seconds.
constexpr double ShortestClip = 0.3;
// Both limits are inclusive: a clip of exactly 600 s is accepted. The messages in clipFeatures and
// the help for CLIP spell the limits out in words, so change them together with these constants.
constexpr double LongestClip = 600;

struct ClipHeard {
    std::string file;
    double seconds = 0;
    std::vector<EntryHeard> matches; // best first, or with --all in the order heard
    // The empty test must come first, as front() on an empty vector is undefined; a clip without
    // matches is thus not sure.
    bool sure() const { return !matches.empty() && matches.front().sure; }
};

struct Identified {
    // Points at the archive and does not own it, so the LoadedArchive must live until the result
    // has been printed.
    const LoadedArchive* archive;
    std::vector<ClipHeard> clips;
    bool allSure() const
    {
        return std::all_of(clips.begin(), clips.end(), [](const ClipHeard& clip) { return clip.sure(); });
    }
};

// "017 (0.62 s at 1.30 s in the clip): a sure match, score 0.84".
std::string matchLine(const EntryHeard& heard)
{
    return entryNumber(heard.index) + " (" + fixedText(heard.seconds, 2) + " s at " + fixedText(heard.at, 2) +
           " s in the clip): " + matchWords(heard) + ", score " + fixedText(heard.score, 2);
}

void printText(const Identified& found)
{
    // A clip that is not sure gets the "no entry" line first, and its weaker matches are still
    // listed below it. Each line begins with the clip's name, so that the output for several clips
    // can be told apart.
    for (const ClipHeard& clip : found.clips) {
        const std::string name = printableText(clip.file) + ": ";
        if (!clip.sure())
            print(name + "no entry of " + printableText(found.archive->path) + " sounds like " + printableText(clip.file));
        for (const EntryHeard& heard : clip.matches)
            print(name + matchLine(heard));
    }
}

Json toJson(const Identified& found)
{
    Json document = jsonDocument("identify");
    document["archive"] = archiveJson(*found.archive);
    document["clips"] = Json::array();
    for (const ClipHeard& clip : found.clips) {
        Json matches = Json::array();
        for (const EntryHeard& heard : clip.matches)
            matches.push_back({{"index", heard.index},
                               {"score", heard.score},
                               {"sure", heard.sure},
                               {"words", matchWords(heard)},
                               {"at_seconds", heard.at},
                               {"seconds", heard.seconds},
                               {"speed", heard.speed}});
        document["clips"].push_back(
            {{"file", printableText(clip.file)}, {"seconds", clip.seconds}, {"sure", clip.sure()}, {"matches", matches}});
    }
    return document;
}

// The clip heard, refused when it is too short or too long to identify by.
HeardClip clipFeatures(const std::string& file, double& seconds)
{
    // Only the reading is inside the try block, so the refusals for length further down keep their
    // own wording and do not become "cannot read". The rethrown message prefers the failure's
    // reason and falls back to what() when that is empty.
    std::vector<float> heard;
    try {
        heard = listenToFile(file);
    } catch (const Exception& failure) {
        throw Exception("cannot read " + file + ": " + (failure.reason().empty() ? failure.what() : failure.reason()),
                        failure.reason(), file);
    }
    // The number of samples over the rate gives the length: twice ListeningRate samples make 2 s.
    // It is stored through the reference, and so reaches the caller's ClipHeard and later the
    // JSON.
    seconds = double(heard.size()) / ListeningRate;
    if (seconds < ShortestClip)
        throw Exception(file + ": too short to identify by (" + fixedText(seconds, 2) + " s; a clip of 0.3 s or longer)", {}, file);
    if (seconds > LongestClip)
        throw Exception(file + ": too long to identify by (" + fixedText(seconds, 0) + " s; a clip of 10 minutes or less)", {}, file);
    return hearClip(heard);
}

Outcome identifyClips(const IdentifyOptions& options)
{
    LoadedArchive archive;
    loadArchive(archive, options.archive, FileAccess::Read);
    Identified found {&archive, {}};
    // Every clip is read before the archive is heard: a clip that cannot be read says so at once.
    std::vector<HeardClip> clips;
    // `found.clips` and `clips` grow in step, and the loop below pairs them by index. The
    // ClipHeard is added first because clipFeatures writes its length straight into it; nothing
    // may be added to `found.clips` during that call, or the reference could dangle.
    for (const std::string& file : options.clips) {
        found.clips.push_back({file, 0, {}});
        clips.push_back(clipFeatures(file, found.clips.back().seconds));
    }
    const std::vector<HeardEntry> entries = hearArchive(archive.archive);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        // Entries scoring 0 or less are dropped before the cut to --top, so they never fill a
        // place: scores of 0.84, 0.40 and 0 with a top of 3 leave two matches. The cut keeps the
        // front of the list and so relies on rankEntries putting the best first. It is skipped
        // with --all, where the default top of 3 would otherwise shorten the list.
        std::vector<EntryHeard> matches = options.all ? everyEntryHeard(entries, clips[i]) : rankEntries(entries, clips[i]);
        // An entry that agrees in nothing is no match to name.
        std::erase_if(matches, [](const EntryHeard& heard) { return heard.score <= 0; });
        if (!options.all && matches.size() > std::size_t(options.top))
            matches.resize(std::size_t(options.top));
        found.clips[i].matches = std::move(matches);
    }
    show(found, options.json);
    return found.allSure() ? Outcome::Done : Outcome::Found;
}

// The highest count is the number of entries, 000 to 143, as no clip can be ranked against more.
const NumberRange TopCounts {.lowest = 1, .highest = 144, .unit = "", .whole = true};

} // namespace

Command addIdentifyCommand(CLI::App& app)
{
    auto options = std::make_shared<IdentifyOptions>();
    CLI::App* command = app.add_subcommand("identify", "Find the entries that a recording of the game holds");
    Command identify {command, [options] { return identifyClips(*options); }, {}, true};
    identify.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    // Takes one clip or more. It is added after ARCHIVE because CLI11 fills positional arguments
    // in that order, and this one takes all the words that remain.
    identify.rules.require(
        command->add_option("CLIP", options->clips, "a recording: any audio file, 0.3 s to 10 minutes")->expected(1, -1));
    CLI::Option* top =
        addNumberOption(*command, "--top", options->top, TopCounts, "N", "how many entries to name for each clip, 3 unless given");
    // --top is excluded because identifyClips does not look at it when --all is set.
    identify.rules.excludes(command->add_flag("--all", options->all, "every entry heard in a longer recording, with its times"),
                            top);
    addJsonOption(*command, options->json);
    addExamples(*command, {"identify sounds.drs gate.m4a          the entries best matching, best first",
                           "identify sounds.drs scene.wav --all   every entry heard in a minute of play"});
    return identify;
}
