#include "ModalScript.h"
#include "UiFixtures.h"

#include "ui/FileDrop.h"

#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QUrl>

using namespace fixtures;

namespace {

std::unique_ptr<QMimeData> fileDrag(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Sends a drag enter; true when the target accepted it.
bool dragEnter(QWidget* target, const QMimeData& data, QPoint at = {10, 10})
{
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

bool dragMove(QWidget* target, const QMimeData& data, QPoint at = {12, 12})
{
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    return move.isAccepted();
}

// A drag that enters and is let go at `at`; Qt delivers the drop only after an accepted enter.
void drop(QWidget* target, const QMimeData& data, QPoint at = {20, 30})
{
    dragEnter(target, data, at);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Drops `paths` on the main window's list, as the file manager would.
void dropOnList(ShownWindow& window, const QStringList& paths)
{
    auto data = fileDrag(paths);
    QWidget* target = window.window->fileDrop()->HookedWindow();
    QVERIFY(dragEnter(target, *data));
    QVERIFY(dragMove(target, *data));
    drop(target, *data);
}

// A widget that records the events it gets and what it made of them.
class EventProbe : public QWidget {
public:
    QStringList seen;

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            seen << QStringLiteral("press %1,%2").arg(mouse->position().x()).arg(mouse->position().y());
            break;
        }
        case QEvent::KeyPress:
            seen << QStringLiteral("key %1").arg(static_cast<QKeyEvent*>(event)->text());
            break;
        case QEvent::Wheel:
            seen << QStringLiteral("wheel %1").arg(static_cast<QWheelEvent*>(event)->angleDelta().y());
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }
};

} // namespace

class FileDropTest : public QObject {
    Q_OBJECT

private slots:
    void hookingFollowsWhatIsWrittenToDropControl()
    {
        EventProbe first, second;
        QListView view;
        TFileDrop component;
        QCOMPARE(component.FileCount(), 0);
        QCOMPARE(component.DropPoint(), QPoint(0, 0));
        QVERIFY(!component.EnableDrop() && !component.DropControl() && !component.HookedWindow());

        component.SetEnableDrop(true); // before any control: affects no widget
        QVERIFY(!first.acceptDrops());

        component.SetEnableDrop(false);
        component.SetDropControl(&first); // writing a control always turns drops on
        QVERIFY(component.EnableDrop() && first.acceptDrops());
        QCOMPARE(component.HookedWindow(), &first);

        component.SetEnableDrop(false); // switches acceptance without unhooking
        QVERIFY(!first.acceptDrops());
        component.SetDropControl(&first); // the same control: nothing changes
        QVERIFY(!component.EnableDrop() && !first.acceptDrops());

        component.SetDropControl(&second); // another control: the first is given back
        QVERIFY(!first.acceptDrops() && second.acceptDrops());
        QCOMPARE(component.HookedWindow(), &second);

        component.SetDropControl(nullptr);
        QVERIFY(!component.EnableDrop() && !second.acceptDrops() && !component.HookedWindow());
        component.SetDropControl(&second); // nil, then the same control: hooked anew
        QVERIFY(component.EnableDrop() && second.acceptDrops());

        component.SetDropControl(&view); // an item view takes its events in its viewport
        QCOMPARE(component.HookedWindow(), view.viewport());
        QVERIFY(view.viewport()->acceptDrops());
    }

    void aDragIsOfferedOnlyWithLocalFilesWhileEnabled()
    {
        EventProbe control;
        TFileDrop component;
        component.SetDropControl(&control);
        auto files = fileDrag({"/tmp/a.drs"});
        QMimeData text;
        text.setText(QStringLiteral("/tmp/a.drs"));
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.org/a.drs"))});

        const std::tuple<const char*, const QMimeData*, bool, bool> cases[] = {
            {"local files", files.get(), true, true},
            {"text", &text, true, false},
            {"a remote URL", &remote, true, false},
            {"local files with drops off", files.get(), false, false},
        };
        for (auto [name, data, enabled, accepted] : cases) {
            component.SetEnableDrop(enabled);
            QCOMPARE(dragEnter(&control, *data), accepted);
            QCOMPARE(dragMove(&control, *data), accepted);
            // With drops off the platform delivers no drag at all.
            QCOMPARE(control.acceptDrops(), enabled);
            Q_UNUSED(name);
        }
    }

