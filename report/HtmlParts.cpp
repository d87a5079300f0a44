/*
 * Supplies the building blocks of the report pages: the frame with its style sheet, tables of
 * facts and figures, lists of flags, and the section of an entry with its waveform and player.
 * Small parts are returned as Html for the caller to place, while a sound goes straight to the
 * sink, since its bytes may be embedded. Some parts only open an element and rely on the caller to
 * close it: pageStart needs pageEnd, and sectionStart needs a closing section tag. Links and
 * sections meet through the ids that anchorOf makes.
 */
#include "report/HtmlParts.h"

#include "archive/EntryNumbers.h"
#include "platform/Words.h"
#include "judge/Figures.h"
#include "report/Waveform.h"

#include <cmath>

namespace {

// Kept as an array, not a pointer, because Html converts only from literal arrays; pageStart puts
// it into the page unescaped. The class names are a contract with the markup: renaming one here or
// there silently drops its style. Colours go through the variables at the top, which the dark
// scheme redefines, so a new colour needs a value in both. The five rows of .pair and the span of
// 5 in .side belong together: they line up the parts of two sounds side by side.
constexpr const char Style[] = R"(
:root { color-scheme: light dark; --ink: #1d1d22; --paper: #fdfdfb; --muted: #55555f; --line: #c8c8d0;
  --wave: #2f64b5; --flag: #b3261e; --apart: #b5540f; --changed: #6b3fa0; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e8e8ec; --paper: #16161a; --muted: #a8a8b2; --line: #45454f; --wave: #7aa7f0;
    --flag: #ff8a80; --apart: #ffb170; --changed: #c9a3f5; } }
body { font: 15px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--paper);
  margin: 0 auto; max-width: 72rem; padding: 1rem 1.5rem 3rem; }
h1 { font-size: 1.6rem; margin: 0.2rem 0 0.8rem; overflow-wrap: anywhere; }
h2 { font-size: 1.25rem; margin: 1.6rem 0 0.6rem; border-bottom: 1px solid var(--line); }
h3 { font-size: 1.1rem; margin: 0 0 0.5rem; }
h4 { font-size: 1rem; margin: 0 0 0.4rem; color: var(--muted); }
a { color: var(--wave); }
.kind { color: var(--muted); margin: 0; }
.verdict { font-size: 1.15rem; font-weight: 600; padding: 0.6rem 0.8rem; border-left: 4px solid var(--wave); }
.verdict.flagged { border-left-color: var(--flag); }
table { border-collapse: collapse; }
th, td { text-align: left; padding: 0.15rem 1rem 0.15rem 0; vertical-align: top; }
th { font-weight: 600; }
.changes { min-width: 36rem; }
.changes td, .changes th { border-bottom: 1px solid var(--line); }
.changes tr.flagged th, .changes tr.flagged td { color: var(--flag); }
.changes tr.flagged th { border-left: 3px solid var(--flag); padding-left: 0.4rem; }
.changes .sign { color: var(--flag); }
.unseen { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); white-space: nowrap; }
code { overflow-wrap: anywhere; }
.entry { border-top: 1px solid var(--line); padding: 1rem 0; }
.flagged > h3::after { content: " \2691"; color: var(--flag); }
.flags { color: var(--flag); padding-left: 1.2rem; margin: 0.3rem 0 0.6rem; }
.flags a { color: inherit; }
.sound { margin: 0.4rem 0 0.6rem; }
.waveform { display: block; width: 100%; height: 4.5rem; margin-bottom: 0.3rem; }
.waveform .envelope { stroke: var(--wave); stroke-width: 2; fill: none; }
.waveform .zero { stroke: var(--muted); stroke-width: 0.6; stroke-dasharray: 3 3; }
.waveform .clipped { stroke: var(--flag); stroke-width: 2; }
.drawn { color: var(--muted); font-size: 0.85rem; margin: 0 0 0.3rem; }
.spectrogram { display: block; width: 100%; max-width: 28rem; height: auto; }
.spectrogram image { image-rendering: pixelated; }
.spectrogram .tick { stroke: var(--paper); stroke-width: 0.6; stroke-dasharray: 2 2; }
.spectrogram .label { fill: var(--muted); font-size: 9px; text-anchor: end; dominant-baseline: middle; }
figure { margin: 0.4rem 0 0.8rem; }
figcaption { color: var(--muted); font-size: 0.9rem; }
.scroll { overflow-x: auto; }
.chart { display: block; width: 100%; min-width: 40rem; height: auto; }
.chart rect { fill: var(--wave); }
.chart rect.apart { fill: var(--apart); }
.chart rect.changed { fill: var(--changed); }
.chart .sign { fill: var(--apart); }
.chart .was { stroke: var(--ink); stroke-width: 2; }
.chart .tick { stroke: var(--line); stroke-width: 0.5; }
.chart .label { fill: var(--muted); font-size: 10px; }
.chart .median { stroke: var(--ink); stroke-width: 1; stroke-dasharray: 4 3; }
.chart a:focus-visible rect { stroke: var(--ink); stroke-width: 2; }
.none { color: var(--muted); font-style: italic; }
.pair { display: grid; grid-template-columns: 1fr 1fr; grid-template-rows: repeat(5, auto); column-gap: 1.5rem; }
.side { display: grid; grid-row: span 5; grid-template-rows: subgrid; align-content: start; }
.summary { white-space: pre-wrap; font-size: 0.9rem; }
audio { width: 100%; max-width: 28rem; }
a:focus-visible, audio:focus-visible, summary:focus-visible { outline: 2px solid var(--wave); outline-offset: 2px; }
@media (max-width: 40rem) { body { padding: 0.6rem 0.8rem 2rem; } .pair { display: block; } .side { display: block; }
  header.review { display: flex; flex-direction: column; } header.review > .lead { order: -2; }
  header.review > .flags-part { order: -1; }
  .changes { min-width: 0; } .changes, .changes tbody, .changes tr, .changes th, .changes td { display: block; }
  .changes thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); }
  .changes tr { border-bottom: 1px solid var(--line); padding: 0.4rem 0; }
  .changes td, .changes th { border: 0; padding: 0.05rem 0; }
  .changes td::before { content: attr(data-label) ": "; font-weight: 600; } }
