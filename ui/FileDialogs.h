#pragma once

#include <QFileDialog>

// A file dialog of the forms': its object name, title and filter, starting in the system's
// temporary folder, which stands in for the forms' "c:\temp". A file dialog reads its whole folder
// as soon as it exists, so the forms make theirs when first used, not with the form.
QFileDialog* makeFileDialog(QWidget* parent, const char* name, const QString& title, const QString& filter,
                            QFileDialog::FileMode mode);
