#pragma once

#include <string>
#include <string_view>

// Bytes from a file or a file name made safe to print and to put in JSON: printable ASCII and
// valid UTF-8 text stay as they are; control characters (C0, DEL, C1) and bytes that are not
// UTF-8 become \xNN, so that no file can send a terminal a control sequence or break a JSON
// document.
std::string printableText(std::string_view bytes);
