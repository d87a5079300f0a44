#include "ModalScript.h"
#include "UiFixtures.h"

#include "platform/Exception.h"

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

// Opens `path` through File, Open; `script` answers what comes after the dialog.
void openFromMenu(ShownWindow& window, const std::string& path, ModalScript& script)
{
    script.file(QStringLiteral("Open"), qpath(path));
    window.form().tmiOpen->trigger();
}

void openFromMenu(ShownWindow& window, const std::string& path)
{
    ModalScript script;
    openFromMenu(window, path, script);
    QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
}

// Lowers the file size limit for as long as it lives, so that writes past `bytes` fail as on a full disk.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered {bytes, saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    rlimit saved {};
};

QStringList rowTexts(TListView* list, int row)
{
    QStringList texts;
    for (int column = 0; column < 4; ++column)
        texts << list->model()->item(row, column)->text();
    return texts;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheFormsSettingsAndTheFileCommandsDisabled()
    {
        ShownWindow window;
        auto& form = window.form();
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel!"));
        QCOMPARE(window->size(), QSize(544, 375));
        QVERIFY(!window->windowIcon().isNull());
        for (QAction* off : {form.btnSave, form.btnSaveAs, form.btnProperties, form.tmiSave, form.tmiSaveAs,
                             form.tmiClose, form.tmiNew, form.Exportselected1, form.Exportall1, form.tmiExport})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        for (QAction* on : {form.tmiOpen, form.btnOpen, form.tmiExit, form.tmiPlay, form.tmiProperties,
                            form.btnBigIcons, form.btnSmallIcons, form.btnList, form.btnReport})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        QCOMPARE(form.tmiSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(window.list()->Count(), 0);
        QCOMPARE(window.list()->ViewStyle(), vsIcon);
        QCOMPARE(window.panel0(), QString());
        QCOMPARE(window->progressBar()->value(), 0);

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
        for (QAction* action : window->contextMenu()->actions())
            menu << action->text();
        QCOMPARE(menu, QStringList({"P&lay...", "&Export...", "&Properties..."}));

        QCOMPARE(window->openDialog()->windowTitle(), QStringLiteral("Open"));
        QCOMPARE(window->openDialog()->nameFilters(), QStringList{"DRS Files (*.drs)"});
        QCOMPARE(window->saveDialog()->windowTitle(), QStringLiteral("Save"));
        QCOMPARE(window->saveDialog()->nameFilters(), QStringList{"DRS files (*.drs)"});
        QCOMPARE(window->openDialog()->directory().absolutePath(), QDir(QDir::tempPath()).absolutePath());
    }

    void fileCommandsDoNothingWithoutAnArchive()
    {
        ShownWindow window;
        ModalScript script;
        script.box(QStringLiteral("Zumel"));
        QTest::keyClick(window.window, Qt::Key_S, Qt::ControlModifier);
        for (QAction* action : {window.form().btnSave, window.form().btnSaveAs, window.form().btnProperties})
            action->trigger();
        QTest::qWait(50);
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(window.panel0(), QString());
    }

    void openFromTheMenuFillsTheListAndNamesTheFileInTheCaption()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QStringList whileLoading;
        connect(window->progressBar(), &QProgressBar::valueChanged, [&](int value) {
            if (value == 1)
                whileLoading << window.panel0() << (QApplication::overrideCursor() ? "wait" : "none");
        });
        openFromMenu(window, archive.path);

        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
        QCOMPARE(whileLoading, QStringList({"Loading...", "wait"}));
        QCOMPARE(window.list()->Count(), 144);
        TWAVStream* entry = drsArchive->Sounds(7);
        QCOMPARE(rowTexts(window.list(), 7),
                 QStringList({"7", qpath(entry->SizeText()), qpath(entry->SampleRateText()), QString()}));
        QCOMPARE(window.list()->EntryAt(7), entry);
        QVERIFY(window.form().tmiSave->isEnabled() && window.form().btnProperties->isEnabled());
        QCOMPARE(window.panel0(), QString());
        QVERIFY(!QApplication::overrideCursor());
    }

    void theProgressBarClimbsTo98AndRestsAt0()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        QList<int> values;
        connect(window->progressBar(), &QProgressBar::valueChanged, [&](int value) { values << value; });
        openFromMenu(window, archive.path);
        QCOMPARE(values.first(), 1); // 0 was already shown
        QCOMPARE(*std::max_element(values.begin(), values.end()), 98);
        QCOMPARE(values.last(), 0);
        QCOMPARE(window->progressBar()->value(), 0);

        // The bar sits one pixel inside its panel on every side.
        QLabel* panel = window->statusPanel(1);
        QTRY_COMPARE(window->progressBar()->geometry(), panel->rect().adjusted(1, 1, -1, -1));
        QCOMPARE(panel->width(), 125);
        QCOMPARE(window->statusPanel(0)->width(), 100);
    }

    void cancellingTheOpenDialogChangesNothing()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        openFromMenu(window, archive.path);
        window.list()->iconView()->selectionModel()->select(window.list()->model()->index(3, 0),
                                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ModalScript script;
        script.file(QStringLiteral("Open"), QString());
        window.form().tmiOpen->trigger();
        QVERIFY(script.done());
        QVERIFY(drsArchive->Active());
        QCOMPARE(window.list()->Selected(), drsArchive->Sounds(3));
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
    }

    void openingAgainAsksAboutChangesAndReadsTheFileAfresh_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Yes saves") << true;
        QTest::newRow("No drops the changes") << false;
    }
    void openingAgainAsksAboutChangesAndReadsTheFileAfresh()
    {
        QFETCH(bool, save);
        ArchiveOnDisk archive;
        std::string wav = archive.dir.file("replacement.wav");
        Bytes replacement = makeToneWav(8000, 2, 50);
        writeFile(wav, replacement);
        ShownWindow window;
        openFromMenu(window, archive.path);
        drsArchive->Sounds(2)->LoadFromWAVFile(wav);
        drsArchive->Sounds(2)->SetDescription("x");
        drsArchive->RebuildDirectory();
        QCOMPARE(window.panel0(), QStringLiteral("Modified"));

        ModalScript script;
        script.box(QStringLiteral("Confirm"), save ? QMessageBox::Yes : QMessageBox::No);
        openFromMenu(window, archive.path, script);
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
        QCOMPARE(script.shown, QStringList{"Confirm: Save changes before closing?"});
        QCOMPARE(entryBytes(*drsArchive->Sounds(2)) == replacement, save);
        QCOMPARE(window.list()->model()->item(2, 3)->text(), QString()); // descriptions are not saved
        QVERIFY(!drsArchive->Modified());
    }

    void aFailedOpenShowsWhyAndLeavesAnEmptyList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("not an archive") << "short.drs" << "Cannot open %1: it is shorter than 1804 bytes.";
        QTest::newRow("data past the end") << "damaged.drs" << "Cannot open %1: entry 0 lies past the end of the file.";
    }
    void aFailedOpenShowsWhyAndLeavesAnEmptyList()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ArchiveOnDisk archive;
        writeFile(archive.dir.file("short.drs"), Bytes(100, 1));
        Bytes damaged = archive.image;
        writeRecord(damaged, 0, {5000, 1804, 1 << 30});
        writeFile(archive.dir.file("damaged.drs"), damaged);
        QString path = qpath(archive.dir.file(name.toStdString()));
        ShownWindow window;
        openFromMenu(window, archive.path);

        ModalScript script;
        script.file(QStringLiteral("Open"), path).box(QStringLiteral("Zumel"));
        window.form().tmiOpen->trigger();
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
        QCOMPARE(script.shown, QStringList{"Zumel: " + message.arg(path)});
        QCOMPARE(window.list()->Count(), 0);
        QVERIFY(!drsArchive->Active());
        QVERIFY(!window.form().tmiSave->isEnabled() && !window.form().tmiClose->isEnabled());
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
        QCOMPARE(window.panel0(), QString());
        QVERIFY(!QApplication::overrideCursor());
    }
};

int main(int argc, char** argv)
{
    MainWindowTest tests;
    return runUiTests(tests, argc, argv);
}

#include "MainWindowTest.moc"
