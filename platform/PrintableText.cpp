/*
 * Walks the bytes once from left to right and at each position either copies one whole printable
 * character or escapes a single byte. A broken sequence therefore costs only its first byte, and
 * decoding is tried again at the next one.
 */
#include "platform/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace {

void escape(std::string& out, unsigned char byte)
{
    // Four characters and the closing zero: byte 0x1B becomes \x1b.
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", byte);
    out += code;
}

// The length of the valid UTF-8 sequence of a printable character (no C1 control) at `at`, or
// 0 when there is none.
std::size_t printableSequence(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // Leads 0x80 to 0xC1 give 0, since they are continuation bytes or could only begin an overlong
    // form. Leads above 0xF4 come out as 3 here and are refused by the next test.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > bytes.size())
        return 0;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and codes past the last one: E0 80 80 decodes to 0, below
    // the 0x800 that three bytes must reach.
    const bool valid = code >= shortest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid && code >= 0xA0 ? length : 0;
}

} // namespace

std::string printableText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++at;
        } else if (std::size_t length = byte >= 0x80 ? printableSequence(bytes, at) : 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            escape(out, byte);
            ++at;
        }
    }
    return out;
}
