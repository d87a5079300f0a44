// Opening an archive in the window (a drop on the list: close the previous archive, load, fill
// the list, move the progress bar) against the core's Open of the same file, paired round by
// round. The figure that counts is ratio_median: what the window adds to the load itself.

#include "archive/DRS.h"
#include "bench/Paired.h"
#include "tests/fixtures/Fixtures.h"
#include "ui/Application.h"
#include "ui/FileDrop.h"
#include "ui/Main.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>


using namespace fixtures;

namespace {

// Drops `path` on the window's list, as the file manager would.
void dropOn(TfrmMain& window, const std::string& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QWidget* target = window.findChild<QWidget*>(QStringLiteral("tlvMain"));
    const QPoint at(20, 30);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

void WindowOpenVsCoreOpen(benchmark::State& state)
{
    TempDir dir;
    std::int32_t frames = static_cast<std::int32_t>(state.range(0) * MiB / DRSEntryCount / 4);
    // Two copies of one archive: the window keeps its own open and locked between rounds.
    std::string path = dir.file("sounds.drs");
    std::string corePath = dir.file("core.drs");
    Bytes image = makeDrs(std::vector<Bytes>(DRSEntryCount, makeToneWav(44100, 2, frames)));
    writeFile(path, image);
    writeFile(corePath, image);

    TfrmMain window;
    window.show();
    // The window holds the archive until the next drop closes it, so closing is timed too.
    paired(state, [&] {
        TDRSObject archive;
        archive.Open(corePath);
    }, [&] { dropOn(window, path); });
    if (!drsArchive->Active())
        state.SkipWithError("the window did not open the archive");
}

} // namespace

BENCHMARK(WindowOpenVsCoreOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(1)->Arg(64)->Iterations(20);

int main(int argc, char** argv)
{
    // Offscreen unless told otherwise; under a real display (xvfb-run with QT_QPA_PLATFORM=xcb)
    // the repaints cost what they cost a user.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZumelApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
