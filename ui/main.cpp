// The program's main block: the application, its main window and the Properties dialog.

#include "ui/Application.h"
#include "ui/Info.h"
#include "ui/Main.h"
#include "ui/QtPrompter.h"

int main(int argc, char** argv)
{
    ZumelApplication application(argc, argv);
    // Not the display name, which the desktop would append to every window title.
    QApplication::setApplicationName(QStringLiteral("Zumel"));
    QtPrompter prompter;
    installPrompter(&prompter);

    TfrmMain window;
    TfrmInfo properties;
    window.show();
    return application.exec();
}
