#pragma once
// The device's memory figures, behind an interface so that the memory budget
// can be tested on any machine with figures of any device.
#include <QByteArray>
#include <cstdint>

namespace zbk {

class SystemMemory {
 public:
  virtual ~SystemMemory() = default;
  // Bytes of physical memory; -1 when unknown.
  virtual int64_t physical_bytes() const = 0;
  // Bytes the system could give the app now; -1 when unknown.
  virtual int64_t available_bytes() const = 0;

  // The figures of this machine (/proc/meminfo where it exists).
  static SystemMemory* system();
  // "MemTotal" and "MemAvailable" of a /proc/meminfo text, in bytes; -1 when absent.
  static int64_t meminfo_field(const QByteArray& text, const char* field);
};

}  // namespace zbk
