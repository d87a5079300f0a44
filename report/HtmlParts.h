#pragma once

// The parts both report pages are made of.

#include "report/HtmlPages.h"

#include <string>
#include <vector>

// From <!DOCTYPE html> to <body>, with the page's style; and the end of the page.
Html pageStart(const std::string& title);
Html pageEnd();

// "entry-017": the id of an entry's section.
std::string anchorOf(int index);
// "Entry 017", linked to its section.
Html entryLink(int index);

// A table of two columns, the first of headers: one row for each pair.
Html rowsTable(const char* className, const std::vector<std::pair<Html, Html>>& rows);
// An archive's facts as rows of such a table.
std::vector<std::pair<Html, Html>> factRows(const ArchiveFacts& facts);
// The entry's figures, as far as it could be measured.
Html figuresTable(const EntryReport& entry);
// A list of flags, each naming its entry with a link; or a sentence saying there is none.
Html flagsList(const std::vector<AudioFlag>& flags);
// The flags of one entry, or nothing.
Html entryFlags(const EntryReport& entry);
// The start of an entry's section, with its figures as data attributes for scripts.
Html sectionStart(const EntryReport& entry, bool flagged, const std::string& heading, const char* headingTag = "h3");

// The waveform and the player of an entry; `label` names it ("entry 017, old"), `linkedName` is
// its file in the sounds folder ("old/017.wav"). The embedded sound is streamed into the page.
void writeSound(PageSink& page, const EntryReport& entry, const std::string& label, const std::string& linkedName,
                const SoundsPlacement& sounds, double span);
