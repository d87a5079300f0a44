#include "ui/Application.h"

#include "platform/Exception.h"
#include "platform/SoundOutput.h"
#include "sound/WAVStream.h"
#include "ui/FileNames.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>

ZumelApplication::ZumelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZumelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        HandleException(failure);
    }
    return false;
}

void HandleException(const std::exception& failure)
{
    QString text = textFromBytes(failure.what());
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zumel"), text, QMessageBox::Ok);
    // The system's reason ("No space left on device") waits behind "Show Details...", so that
    // the box keeps its own text and still says why; a message that ends with it says it already.
    if (const auto* ours = dynamic_cast<const Exception*>(&failure); ours && !ours->reason().empty()) {
        const QString reason = textFromBytes(ours->reason());
        if (!textFromBytes(failure.what()).endsWith(reason))
            box.setDetailedText(reason);
    }
    box.exec();
}

bool guard(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const std::exception& failure) {
        HandleException(failure);
    }
    return false;
}

void playSound(const TWAVStream& entry)
{
    if (const std::string whyNot = entry.Play(); !whyNot.empty())
        std::fprintf(stderr, "Sound not played: %s\n", whyNot.c_str());
    // The audio device stays open for a play soon after, which then starts at once; once the
    // editor has been idle a while it closes, so that SDL's audio thread stops waking.
    static QTimer* idle = [] {
        auto* timer = new QTimer(qApp);
        timer->setSingleShot(true);
        timer->setInterval(AudioIdleTime);
        QObject::connect(timer, &QTimer::timeout, [] { closeSoundOutput(); });
        return timer;
    }();
    idle->start();
}
