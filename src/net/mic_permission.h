#pragma once
// Whether the platform lets the app record. Phones ask the player (Android's
// "android.permission.RECORD_AUDIO", iOS's recording permission) and answer
// later; a desktop needs none, so its form grants every name at once.
#include <QString>

namespace zbk {

class MicPermission {
 public:
  virtual ~MicPermission() = default;
  virtual bool granted(const QString& name) const = 0;
  // Asks the player; the answer shows in granted() some frames later, or never.
  virtual void request(const QString& name) = 0;
};

class DesktopMicPermission final : public MicPermission {
 public:
  bool granted(const QString&) const override { return true; }
  void request(const QString&) override {}
};

}  // namespace zbk
