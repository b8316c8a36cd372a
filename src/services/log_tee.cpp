#include "services/log_tee.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <string>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace zbk {

namespace {

#if defined(Q_OS_UNIX)
void write_all(int fd, const char* data, ssize_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, static_cast<size_t>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += w;
    n -= w;
  }
}
#endif

}  // namespace

QString LogTee::file_name(const QDateTime& utc) {
  return utc.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".log");
}

std::unique_ptr<LogTee> LogTee::start(const QString& folder) {
#if defined(Q_OS_UNIX)
  const QDir logs(QDir(folder).filePath(QStringLiteral("logs")));
  if (!QDir().mkpath(logs.path())) return nullptr;
  std::unique_ptr<LogTee> tee(new LogTee);
  // A name taken already (two starts in one millisecond) moves to the next
  // millisecond, so the order of the names stays the order of the runs.
  QDateTime at = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 1000 && tee->_file < 0; ++i, at = at.addMSecs(1)) {
    tee->_path = logs.filePath(file_name(at));
    tee->_file =
        ::open(QFile::encodeName(tee->_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (tee->_file < 0 && errno != EEXIST) return nullptr;
  }
  if (tee->_file < 0) return nullptr;
  if (::pipe2(tee->_stop, O_CLOEXEC) != 0) return nullptr;
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 1; fd <= 2; ++fd) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return nullptr;
    tee->_saved[fd - 1] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    tee->_read[fd - 1] = p[0];
    ::dup2(p[1], fd);
    ::close(p[1]);
  }
  // A pipe would make standard output fully buffered.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  tee->_reader = std::thread([t = tee.get()] { t->_run(); });
  return tee;
#else
  (void)folder;
  return nullptr;
#endif
}

LogTee::~LogTee() {
#if defined(Q_OS_UNIX)
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 1; fd <= 2; ++fd) {
    if (_saved[fd - 1] >= 0) ::dup2(_saved[fd - 1], fd);
  }
  // A child process may still hold the pipes: the reader drains and stops on the wake.
  if (_stop[1] >= 0) write_all(_stop[1], "x", 1);
  if (_reader.joinable()) _reader.join();
  for (int fd : {_saved[0], _saved[1], _read[0], _read[1], _stop[0], _stop[1], _file})
    if (fd >= 0) ::close(fd);
#endif
}

void LogTee::_run() {
#if defined(Q_OS_UNIX)
  char buf[8192];
  bool open[2] = {true, true};
  bool stopping = false;
  // The file takes whole lines only: a line still being written on one stream
  // waits for its end, so a line of the other never lands in its middle.
  std::string pending[2];
  const auto to_file = [this, &pending](int i, bool all) {
    std::string& p = pending[i];
    const size_t end = all ? p.size() : p.rfind('\n');
    if (end == std::string::npos) {
      // A line past 64 KiB without its end goes as it is.
      if (p.size() < 65536) return;
      write_all(_file, p.data(), static_cast<ssize_t>(p.size()));
      write_all(_file, "\n", 1);
      p.clear();
      return;
    }
    const size_t n = all ? end : end + 1;
    write_all(_file, p.data(), static_cast<ssize_t>(n));
    if (all && n > 0 && p[n - 1] != '\n') write_all(_file, "\n", 1);
    p.erase(0, n);
  };
  while (open[0] || open[1]) {
    pollfd fds[3] = {{_read[0], POLLIN, 0}, {_read[1], POLLIN, 0}, {stopping ? -1 : _stop[0], POLLIN, 0}};
    const int n = ::poll(fds, 3, stopping ? 0 : -1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // stopping and nothing left
    for (int i = 0; i < 2; ++i) {
      if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t r = ::read(_read[i], buf, sizeof buf);
      if (r <= 0) {
        open[i] = false;
        continue;
      }
      write_all(_saved[i], buf, r);
      pending[i].append(buf, static_cast<size_t>(r));
      to_file(i, false);
    }
    if (fds[2].revents & POLLIN) stopping = true;
  }
  // What was left unfinished ends its own line.
  for (int i = 0; i < 2; ++i) to_file(i, true);
#endif
}

}  // namespace zbk
