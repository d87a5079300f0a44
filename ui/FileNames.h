#pragma once

#include <QFile>
#include <QString>

#include <string>

// The core keeps every text as the file system's bytes: names, the messages that carry them, and
// descriptions. The window shows them as text and hands text back as bytes, always this one way.
inline QString textFromBytes(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
inline QString textFromBytes(const char* bytes) { return QFile::decodeName(bytes); }
inline std::string bytesFromText(const QString& text) { return QFile::encodeName(text).toStdString(); }
