#pragma once

// Text as the report page and check --audio show it: figures with their units, and any text made
// printable and safe inside HTML.

#include <string>
#include <string_view>

// `value` with `decimals` digits after the point: "-23.1".
std::string fixedText(double value, int decimals);
// "-23.1 dB"; "silence" for minus infinity.
std::string decibelText(double value);
// Printable (see printableText), with &, <, >, " and ' written as HTML entities.
std::string htmlText(std::string_view text);
