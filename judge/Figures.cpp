/*
 * Puts levels, changes and repairs into words, with fixedText rounding each level and percentage
 * the same way.
 */
#include "judge/Figures.h"

#include "platform/Words.h"

#include <cmath>
#include <cstdio>

std::string fixedText(double value, int decimals)
{
    // Anything under half of the last digit becomes a plain 0: at one decimal, -0.04 gives "0.0",
    // not "-0.0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string lufsText(std::optional<double> loudness)
{
    if (!loudness)
        return "not measured";
    return std::isfinite(*loudness) ? fixedText(*loudness, 1) + " LUFS" : "silent";
}

std::string dbfsText(double level)
{
    if (!std::isfinite(level))
        return "silence";
    // The plus starts where one decimal no longer rounds to zero: 0.04 gives "0.0 dBFS", 0.06
    // gives "+0.1 dBFS".
    return (level > 0.05 ? "+" : "") + fixedText(level, 1) + " dBFS";
}

std::string luChangeText(double change)
{
    const std::string text = fixedText(change, 1);
    return (change > 0.05 ? "+" : "") + text + " LU";
}

std::vector<std::string> repairWords(double leadingTrimmed, double trailingTrimmed, double dcRemoved)
{
    std::vector<std::string> words;
    if (leadingTrimmed > 0)
        words.push_back(secondsText(leadingTrimmed) + " of leading silence trimmed");
    if (trailingTrimmed > 0)
        words.push_back(secondsText(trailingTrimmed) + " of trailing silence trimmed");
    // An offset may lie on either side of zero, so -0.4 counts too and reads "40.0%".
    if (dcRemoved != 0)
        words.push_back("DC offset of " + fixedText(std::fabs(dcRemoved) * 100, 1) + "% removed");
    return words;
}