@media print { body { max-width: none; } audio { display: none; } .entry { break-inside: avoid; } }
)";

// The figures as data attributes of the entry's section, for scripts that read the page.
std::vector<Attribute> figureAttributes(const EntryReport& entry)
{
    // The index is given even when the entry has no figures, so a script can still identify the
    // section.
    std::vector<Attribute> attributes = {{"data-index", std::to_string(entry.index)}};
    const std::optional<SoundMeasures>& sound = entry.measures;
    if (!sound || !sound->hasFigures())
        return attributes;
    // A figure that is NaN or infinite gets no attribute at all, so a script finds it absent
    // instead of reading a word where it expects a number. Missing optional figures are passed as
    // NaN to take the same way out.
    auto add = [&attributes](std::string_view name, double value, int decimals) {
        if (std::isfinite(value))
            attributes.push_back({name, fixedText(value, decimals)});
    };
    // Lengths are whole milliseconds here: 1.25 s becomes 1250.
    add("data-duration-ms", sound->seconds * 1000, 0);
    add("data-loudness", sound->loudness.value_or(NAN), 2);
    add("data-sample-peak", sound->samplePeak, 2);
    add("data-true-peak", sound->truePeak.value_or(NAN), 2);
    add("data-clipped", double(sound->clippedSamples), 0);
    // A share of full scale, not a percentage: an offset of 0.0125 is written with four decimals
    // here, while figuresTable shows it as 1.25%.
    add("data-dc-offset", sound->dcOffset, 4);
    add("data-leading-ms", sound->leadingSilence * 1000, 0);
    add("data-trailing-ms", sound->trailingSilence * 1000, 0);
    return attributes;
}

