/*
 * Replaces files by writing a hidden temporary beside the target and renaming it into place, so
 * readers see either the old content or the new. The steps run in a fixed order and the first
 * failure decides the reported error; every failure after the open removes the temporary.
 */
#include "core/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zbk {

namespace {
// write may accept fewer bytes than asked, so the loop advances by what was taken; a call
// interrupted by a signal is simply repeated.
bool write_all(int fd, const char* p, qsizetype n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, static_cast<size_t>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= w;
  }
  return true;
}

// Reads errno, so it has to run before another system call can overwrite it.
void set_error(QString* error, const QString& what) {
  if (error) *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}
}  // namespace

bool write_file_atomic(const QString& path, const QByteArray& data, const AtomicWriteOptions& options,
                       QString* error) {
  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  // It must share the target's folder because rename cannot cross file systems. The random suffix
  // keeps concurrent writers apart, and O_EXCL makes a name clash fail instead of overwriting.
  const QString tmp = dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp") +
                      QString::number(QRandomGenerator::system()->generate(), 16);
  const QByteArray tmp_native = QFile::encodeName(tmp);
  const QByteArray target_native = QFile::encodeName(info.absoluteFilePath());

  const int fd = ::open(tmp_native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode);
  if (fd < 0) {
    set_error(error, QStringLiteral("open ") + tmp);
    return false;
  }
  ::fchmod(fd, static_cast<mode_t>(options.mode));  // the umask must not widen or narrow it
  bool ok = write_all(fd, data.constData(), data.size());
  if (!ok) set_error(error, QStringLiteral("write ") + tmp);
  // Has to precede the rename, or a power loss could leave the new name pointing at data that
  // never reached the disk.
  if (ok && ::fsync(fd) != 0) {
    set_error(error, QStringLiteral("fsync ") + tmp);
    ok = false;
  }
  // Closes even after a failed write, so the descriptor is not leaked, but keeps the earlier error
  // message.
  if (::close(fd) != 0 && ok) {
    set_error(error, QStringLiteral("close ") + tmp);
    ok = false;
  }
  if (ok && ::rename(tmp_native.constData(), target_native.constData()) != 0) {
    set_error(error, QStringLiteral("rename ") + tmp);
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp_native.constData());
    return false;
  }
  // Best effort: the new content is already in place, so a failure here does not change the
  // result.
  if (options.sync_folder) {
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

bool ensure_folder(const QString& path, int mode) {
  QDir d(path);
  if (!d.exists() && !QDir().mkpath(path)) return false;
  ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
  return QFileInfo(path).isDir();
}

bool read_file(const QString& path, QByteArray* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.readAll();
  return true;
}

}  // namespace zbk
