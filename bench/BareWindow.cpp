// The yardstick for the editor's start-up: a bare Qt main window of the same size, shown as
// soon as the application exists.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(620, 412);
    window.show();
    return application.exec();
}
