#include "ui/Application.h"

#include <QMessageBox>

#include <exception>

ZumelApplication::ZumelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZumelApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void HandleException(const QString& message)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zumel"), text, QMessageBox::Ok);
    box.exec();
}

bool guard(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const std::exception& failure) {
        // Messages carry the file system's bytes; names are decoded as file names are.
        HandleException(QString::fromLocal8Bit(failure.what()));
    }
    return false;
}
