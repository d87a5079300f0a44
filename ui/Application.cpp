#include "ui/Application.h"

#include "ui/FileNames.h"

#include <QMessageBox>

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
