/*
 * Drives the Properties dialog through the main window's commands and the dialog's own buttons,
 * and checks what reaches the entry, the list and the saved archive. Most tests open a fresh
 * archive through Editing; RuleCase adds a baseline of one entry, so that a test can tell whether
 * the dialog changed it. The steps of a ModalScript are set up before the command that opens the
 * dialog, because that command returns only when the dialog has closed. Results are therefore
 * checked either inside a step, while the dialog is up, or after the command returns.
 */
#include "ModalScript.h"
#include "UiFixtures.h"
#include "platform/SoundOutput.h"
#include "sound/WAVInfo.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStyleOptionGroupBox>
#include <QTabWidget>

#include <optional>

using namespace fixtures;

namespace {

const QString Properties = QStringLiteral("Properties");

// An open archive in a shown window, with a few WAV files beside it.
struct Editing {
    Editing()
    {
        writeFile(wav, replacement);
        // RIFX differs from RIFF in its last letter, so the file exists and can be read but is
        // refused as a WAV file.
        writeFile(notWav, Bytes{'R', 'I', 'F', 'X', 1, 2, 3, 4});
        // A failure to open stops the test here: QTest reports the exception.
        if (!window.openFromMenu(archive.path).isEmpty())
            throw std::runtime_error("the archive did not open");
    }
    // Opens Properties on the first selected item and runs the script's steps on the dialog;
    // empty when every step ran, otherwise the steps still awaited.
    QString properties(ModalScript& script)
    {
        // Blocks while the dialog is open; the script's steps run from the event loop inside this
        // call, so what is still pending afterwards was never reached.
        window.form().tmiProperties->trigger();
        return script.pending().join(QStringLiteral(", "));
    }
    // Looks the entry up in drsArchive, the archive the application has open, and not in the
    // copies kept in archive.entries.
    TWAVStream* entry(int index) const { return drsArchive->Sounds(index); }
    const InfoForm& dialog() const { return window.dialog(); }

    // The order of these members matters: wav and notWav take their paths from archive.dir, so
    // archive must be constructed first. The window comes last and so is destroyed first, while
    // the files still exist.
    ArchiveOnDisk archive;
    std::string wav = archive.dir.file("door.wav");
    Bytes replacement = makeToneWav(44100, 2, 3000);
    std::string notWav = archive.dir.file("notwav.wav");
    ShownWindow window;
};

// Counts the entry's change events while it lives.
struct ChangeSpy {
    // Takes the place of the handler already connected and passes each event on to it, so the
    // application still learns of the change while it is counted.
    explicit ChangeSpy(TWAVStream* entry) : entry(entry), connected(entry->OnChange)
    {
        // The handler holds this object's address, so a spy must stay where it was constructed;
        // RuleCase uses emplace for that reason.
        entry->OnChange = [this](TObject* sender) {
            ++changes;
            connected(sender);
        };
    }
    // Writes to the entry, so the spy has to go before the entry does.
    ~ChangeSpy() { entry->OnChange = connected; }
    TWAVStream* entry;
    TNotifyEvent connected;
    int changes = 0;
};

// A run of the dialog on entry 3, described "Door", whose bytes are the archive's own or, with
// `fromWavFile`, the editing WAV file's; it records the entry's changes.
struct RuleCase {
    explicit RuleCase(bool fromWavFile = false)
    {
        // The description and the optional load come before the spy and the baseline, so neither
        // counts as a change made by the dialog.
        entry->SetDescription("Door");
        if (fromWavFile)
            entry->LoadFromWAVFile(editing.wav);
        // Keeps the address of the entry's bytes and not a copy of them.
        bytesBefore = entry->Memory();
        sourceBefore = entry->SourceFile();
        spy.emplace(entry); // counts only what the dialog changes
        editing.window.select({3});
    }
    // Presses "...", chooses the editing WAV file and closes the dialog with `closer`; empty when
    // every step ran, otherwise the steps still awaited.
    QString chooseTheWavFileThen(QPushButton* closer)
    {
        ModalScript script;
        // Properties is expected twice, since it becomes the active modal window again once the
        // file dialog has closed. Steps are taken in order, so the second one waits until the file
        // step is done.
        script.on(Properties, [this](QWidget*) { clickLater(form.btnLoadWAV); })
            .file(QStringLiteral("Open"), qpath(editing.wav))
            .on(Properties, [closer](QWidget*) { clickLater(closer); });
        return editing.properties(script);
    }
    // Empty when the entry still holds the bytes and the name it held before the dialog.
    QString unchangedSound() const
    {
        // Compares addresses, so loading the same contents into another buffer also counts as a
        // replacement.
        if (entry->Memory() != bytesBefore)
            return QStringLiteral("the entry's bytes were replaced");
        if (entry->SourceFile() != sourceBefore)
            return QStringLiteral("the entry was renamed ") + qpath(entry->SourceFile());
        return {};
    }

