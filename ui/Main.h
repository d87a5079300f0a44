#pragma once

#include "archive/DRS.h"
#include "sound/WAVInfo.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <memory>

namespace Ui {
class TfrmMain;
}
class QFileDialog;
class QLabel;
class QMenu;
class QProgressBar;
class TFileDrop;

// The application's cursor: the hourglass while a command is busy, the default otherwise.
enum TCursor : std::int16_t { crDefault = 0, crHourGlass = -11 };

// The main window: the archive's list, menus, tool bar and status bar, and every command.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Opens the file named on the command line exactly as File, Open would, showing a failure
    // in the application's error box.
    void openFromCommandLine(const QString& fileName);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BusyBracket;

    // Handlers, reached through the form's menus, buttons, list and events. Each may raise; the
    // bindings hand failures to the default error handler.
    void FormCreate();
    void FormClose();
    void FormResize();
    void tlvMainDblClick();
    void tmiPlayClick();
    void tmiPropertiesClick();
    void tmiOpenClick();
    void tmiSaveClick();
    void tmiSaveAsClick();
    void tmiCloseClick();
    void tmiExitClick();
    void tfdMainDropDrop(TObject* Sender);
    void StatusBarDrawPanel(QWidget* StatusBar, int Panel, const QRect& Rect);

    void RefreshList(TObject* Sender);
    void ShowProgress(TObject* Sender, std::int32_t Index);
    void ShowModified(TObject* Sender);
    void EnableFileCommands(TObject* Sender);
    void DisableFileCommands(TObject* Sender);
    void SetBusy(const QString& Text, TCursor Cursor);

    // Closes the archive (offering to save), then opens `fileName` inside a busy bracket and names
    // it in the caption.
    void openArchive(const QString& fileName, const QString& busyText);
    void setFileCommandsEnabled(bool enabled);
    // Made on first use: see makeFileDialog.
    QFileDialog* openDialog();
    QFileDialog* saveDialog();
    // The entry of the first selected item, or nullptr.
    TWAVStream* selectedSound() const;
    void bind(QAction* action, void (TfrmMain::*handler)());
    void setUpToolPictures();
    void setUpStatusBar();
    // After Properties: says in the status bar's note when the entry now holds another format
    // than it did, which the list's texts may not show; clears the note otherwise.
    void noteFormatChange(int index, const WAVInfo& before, const TWAVStream& entry);
    void setUpCommands();
    void setUpDropTarget();

    std::unique_ptr<Ui::TfrmMain> ui;
    std::unique_ptr<TDRSObject> archive;
    QLabel* panels[3] {};
    QLabel* statusNote = nullptr; // beside the panels: what the window says beyond them
    QProgressBar* pbProgress = nullptr;
    QMenu* popContext = nullptr;
    QFileDialog* todOpen = nullptr;
    QFileDialog* todSave = nullptr;
    TFileDrop* tfdMainDrop = nullptr;
    static constexpr qint64 FrameMilliseconds = 16;
    QElapsedTimer progressPainted;
};

// Opens a busy bracket on construction and closes it on destruction, also when a failure passes.
class BusyBracket {
public:
    BusyBracket(TfrmMain& window, const QString& text);
    ~BusyBracket();
    BusyBracket(const BusyBracket&) = delete;
    BusyBracket& operator=(const BusyBracket&) = delete;

private:
    TfrmMain& window;
};

// The main window, set before its creation handler runs, and the archive it owns (not owned
// here: the window frees it).
extern TfrmMain* frmMain;
extern TDRSObject* drsArchive;
