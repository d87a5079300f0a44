#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the editor's command line asks for: a file to open at start-up, or, for --help,
// --version or an option it does not know, a text to print and an exit status instead of a
// window. It is read before the application exists, so that printing needs no display.
struct CommandLine {
    QString file;                  // the first argument; further ones are ignored
    std::optional<int> exitStatus; // set when the program prints `text` and ends
    QString text;
};

CommandLine parseCommandLine(const QStringList& arguments);

// The program's arguments as file names are decoded, the program's own name first.
QStringList argumentsOf(int argc, char** argv);
