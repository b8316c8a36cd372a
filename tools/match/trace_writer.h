#pragma once
// The one-object-a-line trace of a tool run; without a path it writes nothing.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <memory>

namespace zbk {

class TraceWriter {
 public:
  // False, with the reason on standard error, when `path` cannot be written.
  bool open(const QString& path) {
    if (path.isEmpty()) return true;
    _file = std::make_unique<QFile>(path);
    if (_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
    std::fprintf(stderr, "trace not writable: %s\n", qPrintable(path));
    _file.reset();
    return false;
  }
  void write(const QJsonObject& o) const {
    if (_file) _file->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
  }
  void flush() const {
    if (_file) _file->flush();
  }

 private:
  std::unique_ptr<QFile> _file;
};

}  // namespace zbk
