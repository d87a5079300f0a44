/*
 * Builds markup from tag names, attributes and arbitrary text. Text and attribute values pass
 * through one escaping function, while tag and attribute names are written as given and so have to
 * come from the code. urlPath encodes for URLs alone; its result is still escaped as an attribute
 * value.
 */
#include "report/Html.h"

#include "platform/PrintableText.h"

#include <cstdio>

namespace {

std::string escaped(std::string_view anything)
{
    std::string out;
    // One pass replaces each character once, so the & of an added "&lt;" is not escaped again.
    for (char c : printableText(anything)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Unreserved characters of a URL, which stand for themselves.
bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

Html text(std::string_view anything)
{
    Html html;
    html.markup = escaped(anything);
    return html;
}

Html startTag(std::string_view name, const std::vector<Attribute>& attributes)
{
    Html html;
    html.markup = "<" + std::string(name);
    for (const Attribute& attribute : attributes)
        if (!attribute.name.empty())
            html.markup += " " + std::string(attribute.name) + "=\"" + escaped(attribute.value) + "\"";
    html.markup += ">";
    return html;
}

Html endTag(std::string_view name)
{
    Html html;
    html.markup = "</" + std::string(name) + ">";
    return html;
}

Html element(std::string_view name, const std::vector<Attribute>& attributes, const Html& content)
{
    return startTag(name, attributes) + content + endTag(name);
}

std::string urlPath(std::string_view path)
{
    std::string url;
    // The byte is taken as unsigned so that one above 127 prints as two digits: "é" in UTF-8
    // becomes "%C3%A9". Slashes stay, since they separate the segments.
    for (unsigned char c : path) {
        if (unreserved(c) || c == '/') {
            url += static_cast<char>(c);
        } else {
            char encoded[4];
            std::snprintf(encoded, sizeof encoded, "%%%02X", c);
            url += encoded;
        }
    }
    return url;
}
