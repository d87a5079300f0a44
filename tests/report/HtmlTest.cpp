// The page's markup helpers: text from outside is escaped and made printable wherever it goes,
// and a path becomes a URL that finds its file whatever characters its name holds.

#include "report/Html.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlTest, TextIsEscapedWhereverItGoes)
{
    const std::string hostile = "<script>alert('x')</script> & \"quoted\"\x1b[31m";
    EXPECT_EQ(text(hostile).str(), "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;quoted&quot;\\x1b[31m");
    EXPECT_EQ(element("p", {{"title", hostile}, {"", "left out"}}, text("a<b")).str(),
              "<p title=\"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;quoted&quot;\\x1b[31m\">a&lt;b</p>");
    EXPECT_EQ((Html("<b>") + text("é ✓") + "</b>").str(), "<b>é ✓</b>") << "UTF-8 text stays as it is";
}

TEST(HtmlTest, APathBecomesAURLThatFindsItsFile)
{
    const std::pair<std::string, std::string> cases[] = {
        {"review_files-3fa9c2e1/old/003.wav", "review_files-3fa9c2e1/old/003.wav"},
        {"take#2_files-00/003.wav", "take%232_files-00/003.wav"},
        {"what?_files/x.wav", "what%3F_files/x.wav"},
        {"a%20b c/x.wav", "a%2520b%20c/x.wav"},
        {"back\\slash/x.wav", "back%5Cslash/x.wav"},
        {"Grüße/x.wav", "Gr%C3%BC%C3%9Fe/x.wav"},
    };
    for (const auto& [path, url] : cases)
        EXPECT_EQ(urlPath(path), url) << path;
}

} // namespace
