/*
 * Drives the main window through its actions, keys and mouse, and checks the list, caption, status
 * panels and the files written. A typical test makes an ArchiveOnDisk and then a ShownWindow, so
 * the window is destroyed before the files it works on. Answers to modal dialogs are queued in a
 * ModalScript before the action that opens them, because trigger() returns only when they are
 * closed. drsArchive gives direct access to the open archive, for changes that need no dialog and
 * for checks behind the list.
 */
#include "Dragging.h"
#include "ModalScript.h"
#include "UiFixtures.h"

#include "platform/Exception.h"
#include "platform/SoundOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <csignal>
#include <sys/resource.h>

using namespace fixtures;

namespace {

// Counts the paint events a widget receives once counting is on.
struct PaintCounter : QObject {
    // Only watches: the filter returns false, so the widget still gets the event and paints as
    // usual.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The condition adds 1 for a paint while counting is on, and 0 otherwise.
        count += counting && event->type() == QEvent::Paint;
        return false;
    }
    // Off at first, so that paints from before the measured stretch are left out.
    bool counting = false;
    int count = 0;
};

// The threads of this process that SDL runs for an open audio device, by their ids.
QStringList audioThreads()
{
    // Linux lists each thread as a folder named by its id, with the thread's name in `comm`. Equal
    // results from two calls therefore mean that the same thread is still running.
    QStringList threads;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread may end between the listing and this read; its file then fails to open and the
        // thread is skipped.
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("SDLAudio"))
            threads << task;
    }
    return threads;
}

// Replaces sound `index` of the open archive with a WAV file of `wav`'s bytes written beside the
// archive, as the Properties dialog would, and rebuilds the directory as the window does after it.
void replaceSound(const ArchiveOnDisk& archive, int index, const Bytes& wav)
{
    // The same name serves for each call: the entry keeps a copy of the bytes, so overwriting the
    // file later does not change a sound loaded before.
    std::string path = archive.dir.file("replacement.wav");
    writeFile(path, wav);
    drsArchive->Sounds(index)->LoadFromWAVFile(path);
    // This refills the list, which also clears its selection, so tests select rows after a
    // replacement and not before.
    drsArchive->RebuildDirectory();
}

