// The editor's command line and its standard shortcuts.

#include "ModalScript.h"
#include "UiFixtures.h"
#include "ui/CommandLine.h"

using namespace fixtures;

namespace {

// Checks parseCommandLine through a table of argument lists, then drives a real main window
// through opening a file at start-up and the Ctrl+O, Ctrl+W and Ctrl+Q shortcuts. Tests that need
// a file declare the ArchiveOnDisk before the ShownWindow, so that it outlives the window using
// it. Qt Test calls cleanup after each test and each table row, so a window left open fails the
// row that left it.
class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(windowsLeftOpen(), QStringList()); }

    void theCommandLineNamesAFileOrAsksToPrint_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("exitStatus"); // -1: the window starts
        QTest::addColumn<QString>("printed");
        QTest::newRow("nothing") << QStringList {"zumel"} << QString() << -1 << QString();
        QTest::newRow("a file") << QStringList {"zumel", "a.drs"} << "a.drs" << -1 << QString();
        QTest::newRow("a second file is ignored") << QStringList {"zumel", "a.drs", "b.drs"} << "a.drs" << -1 << QString();
        // The value "xcb" has to be consumed with its option; otherwise it would be the first
        // positional argument and be taken for the file.
        QTest::newRow("Qt's own option") << QStringList {"zumel", "-platform", "xcb", "a.drs"} << "a.drs" << -1 << QString();
        QTest::newRow("help") << QStringList {"zumel", "--help"} << QString() << 0 << "Usage: ";
        QTest::newRow("version") << QStringList {"zumel", "--version"} << QString() << 0 << "Zumel ";
        QTest::newRow("-V, as zumel-cli takes it") << QStringList {"zumel", "-V"} << QString() << 0 << "Zumel ";
        QTest::newRow("-v") << QStringList {"zumel", "-v"} << QString() << 0 << "Zumel ";
        QTest::newRow("unknown option") << QStringList {"zumel", "--bogus", "a.drs"} << QString() << 2 << "Unknown option 'bogus'.";
    }
    void theCommandLineNamesAFileOrAsksToPrint()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(int, exitStatus);
        QFETCH(QString, printed);
        CommandLine command = parseCommandLine(arguments);
        QCOMPARE(command.file, file);
        // An unset status becomes -1, so one int column covers both starting the window and ending
        // with 0 or 2.
        QCOMPARE(command.exitStatus.value_or(-1), exitStatus);
        // Only the beginning is compared, which leaves the version number and the help's wording
        // free to change.
        QVERIFY2(command.text.startsWith(printed), qPrintable(command.text));
    }

    void aFileNamedAtStartUpOpensAsFileOpenWould()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        window->openFromCommandLine(qpath(archive.path));
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
        QCOMPARE(window.list()->Count(), 144);
        QVERIFY(window.form().tmiSave->isEnabled());
    }

    void ctrlOOpensCtrlWClosesAndCtrlQExits()
    {
        ArchiveOnDisk archive;
        ShownWindow window;
        // The dialog's answer is prepared before the key press, because the press itself runs the
        // command and the next line already expects the dialog to be over.
        ModalScript opening;
        opening.file(QStringLiteral("Open"), qpath(archive.path));
        QTest::keyClick(window.window, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(opening.done());
        QCOMPARE(window.list()->Count(), 144);

        window.activate(); // the offscreen platform leaves no window active after a dialog
        QTest::keyClick(window.window, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(window.archiveShown(), QString());
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel"));

        QTest::keyClick(window.window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
        QVERIFY(!drsArchive);
    }

    void ctrlWDoesNothingWhileCloseIsDisabled()
    {
        ShownWindow window;
        ModalScript script; // would record any box or dialog that showed
        QTest::keyClick(window.window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(script.shown.isEmpty());
        // A fresh window's title ends in an exclamation mark, while a close that really ran leaves
        // plain "Zumel", so this tells an ignored shortcut from one that closed.
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel!"));
        QVERIFY(window->isVisible());
    }
};

} // namespace

int main(int argc, char** argv)
{
    StartUpTest tests;
    return runUiTests(tests, argc, argv);
}

#include "StartUpTest.moc"