// Writes one of three things: a sentence when the browser could not play the sound, an audio
// element that links to a file, or one that carries the bytes itself. `linkedName` is used only
// for the link.
void writePlayer(PageSink& page, const EntryReport& entry, const std::string& label, const std::string& linkedName,
                 const SoundsPlacement& sounds)
{
    // Tested before the placement, so an unplayable sound is neither linked nor embedded.
    if (!entry.playable()) {
        page << element("p", {{"class", "none"}}, "No player: browsers play WAV files of PCM or floats only.");
        return;
    }
    if (!sounds.embedded) {
        // urlPath encodes each segment but keeps the slash between folder and file, so a # in the
        // folder's name does not cut the address short.
        page << element("audio", {{"controls", ""}, {"preload", "metadata"}, {"aria-label", "Play " + label},
                                  {"src", urlPath(sounds.folder + "/" + linkedName)}});
        return;
    }
    // The sound is streamed into its attribute: Base64 needs no escaping.
    page << R"(<audio controls preload="metadata" aria-label=")" << text("Play " + label)
         << R"(" src="data:audio/wav;base64,)";
    // The src attribute is still open here, and its closing quote comes with the next write;
    // anything written in between would become part of the data. Base64 makes four characters of
    // every three bytes, a reason to stream it.
    page.writeBase64(entry.bytes, entry.size);
    page << "\"></audio>";
}

} // namespace

// Leaves body and html open for pageEnd to close. The title is escaped because it can hold a file
// name; the style sheet goes in as markup.
Html pageStart(const std::string& title)
{
    return Html("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n") +
           element("title", {}, text(title)) + "\n" + element("style", {}, Style) + "\n</head>\n<body>\n";
}

Html pageEnd() { return "</body>\n</html>\n"; }

// The one source of an entry's id: sectionStart sets it and entryLink points to it, so both change
// together.
std::string anchorOf(int index) { return "entry-" + entryNumber(index); }

Html entryLink(int index) { return element("a", {{"href", "#" + anchorOf(index)}}, text("Entry " + entryNumber(index))); }

// Names and values arrive as Html, so the caller has already escaped them; they are not escaped
// again here.
Html rowsTable(const char* className, const std::vector<std::pair<Html, Html>>& rows)
{
    Html body;
    for (const auto& [name, value] : rows)
        body += element("tr", {}, element("th", {{"scope", "row"}}, name) + element("td", {}, value)) + "\n";
    return element("table", {{"class", className}}, element("tbody", {}, body)) + "\n";
}

std::vector<std::pair<Html, Html>> factRows(const ArchiveFacts& facts)
{
    // The two answers for "Canonical" are each wrapped in Html because literals of different
    // lengths in a conditional decay to pointers, which Html does not accept.
    return {
        {"File", text(facts.path)},
        {"Size", text(std::to_string(facts.size) + " bytes")},
        {"SHA-256", element("code", {}, text(facts.sha256))},
        {"Canonical", facts.canonical ? Html("yes") : Html("no")},
    };
}

// Format and size are given for every entry; the rows between them appear only when the sound has
// figures. A file that cannot be decoded thus gets a table of two rows.
Html figuresTable(const EntryReport& entry)
{
    std::vector<std::pair<Html, Html>> rows = {{"Format", text(entry.wav.riffWave ? entry.wav.formatText() : "not a WAV file")}};
    if (const auto& sound = entry.measures; sound && sound->hasFigures()) {
        // Inserted between the format and the size, in the order the reader sees them. A true peak
        // that was not measured and the clipping of float samples are put in words, so that
        // neither looks like a measured zero.
        rows.insert(rows.end(), {
            {"Duration", text(secondsText(sound->seconds))},
            {"Loudness", text(lufsText(sound->loudness))},
            {"Sample peak", text(dbfsText(sound->samplePeak))},
            {"True peak", text(sound->truePeak ? dbfsText(*sound->truePeak) : "not measured")},
            {"Clipped samples", text(sound->floating ? "none: floats do not clip" : std::to_string(sound->clippedSamples))},
            {"DC offset", text(fixedText(sound->dcOffset * 100, 2) + "% of full scale")},
            {"Leading silence", text(secondsText(sound->leadingSilence))},
            {"Trailing silence", text(secondsText(sound->trailingSilence))},
        });
    }
    rows.push_back({"Size", text(std::to_string(entry.size) + " bytes")});
    return rowsTable("figures", rows);
}

