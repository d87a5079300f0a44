#pragma once

// What the window tests share: the application object, an archive file on disk, and a window.

#include "tests/fixtures/Fixtures.h"
#include "ui/Info.h"
#include "ui/ListView.h"
#include "ui/Main.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

class TFileDrop;

// The child of `parent` with that object name and type; a missing one ends the test run, since
// every test relies on the forms' names.
template <class T>
T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// The list's views and the model they share, found by the names the list gives its views.
QListView* iconViewOf(const TListView* list);
QTreeView* reportViewOf(const TListView* list);
QStandardItemModel* itemsOf(const TListView* list);

// The main window's parts that the tests use, found by the names the form gives them.
struct MainForm {
    explicit MainForm(const QObject* window);
    TListView* tlvMain;
    QToolBar* ToolBar1;
    QAction *tmiNew, *tmiOpen, *tmiSave, *tmiSaveAs, *tmiClose, *tmiExit, *Exportselected1, *Exportall1;
    QAction *tmiPlay, *tmiExport, *tmiProperties;
    QAction *btnOpen, *btnSave, *btnSaveAs, *btnBigIcons, *btnSmallIcons, *btnList, *btnReport, *btnProperties;
};

// The Properties dialog's parts that the tests use, found the same way.
struct InfoForm {
    explicit InfoForm(const QObject* dialog);
    QTabWidget* pgcMain;
    QWidget* tbsProperties;
    QGroupBox *grpInfo, *grpStats;
    QLabel *Label3, *Label5, *Label7, *lblSize, *lblOffset, *lblSample, *lblChannels, *lblFormatTag, *lblHeaderLength;
    QLineEdit *txtSourceFile, *txtDesc;
    QPushButton *btnOK, *btnCancel, *btnApply, *btnLoadWAV, *btnPlay;
};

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
    const MainForm& form() const { return *mainForm; }
    TListView* list() const { return mainForm->tlvMain; }
    const InfoForm& dialog() const { return *infoForm; }
    QLabel* statusPanel(int index) const;
    QProgressBar* progressBar() const { return child<QProgressBar>(window, "pbProgress"); }
    QMenu* contextMenu() const { return child<QMenu>(window, "popContext"); }
    TFileDrop* fileDrop() const;
    // Selects the items of `rows`, as a click with Ctrl held would.
    void select(std::initializer_list<int> rows) const;
    QString panel0() const { return statusPanel(0)->text(); }
    TfrmMain* window;
    TfrmInfo* info;

private:
    std::unique_ptr<MainForm> mainForm;
    std::unique_ptr<InfoForm> infoForm;
};
