#pragma once

// What the window tests share: the application object, an archive file on disk, and a window.

#include "tests/fixtures/Fixtures.h"
#include "ui/Info.h"
#include "ui/ListView.h"
#include "ui/Main.h"
#include "ui_Info.h"
#include "ui_Main.h"

#include <QLabel>
#include <QString>
#include <QtTest>

// Runs the test object in the editor's own application, with the Qt prompts installed.
int runUiTests(QObject& tests, int argc, char** argv);

// The top-level windows and modal boxes still open, for each test's cleanup to find none.
QStringList windowsLeftOpen();

inline QString qpath(const std::string& path) { return QString::fromStdString(path); }

// A folder holding a sample archive, sounds.drs, made from the fixture builders.
struct ArchiveOnDisk {
    ArchiveOnDisk();
    fixtures::TempDir dir;
    std::vector<fixtures::Bytes> entries = fixtures::sampleEntries();
    fixtures::Bytes image = fixtures::makeDrs(entries);
    std::string path = dir.file("sounds.drs");
};

// A shown main window and the hidden Properties dialog, freed at the end of the test.
struct ShownWindow {
    ShownWindow();
    ~ShownWindow();
    void activate() const;
    // Empty when no archive shows, as after a failed open: an empty list, the file commands off,
    // the bracket closed; otherwise what still shows.
    QString archiveShown() const;
    // Opens `path` through File, Open; empty when it did, otherwise the dialogs still awaited.
    QString openFromMenu(const std::string& path) const;
    TfrmMain* operator->() const { return window; }
    Ui::TfrmMain& form() const { return window->form(); }
    TListView* list() const { return window->form().tlvMain; }
    Ui::TfrmInfo& dialog() const { return info->form(); }
    // Selects the items of `rows`, as a click with Ctrl held would.
    void select(std::initializer_list<int> rows) const;
    QString panel0() const { return window->statusPanel(0)->text(); }
    TfrmMain* window;
    TfrmInfo* info;
};
