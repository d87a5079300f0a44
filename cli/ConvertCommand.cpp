/*
 * Converts one audio file to a PCM WAV file. The target format starts from the --like entry or
 * from the input file itself, with --rate, --channels and --bits laid over it. The output path is
 * checked before the conversion begins, and the converted sound is held whole in memory before
 * anything is written to that path. The options struct is filled while the command line is read
 * and used when the returned command runs.
 */
#include "archive/DRS.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/ConversionOptions.h"
#include "cli/EntryArguments.h"
#include "cli/LoudnessTargetWords.h"
#include "convert/AudioTypes.h"
#include "edit/EntryFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <memory>

namespace {

struct ConvertOptions {
    std::string input;
    std::string output;
    std::string like; // "ARCHIVE:INDEX": the format of that entry; empty: the file's own
    FormatOptions format;
    bool force = false;
    bool matchLoudness = false; // at the loudness of the --like entry, or of `loudnessTarget`
    LoudnessTarget loudnessTarget;
};

Outcome convertFile(const ConvertOptions& options)
{
    // The --like entry, and any archive the target names, stay loaded while the conversion may
    // still measure the loudness they hold.
    LoadedArchive archive;
    std::optional<LoudnessTargets> targets;
    // Stays empty unless --match-loudness is given, and the conversion then gets no loudness to
    // match.
    std::optional<LoudnessReference> match;
    AudioFormat target;
    if (!options.like.empty()) {
        const LikeEntry like = loadLikeEntry(options.like, archive);
        target = entryFormat(inspectWAV(*like.sound), options.format, like.index);
        if (options.matchLoudness)
            match = targets.emplace(options.loudnessTarget, archive.archive, archive.path).referenceFor(like.index);
    } else {
        target = fileFormat(options.input, options.format);
    }
    // Comes before the check for an existing file, so --force cannot be used to overwrite an
    // input. The archive of --like counts as an input too; without --like its place is an empty
    // string.
    refuseOutputOverInput(options.output,
                          {options.input, options.like.empty() ? std::string() : parseLikeArgument(options.like).first}, "OUT");
    refuseExistingOutput(options.output, options.force);

    // The conversion reports a fraction from 0 to 1 and the line counts to 100, so 0.426 is
    // rounded to 43.
    Progress progress("converting " + options.input, 100, "%");
    // The output path is not passed in here, so a conversion that throws leaves an older OUT as it
    // was.
    const ConvertedAudio converted = convertAndWarn(
        options.input, target, match, [&progress](double done) { progress.step(std::lround(done * 100)); }, warn);
    // Written whole beside its name and renamed into place; a link at the name is replaced.
    AtomicFileWriter writer(AtomicFileWriter::Links::Replace,
                            options.force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    // The writer is given the --force choice again, because a file may appear at OUT while the
    // conversion runs, after the check above has passed.
    if (!writer.writeWhole(options.output, converted.wav.data(), converted.wav.size()))
        writer.raise();
    say("converted " + options.input + " to " + options.output + " (" + std::to_string(target.sampleRate) + " Hz, " +
        counted(static_cast<std::size_t>(target.channels), "channel", "channels") + ", " +
        std::to_string(target.bitsPerSample) + " bits)");
    return Outcome::Done;
}

} // namespace

Command addConvertCommand(CLI::App& app)
{
    // The parser writes into these fields after this function has returned. The run function holds
    // a share of the struct, which keeps the fields alive as long as the command can run.
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command = app.add_subcommand(
        "convert", "Convert an audio file to a PCM WAV file in an entry's format or its own, with what is given in place");
    Command convert {command, [options] { return convertFile(*options); }, {}};
    convert.rules.require(command->add_option("FILE", options->input, "the audio file: " + audioTypesInWords()));
    convert.rules.require(command->add_option("OUT", options->output, "the WAV file to write"));
    CLI::Option* like = addValueOption(*command, "--like", options->like, "ARCHIVE:INDEX", "the entry whose format to take");
    CLI::Option* match = command->add_flag("--match-loudness", options->matchLoudness,
                                           "with --like, give the sound that entry's loudness, or --loudness-target's");
    // This rule is what lets convertFile look at matchLoudness only in its --like branch; without
    // it the flag would be silently ignored when no entry is named.
    convert.rules.needs(match, like);
    convert.rules.needs(addLoudnessTargetOption(*command, options->loudnessTarget, "replaced, the --like entry, unless given"),
                        match);
    command->add_flag("--force", options->force, "replace OUT when it exists");
    // No convert option is passed, so the format options may be used without any other.
    addFormatOptions(*command, options->format, convert.rules);
    addQuietOption(*command);
    addExamples(*command, {"convert door.flac door.wav --like sounds.drs:17",
                           "convert door.flac door.wav --rate 22050 --channels 1 --bits 16"});
    return convert;
}
