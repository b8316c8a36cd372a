/*
 * Reads the system's memory text afresh on every query and picks one field out of it as bytes. A
 * file that cannot be opened gives empty text, which the parser reports as -1.
 */
#include "services/system_memory.h"

#include <QFile>
#include <QList>

namespace zbk {

namespace {

QByteArray read_meminfo() {
  // /proc files report a size of 0, so read to the end rather than by size.
  QFile f(QStringLiteral("/proc/meminfo"));
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

class ProcMemory final : public SystemMemory {
 public:
  int64_t physical_bytes() const override { return meminfo_field(read_meminfo(), "MemTotal"); }
  int64_t available_bytes() const override { return meminfo_field(read_meminfo(), "MemAvailable"); }
};

}  // namespace

int64_t SystemMemory::meminfo_field(const QByteArray& text, const char* field) {
  const QByteArray name = QByteArray(field) + ':';
  for (const QByteArray& line : text.split('\n')) {
    // The colon is part of the name, so a longer field name with the same beginning does not
    // match.
    if (!line.startsWith(name)) continue;
    // simplified() folds the padding: "MemTotal:   2048 kB" gives "2048" and "kB", hence 2097152
    // bytes.
    const QList<QByteArray> parts = line.mid(name.size()).simplified().split(' ');
    bool ok = false;
    const qint64 value = parts.value(0).toLongLong(&ok);
    if (!ok || value < 0) return -1;
    const QByteArray unit = parts.value(1).toLower();
    if (unit == "kb") return value * 1024;
    return unit.isEmpty() ? value : -1;
  }
  return -1;
}

SystemMemory* SystemMemory::system() {
  static ProcMemory memory;
  return &memory;
}

}  // namespace zbk
