#pragma once
// The feedback service: screens fire named feedback events ("UI_TAP",
// "DICE_THROWN" ...) and it turns each into sounds, vibration and announcer
// lines from the sound theme. Until the theme player exists an event plays
// nothing; the process-wide instance is what callers fire through.
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace zbk {

class GameFeel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~GameFeel() override;

  virtual void event(const QString& name, const QJsonObject& context = {});

  // The process-wide service (not owned); nullptr when none was installed.
  static GameFeel* instance();
  static void set_instance(GameFeel* feel);
};

}  // namespace zbk
