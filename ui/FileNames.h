#pragma once

#include <QFile>
#include <QString>

#include <string>

// The core keeps names as the file system's bytes; the user interface shows them as text.
inline QString fileNameText(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
inline std::string fileNameBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }
