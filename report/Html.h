#pragma once

// HTML as the report page writes it: markup and text are different types, so that text from a
// file, a file name or a figure reaches the page only escaped. Markup is either a string literal
// written here in the code, or built from escaped text and other markup by the helpers below.

#include <string>
#include <string_view>
#include <vector>

// An attribute: its name as written in the code, and a value of any text, escaped when written.
struct Attribute {
    std::string_view name;
    std::string value;
};

class Html {
public:
    Html() = default;
    // Markup written in the code itself. Only a literal array converts: text from outside is a
    // std::string and goes through `text` instead.
    template <std::size_t N>
    Html(const char (&literal)[N]) : markup(literal, N - 1)
    {
    }
    Html& operator+=(const Html& more)
    {
        markup += more.markup;
        return *this;
    }
    friend Html operator+(Html first, const Html& second) { return first += second; }
    const std::string& str() const { return markup; }

private:
    friend Html text(std::string_view anything);
    friend Html startTag(std::string_view name, const std::vector<Attribute>& attributes);
    friend Html endTag(std::string_view name);
    std::string markup;
};

// Any bytes as text of the page: made printable, with &, <, >, " and ' escaped.
Html text(std::string_view anything);

// <name attributes>; an attribute with an empty name is left out, so that one can be given only
// where it applies. Alone it is an element without content (img, meta), or the start of one
// whose content is streamed.
Html startTag(std::string_view name, const std::vector<Attribute>& attributes = {});
// </name>.
Html endTag(std::string_view name);
// <name attributes>content</name>.
Html element(std::string_view name, const std::vector<Attribute>& attributes, const Html& content = {});

// A relative path as a URL: each segment percent-encoded, so that "take#2 files/003.wav" finds
// its file ("take%232%20files/003.wav") wherever a browser reads it.
std::string urlPath(std::string_view path);
