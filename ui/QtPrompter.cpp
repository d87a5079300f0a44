/*
 * Shows the archive's messages as modal boxes, each call blocking until the user answers.
 */
#include "ui/QtPrompter.h"

#include "ui/FileNames.h"

#include <QMessageBox>

bool QtPrompter::confirm(const std::string& message)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), textFromBytes(message),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box counts as No, although Enter defaults to Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtPrompter::inform(const std::string& message)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), textFromBytes(message),
                    QMessageBox::Ok);
    box.exec();
}
