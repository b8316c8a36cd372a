#pragma once
// Whole-file writes that a crash can never tear: temporary file in the same
// folder, flush, fsync, rename(2) over the target, and (when durability is
// promised) an fsync of the folder so the rename itself survives power loss.
#include <QByteArray>
#include <QString>

namespace zbk {

struct AtomicWriteOptions {
  bool sync_folder = true;  // fsync the containing folder after the rename
  int mode = 0644;          // permission bits of the new file (0600 for secrets)
};

// Returns true when `path` now holds exactly `data`. On failure the old file
// is untouched and `error` (if given) says why.
bool write_file_atomic(const QString& path, const QByteArray& data, const AtomicWriteOptions& options = {},
                       QString* error = nullptr);

// Creates `path` and its parents with the given mode when missing; tightens
// the mode of an existing folder. Returns false when it is not a folder after.
bool ensure_folder(const QString& path, int mode = 0755);

// Reads a whole file; false when it cannot be opened.
bool read_file(const QString& path, QByteArray* out);

}  // namespace zbk
