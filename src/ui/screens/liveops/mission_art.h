#pragma once
// The picture square of a mission card: the mission's visual layer on a
// rounded slate box (faded once the mission is done), else its number on a
// faint gold disc; a green check badge marks a done mission.
//
// It ignores input and redraws when a picture arrives. Its clock advances,
// and it redraws every frame, only while its layer is animated and it is
// visible inside its scroll area.
#include <QJsonObject>

#include "runtime/control.h"

namespace zbk {

class RemoteContent;

class MissionArt : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double SIZE = 96;
  static constexpr double RADIUS = 16;

  // `layer` is the mission's visual layer ({} for none); `number` counts from 1.
  MissionArt(const QJsonObject& layer, int number, bool done, RemoteContent* content = nullptr);
  QString kind() const override { return QStringLiteral("MissionArt"); }

  const QJsonObject layer;
  const int number;
  const bool done;

  // A layer with a picture and a moving animation ("FLOAT", "PULSE", "ROTATE").
  bool animated() const;
  // Seconds of the drawing clock.
  double clock() const { return _clock; }

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  RemoteContent* _content = nullptr;
  double _clock = 0;
};

}  // namespace zbk
