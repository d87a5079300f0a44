/*
 * Formats figures for display and escapes text for HTML.
 */
#include "cli/PageText.h"

#include "platform/PrintableText.h"

#include <cmath>
#include <cstdio>

// With one decimal, -0.04 is below the 0.05 limit and gives "0.0", not "-0.0".
std::string fixedText(double value, int decimals)
{
    // A figure that rounds to nothing is no negative zero.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The test is for any value that is not finite, so NaN reads "silence" too.
std::string decibelText(double value) { return std::isfinite(value) ? fixedText(value, 1) + " dB" : "silence"; }

std::string htmlText(std::string_view text)
{
    std::string escaped;
    // One pass over the printable text, so the & of an entity just added is not escaped again.
    for (char c : printableText(text)) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
