#pragma once
// The client's log files: everything the process writes to its standard
// output and error also goes, as it is written, into one file per run under
// <folder>/logs, named by the UTC start time so that the names sort in time
// order. The diagnostics upload reads the earlier runs' files.
//
// It pipes file descriptors 1 and 2 through a reader thread, so lines from
// any code (printf, Qt's message handler, the sanitizers) are kept; the
// streams are line-buffered meanwhile, so a crash loses at most the line
// being written.
#include <QDateTime>
#include <QString>
#include <memory>
#include <thread>

namespace zbk {

class LogTee {
 public:
  // Starts teeing into a new file; null when the file or the pipes could not be made.
  static std::unique_ptr<LogTee> start(const QString& folder);
  // Puts the streams back and writes what was still in the pipes.
  ~LogTee();
  LogTee(const LogTee&) = delete;
  LogTee& operator=(const LogTee&) = delete;

  QString path() const { return _path; }
  // "20270101-021350-123.log" for that UTC time.
  static QString file_name(const QDateTime& utc);

 private:
  LogTee() = default;
  void _run();

  QString _path;
  int _file = -1;
  int _saved[2] = {-1, -1};  // the original output and error
  int _read[2] = {-1, -1};   // the pipes' read ends
  int _stop[2] = {-1, -1};   // wakes the reader to finish
  std::thread _reader;
};

}  // namespace zbk
