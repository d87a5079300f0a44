/*
 * Builds a file dialog without showing it; a non-null parent owns the dialog and deletes it with
 * itself.
 */
#include "ui/FileDialogs.h"

#include <QDir>

QFileDialog* makeFileDialog(QWidget* parent, const char* name, const QString& title, const QString& filter,
                            QFileDialog::FileMode mode)
{
    auto* dialog = new QFileDialog(parent, title, QDir::tempPath(), filter);
    dialog->setObjectName(QLatin1String(name));
    dialog->setFileMode(mode);
    return dialog;
}
