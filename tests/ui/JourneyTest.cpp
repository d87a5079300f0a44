// The whole journey of a user, through the real widgets only: open by dropping, describe and
// replace a sound in the Properties dialog, save, reopen, save as.

#include "Dragging.h"
#include "ModalScript.h"
#include "UiFixtures.h"

#include <QListView>
#include <QStandardItemModel>

using namespace fixtures;

namespace {

// One long test in which each step builds on the state the last one left: the window, the archive
// file and the selected row are shared from start to end. The results are checked both in the list
// and in the files on disk.
class JourneyTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(windowsLeftOpen(), QStringList()); }

    void openDescribeReplaceSaveReopenAndSaveAs()
    {
        ArchiveOnDisk archive;
        std::string wav = archive.dir.file("bell.wav");
        Bytes bell = makeToneWav(22050, 2, 4000);
        writeFile(wav, bell);
        std::string copy = archive.dir.file("copy.drs");
        // A row away from the first, so that an action on the wrong entry shows up.
        const int row = 12;

        ShownWindow window;
        QVERIFY(dropOnList(window, {qpath(archive.path)}));
        QListView* view = iconViewOf(window.list());
        // The place to click is asked from the view, so the row is selected by a real mouse click
        // on its viewport and not by a call.
        QRect item = view->visualRect(itemsOf(window.list())->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(window.list()->SelectedRow(), row);

        auto& dialog = window.dialog();
        ModalScript script;
        // The steps are taken in this order: Properties opens and its load button is clicked, the
        // Open dialog gets the WAV file, and the second Properties step types the text and
        // confirms. They must be queued before the trigger, which returns only when the dialogs
        // are closed.
        script.on(QStringLiteral("Properties"), [&](QWidget*) { clickLater(dialog.btnLoadWAV); })
            .file(QStringLiteral("Open"), qpath(wav))
            .on(QStringLiteral("Properties"), [&](QWidget*) {
                QTest::mouseClick(dialog.txtDesc, Qt::LeftButton);
                QTest::keyClicks(dialog.txtDesc, QStringLiteral("church bell"));
                clickLater(dialog.btnOK);
            });
        window.form().btnProperties->trigger();
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
        // The loaded file's path replaces the number in the first column.
        QCOMPARE(itemsOf(window.list())->item(row, 0)->text(), qpath(wav));
        QCOMPARE(itemsOf(window.list())->item(row, 3)->text(), QStringLiteral("church bell"));
        QCOMPARE(window.panel0(), QStringLiteral("Modified"));

        // The shortcut reaches the window only while it is the active one, which it no longer is
        // after a dialog.
        window.activate();
        QTest::keyClick(window.window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(window.panel0(), QString());
        // No answer is scripted here: after the save there are no changes to ask about.
        window.form().tmiClose->trigger();
        QCOMPARE(window.list()->Count(), 0);

        // Reopen: the sound is the WAV file's bytes and every other entry is as it was.
        std::vector<Bytes> expected = archive.entries;
        // Only this entry differs from the archive as first written, so the comparison also
        // catches damage to its neighbours.
        expected[row] = bell;
        QVERIFY(dropOnList(window, {qpath(archive.path)}));
        QCOMPARE(entryBytes(*drsArchive->Sounds(row)), bell);
        QCOMPARE(itemsOf(window.list())->item(row, 3)->text(), QString()); // descriptions live in memory only
        QCOMPARE(directoryMismatch(readFile(archive.path), expected), std::string());

        ModalScript saving;
        saving.file(QStringLiteral("Save"), qpath(copy)).box(QStringLiteral("Information"));
        window.form().btnSaveAs->trigger();
        QVERIFY(saving.done());
        // The copy must hold the replaced sound too, just like the archive it was made from.
        QCOMPARE(directoryMismatch(readFile(copy), expected), std::string());
    }
};

} // namespace

int main(int argc, char** argv)
{
    JourneyTest tests;
    return runUiTests(tests, argc, argv);
}

#include "JourneyTest.moc"
