#pragma once

// The options of a conversion: the format to convert to, started from an entry's or the source
// file's own, with what --rate, --channels and --bits name in its place.

#include "edit/Converting.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

class Rules;

// --rate, --channels and --bits, checked against what a WAV entry may be; they need `convert`
// (--convert) where it is given.
void addFormatOptions(CLI::App& command, FormatOptions& format, Rules& rules, CLI::Option* convert = nullptr);
