// zumel-cli: the batch companion of the editor. It lists, extracts, replaces, imports, checks
// and converts the sounds of DRS archives through the same archive core as the editor, with its
// checks, its lock and its atomic save.

#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace {

constexpr int UsageStatus = 2;
constexpr int FailureStatus = 1;

void addFormatOptions(CLI::App& command, FormatChoice& format, const std::string& when)
{
    command.add_option("--rate", format.rate, when + "the sample rate in Hz, 4000 to 192000")->check(CLI::Range(4000, 192000));
    command.add_option("--channels", format.channels, when + "the number of channels")->check(CLI::Range(1, 8));
    command.add_option("--bits", format.bits, when + "bits per sample: 8, 16, 24 or 32")->check(CLI::IsMember({8, 16, 24, 32}));
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app {"List, extract, replace, import, check and convert the 144 sounds of a DRS archive."};
    app.name("zumel-cli");
    app.require_subcommand(1);
    app.set_version_flag("--version", "zumel-cli 1.0");

    ListOptions list;
    CLI::App* listCommand = app.add_subcommand("list", "One row per entry: directory record and WAV format");
    listCommand->add_option("ARCHIVE", list.archive, "the DRS archive")->required();
    listCommand->add_flag("--json", list.json, "one JSON document for scripts");

    ExtractOptions extract;
    CLI::App* extractCommand = app.add_subcommand("extract", "Write each entry's bytes, unchanged, to DIR/NNN.wav");
    extractCommand->add_option("ARCHIVE", extract.archive, "the DRS archive")->required();
    extractCommand->add_option("DIR", extract.folder, "the folder to write into; made when missing")->required();
    extractCommand->add_option("--only", extract.only, "the entries to extract, such as 3,17,40-45");
    extractCommand->add_flag("--force", extract.force, "overwrite files that exist");

    ReplaceOptions replace;
    CLI::App* replaceCommand = app.add_subcommand("replace", "Put a WAV file in place of one entry, rebuild and save");
    replaceCommand->add_option("ARCHIVE", replace.archive, "the DRS archive")->required();
    replaceCommand->add_option("INDEX", replace.index, "the entry, 0 to 143")->required()->check(CLI::Range(0, 143));
    replaceCommand->add_option("WAVFILE", replace.file, "the replacement")->required();

    ReplaceOptions import;
    CLI::App* importCommand = app.add_subcommand("import", "Put every DIR/NNN.wav in place of its entry, rebuild and save");
    importCommand->add_option("ARCHIVE", import.archive, "the DRS archive")->required();
    importCommand->add_option("DIR", import.folder, "the folder of NNN.wav files")->required();

    for (auto [command, options] : {std::pair {replaceCommand, &replace}, std::pair {importCommand, &import}}) {
        command->add_option("-o,--output", options->output, "save to this file instead of in place");
        command->add_flag("--strict", options->strict, "refuse files whose format differs from their entry's");
        command->add_flag("--convert", options->convert,
                          "convert any audio file (WAV, FLAC, Ogg, Opus, MP3, AIFF) to its entry's format");
        addFormatOptions(*command, options->format, "with --convert, ");
    }

    std::string checked;
    CLI::App* checkCommand = app.add_subcommand("check", "Check the directory and every entry; status 1 on problems");
    checkCommand->add_option("ARCHIVE", checked, "the DRS archive")->required();

    ConvertOptions convert;
    CLI::App* convertCommand = app.add_subcommand("convert", "Convert an audio file to a PCM WAV file in an entry's format");
    convertCommand->add_option("AUDIOFILE", convert.input, "WAV, FLAC, Ogg, Opus, MP3 or AIFF")->required();
    convertCommand->add_option("OUT", convert.output, "the WAV file to write")->required();
    convertCommand->add_option("--like", convert.like, "ARCHIVE:INDEX, the entry whose format to take");
    addFormatOptions(*convertCommand, convert.format, "");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error);
        return status == 0 ? 0 : UsageStatus;
    }

    try {
        if (*listCommand)
            return listArchive(list);
        if (*extractCommand)
            return extractArchive(extract);
        if (*replaceCommand)
            return replaceEntry(replace);
        if (*importCommand)
            return importFolder(import);
        if (*convertCommand)
            return convertFile(convert);
        return checkArchive(checked);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "zumel-cli: %s\n", error.what());
        return UsageStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zumel-cli: %s\n", error.what());
        return FailureStatus;
    }
}