    void aDropFillsFilesAndRaisesOnDropOnceAfterwards()
    {
        EventProbe control;
        TFileDrop component;
        component.SetDropControl(&control);
        const QString longPath = QStringLiteral("/tmp/") + QString(200, QLatin1Char('x')) + QStringLiteral(".drs");

        drop(&control, *fileDrag({"/tmp/no-handler.drs"}), {3, 4}); // without OnDrop the paths are still read
        QCOMPARE(component.Files(), QStringList{"/tmp/no-handler.drs"});

        QList<QStringList> seenByHandler;
        component.OnDrop = [&](TObject* sender) {
            QCOMPARE(sender, static_cast<TObject*>(&component));
            seenByHandler << component.Files();
        };
        drop(&control, *fileDrag({"/tmp/b.drs", longPath, "/tmp/a.drs"}), {20, 30});
        QCOMPARE(seenByHandler, QList<QStringList>{QStringList({"/tmp/b.drs", longPath, "/tmp/a.drs"})});
        QCOMPARE(component.FileCount(), 3);
        QCOMPARE(component.DropPoint(), QPoint(20, 30));

        drop(&control, *fileDrag({"/tmp/c.drs"}), {5, 6}); // a second drop replaces the first
        QCOMPARE(component.Files(), QStringList{"/tmp/c.drs"});
        QCOMPARE(component.FileCount(), 1);
        QCOMPARE(seenByHandler.size(), 2);
    }

    void everyOtherEventReachesTheControlUnchanged()
    {
        EventProbe plain, hooked;
        plain.resize(100, 100);
        hooked.resize(100, 100);
        TFileDrop component;
        component.SetDropControl(&hooked);
        for (EventProbe* probe : {&plain, &hooked}) {
            QTest::mouseClick(probe, Qt::LeftButton, {}, QPoint(7, 9));
            QTest::keyClick(probe, Qt::Key_Q);
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(probe, &wheel);
        }
        QCOMPARE(hooked.seen, plain.seen);
        QCOMPARE(hooked.seen, QStringList({"press 7,9", "key q", "wheel 120"}));
    }

    void destroyingTheComponentGivesTheControlItsOwnBehaviourBack()
    {
        EventProbe control;
        auto component = std::make_unique<TFileDrop>();
        int drops = 0;
        component->OnDrop = [&](TObject*) { ++drops; };
        component->SetDropControl(&control);
        QVERIFY(control.acceptDrops());
        component.reset();
        QVERIFY(!control.acceptDrops());
        auto files = fileDrag({"/tmp/a.drs"});
        QVERIFY(!dragEnter(&control, *files));
        drop(&control, *files);
        QCOMPARE(drops, 0);
    }

    void droppingArchivesOnTheListOpensTheFirst()
    {
        ArchiveOnDisk archive;
        std::string second = archive.dir.file("second.drs");
        writeFile(second, makeDrs(std::vector<Bytes>(DRSEntryCount, makeToneWav(8000, 1, 3))));
        ShownWindow window;
        QCOMPARE(window.window->fileDrop()->HookedWindow(), window.list());
        QVERIFY(!window.list()->iconView()->viewport()->acceptDrops()); // drags over the items reach the list

        QStringList whileLoading;
        connect(window->progressBar(), &QProgressBar::valueChanged, [&](int value) {
            if (value == 1)
                whileLoading << window.panel0() << (QApplication::overrideCursor() ? "wait" : "none");
        });
        dropOnList(window, {qpath(archive.path), qpath(second)});
        QCOMPARE(whileLoading, QStringList({"Loading", "wait"}));
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
        QCOMPARE(window.list()->Count(), 144);
        QCOMPARE(window.list()->model()->item(0)->text(), QStringLiteral("0"));
        QVERIFY(window.form().tmiSave->isEnabled());

        // A changed archive is offered for saving before the dropped one opens.
        drsArchive->Sounds(0)->SetDescription("changed");
        ModalScript script;
        script.box(QStringLiteral("Confirm"), QMessageBox::No);
        dropOnList(window, {qpath(second)});
        QVERIFY(script.done());
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - second.drs"));
        QCOMPARE(window.list()->model()->item(0, 2)->text(), QStringLiteral("8 kHz"));
    }

