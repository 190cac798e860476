#pragma once

#include "config/FileAccess.h"

// Shared by the platforms' implementations of FileAccess.h.
namespace fileaccess::detail {

// The error a test asked this step of the saves to fail with, or 0. For FaultStep::Write,
// *allowedBytes is how many bytes of the new file may still be written first.
int injectedError(FaultStep step, qint64* allowedBytes = nullptr);

QString notRegularReason(const QString& kind);
QString tooLargeReason(qint64 size, qint64 limit);

// Why a save was refused before anything was written; shownPath is the file as the
// technician knows it.
QString savedOverFolderReason(const QString& shownPath);
QString readOnlyReason(const QString& shownPath);
QString noWritePermissionReason(const QString& shownPath);
QString noNewFileReason(const QString& folder, const QString& reason, const QString& shownPath);
// Why a save failed at a step after the new file was begun; the old file, if `existed`, is
// then untouched.
QString stepFailedReason(FaultStep step, const QString& reason, const QString& shownPath,
                         bool existed);

} // namespace fileaccess::detail