// Lowers the file size limit for as long as it lives, so that writes past `bytes` fail as on a full disk.
struct FileSizeLimit {
    // The limit holds for the whole process, so while this object lives it applies to any file a
    // test writes, not only to the archive.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process when a write passes the limit. Ignored, the
        // write fails with an error that the program can report.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. The hard limit stays, since an ordinary process that
        // lowered it could not raise it again in the destructor.
        rlimit lowered {bytes, saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    // The limits found at construction, put back by the destructor.
    rlimit saved {};
};

// The columns are the caption, the size, the sampling rate and the description.
QStringList rowTexts(TListView* list, int row)
{
    QStringList texts;
    for (int column = 0; column < 4; ++column)
        texts << itemsOf(list)->item(row, column)->text();
    return texts;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and fails it if a window or a dialog is still open.
    void cleanup() { QCOMPARE(windowsLeftOpen(), QStringList()); }

    void startsWithTheFormsSettingsAndTheFileCommandsDisabled()
    {
        ShownWindow window;
        auto& form = window.form();
        // The caption has three forms: "Zumel!" at the start, "Zumel - " and the file name after
        // an open, and plain "Zumel" after a close.
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel!"));
        QCOMPARE(window->size(), QSize(544, 375));
        QVERIFY(!window->windowIcon().isNull());
        for (QAction* off : {form.btnSave, form.btnSaveAs, form.btnProperties, form.tmiSave, form.tmiSaveAs,
                             form.tmiClose, form.tmiNew, form.Exportselected1, form.Exportall1, form.tmiExport})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        // Play and Properties in the menu are enabled even without an archive, unlike the
        // Properties button; without a selection they simply do nothing.
        for (QAction* on : {form.tmiOpen, form.btnOpen, form.tmiExit, form.tmiPlay, form.tmiProperties,
                            form.btnBigIcons, form.btnSmallIcons, form.btnList, form.btnReport})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        QCOMPARE(form.tmiSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(window.list()->Count(), 0);
        QCOMPARE(window.list()->ViewStyle(), vsIcon);
        QCOMPARE(window.panel0(), QString());
        QCOMPARE(window.progressBar()->value(), 0);

        // The tool bar: eight pictures and two separators, in order.
        QStringList order;
        for (QAction* action : form.ToolBar1->actions())
            order << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        QCOMPARE(order, QStringList({"btnOpen", "btnSave", "btnSaveAs", "|", "btnProperties", "|", "btnBigIcons",
                                     "btnSmallIcons", "btnList", "btnReport"}));
        for (QAction* action : form.ToolBar1->actions())
            QVERIFY(action->isSeparator() || !action->icon().isNull());
        QCOMPARE(form.ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);

        QStringList menu;
        for (QAction* action : window.contextMenu()->actions())
            menu << action->text();
        QCOMPARE(menu, QStringList({"P&lay...", "&Export...", "&Properties..."}));

    }

    // Each file dialog is made when first used, so that none holds up the window's start.
    void fileDialogsAreMadeOnFirstUseWithTheirTitlesFiltersAndFolder()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QVERIFY(!window->findChild<QFileDialog*>(QStringLiteral("todOpen")));
        QVERIFY(!window->findChild<QFileDialog*>(QStringLiteral("todSave")));
        QStringList shown;
        // Notes how the dialog is set up and then cancels it, which lets the waiting trigger()
        // return without opening or saving anything.
        auto describe = [&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            shown << dialog->objectName() << dialog->windowTitle() << dialog->nameFilters()
                  << QDir(dialog->directory()).absolutePath();
            dialog->reject();
        };
        ModalScript script;
        script.on(QStringLiteral("Open"), describe);
        window.form().tmiOpen->trigger();
        QVERIFY(script.done());
        // Save As is disabled until an archive is open, so one is opened before its dialog can be
        // looked at.
        QCOMPARE(window.openFromMenu(archive.path), QString());
        script.on(QStringLiteral("Save"), describe);
        window.form().tmiSaveAs->trigger();
        QVERIFY(script.done());
        // Written in the same absolute form as the dialogs' folders, so that the texts can be
        // compared.
        const QString temporary = QDir(QDir::tempPath()).absolutePath();
        QCOMPARE(shown, QStringList({"todOpen", "Open", "DRS Files (*.drs)", temporary, "todSave", "Save",
                                     "DRS files (*.drs)", temporary}));
    }

    void fileCommandsDoNothingWithoutAnArchive()
    {
        ShownWindow window;
        ModalScript script; // would record any box or dialog that showed
        QTest::keyClick(window.window, Qt::Key_S, Qt::ControlModifier);
        for (QAction* action : {window.form().btnSave, window.form().btnSaveAs, window.form().btnProperties})
            action->trigger();
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(window.panel0(), QString());
    }

    void openFromTheMenuFillsTheListAndNamesTheFileInTheCaption()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QStringList whileLoading;
        connect(window.progressBar(), &QProgressBar::valueChanged, [&](int value) {
            // The status text and the cursor are taken at the first step of the load; both are
            // back to normal when openFromMenu returns.
            if (value == 1)
                whileLoading << window.panel0() << (QApplication::overrideCursor() ? "wait" : "none");
        });
        QCOMPARE(window.openFromMenu(archive.path), QString());

        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
        QCOMPARE(whileLoading, QStringList({"Loading...", "wait"}));
        QCOMPARE(window.list()->Count(), 144);
        TWAVStream* entry = drsArchive->Sounds(7);
        // The caption of an entry fresh from the archive is its index, and its description is
        // empty.
        QCOMPARE(rowTexts(window.list(), 7),
                 QStringList({"7", qpath(entry->SizeText()), qpath(entry->SampleRateText()), QString()}));
        QVERIFY(window.form().tmiSave->isEnabled() && window.form().btnProperties->isEnabled());
        QCOMPARE(window.panel0(), QString());
        QVERIFY(!QApplication::overrideCursor());
    }

