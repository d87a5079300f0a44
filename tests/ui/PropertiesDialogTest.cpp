#include "ModalScript.h"
#include "UiFixtures.h"
#include "platform/SoundOutput.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabWidget>

using namespace fixtures;

namespace {

const QString Properties = QStringLiteral("Properties");

// An open archive in a shown window, with a few WAV files beside it.
struct Editing {
    Editing()
    {
        writeFile(wav, replacement);
        writeFile(notWav, Bytes{'R', 'I', 'F', 'X', 1, 2, 3, 4});
        ModalScript script;
        script.file(QStringLiteral("Open"), qpath(archive.path));
        window.form().tmiOpen->trigger();
        QVERIFY(script.done());
    }
    // Opens Properties on the first selected item and runs the script's steps on the dialog.
    void properties(ModalScript& script)
    {
        window.form().tmiProperties->trigger();
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
    }
    TWAVStream* entry(int index) const { return drsArchive->Sounds(index); }
    Ui::TfrmInfo& dialog() const { return window.dialog(); }

    ArchiveOnDisk archive;
    std::string wav = archive.dir.file("door.wav");
    Bytes replacement = makeToneWav(44100, 2, 3000);
    std::string notWav = archive.dir.file("notwav.wav");
    ShownWindow window;
};

// Counts the entry's change events while it lives.
struct ChangeSpy {
    explicit ChangeSpy(TWAVStream* entry) : entry(entry), connected(entry->OnChange)
    {
        entry->OnChange = [this](TObject* sender) {
            ++changes;
            connected(sender);
        };
    }
    ~ChangeSpy() { entry->OnChange = connected; }
    TWAVStream* entry;
    TNotifyEvent connected;
    int changes = 0;
};

} // namespace

class PropertiesDialogTest : public QObject {
    Q_OBJECT

private slots:
    void theDialogIsLaidOutAsDesigned()
    {
        TfrmInfo info;
        auto& form = info.form();
        QCOMPARE(info.windowTitle(), Properties);
        QCOMPARE(info.size(), QSize(339, 376));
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
        for (QPushButton* button : {form.btnOK, form.btnCancel, form.btnApply, form.btnLoadWAV, form.btnPlay})
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        QCOMPARE(info.openDialog()->windowTitle(), QStringLiteral("Open"));
        QCOMPARE(info.openDialog()->nameFilters(), QStringList{"WAV files (*.wav)"});

        // Tab moves Apply, Cancel, OK, the tab, Play, the source field, "...", Description; the
        // page control's tab is its tab bar.
        form.btnApply->setEnabled(true);
        info.show();
        QVERIFY(QTest::qWaitForWindowActive(&info));
        form.btnApply->setFocus(Qt::OtherFocusReason);
        QStringList chain;
        for (int step = 0; step < 8; ++step) {
            QWidget* focus = QApplication::focusWidget();
            chain << (focus && focus->parentWidget() == form.pgcMain ? form.pgcMain->objectName() : focus ? focus->objectName() : QString());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(chain, QStringList({"btnApply", "btnCancel", "btnOK", "pgcMain", "btnPlay", "txtSourceFile",
                                     "btnLoadWAV", "txtDesc"}));
        info.hide();
    }

    void showsTheSelectedEntryAndFirstFocusesCancel()
    {
        Editing editing;
        editing.window.select({9, 7});
        ModalScript script;
        QStringList seen;
        script.on(Properties, [&](QWidget* dialog) {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            auto& form = editing.dialog();
            TWAVStream* entry = editing.entry(7);
            seen << form.lblSize->text() << form.lblOffset->text() << form.lblSample->text()
                 << form.lblChannels->text() << form.lblFormatTag->text() << form.lblHeaderLength->text()
                 << form.txtSourceFile->text() << form.txtDesc->text() << form.pgcMain->tabText(0)
                 << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            QCOMPARE(seen[0], qpath(entry->SizeText()));
            clickLater(static_cast<TfrmInfo*>(dialog)->form().btnCancel);
        });
        editing.properties(script);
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
                QCOMPARE(editing.dialog().txtSourceFile->text(), qpath(editing.wav));
                QVERIFY(editing.dialog().btnApply->isEnabled());
                editing.dialog().txtDesc->setText(QStringLiteral("front door"));
                clickLater(editing.dialog().btnOK);
            });
        editing.properties(script);

