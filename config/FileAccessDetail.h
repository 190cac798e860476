#pragma once

#include "config/FileAccess.h"

// Shared by the platforms' implementations of FileAccess.h.
namespace fileaccess::detail {

// The error a test asked this step of the saves to fail with, or 0. For FaultStep::Write,
// *allowedBytes is how many bytes of the new file may still be written first.
int injectedError(FaultStep step, qint64* allowedBytes = nullptr);

QString notRegularReason(const QString& kind);
QString tooLargeReason(qint64 size, qint64 limit);

} // namespace fileaccess::detail
