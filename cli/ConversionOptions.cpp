/*
 * Declares the ranges a sample rate, channel count and bit depth may have, and registers the three
 * options that check against them. Each range supplies both the check and the words of its help
 * text, so the two cannot drift apart.
 */
#include "cli/ConversionOptions.h"

#include "archive/EntryNumbers.h"
#include "cli/Console.h"
#include "cli/NumberOptions.h"
#include "cli/Rules.h"
#include "platform/Exception.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

namespace {

const NumberRange Rates {.lowest = LowestRate, .highest = HighestRate, .unit = "Hz", .whole = true};
const NumberRange Channels {.lowest = 1, .highest = MostChannels, .whole = true};
// The first and last allowed values serve as the bounds, so AllowedBits has to stay in ascending
// order.
const NumberRange Bits {.lowest = AllowedBits.front(),
                        .highest = AllowedBits.back(),
                        .whole = true,
                        .allowed = {AllowedBits.begin(), AllowedBits.end()}};

} // namespace

void addFormatOptions(CLI::App& command, FormatOptions& format, Rules& rules, CLI::Option* convert)
{
    const std::string with = convert ? "with --convert, " : "";
    CLI::Option* options[] = {
        addNumberOption(command, "--rate", format.rate, Rates, "HZ", with + "the sample rate, " + Rates.words()),
        addNumberOption(command, "--channels", format.channels, Channels, "N",
                        with + "the number of channels, " + Channels.words()),
        addNumberOption(command, "--bits", format.bits, Bits, "BITS", with + "bits per sample: " + Bits.words()),
    };
    // Without a convert option, as in the convert command, the three options stand on their own.
    if (convert)
        for (CLI::Option* option : options)
            rules.needs(option, convert);
}