        TListView* list = editing.window.list();
        QCOMPARE(list->model()->item(5, 0)->text(), qpath(editing.wav));
        QCOMPARE(list->model()->item(5, 1)->text(), QString::number(editing.replacement.size() / 1000) + " KB");
        QCOMPARE(list->model()->item(5, 2)->text(), QStringLiteral("44 kHz"));
        QCOMPARE(list->model()->item(5, 3)->text(), QStringLiteral("front door"));
        QCOMPARE(editing.window.panel0(), QStringLiteral("Modified"));
        QVERIFY(!editing.dialog().btnApply->isEnabled());
        QCOMPARE(editing.dialog().pgcMain->tabText(0), QStringLiteral("door.wav"));

        editing.window.form().tmiSave->trigger();
        std::vector<Bytes> expected = editing.archive.entries;
        expected[5] = editing.replacement;
        QCOMPARE(directoryMismatch(readFile(editing.archive.path), expected), std::string());
    }

    void applyRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("OK with nothing changed changes nothing") << "ok-unchanged";
        QTest::newRow("a case-only change of the description counts") << "case";
        QTest::newRow("choosing the same path again does not reload") << "same-path";
        QTest::newRow("Apply then Cancel keeps the applied change") << "apply-cancel";
        QTest::newRow("a file chosen then cancelled is not applied") << "choose-cancel";
    }
    void applyRules()
    {
        QFETCH(QString, rule);
        Editing editing;
        TWAVStream* entry = editing.entry(3);
        entry->SetDescription("Door");
        if (rule == QLatin1String("same-path"))
            entry->LoadFromWAVFile(editing.wav);
        const std::uint8_t* bytesBefore = entry->Memory();
        const std::string sourceBefore = entry->SourceFile();
        ChangeSpy spy(entry);
        editing.window.select({3});
        auto& form = editing.dialog();

        ModalScript script;
        if (rule == QLatin1String("ok-unchanged")) {
            script.on(Properties, [&](QWidget*) { clickLater(form.btnOK); });
        } else if (rule == QLatin1String("case")) {
            script.on(Properties, [&](QWidget*) {
                form.txtDesc->setText(QStringLiteral("door"));
                clickLater(form.btnOK);
            });
        } else if (rule == QLatin1String("same-path")) {
            script.on(Properties, [&](QWidget*) { clickLater(form.btnLoadWAV); })
                .file(QStringLiteral("Open"), qpath(editing.wav))
                .on(Properties, [&](QWidget*) { clickLater(form.btnOK); });
        } else if (rule == QLatin1String("apply-cancel")) {
            script.on(Properties, [&](QWidget*) {
                      form.txtDesc->setText(QStringLiteral("applied"));
                      form.btnApply->setEnabled(true);
                      form.btnApply->click();
                      QVERIFY(!form.btnApply->isEnabled());
                      clickLater(form.btnCancel);
                  });
        } else {
            script.on(Properties, [&](QWidget*) { clickLater(form.btnLoadWAV); })
                .file(QStringLiteral("Open"), qpath(editing.wav))
                .on(Properties, [&](QWidget*) { clickLater(form.btnCancel); });
        }
        editing.properties(script);

        const std::map<QString, int> expectedChanges = {
            {"ok-unchanged", 0}, {"case", 1}, {"same-path", 0}, {"apply-cancel", 1}, {"choose-cancel", 0}};
        QCOMPARE(spy.changes, expectedChanges.at(rule));
        QCOMPARE(entry->Memory(), bytesBefore);
        QCOMPARE(entry->SourceFile(), sourceBefore);
        if (rule == QLatin1String("case"))
            QCOMPARE(entry->Description(), std::string("door"));
        if (rule == QLatin1String("apply-cancel"))
            QCOMPARE(entry->Description(), std::string("applied"));
        // Cancel while Apply is enabled leaves it enabled for the next showing.
        QCOMPARE(form.btnApply->isEnabled(), rule == QLatin1String("choose-cancel"));
        if (rule == QLatin1String("choose-cancel")) {
            ModalScript again;
            again.on(Properties, [&](QWidget*) {
                QCOMPARE(form.txtSourceFile->text(), qpath(sourceBefore));
                clickLater(form.btnCancel);
            });
            editing.window.select({3});
            editing.properties(again);
        }
    }

    void focusInDescriptionEnablesApplyAndEscapeDoesNotClose()
    {
        Editing editing;
        editing.window.select({0});
        auto& form = editing.dialog();
        ModalScript script;
        script.on(Properties, [&](QWidget* dialog) {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QVERIFY(!form.btnApply->isEnabled());
            form.txtDesc->setFocus(Qt::TabFocusReason);
            QVERIFY(form.btnApply->isEnabled());
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            clickLater(form.btnOK);
        });
        editing.properties(script);
        QVERIFY(!drsArchive->Modified());
    }

    void failedReplacementsFromApplyKeepTheDialogOpen_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("not a WAV file") << false;
        QTest::newRow("a name that names no file") << true;
    }
    void failedReplacementsFromApplyKeepTheDialogOpen()
    {
        QFETCH(bool, missing);
        Editing editing;
        QString chosen = qpath(missing ? editing.archive.dir.file("nowhere.wav") : editing.notWav);
        QString message = missing ? "Zumel: Cannot open file " + chosen + "." : QStringLiteral("Zumel: Invalid WAV file.");
        editing.window.select({2});
        auto& form = editing.dialog();
        ModalScript script;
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
                QVERIFY(form.btnApply->isEnabled());
                clickLater(form.btnOK); // fails again, now after the dialog has closed
            })
            .box(QStringLiteral("Zumel"));
        editing.window.select({2});
        editing.properties(script);
        QCOMPARE(script.shown, QStringList({message, message}));
        QCOMPARE(editing.entry(2)->SourceFile(), std::string("2"));
        QCOMPARE(editing.entry(2)->Description(), std::string());
        QVERIFY(!drsArchive->Modified());
        QVERIFY(form.btnApply->isEnabled());
        QCOMPARE(editing.window.list()->SelectedRow(), 2); // no rebuild after a failed OK
    }

    void playShowsTheHourglassOnTheButtonOnly()
    {
        ArchiveOnDisk archive;
        std::vector<Bytes> entries = archive.entries;
        entries[1].clear();
        writeFile(archive.path, makeDrs(entries));
        ShownWindow window;
        ModalScript opening;
        opening.file(QStringLiteral("Open"), qpath(archive.path));
        window.form().tmiOpen->trigger();
        QVERIFY(opening.done());

        auto& form = window.dialog();
        // What the user sees while the sound plays, read by a player that stands in for the device.
        bool buttonHourglass = false;
        bool screenHourglass = true;
        SoundPlayer sdl = installSoundPlayer([&](const void*, std::size_t) {
            buttonHourglass = form.btnPlay->testAttribute(Qt::WA_SetCursor) && form.btnPlay->cursor().shape() == Qt::WaitCursor;
            screenHourglass = QApplication::overrideCursor() != nullptr;
        });
        auto restorePlayer = qScopeGuard([&] { installSoundPlayer(sdl); });
        ModalScript script;
        script.on(Properties, [&](QWidget*) {
            form.btnPlay->click();
            QVERIFY(!form.btnPlay->testAttribute(Qt::WA_SetCursor));
            QVERIFY(!QApplication::overrideCursor());
            clickLater(form.btnCancel);
        });
        window.select({0});
        window.form().btnProperties->trigger();
        QVERIFY(script.done());
        QVERIFY(buttonHourglass);
        QVERIFY(!screenHourglass);

        ModalScript failing;
        failing.on(Properties, [&](QWidget*) { clickLater(form.btnPlay); })
            .box(QStringLiteral("Zumel"))
            .on(Properties, [&](QWidget*) {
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
    PropertiesDialogTest tests;
    return runUiTests(tests, argc, argv);
}

#include "PropertiesDialogTest.moc"
