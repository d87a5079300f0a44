#include "archive/DRS.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/ConversionOptions.h"
#include "cli/EntryArguments.h"
#include "platform/SoundOutput.h"
#include "platform/Words.h"
#include "sound/WAVInfo.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

struct PlayOptions {
    std::vector<std::string> what; // ARCHIVE INDEX [INDEX...], or one audio FILE
    std::string like;              // with an audio file: ARCHIVE:INDEX, the format to convert to
    FormatOptions format;
};

// Ctrl+C or SIGTERM stops the sound at once: the process ends, and with it the sound, with the
// status a shell gives a process ended by that signal.
void stopAtOnce(int signal)
{
    static const char newline = '\n';
    if (::isatty(STDERR_FILENO))
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, &newline, 1);
    ::_exit(128 + signal);
}

void stopOnSignals()
{
    struct sigaction action {};
    action.sa_handler = stopAtOnce;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
}

// Plays one WAV image; on a terminal, a line shows what plays and how far it has come.
void announceAndPlay(const std::string& name, const std::uint8_t* image, std::size_t size)
{
    const double seconds = inspectWAV(image, size).playableSeconds();
    say("playing " + name + " (" + secondsText(seconds) + ")");
    std::fflush(stdout);
    std::string whyNot;
    {
        const PlayTicker ticker(name, seconds);
        whyNot = playWAVImage(image, size);
    }
    if (!whyNot.empty())
        throw Exception("cannot play " + name + ": " + whyNot, whyNot);
}

void playEntries(const std::string& path, const std::vector<std::string>& indexes)
{
    const std::vector<int> chosen = entryIndexArguments(indexes);
    LoadedArchive archive;
    loadArchive(archive, path, FileAccess::Read);
    for (int index : chosen) {
        const TWAVStream& entry = *archive.archive.Sounds(index);
        announceAndPlay(entryNumber(index), entry.Memory(), static_cast<std::size_t>(entry.Size()));
    }
}

// True when `path` loads as an archive: a file to play needs no index, an archive does.
bool isArchive(const std::string& path)
{
    LoadedArchive archive;
    try {
        loadArchive(archive, path, FileAccess::Read);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Plays what convert would store: the file in an entry's format, or in its own, with what is
// given in place.
void playConverted(const std::string& path, const PlayOptions& options)
{
    if (!isReadableAudio(path) && isArchive(path))
        throw UsageError("an archive's entries are played by their numbers: play " + path + " INDEX...");
    LoadedArchive archive;
    AudioFormat target;
    if (!options.like.empty()) {
        const LikeEntry like = loadLikeEntry(options.like, archive);
        target = entryFormat(inspectWAV(*like.sound), options.format, like.index);
    } else {
        target = fileFormat(path, options.format);
    }
    const ConvertedAudio converted = convertAndWarn(path, target, std::nullopt, {}, warn);
    announceAndPlay(path, converted.wav.data(), converted.wav.size());
}

Outcome playSounds(const PlayOptions& options)
{
    stopOnSignals();
    if (options.what.size() == 1)
        playConverted(options.what.front(), options);
    else if (!options.like.empty() || options.format.rate || options.format.channels || options.format.bits)
        throw UsageError("--like, --rate, --channels and --bits go with an audio file, not with an archive's entries");
    else
        playEntries(options.what.front(), {options.what.begin() + 1, options.what.end()});
    return Outcome::Done;
}

} // namespace

Command addPlayCommand(CLI::App& app)
{
    auto options = std::make_shared<PlayOptions>();
    CLI::App* command = app.add_subcommand(
        "play", "Play entries of an archive one after another, or an audio file as convert would store it");
    Command play {command, [options] { return playSounds(*options); }, {}};
    play.rules.require(
        command->add_option("SOUND", options->what, "ARCHIVE INDEX [INDEX...], or one audio FILE")->expected(1, -1));
    addValueOption(*command, "--like", options->like, "ARCHIVE:INDEX", "with an audio file: the entry whose format to take");
    addFormatOptions(*command, options->format, play.rules);
    addQuietOption(*command);
    addExamples(*command, {"play sounds.drs 17 18",
                           "play door.flac --like sounds.drs:17   hear what convert would store"});
    return play;
}
