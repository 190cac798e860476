#pragma once

#include <QByteArray>
#include <QString>

// Whole files, as the tests set them up and read them back, for the suites with a window and
// those on the core alone.

// The file's bytes as they are on disk; "<unreadable>" when it cannot be read.
QByteArray fileBytes(const QString& path);
// Puts the bytes in place of whatever the file held; false when they could not all be written.
bool putFile(const QString& path, const QByteArray& bytes);
