/*
 * Tests TFileDrop first on bare probe widgets and then inside the main window. Writing DropControl
 * hooks a widget and turns its acceptDrops on; EnableDrop switches acceptance while the hook
 * stays. A drop fills Files and DropPoint before OnDrop is raised. The probes are declared before
 * the component, so the component is destroyed first and can still reach the widget it hooked.
 */
#include "Dragging.h"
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

// A widget that records the events it gets and what it made of them.
class EventProbe : public QWidget {
public:
    // One text for each recorded press, key or wheel event, in the order of arrival.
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
        // Recording takes nothing away: every event still gets QWidget's own handling.
        return QWidget::event(event);
    }
};

} // namespace

class FileDropTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function; a window left open would disturb the tests that
    // follow.
    void cleanup() { QCOMPARE(windowsLeftOpen(), QStringList()); }

    void hookingFollowsWhatIsWrittenToDropControl()
    {
        EventProbe first, second;
        QListView view;
        TFileDrop component;
        QCOMPARE(component.FileCount(), 0);
        QCOMPARE(component.DropPoint(), QPoint(0, 0));
        QVERIFY(!component.EnableDrop() && !component.DropControl());

        component.SetEnableDrop(true); // before any control: affects no widget
        QVERIFY(!first.acceptDrops());

        // Turned off again, so that the next check proves that writing the control is what turns
        // drops on.
        component.SetEnableDrop(false);
        component.SetDropControl(&first); // writing a control always turns drops on
        QVERIFY(component.EnableDrop() && first.acceptDrops());

        component.SetEnableDrop(false); // switches acceptance without unhooking
        QVERIFY(!first.acceptDrops());
        // If this hooked the widget again, drops would come back on although they were switched
        // off just before.
        component.SetDropControl(&first); // the same control: nothing changes
        QVERIFY(!component.EnableDrop() && !first.acceptDrops());

        component.SetDropControl(&second); // another control: the first is given back
        QVERIFY(!first.acceptDrops() && second.acceptDrops());

        // Clearing the control also turns EnableDrop off, and the widget stops accepting drops.
        component.SetDropControl(nullptr);
        QVERIFY(!component.EnableDrop() && !second.acceptDrops());
        component.SetDropControl(&second); // nil, then the same control: hooked anew
        QVERIFY(component.EnableDrop() && second.acceptDrops());

        component.SetDropControl(&view); // an item view takes its events in its viewport
        QVERIFY(view.viewport()->acceptDrops() && !view.acceptDrops());
    }

    void aDragIsOfferedOnlyWithLocalFilesWhileEnabled()
    {
        EventProbe control;
        TFileDrop component;
        component.SetDropControl(&control);
        // Held in a variable because the table below stores only the raw pointer.
        auto files = fileDrag({"/tmp/a.drs"});
        QMimeData text;
        text.setText(QStringLiteral("/tmp/a.drs"));
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.org/a.drs"))});

        // Columns: the name, the data, whether drops are enabled, and whether enter and move
        // should be accepted. Text that merely looks like a path and a URL of another host are
        // both refused while drops are on.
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
        // 5 + 200 + 4 = 209 characters; a path of this length must arrive uncut.
        const QString longPath = QStringLiteral("/tmp/") + QString(200, QLatin1Char('x')) + QStringLiteral(".drs");

        drop(&control, *fileDrag({"/tmp/no-handler.drs"}), {3, 4}); // without OnDrop the paths are still read
        QCOMPARE(component.Files(), QStringList{"/tmp/no-handler.drs"});

        QList<QStringList> seenByHandler;
        component.OnDrop = [&](TObject* sender) {
            QCOMPARE(sender, static_cast<TObject*>(&component));
            // Copies the list during the call, which proves that Files was already filled when
            // OnDrop was raised.
            seenByHandler << component.Files();
        };
        drop(&control, *fileDrag({"/tmp/b.drs", longPath, "/tmp/a.drs"}), {20, 30});
        // One call for three files, with the paths in the order they were dropped and not sorted.
        QCOMPARE(seenByHandler, QList<QStringList>{QStringList({"/tmp/b.drs", longPath, "/tmp/a.drs"})});
        QCOMPARE(component.FileCount(), 3);
        QCOMPARE(component.DropPoint(), QPoint(20, 30));

        drop(&control, *fileDrag({"/tmp/c.drs"}), {5, 6}); // a second drop replaces the first
        QCOMPARE(component.Files(), QStringList{"/tmp/c.drs"});
        QCOMPARE(component.FileCount(), 1);
        // Two calls for three drops, since the first drop came before a handler was assigned.
        QCOMPARE(seenByHandler.size(), 2);
    }

    void everyOtherEventReachesTheControlUnchanged()
    {
        EventProbe plain, hooked;
        plain.resize(100, 100);
        hooked.resize(100, 100);
        TFileDrop component;
        component.SetDropControl(&hooked);
        // The same input goes to a widget without the component and to one with it, so any
        // difference between the two lists comes from the hook.
        for (EventProbe* probe : {&plain, &hooked}) {
            QTest::mouseClick(probe, Qt::LeftButton, {}, QPoint(7, 9));
            QTest::keyClick(probe, Qt::Key_Q);
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(probe, &wheel);
        }
        QCOMPARE(hooked.seen, plain.seen);
        // Comparing with the plain probe alone would also pass if neither had recorded anything,
        // so the texts are spelled out.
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
        // Destroys the component while the control lives on; from here the widget must refuse
        // drags as it did before it was hooked.
        component.reset();
        QVERIFY(!control.acceptDrops());
        auto files = fileDrag({"/tmp/a.drs"});
        QVERIFY(!dragEnter(&control, *files));
        // The enter that drop sends is refused, so the handler, which has gone with its component,
        // must not count anything.
        drop(&control, *files);
        QCOMPARE(drops, 0);
    }

    void droppingArchivesOnTheListOpensTheFirst()
    {
        ArchiveOnDisk archive;
        std::string second = archive.dir.file("second.drs");
        // Each entry of the second archive is a tone at 8000 Hz, so the rate column later tells
        // which archive is loaded.
        writeFile(second, makeDrs(std::vector<Bytes>(DRSEntryCount, makeToneWav(8000, 1, 3))));
        ShownWindow window;
        QCOMPARE(window.fileDrop()->DropControl(), window.list());
        QVERIFY(!iconViewOf(window.list())->viewport()->acceptDrops()); // drags over the items reach the list

        QStringList whileLoading;
        connect(window.progressBar(), &QProgressBar::valueChanged, [&](int value) {
            // 1 is the first step of a load. The status text and the cursor must be sampled here,
            // because both are reset once the load is over.
            if (value == 1)
                whileLoading << window.panel0() << (QApplication::overrideCursor() ? "wait" : "none");
        });
        QVERIFY(dropOnList(window, {qpath(archive.path), qpath(second)}));
        // A drop shows "Loading" without the dots that opening from the menu shows.
        QCOMPARE(whileLoading, QStringList({"Loading", "wait"}));
        // Two archives were dropped and the caption names the first.
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - sounds.drs"));
        QCOMPARE(window.list()->Count(), 144);
        QCOMPARE(itemsOf(window.list())->item(0)->text(), QStringLiteral("0"));
        QVERIFY(window.form().tmiSave->isEnabled());

        // A changed archive is offered for saving before the dropped one opens.
        drsArchive->Sounds(0)->SetDescription("changed");
        ModalScript script;
        // The answer is prepared before the drop because the box is modal: dropOnList returns only
        // after it has been answered.
        script.box(QStringLiteral("Confirm"), QMessageBox::No);
        QVERIFY(dropOnList(window, {qpath(second)}));
        QVERIFY(script.done());
        QCOMPARE(window->windowTitle(), QStringLiteral("Zumel - second.drs"));
        QCOMPARE(itemsOf(window.list())->item(0, 2)->text(), QStringLiteral("8 kHz"));
    }
};

int main(int argc, char** argv)
{
    FileDropTest tests;
    return runUiTests(tests, argc, argv);
}

#include "FileDropTest.moc"
