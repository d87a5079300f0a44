#include "archive/DRS.h"
#include "archive/EntryNumbers.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryArguments.h"
#include "cli/Formats.h"
#include "platform/AtomicFile.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

struct ConvertOptions {
    std::string input;
    std::string output;
    std::string like; // "ARCHIVE:INDEX": the format of that entry
    FormatChoice format;
    bool force = false;
    bool matchLoudness = false; // at the loudness of the --like entry
};

Outcome convertFile(const ConvertOptions& options)
{
    // The --like entry stays loaded while the conversion may still measure its loudness.
    SilentPrompter quiet;
    TDRSObject archive;
    std::optional<LoudnessReference> match;
    AudioFormat target;
    if (!options.like.empty()) {
        const auto [path, index] = parseLikeArgument(options.like);
        loadArchive(archive, path, FileAccess::Read);
        const TWAVStream& entry = *archive.Sounds(index);
        target = entryFormat(inspectWAV(entry), options.format, index);
        if (options.matchLoudness)
            match = LoudnessReference {entry.Memory(), static_cast<std::size_t>(entry.Size()),
                                       entryLabel(index) + " of " + path};
    } else {
        target = fileFormat(options.input, options.format);
    }
    refuseExistingOutput(options.output, options.force);

    Progress progress("converting " + options.input, 100, "%");
    const ConvertedAudio converted = convertReporting(options.input, target, match, [&progress](double done) {
        progress.step(std::lround(done * 100));
    });
    // Written whole beside its name and renamed into place; a link at the name is replaced.
    AtomicFileWriter writer(AtomicFileWriter::Links::Replace,
                            options.force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    if (!writer.writeWhole(options.output, converted.wav.data(), converted.wav.size()))
        throw Exception("cannot write " + options.output + ": " + writer.reason() + " (nothing changed)");
    say("converted " + options.input + " to " + options.output + " (" + std::to_string(target.sampleRate) + " Hz, " +
        counted(static_cast<std::size_t>(target.channels), "channel", "channels") + ", " +
        std::to_string(target.bitsPerSample) + " bits)");
    return Outcome::Done;
}

} // namespace

Command addConvertCommand(CLI::App& app)
{
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command = app.add_subcommand(
        "convert", "Convert an audio file to a PCM WAV file in an entry's format or its own, with what is given in place");
    command->add_option("FILE", options->input, "the audio file: WAV, FLAC, Ogg, Opus, MP3 or AIFF")->required();
    command->add_option("OUT", options->output, "the WAV file to write")->required();
    CLI::Option* like = command->add_option("--like", options->like, "the entry whose format to take")
                            ->type_name("ARCHIVE:INDEX");
    command->add_flag("--match-loudness", options->matchLoudness, "with --like, give the sound that entry's loudness")
        ->needs(like);
    command->add_flag("--force", options->force, "replace OUT when it exists");
    addFormatOptions(*command, options->format, nullptr);
    addQuietOption(*command);
    return {command, [options] { return convertFile(*options); }};
}