    void theProgressBarClimbsTo98AndRestsAt0()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QList<int> values;
        connect(window.progressBar(), &QProgressBar::valueChanged, [&](int value) { values << value; });
        QCOMPARE(window.openFromMenu(archive.path), QString());
        // valueChanged is sent only when the value really changes, so setting 0 on a bar that
        // shows 0 is not seen.
        QCOMPARE(values.first(), 1); // 0 was already shown
        QCOMPARE(*std::max_element(values.begin(), values.end()), 98);
        QCOMPARE(values.last(), 0);
        QCOMPARE(window.progressBar()->value(), 0);

        // While the archive loads, the bar repaints at least once, at the end, and never more
        // than once a frame.
        PaintCounter paints(window.progressBar());
        QElapsedTimer loading;
        connect(window.progressBar(), &QProgressBar::valueChanged, [&] {
            // The second load's first step starts the count and the clock, which leaves out the
            // paints of the first load.
            if (!paints.counting) {
                paints.counting = true;
                loading.start();
            }
        });
        QCOMPARE(window.openFromMenu(archive.path), QString());
        QVERIFY(paints.count >= 1);
        // A frame is taken as 16 ms, with two paints to spare: a load of 160 ms may repaint the
        // bar at most 2 + 10 = 12 times.
        QVERIFY2(paints.count <= 2 + loading.elapsed() / 16, qPrintable(QString::number(paints.count)));

