#pragma once
// What the device says of itself for reports: its model, its operating
// system and the way the client draws. A platform build answers from its
// own system calls; the desktop answer comes from Qt.
#include <QString>

namespace zbk {

class DeviceInfo {
 public:
  virtual ~DeviceInfo() = default;
  virtual QString model() const = 0;
  virtual QString platform() const = 0;
  virtual QString renderer() const = 0;

  // The desktop answer, for as long as the process runs.
  static DeviceInfo* desktop();
};

// The kernel's type with the CPU architecture as the model, the product
// type as the platform, and the runtime's software renderer.
class DesktopDeviceInfo : public DeviceInfo {
 public:
  QString model() const override;
  QString platform() const override;
  QString renderer() const override { return QStringLiteral("raster"); }
};

}  // namespace zbk
