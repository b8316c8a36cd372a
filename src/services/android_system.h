#pragma once
// What the phone's system tells the app about itself: the data of the intent
// that launched it, where it was installed from, the system version, the
// records of its last process exits and the native trace of the last crash.
// Only the phone build has one; instance() is null on desktop.
#include <QByteArray>
#include <QList>
#include <QString>

namespace zbk {

class AndroidSystem {
 public:
  // One record of the system's list of the app's recent process exits.
  struct ExitRecord {
    int reason = 0;       // the platform's exit reason code
    QString timestamp;    // as the system reports it
    int pss_kb = 0;
    int rss_kb = 0;
    QString detail;
  };

  virtual ~AndroidSystem() = default;

  // The launch intent's data (a link); "" when none.
  virtual QString launch_data() = 0;
  // The package that installed the app; "" when unknown.
  virtual QString installer_package() = 0;
  virtual int api_level() = 0;
  // At most three, newest first.
  virtual QList<ExitRecord> exit_records() = 0;
  // The native trace of the newest exit that left one; empty when none.
  virtual QByteArray native_trace() = 0;

  static AndroidSystem* instance() { return _instance; }
  static void set_instance(AndroidSystem* system) { _instance = system; }

 private:
  static inline AndroidSystem* _instance = nullptr;
};

}  // namespace zbk