// The list for the whole archive: each item links to its entry, which entryFlags leaves out
// because its list already stands inside the entry's section.
Html flagsList(const std::vector<AudioFlag>& flags)
{
    // The sentence names what was looked for, one phrase for each FlagKind; a new kind needs a
    // phrase here too.
    if (flags.empty())
        return element("p", {}, "None: no entry is clipped, over full scale, off-centre, silent, cut short, apart in "
                                "loudness, unmeasurable, strange or no WAV file.") + "\n";
    Html items;
    for (const AudioFlag& flag : flags)
        items += element("li", {}, entryLink(flag.index) + ": " + text(flag.text)) + "\n";
    return element("ul", {{"class", "flags"}}, "\n" + items) + "\n";
}

Html entryFlags(const EntryReport& entry)
{
    // Empty markup, so an entry without flags shows no empty list.
    if (entry.flags.empty())
        return {};
    Html items;
    for (const AudioFlag& flag : entry.flags)
        items += element("li", {}, text(flag.text));
    return element("ul", {{"class", "flags"}, {"aria-label", "Flags"}}, items) + "\n";
}

// Opens the section and writes its heading; the caller adds the content and the closing tag. The
// heading's id is the section's id with "-title" added, and aria-labelledby names it, so a screen
// reader announces the section by its heading.
Html sectionStart(const EntryReport& entry, bool flagged, const std::string& heading, const char* headingTag)
{
    std::vector<Attribute> attributes = {{"class", flagged ? "entry flagged" : "entry"},
                                         {"id", anchorOf(entry.index)},
                                         {"aria-labelledby", anchorOf(entry.index) + "-title"}};
    // The loop keeps the returned vector alive while its attributes are moved out. Their names are
    // views of literals, so they stay valid once it is gone.
    for (Attribute& figure : figureAttributes(entry))
        attributes.push_back(std::move(figure));
    return startTag("section", attributes) + "\n" +
           element(headingTag, {{"id", anchorOf(entry.index) + "-title"}}, text(heading)) + "\n";
}

// Writes the waveform, or a sentence saying why there is none, and then the player, inside one
// div. The two are decided separately: a sound without figures has no waveform, yet still gets a
// player if browsers can play it.
void writeSound(PageSink& page, const EntryReport& entry, const std::string& label, const std::string& linkedName,
                const SoundsPlacement& sounds, double span)
{
    page << startTag("div", {{"class", "sound"}});
    if (entry.measures && entry.measures->hasFigures()) {
        const SoundMeasures& sound = *entry.measures;
        // The description gives the length and the channels in words, for readers who cannot see
        // the picture; `span` is passed on unchanged.
        const WaveformPicture picture =
            waveformPicture(sound, "Waveform of " + label + ": " + secondsText(sound.seconds) + ", " +
                                       (sound.channels == 1 ? "1 channel" : std::to_string(sound.channels) + " channels"),
                            span);
        page << picture.svg;
        if (!picture.drawnAs.empty())
            page << element("p", {{"class", "drawn"}}, text("Waveform " + picture.drawnAs));
    } else {
        // Measures without figures mean that the file was decoded but its samples are unusable; no
        // measures mean that it was not decoded.
        page << element("p", {{"class", "none"}}, entry.measures ? Html("No waveform: its samples are no sound.")
                                                                 : Html("No waveform: not a WAV file that can be decoded."));
    }
    writePlayer(page, entry, label, linkedName, sounds);
    page << "</div>\n";
}
