/*
 * Runs a test object inside the editor's application and gives the tests a window to drive and
 * inspect. runUiTests prepares the environment, then the application and the prompter, and only
 * then starts the tests, so a ShownWindow can exist only within that call. Building one creates
 * both forms and looks up their parts by object name; the lookups borrow pointers that die with
 * the forms. windowsLeftOpen then tells a test's cleanup what is still on screen.
 */
#include "UiFixtures.h"

#include "ModalScript.h"

#include "ui/Application.h"
#include "ui/FileDrop.h"
#include "ui/QtPrompter.h"

#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTemporaryDir>

QListView* iconViewOf(const TListView* list) { return child<QListView>(list, "tlvMainIcons"); }

QTreeView* reportViewOf(const TListView* list) { return child<QTreeView>(list, "tlvMainReport"); }

QStandardItemModel* itemsOf(const TListView* list) { return qobject_cast<QStandardItemModel*>(iconViewOf(list)->model()); }

int runUiTests(QObject& tests, int argc, char** argv)
{
    qputenv("SDL_AUDIODRIVER", "dummy");
    // Settings, caches and state (a file dialog's history, for one) go to folders of this run,
    // never into the home of whoever runs the tests.
    QTemporaryDir ownFolders;
    // Each variable gets a subfolder named after itself, such as XDG_CONFIG_HOME under the
    // temporary folder. They are set before the application exists, so nothing it starts sees the
    // real ones. ownFolders is declared first and therefore removed only after the application is
    // gone.
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(folder, (ownFolders.path() + QLatin1Char('/') + QLatin1String(folder)).toLocal8Bit());
    // Qt takes the options it knows, such as -platform, out of argc and argv, so qExec below sees
    // only the rest.
    ZumelApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zumel"));
    QtPrompter prompter;
    installPrompter(&prompter);
    int failed = QTest::qExec(&tests, argc, argv);
    // The prompter is a local, so its pointer is withdrawn before it goes out of scope.
    installPrompter(nullptr);
    return failed;
}

QStringList windowsLeftOpen()
{
    QStringList open;
    // Qt lists hidden top-level widgets too, and the Properties dialog is normally one, hence the
    // visibility check.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            open << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle());
    if (QWidget* modal = QApplication::activeModalWidget())
        open << QStringLiteral("modal ") + modal->windowTitle();
    return open;
}

// The members are initialised in declaration order before this body runs: image is built from
// entries and path from dir, so reordering them in the struct would break the write.
ArchiveOnDisk::ArchiveOnDisk() { fixtures::writeFile(path, image); }

// The window must have built its children already. A part that is missing or of another type ends
// the run inside child(), so these pointers need no null checks.
MainForm::MainForm(const QObject* window)
    : tlvMain(child<TListView>(window, "tlvMain")), ToolBar1(child<QToolBar>(window, "ToolBar1")),
      tmiNew(child<QAction>(window, "tmiNew")), tmiOpen(child<QAction>(window, "tmiOpen")),
      tmiSave(child<QAction>(window, "tmiSave")), tmiSaveAs(child<QAction>(window, "tmiSaveAs")),
      tmiClose(child<QAction>(window, "tmiClose")), tmiExit(child<QAction>(window, "tmiExit")),
      Exportselected1(child<QAction>(window, "Exportselected1")), Exportall1(child<QAction>(window, "Exportall1")),
      tmiPlay(child<QAction>(window, "tmiPlay")), tmiExport(child<QAction>(window, "tmiExport")),
      tmiProperties(child<QAction>(window, "tmiProperties")), btnOpen(child<QAction>(window, "btnOpen")),
      btnSave(child<QAction>(window, "btnSave")), btnSaveAs(child<QAction>(window, "btnSaveAs")),
      btnBigIcons(child<QAction>(window, "btnBigIcons")), btnSmallIcons(child<QAction>(window, "btnSmallIcons")),
      btnList(child<QAction>(window, "btnList")), btnReport(child<QAction>(window, "btnReport")),
      btnProperties(child<QAction>(window, "btnProperties"))
{
}

