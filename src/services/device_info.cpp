/*
 * Describes a desktop device through QSysInfo; desktop() hands out one static object, which
 * callers must not delete.
 */
#include "services/device_info.h"

#include <QSysInfo>

namespace zbk {

DeviceInfo* DeviceInfo::desktop() {
  static DesktopDeviceInfo info;
  return &info;
}

QString DesktopDeviceInfo::model() const {
  return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::currentCpuArchitecture();
}

QString DesktopDeviceInfo::platform() const {
  return QSysInfo::productType();
}

}  // namespace zbk