        // The bar sits one pixel inside its panel on every side.
        QLabel* panel = window.statusPanel(1);
        // The layout settles only while events are processed, so the geometry is waited for; a
        // panel 125 wide leaves the bar 123.
        QTRY_COMPARE(window.progressBar()->geometry(), panel->rect().adjusted(1, 1, -1, -1));
        QCOMPARE(panel->width(), 125);
        QCOMPARE(window.statusPanel(0)->width(), 100);
    }

    void cancellingTheOpenDialogChangesNothing()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        // A refill would clear the selection, so finding row 3 still selected shows that the list
        // was not touched.
        window.select({3});
        ModalScript script;
        // An empty path cancels the dialog.
        script.file(QStringLiteral("Open"), QString());
        window.form().tmiOpen->trigger();
        QVERIFY(script.done());
        QVERIFY(drsArchive->Active());
        QCOMPARE(window.list()->SelectedRow(), 3);
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
    }

    void openingAgainAsksAboutChangesAndReadsTheFileAfresh_data()
    {
        QTest::addColumn<bool>("save");
        // The value says both which button is pressed and whether the replacement is expected in
        // the file.
        QTest::newRow("Yes saves") << true;
        QTest::newRow("No drops the changes") << false;
    }
    void openingAgainAsksAboutChangesAndReadsTheFileAfresh()
    {
        QFETCH(bool, save);
        ArchiveOnDisk archive;
        Bytes replacement = makeToneWav(8000, 2, 50);
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        drsArchive->Sounds(2)->SetDescription("x");
        // Two changes are made: the sound can be saved, while the description cannot and is gone
        // after either answer.
        replaceSound(archive, 2, replacement);
        QCOMPARE(window.panel0(), QStringLiteral("Modified"));

        ModalScript script;
        // The question about changes comes after the file has been chosen, so cancelling the
        // dialog would not raise it.
        script.file(QStringLiteral("Open"), qpath(archive.path));
        script.box(QStringLiteral("Confirm"), save ? QMessageBox::Yes : QMessageBox::No);
        window.form().tmiOpen->trigger();
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
        QCOMPARE(script.shown, QStringList{"Confirm: Save changes before closing?"});
        // The same path is read again, so the replacement is there exactly when it was saved.
        QCOMPARE(entryBytes(*drsArchive->Sounds(2)) == replacement, save);
        QCOMPARE(itemsOf(window.list())->item(2, 3)->text(), QString()); // descriptions are not saved
        QVERIFY(!drsArchive->Modified());
    }

    // However the file arrives (File, Open, a drop on the list, the command line), a failed open
    // shows why, closes what was open and leaves an empty list; the caption stays as it was.
    void aFailedOpenShowsWhyAndLeavesAnEmptyList_data()
    {
        // `arrival` picks the way the file is opened, `name` the file in the temporary folder, and
        // %1 in `message` stands for its full path.
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("menu: too short") << "menu" << "short.drs" << "Cannot open %1: it is shorter than 1804 bytes.";
        QTest::newRow("menu: data past the end") << "menu" << "damaged.drs"
                                                 << "Cannot open %1: entry 000 lies past the end of the file.";
        QTest::newRow("menu: a WAV file") << "menu" << "sound.drs"
                                          << "Cannot open %1: not a DRS sound archive (it is a WAV file)";
        QTest::newRow("drop: a folder") << "drop" << "folder" << "No such file: %1.";
        QTest::newRow("drop: too short") << "drop" << "short.drs" << "Cannot open %1: it is shorter than 1804 bytes.";
        QTest::newRow("command line: missing") << "command line" << "missing.drs" << "No such file: %1.";
    }
    void aFailedOpenShowsWhyAndLeavesAnEmptyList()
    {
        QFETCH(QString, arrival);
        QFETCH(QString, name);
        QFETCH(QString, message);
        ArchiveOnDisk archive;
        // 100 bytes, well below the 1804 an archive needs.
        writeFile(archive.dir.file("short.drs"), Bytes(100, 1));
        Bytes damaged = archive.image;
        // Entry 0 gets a value of 1 << 30, about a thousand million, which reaches far past the
        // end of this small image. The rest of the archive stays intact, so one bad record is
        // enough to refuse the file.
        writeRecord(damaged, 0, {5000, 1804, 1 << 30});
        writeFile(archive.dir.file("damaged.drs"), damaged);
        writeFile(archive.dir.file("sound.drs"), makeToneWav(22050, 1, 2000));
        std::filesystem::create_directory(archive.dir.file("folder"));
        const QString path = qpath(archive.dir.file(name.toStdString()));
        ShownWindow window;

        ModalScript script;
        if (arrival == "menu") {
            // A good archive is opened first, so that the failed open has something to close. The
            // command line case starts with an empty window instead.
            QCOMPARE(window.openFromMenu(archive.path), QString());
            script.file(QStringLiteral("Open"), path).box(QStringLiteral("Zumel"));
            window.form().tmiOpen->trigger();
        } else if (arrival == "drop") {
            QVERIFY(dropOnList(window, {qpath(archive.path)}));
            script.box(QStringLiteral("Zumel"));
            QVERIFY(dropOnList(window, {path}));
        } else {
            script.box(QStringLiteral("Zumel"));
            window->openFromCommandLine(path);
        }
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
        // The whole list is compared: exactly one box, with no question or second message beside
        // it.
        QCOMPARE(script.shown, QStringList {"Zumel: " + message.arg(path)});
        QCOMPARE(window.archiveShown(), QString());
        // The caption still names the archive that was closed, or keeps its starting form when
        // none had been opened.
        QCOMPARE(window->windowTitle(), arrival == "command line" ? QStringLiteral("Zumel!") : QStringLiteral("Zumel - sounds.drs"));
    }

    void saveWritesInPlaceAndClearsModified()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        Bytes replacement = makeToneWav(11025, 1, 77);
        // Entry 0 is replaced by 77 frames of 16 bits: 154 bytes of samples and a header of 44.
        replaceSound(archive, 0, replacement);
        QCOMPARE(window.panel0(), QStringLiteral("Modified"));

        QStringList whileSaving;
        connect(window.progressBar(), &QProgressBar::valueChanged, [&](int value) {
            if (value == 1)
                whileSaving << window.panel0();
        });
        window.activate(); // the offscreen platform leaves no window active after a dialog
        // Saves by the shortcut, which shows no dialog, so no script is needed.
        QTest::keyClick(window.window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(whileSaving, QStringList{"Saving..."});
        QCOMPARE(window.panel0(), QString());
        QVERIFY(!drsArchive->Modified());
        // Read back from the disk, not from the open archive, to prove that the bytes were
        // written.
        QCOMPARE(entryBytes(readFile(archive.path), 0), replacement);
        QVERIFY(!QApplication::overrideCursor());
    }

    void saveAsWritesAnotherFileAndKeepsCaptionAndState()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        // Marks the archive as modified without changing anything that is saved, which is why the
        // copy can equal the original image below.
        drsArchive->Sounds(1)->SetDescription("kept in memory");
        std::string copy = archive.dir.file("copy.drs");

        ModalScript script;
        script.file(QStringLiteral("Save"), qpath(copy)).box(QStringLiteral("Information"));
        window.form().btnSaveAs->trigger();
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
        QCOMPARE(script.shown, QStringList{"Information: File save as " + qpath(copy) + " successfully."});
        QCOMPARE(readFile(copy), archive.image);
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
        // Saving a copy does not count as saving the open archive, so the change is still pending.
        QVERIFY(drsArchive->Modified());
        QCOMPARE(window.panel0(), QString()); // the bracket's close empties it
    }

    void aFailedSaveShowsInvalidWriteAndKeepsEverything()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        // 50000 frames of two 16-bit channels make 200044 bytes with the header, so the archive
        // outgrows the limit set next.
        replaceSound(archive, 0, makeToneWav(44100, 2, 50000));

        // Set after the replacement has been written, so that only saves can meet it, and kept to
        // the end of the test so that the two later attempts fail as well.
        FileSizeLimit limit(archive.image.size());
        ModalScript script;
        QString text, details;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // The box exists only while it is shown, so its parts are copied out before OK is clicked
        // and checked afterwards.
        script.on(QStringLiteral("Zumel"), [&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            text = box->text();
            details = box->detailedText();
            icon = box->icon();
            buttons = box->standardButtons();
            clickLater(box->button(QMessageBox::Ok));
        });
        window.form().tmiSave->trigger();
        QVERIFY(script.done());
        // The box of the failure keeps its text, title, icon and one OK button; the system's reason
        // is its detailed text.
        QCOMPARE(text, QStringLiteral("Invalid write."));
        QCOMPARE(details, QStringLiteral("File too large"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(drsArchive->Active() && drsArchive->Modified());
        // The failed save must leave the old archive byte for byte as it was.
        QCOMPARE(readFile(archive.path), archive.image);
        QCOMPARE(window.panel0(), QString());
        QVERIFY(!QApplication::overrideCursor());

        // Closing asks, the save fails again: the archive and its list stay.
        ModalScript closing;
        // Two boxes follow each other: the question, answered with Yes, and then the message of
        // the save that this starts.
        closing.box(QStringLiteral("Confirm"), QMessageBox::Yes).box(QStringLiteral("Zumel"));
        window.form().tmiClose->trigger();
        QVERIFY(closing.done());
        QVERIFY(drsArchive->Active());
        QCOMPARE(window.list()->Count(), 144);
        QVERIFY(window.form().tmiClose->isEnabled());
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));

        // Closing the window fails the same way and the window stays open.
        ModalScript exiting;
        exiting.box(QStringLiteral("Confirm"), QMessageBox::Yes).box(QStringLiteral("Zumel"));
        window.form().tmiExit->trigger();
        QVERIFY(exiting.done());
        QVERIFY(window->isVisible());
        // The window cancelled its own closing, so the archive with the unsaved change must still
        // be there.
        QVERIFY(drsArchive && drsArchive->Active());
    }

    void twoWindowsEachKeepTheirOwnArchive()
    {
        ArchiveOnDisk archive, other;
        ShownWindow first;
        QCOMPARE(first.openFromMenu(archive.path), QString());
        {
            // Lives only inside this block: the second window is gone before the checks on the
            // first begin.
            ShownWindow second;
            QCOMPARE(second.openFromMenu(other.path), QString());
        }
        // Closing the second window must not close or empty the archive of the first.
        QCOMPARE(first.list()->Count(), 144);
        first.activate();
        QTest::keyClick(first.window, Qt::Key_S, Qt::ControlModifier);
        // Saving an archive without changes gives back the very same bytes.
        QCOMPARE(readFile(archive.path), archive.image);
        QVERIFY(!QApplication::overrideCursor());
    }

    void propertiesDoesNothingWithoutItsDialog()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        delete window.info;
        // Cleared as well, so that Properties finds no dialog instead of a pointer to a deleted
        // one.
        window.info = nullptr;
        window.select({2});
        ModalScript script; // would record any box or dialog that showed
        window.form().tmiProperties->trigger();
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(window.list()->Count(), 144);
    }

    void closeEmptiesTheListAndResetsTheCaption()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        // The change is there only to raise the question; answering No lets the close go on
        // without writing.
        drsArchive->Sounds(1)->SetDescription("dropped");
        ModalScript script;
        script.box(QStringLiteral("Confirm"), QMessageBox::No);
        window.form().tmiClose->trigger();
        QVERIFY(script.done());
        QCOMPARE(window.list()->Count(), 0);
        // Without the exclamation mark that the caption has before a first open.
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel"));
        QVERIFY(!window.form().tmiSave->isEnabled() && !window.form().btnProperties->isEnabled());
        QCOMPARE(readFile(archive.path), archive.image);
    }

    void closingTheWindowAsksAboutChangesAndClosesEitherWay_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void closingTheWindowAsksAboutChangesAndClosesEitherWay()
    {
        QFETCH(bool, save);
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        replaceSound(archive, 5, makeToneWav(8000, 1, 9));

        ModalScript script;
        script.box(QStringLiteral("Confirm"), save ? QMessageBox::Yes : QMessageBox::No);
        // close() returns true only if the window agreed to close, which both answers must lead
        // to.
        QVERIFY(window->close());
        QVERIFY(script.done());
        QVERIFY(!drsArchive);
        QCOMPARE(window.list()->Count(), 0); // no item outlives the archive
        // The file differs from the first image exactly when the answer was Yes.
        QCOMPARE(readFile(archive.path) != archive.image, save);
    }

    void playActsOnTheFirstSelectedItemUnderTheHourglass()
    {
        ArchiveOnDisk archive;
        // Entry 4 holds no bytes: playing it fails, which shows which entry played.
        std::vector<Bytes> entries = archive.entries;
        entries[4].clear();
        writeFile(archive.path, makeDrs(entries));
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        // Puts "Modified" in the panel as a marker: a Play that really runs empties it, and one
        // that does nothing leaves it.
        drsArchive->Sounds(8)->SetDescription("x");
        QCOMPARE(window.panel0(), QStringLiteral("Modified"));

        // No selection: Play and Properties do nothing.
        ModalScript none; // would record any box or dialog that showed
        window.form().tmiPlay->trigger();
        window.form().tmiProperties->trigger();
        QVERIFY(none.shown.isEmpty());
        QCOMPARE(window.panel0(), QStringLiteral("Modified"));

        // Entry 4 is neither the first nor the last given here. The first selected item is the one
        // highest in the list, not the one selected first.
        window.select({9, 4, 6});
        QCOMPARE(window.list()->SelectedRow(), 4);
        ModalScript script;
        script.box(QStringLiteral("Zumel"));
        window.form().tmiPlay->trigger();
        QVERIFY(script.done());
        // The message can only come from the empty entry 4; 9 and 6 still hold playable sounds.
        QCOMPARE(script.shown, QStringList{"Zumel: Invalid WAV file."});
        QVERIFY(!QApplication::overrideCursor());

        // A playable sound by double-click; the bracket's close empties "Modified".
        iconViewOf(window.list())->selectionModel()->clearSelection();
        QListView* view = iconViewOf(window.list());
        // The position is asked from the view, so the double-click lands on row 2 wherever the
        // layout has put it.
        QRect item = view->visualRect(itemsOf(window.list())->index(2, 0));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(window.panel0(), QString());
        QVERIFY(!QApplication::overrideCursor());
    }

    // After a Play the device stays open for the next, which starts at once on it; once the editor
    // is idle the device closes and SDL's audio thread ends, as if it had never played.
    void theAudioDeviceClosesOnceTheEditorIsIdle()
    {
        closeSoundOutput(); // an earlier test's device, with whatever driver it had
        // SDL reads this when its audio starts, so it must be set before the first Play; the dummy
        // driver needs no sound card.
        qputenv("SDL_AUDIODRIVER", "dummy");
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        window.select({2});
        window.form().tmiPlay->trigger();
        // Taken right after Play returns, while the device is still open.
        const QStringList playing = audioThreads();
        QCOMPARE(playing.size(), 1);
        window.form().tmiPlay->trigger();
        QCOMPARE(audioThreads(), playing); // the same device, not a new one
        // The device closes from the event loop some time later, so the check is repeated for up
        // to three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(audioThreads().isEmpty(), 3000);
        qunsetenv("SDL_AUDIODRIVER");
    }

    void viewStylesShareOneSelectionAndSurviveARefill()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        TListView* list = window.list();
        // The window starts with big icons, so they come last here; each trigger then really
        // changes the style.
        const std::tuple<QAction*, TViewStyle, QListView::ViewMode, QListView::Flow> styles[] = {
            {window.form().btnSmallIcons, vsSmallIcon, QListView::ListMode, QListView::LeftToRight},
            {window.form().btnList, vsList, QListView::ListMode, QListView::TopToBottom},
            {window.form().btnBigIcons, vsIcon, QListView::IconMode, QListView::LeftToRight},
        };
        for (auto [button, style, mode, flow] : styles) {
            button->trigger();
            QCOMPARE(list->ViewStyle(), style);
            QCOMPARE(list->currentWidget(), iconViewOf(list));
            QCOMPARE(iconViewOf(list)->viewMode(), mode);
            QCOMPARE(iconViewOf(list)->flow(), flow);
            QCOMPARE(iconViewOf(list)->iconSize(), QSize(32, 32));
            QVERIFY(!iconViewOf(list)->viewport()->acceptDrops());
        }
        // Selected in the icon view and looked up in the report view below, which shows that both
        // share one selection.
        window.select({11});
        window.form().btnReport->trigger();
        QCOMPARE(list->ViewStyle(), vsReport);
        QCOMPARE(list->currentWidget(), reportViewOf(list));
        QVERIFY(reportViewOf(list)->selectionModel()->isRowSelected(11, {}));
        QCOMPARE(reportViewOf(list)->header()->count(), 4);
        QCOMPARE(itemsOf(list)->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Sampling"));

        // A width other than the starting 125, so that a refill that reset the columns would be
        // noticed.
        list->SetColumnWidth(0, 150);
        drsArchive->RebuildDirectory();
        QCOMPARE(list->ViewStyle(), vsReport);
        QCOMPARE(list->ColumnWidth(0), 150);
        QCOMPARE(list->SelectedRow(), -1); // a refill loses the selection
    }

    void resizingGivesTheDescriptionColumnTheRest()
    {
        ShownWindow window;
        TListView* list = window.list();
        QCOMPARE(list->ColumnWidth(0), 125);
        QCOMPARE(list->ColumnWidth(1), 75);
        QCOMPARE(list->ColumnWidth(2), 85);
        // 544 - 285 - 35 = 224: what the window's width leaves after the other columns and a fixed
        // 35.
        QCOMPARE(list->ColumnWidth(3), 544 - (125 + 75 + 85) - 35);
        list->SetColumnWidth(0, 200); // dragged by the user: counts from the next resize
        // Still 224: changing one column does not move the others until the window is resized.
        QCOMPARE(list->ColumnWidth(3), 224);
        window->resize(700, 400);
        // The new width of the first column counts now: 700 - 360 - 35 = 305.
        QTRY_COMPARE(list->ColumnWidth(3), 700 - (200 + 75 + 85) - 35);
        window->resize(300, 400);
        // 300 - 360 - 35 would be -95, so the width stops at 0.
        QTRY_COMPARE(list->ColumnWidth(3), 0);
    }

    void aCaptionEditedInPlaceChangesOnlyTheList()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QCOMPARE(window.openFromMenu(archive.path), QString());
        QStandardItem* caption = itemsOf(window.list())->item(3, 0);
        QVERIFY(caption->isEditable());
        // Only the first column can be edited; the others show what the archive holds.
        QVERIFY(!itemsOf(window.list())->item(3, 1)->isEditable());
        caption->setText(QStringLiteral("renamed"));
        // The edit stays in the list: the entry keeps its name, and the archive does not count as
        // modified.
        QCOMPARE(drsArchive->Sounds(3)->SourceFile(), std::string("3"));
        QVERIFY(!drsArchive->Modified());
        // A refill takes the captions from the archive again, so the edited text is lost.
        drsArchive->RebuildDirectory();
        QCOMPARE(itemsOf(window.list())->item(3, 0)->text(), QStringLiteral("3"));
    }
};

// Runs the tests above in the order in which the slots are declared, all in one process, so
// settings such as environment variables carry over from test to test.
int main(int argc, char** argv)
{
    MainWindowTest tests;
    return runUiTests(tests, argc, argv);
}

#include "MainWindowTest.moc"