InfoForm::InfoForm(const QObject* dialog)
    : pgcMain(child<QTabWidget>(dialog, "pgcMain")), tbsProperties(child<QWidget>(dialog, "tbsProperties")),
      grpInfo(child<QGroupBox>(dialog, "grpInfo")), grpStats(child<QGroupBox>(dialog, "grpStats")),
      Label3(child<QLabel>(dialog, "Label3")), Label5(child<QLabel>(dialog, "Label5")),
      Label7(child<QLabel>(dialog, "Label7")), lblSize(child<QLabel>(dialog, "lblSize")),
      lblOffset(child<QLabel>(dialog, "lblOffset")), lblSample(child<QLabel>(dialog, "lblSample")),
      lblChannels(child<QLabel>(dialog, "lblChannels")), lblFormatTag(child<QLabel>(dialog, "lblFormatTag")),
      lblHeaderLength(child<QLabel>(dialog, "lblHeaderLength")),
      txtSourceFile(child<QLineEdit>(dialog, "txtSourceFile")), txtDesc(child<QLineEdit>(dialog, "txtDesc")),
      btnOK(child<QPushButton>(dialog, "btnOK")), btnCancel(child<QPushButton>(dialog, "btnCancel")),
      btnApply(child<QPushButton>(dialog, "btnApply")), btnLoadWAV(child<QPushButton>(dialog, "btnLoadWAV")),
      btnPlay(child<QPushButton>(dialog, "btnPlay"))
{
}

// window and info are declared before the two part structs, so both forms exist when their
// children are looked up. Only the main window is shown.
ShownWindow::ShownWindow()
    : window(new TfrmMain), info(new TfrmInfo), mainForm(std::make_unique<MainForm>(window)),
      infoForm(std::make_unique<InfoForm>(info))
{
    window->show();
    activate();
}

QLabel* ShownWindow::statusPanel(int index) const
{
    return child<QLabel>(window, QStringLiteral("StatusPanel%1").arg(index).toLatin1().constData());
}

TFileDrop* ShownWindow::fileDrop() const { return child<TFileDrop>(window, "tfdMainDrop"); }

void ShownWindow::activate() const
{
    // Keyboard shortcuts go to the application's active window, which follows the platform's.
    window->activateWindow();
    // Activation arrives through the event loop, so this waits for it. A timeout only warns, and
    // the test goes on to fail at its own checks if its keys go nowhere.
    if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == window; }))
        qWarning("the main window did not become active");
}

ShownWindow::~ShownWindow()
{
    // The part structs are destroyed after this body, when their pointers already dangle, but they
    // own nothing and never follow them.
    delete info;
    delete window;
}

// Returns at the first trace found, so one message may hide others. drsArchive must not be null
// once the list is empty.
QString ShownWindow::archiveShown() const
{
    if (list()->Count() != 0)
        return QStringLiteral("the list holds %1 items").arg(list()->Count());
    if (drsArchive->Active())
        return QStringLiteral("the archive is open");
    for (QAction* command : {form().tmiSave, form().tmiSaveAs, form().tmiClose, form().btnSave, form().btnSaveAs,
                             form().btnProperties})
        if (command->isEnabled())
            return command->objectName() + QStringLiteral(" is enabled");
    if (!panel0().isEmpty())
        return QStringLiteral("panel 0 says ") + panel0();
    if (QApplication::overrideCursor())
        return QStringLiteral("the hourglass shows");
    return {};
}

QString ShownWindow::openFromMenu(const std::string& path) const
{
    ModalScript script;
    script.file(QStringLiteral("Open"), qpath(path));
    form().tmiOpen->trigger();
    return script.pending().join(QStringLiteral(", "));
}

void ShownWindow::select(std::initializer_list<int> rows) const
{
    // Select without Clear adds to the selection: rows 0 and 2, then a second call with 5, leave
    // all three selected.
    for (int row : rows)
        iconViewOf(list())->selectionModel()->select(itemsOf(list())->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
