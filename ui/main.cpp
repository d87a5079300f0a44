// The program's main block: the application, its main window and the Properties dialog.

#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/Info.h"
#include "ui/Main.h"
#include "ui/QtPrompter.h"

#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Not the display name, which the desktop would append to every window title.
    QApplication::setApplicationName(QStringLiteral("Zumel"));
    QApplication::setApplicationVersion(QStringLiteral(ZUMEL_VERSION));
    const CommandLine command = parseCommandLine(argumentsOf(argc, argv));
    if (command.exitStatus) {
        std::fputs(command.text.toLocal8Bit().constData(), *command.exitStatus == 0 ? stdout : stderr);
        return *command.exitStatus;
    }

    ZumelApplication application(argc, argv);
    QtPrompter prompter;
    installPrompter(&prompter);

    TfrmMain window;
    window.show();
    // The Properties dialog stays hidden until it is first used: it is made as soon as the event
    // loop runs, once the window is on its way to the screen.
    std::unique_ptr<TfrmInfo> properties;
    QTimer::singleShot(0, &window, [&properties] { properties = std::make_unique<TfrmInfo>(); });
    // Once the window is up, so that a message about the file shows over it.
    if (!command.file.isEmpty())
        QTimer::singleShot(0, &window, [&window, &command] { window.openFromCommandLine(command.file); });
    return application.exec();
}
