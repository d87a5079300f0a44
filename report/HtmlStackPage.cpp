/*
 * Turns a stack of patches into an HTML page: first the patches in their order, then one section
 * for each conflict, with the sound and figures of every side. A side is made beforehand by
 * measuredSide, which keeps a patch's bytes together with what was measured from them.
 * renderStackPage then streams the page into the sink from top to bottom, so every element opened
 * by hand has to be closed by hand in the right order.
 */
#include "report/StackPage.h"

#include "archive/EntryNumbers.h"
#include "facts/Hashes.h"
#include "platform/Files.h"
#include "platform/Words.h"
#include "report/HtmlParts.h"
#include "report/PageModel.h"

StackPageSide measuredSide(std::string patch, int index, std::vector<std::uint8_t> bytes, bool wins)
{
    StackPageSide side {std::move(patch), std::move(bytes), {}, wins};
    EntryReport& sound = side.sound;
    sound.index = index;
    // The report points into the side's own bytes, so the pointer is taken only after the vector
    // has been moved in. Moving the vector on keeps its buffer and so the pointer; a copied side
    // would still point into the bytes of the side it was copied from.
    sound.bytes = side.bytes.data();
    sound.size = side.bytes.size();
    sound.wav = inspectWAV(sound.bytes, sound.size);
    sound.measures = measureSound(sound.bytes, sound.size, WaveformColumns);
    return side;
}

namespace {

Html patchesTable(const StackPage& stack)
{
    Html rows;
    for (std::size_t i = 0; i < stack.patches.size(); ++i) {
        const StackPagePatch& patch = stack.patches[i];
        std::vector<std::string> numbers;
        for (int index : patch.entries)
            numbers.push_back(entryNumber(index));
        rows += element("tr", {},
                        element("td", {}, text(std::to_string(i + 1))) + element("th", {{"scope", "row"}}, text(patch.name)) +
                            element("td", {}, text(patch.description)) + element("td", {}, text(joinedAsList(numbers, "and")))) +
                "\n";
    }
    return element("table", {{"class", "patches"}},
                   "<thead><tr><th scope=\"col\">Order</th><th scope=\"col\">Patch</th><th scope=\"col\">What it does</th>"
                   "<th scope=\"col\">Entries</th></tr></thead>" +
                       element("tbody", {}, "\n" + rows)) +
           "\n";
}

// The longest side's length: every waveform of a conflict is drawn to one time scale.
double spanOf(const StackPageConflict& conflict)
{
    // Stays 0 when no side could be measured; writeConflict checks for that before it divides.
    double longest = 0;
    for (const StackPageSide& side : conflict.sides)
        if (side.sound.measures)
            longest = std::max(longest, side.sound.measures->seconds);
    return longest;
}

void writeConflict(const StackPageConflict& conflict, PageSink& page)
{
    // The loop runs to the end, so the last side marked as winning gives the name. The sentence
    // below needs one side to be marked, or it would begin without a name.
    std::string winner;
    for (const StackPageSide& side : conflict.sides)
        if (side.wins)
            winner = side.patch;
    const std::string heading = "Entry " + entryNumber(conflict.index);
    page << startTag("section", {{"id", anchorOf(conflict.index)}, {"class", "entry conflict"}, {"data-index", std::to_string(conflict.index)}})
         << element("h3", {}, text(heading))
         << element("p", {{"class", "verdict"}},
                    text(winner + " wins it (" + (conflict.chosen ? "chosen" : "the last in the order") + ")."))
         << "\n";
    const double span = spanOf(conflict);
    for (const StackPageSide& side : conflict.sides) {
        page << startTag("div", {{"class", side.wins ? "side wins" : "side"}})
             << element("h4", {}, text(side.patch + (side.wins ? ": wins" : ": loses")));
        // Sides of 2 s and 4 s give a span of 4 and shares of 0.5 and 1. A side without measures
        // takes the full width, as does every side when the span is 0, which cannot be a divisor.
        const double share = side.sound.measures && span > 0 ? side.sound.measures->seconds / span : 1.0;
        writeSound(page, side.sound, "entry " + entryNumber(conflict.index) + " of " + side.patch, {}, SoundsPlacement {}, share);
        page << figuresTable(side.sound) << "</div>\n";
    }
    page << "</section>\n";
}

} // namespace

void renderStackPage(const StackPage& stack, PageSink& page)
{
    const std::string name = nameOf(stack.game);
    page << pageStart(name + ": stack of mods") << "<header>\n" << element("p", {{"class", "kind"}}, "Stack of mods")
         << element("h1", {}, text(name)) << "\n"
         << element("p", {{"class", stack.conflicts.empty() ? "verdict" : "verdict flagged"}},
                    text(counted(stack.patches.size(), "patch", "patches") + " on its base (" + shortSha256(stack.baseSha256) +
                         "), " + counted(stack.conflicts.size(), "conflict", "conflicts") + "."))
         << "\n<h2>Patches</h2>\n" << patchesTable(stack) << "</header>\n<main>\n<h2>Conflicts</h2>\n";
    if (stack.conflicts.empty())
        page << element("p", {}, "No two patches put different sounds into one entry.") << "\n";
    for (const StackPageConflict& conflict : stack.conflicts)
        writeConflict(conflict, page);
    page << "</main>\n" << pageEnd();
}