    // The members below are initialised from editing and must follow it. Since spy is declared
    // later, it is destroyed earlier and puts the old handler back while the entry still exists.
    Editing editing;
    TWAVStream* entry = editing.entry(3);
    const std::uint8_t* bytesBefore = nullptr;
    std::string sourceBefore;
    std::optional<ChangeSpy> spy;
    const InfoForm& form = editing.dialog();
};

} // namespace

// QTest runs each private slot as a test, apart from cleanup and the slots ending in _data, which
// supply the rows for the test of the same name.
class PropertiesDialogTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this after each test, also after a failed one, so a window left open is reported
    // with the test that left it.
    void cleanup() { QCOMPARE(windowsLeftOpen(), QStringList()); }

    // Each box's caption sits on the frame's top line, and the first row, at the coordinates the
    // dialog was laid out with, stays clear of that line.
    void groupBoxCaptionsSitOnTheirFramesAndNoRowTouchesALine()
    {
        TfrmInfo info;
        InfoForm form(&info);
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        for (QGroupBox* box : {form.grpInfo, form.grpStats}) {
            // QGroupBox keeps its own initStyleOption protected, so the option is filled in by
            // hand. initFrom sets only what all widgets share; the title, the line width and the
            // sub-controls must be added for the style to work out the caption and frame.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect frame = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box);
            const QRect caption = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            // The caption must straddle the line: it starts above the frame's top and ends below
            // it.
            QVERIFY2(caption.top() < frame.top() && frame.top() < caption.bottom(), qPrintable(box->objectName()));
            // Only direct children are measured, because geometry() is relative to the parent and
            // the frame is in the box's coordinates. A deeper child would be compared in the wrong
            // system.
            for (QWidget* row : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(row->geometry().top() > frame.top() + 2, qPrintable(row->objectName()));
        }
        info.hide();
    }

    void theDialogIsLaidOutAsDesigned()
    {
        TfrmInfo info;
        InfoForm form(&info);
        QCOMPARE(info.windowTitle(), Properties);
        QCOMPARE(info.size(), QSize(339, 376));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(info.minimumSize(), info.maximumSize());
        QVERIFY(!(info.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(form.pgcMain->count(), 1);
        QCOMPARE(form.pgcMain->currentWidget(), form.tbsProperties);
        QCOMPARE(form.grpInfo->title(), QStringLiteral("Info"));
        QCOMPARE(form.grpStats->title(), QStringLiteral("Statistics"));
        QCOMPARE(form.Label5->text(), QStringLiteral("Source WAV:"));
        QCOMPARE(form.Label3->text(), QStringLiteral("Sample Rate:"));
        QCOMPARE(form.Label7->text(), QStringLiteral("Header length:"));
        QVERIFY(form.txtSourceFile->isReadOnly());
        QCOMPARE(form.txtDesc->maxLength(), 34);
        QCOMPARE(form.btnOK->geometry(), QRect(96, 344, 75, 25));
        QCOMPARE(form.btnLoadWAV->text(), QStringLiteral("..."));
        QCOMPARE(form.btnApply->text(), QStringLiteral("&Apply"));
        QVERIFY(!form.btnApply->isEnabled());
        // Qt makes a push button in a QDialog auto-default unless told otherwise, and Enter would
        // then press it.
        for (QPushButton* button : {form.btnOK, form.btnCancel, form.btnApply, form.btnLoadWAV, form.btnPlay})
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        // Tab moves Apply, Cancel, OK, the tab, Play, the source field, "...", Description; the
        // page control's tab is its tab bar.
        form.btnApply->setEnabled(true);
        info.show();
        QVERIFY(QTest::qWaitForWindowActive(&info));
        // The walk starts at Apply, which had to be enabled first: a disabled widget cannot take
        // the focus and Tab passes over it.
        form.btnApply->setFocus(Qt::OtherFocusReason);
        QStringList chain;
        // Each turn notes the focus before it presses Tab, so the first name is the starting
        // button and eight turns cover the eight stops.
        for (int step = 0; step < 8; ++step) {
            QWidget* focus = QApplication::focusWidget();
            chain << (focus && focus->parentWidget() == form.pgcMain ? form.pgcMain->objectName() : focus ? focus->objectName() : QString());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(chain, QStringList({"btnApply", "btnCancel", "btnOK", "pgcMain", "btnPlay", "txtSourceFile",
                                     "btnLoadWAV", "txtDesc"}));
        info.hide();

        // The file dialog is made when "..." is first pressed.
        QVERIFY(!info.findChild<QFileDialog*>(QStringLiteral("todOpen")));
        QStringList chooser;
        ModalScript choosing;
        // The step must reject the dialog itself, or the click below would not return.
        choosing.on(QStringLiteral("Open"), [&](QWidget* shown) {
            auto* dialog = qobject_cast<QFileDialog*>(shown);
            chooser << dialog->objectName() << dialog->nameFilters() << QDir(dialog->directory()).absolutePath();
            dialog->reject();
        });
        // A direct click is fine here, since the test is not inside a step; it returns when the
        // file dialog has closed.
        form.btnLoadWAV->click();
        QVERIFY(choosing.done());
        QCOMPARE(chooser, QStringList({"todOpen", "WAV files (*.wav)", QDir(QDir::tempPath()).absolutePath()}));
    }

    void showsTheSelectedEntryAndFirstFocusesCancel()
    {
        Editing editing;
        // The rows are given out of order on purpose: the dialog must show entry 7, the first
        // selected in list order, and not the one named first.
        editing.window.select({9, 7});
        ModalScript script;
        QStringList seen;
        // A failed check inside a step returns from the lambda alone, before the click that would
        // close the dialog. The script then closes the window after a while, since no step expects
        // it.
        script.on(Properties, [&](QWidget* dialog) {
            // The focus widget is only meaningful once the window is active.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            auto& form = editing.dialog();
            TWAVStream* entry = editing.entry(7);
            seen << form.lblSize->text() << form.lblOffset->text() << form.lblSample->text()
                 << form.lblChannels->text() << form.lblFormatTag->text() << form.lblHeaderLength->text()
                 << form.txtSourceFile->text() << form.txtDesc->text() << form.pgcMain->tabText(0)
                 << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            // The size is compared with the entry's own text here; the other fields are compared
            // with fixed texts after the dialog has closed.
            QCOMPARE(seen[0], qpath(entry->SizeText()));
            clickLater(child<QPushButton>(dialog, "btnCancel"));
        });
        QCOMPARE(editing.properties(script), QString());
        // An entry that was never replaced has its number as its source name, here 7, and the tab
        // shows the same name.
        QCOMPARE(seen.mid(1), QStringList({"0Kb", "44 kHz", "2", "PCM", "16 bytes", "7", "", "7", "btnCancel"}));
        QCOMPARE(editing.window.list()->SelectedRow(), -1); // the list was refilled
    }

    void replacingASoundAndDescribingItReachesTheListAndTheSavedFile()
    {
        Editing editing;
        editing.window.select({5});
        ModalScript script;
        script.on(Properties, [&](QWidget*) { clickLater(editing.dialog().btnLoadWAV); })
            .file(QStringLiteral("Open"), qpath(editing.wav))
            .on(Properties, [&](QWidget*) {
                // Choosing a file only fills in the field and enables Apply; the entry takes the
                // new sound when OK or Apply is pressed.
                QCOMPARE(editing.dialog().txtSourceFile->text(), qpath(editing.wav));
                QVERIFY(editing.dialog().btnApply->isEnabled());
                editing.dialog().txtDesc->setText(QStringLiteral("front door"));
                clickLater(editing.dialog().btnOK);
            });
        QCOMPARE(editing.properties(script), QString());

        TListView* list = editing.window.list();
        QCOMPARE(itemsOf(list)->item(5, 0)->text(), qpath(editing.wav));
        // The file has 44 + 3000 * 4 = 12044 bytes, and the whole-number division by 1000 gives 12
        // KB.
        QCOMPARE(itemsOf(list)->item(5, 1)->text(), QString::number(editing.replacement.size() / 1000) + " KB");
        QCOMPARE(itemsOf(list)->item(5, 2)->text(), QStringLiteral("44 kHz"));
        QCOMPARE(itemsOf(list)->item(5, 3)->text(), QStringLiteral("front door"));
        QCOMPARE(editing.window.panel0(), QStringLiteral("Modified"));
        QVERIFY(!editing.dialog().btnApply->isEnabled());
        // The tab shows the file name without its folder, while the list and the source field show
        // the whole path.
        QCOMPARE(editing.dialog().pgcMain->tabText(0), QStringLiteral("door.wav"));
        // Another format than the entry's goes in as it always did; the status bar's note says so,
        // beside the panels, which keep their texts.
        const WAVInfo before = inspectWAV(editing.archive.entries[5].data(), editing.archive.entries[5].size());
        // The old format comes from the bytes the archive was built with, because the open entry
        // already holds the new sound.
        QCOMPARE(child<QLabel>(editing.window.window, "StatusNote")->text(),
                 "Entry 005 now holds 44100 Hz, 2 channels, 16-bit PCM; it held " + qpath(before.formatText()));
        QCOMPARE(editing.window.statusPanel(2)->text(), QString());

        editing.window.form().tmiSave->trigger();
        // All entries are compared and only number 5 is swapped, so a save that disturbed a
        // neighbour would fail too.
        std::vector<Bytes> expected = editing.archive.entries;
        expected[5] = editing.replacement;
        QCOMPARE(directoryMismatch(readFile(editing.archive.path), expected), std::string());
    }

    void okWithNothingChangedChangesNothing()
    {
        // The entry already has a description, so this also shows that OK does not clear or
        // rewrite it.
        RuleCase rule;
        ModalScript script;
        script.on(Properties, [&](QWidget*) { clickLater(rule.form.btnOK); });
        QCOMPARE(rule.editing.properties(script), QString());
        QCOMPARE(rule.spy->changes, 0);
        QCOMPARE(rule.unchangedSound(), QString());
        QCOMPARE(rule.entry->Description(), std::string("Door"));
    }

    void aCaseOnlyChangeOfTheDescriptionCounts()
    {
        RuleCase rule;
        ModalScript script;
        script.on(Properties, [&](QWidget*) {
            // Only the case of the first letter differs from "Door", so a comparison that ignored
            // case would lose the edit.
            rule.form.txtDesc->setText(QStringLiteral("door"));
            clickLater(rule.form.btnOK);
        });
        QCOMPARE(rule.editing.properties(script), QString());
        QCOMPARE(rule.spy->changes, 1);
        QCOMPARE(rule.unchangedSound(), QString());
        QCOMPARE(rule.entry->Description(), std::string("door"));
    }

    void choosingTheSamePathAgainDoesNotReload()
    {
        // The entry was loaded from this very file beforehand, so its source name equals the path
        // chosen next. OK must see no difference and leave the bytes alone.
        RuleCase rule(true);
        QCOMPARE(rule.chooseTheWavFileThen(rule.form.btnOK), QString());
        QCOMPARE(rule.spy->changes, 0);
        QCOMPARE(rule.unchangedSound(), QString());
    }

    void applyThenCancelKeepsTheAppliedChange()
    {
        RuleCase rule;
        ModalScript script;
        script.on(Properties, [&](QWidget*) {
            rule.form.txtDesc->setText(QStringLiteral("applied"));
            // Apply is enabled by hand because setText does not move the focus into the field,
            // which is what would enable it; click() does nothing on a disabled button.
            rule.form.btnApply->setEnabled(true);
            rule.form.btnApply->click();
            QVERIFY(!rule.form.btnApply->isEnabled());
            clickLater(rule.form.btnCancel);
        });
        QCOMPARE(rule.editing.properties(script), QString());
        // One change in all: Apply made it, and Cancel neither undid it nor added another.
        QCOMPARE(rule.spy->changes, 1);
        QCOMPARE(rule.unchangedSound(), QString());
        QCOMPARE(rule.entry->Description(), std::string("applied"));
        QVERIFY(!rule.form.btnApply->isEnabled());
    }

    void aFileChosenThenCancelledIsNotApplied()
    {
        RuleCase rule;
        // Takes the same path as choosing a file and pressing OK, except for the last button, so
        // any change to the entry would come from the choice itself.
        QCOMPARE(rule.chooseTheWavFileThen(rule.form.btnCancel), QString());
        QCOMPARE(rule.spy->changes, 0);
        QCOMPARE(rule.unchangedSound(), QString());
        // Cancel while Apply is enabled leaves it enabled for the next showing, which shows the
        // entry's own file again.
        QVERIFY(rule.form.btnApply->isEnabled());
        QString shownAgain;
        ModalScript again;
        again.on(Properties, [&](QWidget*) {
            shownAgain = rule.form.txtSourceFile->text();
            clickLater(rule.form.btnCancel);
        });
        // The list is refilled when the dialog closes and loses its selection, so the entry has to
        // be selected again.
        rule.editing.window.select({3});
        QCOMPARE(rule.editing.properties(again), QString());
        QCOMPARE(shownAgain, qpath(rule.sourceBefore));
    }

    void focusInDescriptionEnablesApplyAndEscapeDoesNotClose()
    {
        Editing editing;
        editing.window.select({0});
        auto& form = editing.dialog();
        ModalScript script;
        script.on(Properties, [&](QWidget* dialog) {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // The dialog opens with the focus on Cancel, so nothing has enabled Apply yet.
            QVERIFY(!form.btnApply->isEnabled());
            form.txtDesc->setFocus(Qt::TabFocusReason);
            QVERIFY(form.btnApply->isEnabled());
            // A plain QDialog closes on Escape; this one must stay open, with its edits.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            clickLater(form.btnOK);
        });
        QCOMPARE(editing.properties(script), QString());
        // Apply was enabled by the focus alone, and OK must still find nothing to write.
        QVERIFY(!drsArchive->Modified());
    }

    void failedReplacementsFromApplyKeepTheDialogOpen_data()
    {
        // The test runs once for each row: with false it chooses a file that exists but is no WAV
        // file, with true a path where there is no file. Both must fail alike, apart from the
        // message.
        QTest::addColumn<bool>("missing");
        QTest::newRow("not a WAV file") << false;
        QTest::newRow("a name that names no file") << true;
    }
    void failedReplacementsFromApplyKeepTheDialogOpen()
    {
        QFETCH(bool, missing);
        Editing editing;
        QString chosen = qpath(missing ? editing.archive.dir.file("nowhere.wav") : editing.notWav);
        // ModalScript records a box as its title, a colon and its text, so the expected messages
        // start with the title.
        QString message = missing ? "Zumel: Cannot open file " + chosen + "." : QStringLiteral("Zumel: Invalid WAV file.");
        editing.window.select({2});
        auto& form = editing.dialog();
        ModalScript script;
        // Follows one failure through both buttons. Apply fails, its box is answered and the
        // dialog is still there with what was entered; then OK fails on the same file and brings
        // up a second box. The clicks are deferred because a box runs its own modal loop.
        script.on(Properties, [&](QWidget*) { clickLater(form.btnLoadWAV); })
            .file(QStringLiteral("Open"), chosen)
            .on(Properties, [&](QWidget*) {
                form.txtDesc->setText(QStringLiteral("typed"));
                clickLater(form.btnApply);
            })
            .box(QStringLiteral("Zumel"))
            .on(Properties, [&](QWidget* dialog) {
                QVERIFY(dialog->isVisible());
                QCOMPARE(form.txtSourceFile->text(), chosen);
                QCOMPARE(form.txtDesc->text(), QStringLiteral("typed"));
                // Apply stays enabled, so the user can try again without touching a field.
                QVERIFY(form.btnApply->isEnabled());
                clickLater(form.btnOK); // fails again, now after the dialog has closed
            })
            .box(QStringLiteral("Zumel"));
        editing.window.select({2});
        QCOMPARE(editing.properties(script), QString());
        QCOMPARE(script.shown, QStringList({message, message}));
        QCOMPARE(editing.entry(2)->SourceFile(), std::string("2"));
        // The typed description must not get in either: a sound that cannot be loaded stops the
        // whole change, not just its own part.
        QCOMPARE(editing.entry(2)->Description(), std::string());
        QVERIFY(!drsArchive->Modified());
        QVERIFY(form.btnApply->isEnabled());
        QCOMPARE(editing.window.list()->SelectedRow(), 2); // no rebuild after a failed OK
    }

    // A sound file that is no WAV file: the box keeps its text, and its details name the file,
    // say what it is, and give the command that makes a WAV file of it in this entry's format.
    void aSourceThatIsNoWAVFileSaysWhatItIsInTheDetails()
    {
        Editing editing;
        // The space in the name makes the quotes in the suggested command necessary, for the
        // source as well as for the new file.
        const std::string mp3 = editing.archive.dir.file("door song.mp3");
        writeFile(mp3, Bytes {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB});
        editing.window.select({2});
        auto& form = editing.dialog();
        QString text, details;
        ModalScript script;
        script.on(Properties, [&](QWidget*) { clickLater(form.btnLoadWAV); })
            .file(QStringLiteral("Open"), qpath(mp3))
            .on(Properties, [&](QWidget*) { clickLater(form.btnOK); })
            .on(QStringLiteral("Zumel"), [&](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                text = box->text();
                details = box->detailedText();
                clickLater(box->button(QMessageBox::Ok));
            });
        QCOMPARE(editing.properties(script), QString());
        QCOMPARE(text, QStringLiteral("Invalid WAV file."));
        // The command names the new file without a folder and gives the entry as three digits
        // after the archive's path, so entry 2 becomes :002.
        QCOMPARE(details, qpath(mp3) + ": it is an MP3 file, not a WAV file.\nzumel-cli convert '" + qpath(mp3) +
                              "' 'door song.wav' --like " + qpath(editing.archive.path) + ":002 makes it one.");
        QVERIFY(!drsArchive->Modified());
    }

    void playShowsTheHourglassOnTheButtonOnly()
    {
        ArchiveOnDisk archive;
        std::vector<Bytes> entries = archive.entries;
        // An entry without bytes cannot be played, which the second half of the test needs. The
        // archive must be rewritten before it is opened, so Editing, which opens its archive at
        // once, does not fit here.
        entries[1].clear();
        writeFile(archive.path, makeDrs(entries));
        ShownWindow window;
        ModalScript opening;
        opening.file(QStringLiteral("Open"), qpath(archive.path));
        window.form().tmiOpen->trigger();
        QVERIFY(opening.done());

        auto& form = window.dialog();
        // What the user sees while the sound plays, read by a player that stands in for the device.
        struct CursorWatcher : SoundPlayer {
            QPushButton* button = nullptr;
            // Both flags start at the value that fails the test, so a play that never reaches the
            // watcher cannot pass.
            bool buttonHourglass = false;
            bool screenHourglass = true;
            std::string play(const void*, std::size_t) override
            {
                // The attribute tells whether the button has a cursor of its own; without it,
                // cursor() would return the one inherited from its parent.
                buttonHourglass = button->testAttribute(Qt::WA_SetCursor) && button->cursor().shape() == Qt::WaitCursor;
                screenHourglass = QApplication::overrideCursor() != nullptr;
                return {};
            }
        } watcher;
        watcher.button = form.btnPlay;
        SoundPlayer* sdl = installSoundPlayer(&watcher);
        // Puts the former player back on every way out, also when a check returns early. It is
        // declared after watcher and so runs before watcher is destroyed, which keeps the
        // installed pointer valid.
        auto restorePlayer = qScopeGuard([&] { installSoundPlayer(sdl); });
        ModalScript script;
        script.on(Properties, [&](QWidget*) {
            // A direct click is possible in this step because the watcher returns at once and
            // reports no failure, so no box opens.
            form.btnPlay->click();
            QVERIFY(!form.btnPlay->testAttribute(Qt::WA_SetCursor));
            QVERIFY(!QApplication::overrideCursor());
            clickLater(form.btnCancel);
        });
        window.select({0});
        window.form().btnProperties->trigger();
        QVERIFY(script.done());
        QVERIFY(watcher.buttonHourglass);
        QVERIFY(!watcher.screenHourglass);

        // The watcher is still installed and reports success, so this message cannot come from the
        // player. The click is deferred because the box is modal.
        ModalScript failing;
        failing.on(Properties, [&](QWidget*) { clickLater(form.btnPlay); })
            .box(QStringLiteral("Zumel"))
            .on(Properties, [&](QWidget*) {
                // The button must lose its hourglass after a failed play too.
                QVERIFY(!form.btnPlay->testAttribute(Qt::WA_SetCursor));
                clickLater(form.btnCancel);
            });
        window.select({1});
        window.form().tmiProperties->trigger();
        QVERIFY2(failing.done(), qPrintable(failing.pending().join(", ")));
        QCOMPARE(failing.shown, QStringList{"Zumel: Invalid WAV file."});
    }
};

int main(int argc, char** argv)
{
    // The test class is defined in this source file, so its moc output has to be included below,
    // after the class.
    PropertiesDialogTest tests;
    return runUiTests(tests, argc, argv);
}

#include "PropertiesDialogTest.moc"