    void droppingWhatIsNotAnArchiveLeavesAnEmptyList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder") << "folder" << "No such file: %1.";
        QTest::newRow("a short file") << "notes.txt" << "Cannot open %1: it is shorter than 1804 bytes.";
    }
    void droppingWhatIsNotAnArchiveLeavesAnEmptyList()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ArchiveOnDisk archive;
        std::filesystem::create_directory(archive.dir.file("folder"));
        writeFile(archive.dir.file("notes.txt"), Bytes(5, 'x'));
        QString path = qpath(archive.dir.file(name.toStdString()));
        ShownWindow window;
        dropOnList(window, {qpath(archive.path)});
        QCOMPARE(window.list()->Count(), 144);

        ModalScript script;
        script.box(QStringLiteral("Zumel"));
        dropOnList(window, {path});
        QVERIFY(script.done());
        QCOMPARE(script.shown, QStringList{"Zumel: " + message.arg(path)});
        window.expectNoArchive();
    }

    // The whole journey of a user, through the real widgets only.
    void openDescribeReplaceSaveReopenAndSaveAs()
    {
        ArchiveOnDisk archive;
        std::string wav = archive.dir.file("bell.wav");
        Bytes bell = makeToneWav(22050, 2, 4000);
        writeFile(wav, bell);
        std::string copy = archive.dir.file("copy.drs");
        const int row = 12;

        ShownWindow window;
        dropOnList(window, {qpath(archive.path)});
        QListView* view = window.list()->iconView();
        QRect item = view->visualRect(window.list()->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(window.list()->SelectedRow(), row);

        auto& dialog = window.dialog();
        ModalScript script;
        script.on(QStringLiteral("Properties"), [&](QWidget*) { clickLater(dialog.btnLoadWAV); })
            .file(QStringLiteral("Open"), qpath(wav))
            .on(QStringLiteral("Properties"), [&](QWidget*) {
                QTest::mouseClick(dialog.txtDesc, Qt::LeftButton);
                QTest::keyClicks(dialog.txtDesc, QStringLiteral("church bell"));
                clickLater(dialog.btnOK);
            });
        window.form().btnProperties->trigger();
        QVERIFY2(script.done(), qPrintable(script.pending().join(", ")));
        QCOMPARE(window.list()->model()->item(row, 0)->text(), qpath(wav));
        QCOMPARE(window.list()->model()->item(row, 3)->text(), QStringLiteral("church bell"));
        QCOMPARE(window.panel0(), QStringLiteral("Modified"));

        window.activate();
        QTest::keyClick(window.window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(window.panel0(), QString());
        window.form().tmiClose->trigger();
        QCOMPARE(window.list()->Count(), 0);

        // Reopen: the sound is the WAV file's bytes and every other entry is as it was.
        auto expectArchive = [&](const std::string& path) {
            Bytes file = readFile(path);
            std::int64_t at = DRSHeaderSize;
            for (int i = 0; i < DRSEntryCount; ++i) {
                QCOMPARE(readRecord(file, i).Offset, at);
                QCOMPARE(entryBytes(file, i), i == row ? bell : archive.entries[static_cast<std::size_t>(i)]);
                at += readRecord(file, i).Size;
            }
            QCOMPARE(static_cast<std::int64_t>(file.size()), at);
        };
        dropOnList(window, {qpath(archive.path)});
        QCOMPARE(entryBytes(*drsArchive->Sounds(row)), bell);
        QCOMPARE(window.list()->model()->item(row, 3)->text(), QString()); // descriptions live in memory only
        expectArchive(archive.path);

        ModalScript saving;
        saving.file(QStringLiteral("Save"), qpath(copy)).box(QStringLiteral("Information"));
        window.form().btnSaveAs->trigger();
        QVERIFY(saving.done());
        expectArchive(copy);
    }
};

int main(int argc, char** argv)
{
    FileDropTest tests;
    return runUiTests(tests, argc, argv);
}

#include "FileDropTest.moc"
