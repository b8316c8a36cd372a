#pragma once
// One drawn row of a list of players: placement medal or number, avatar in
// its frame, robot badge, flag, name with its suffixes, subtitle, and at the
// right a text or one dot per piece (the finished ones in the player's
// colour). Writers set the fields and a minimum height; the row redraws
// itself when skins or downloaded pictures change. Names are plain text.
#include <QJsonObject>
#include <QString>

#include "runtime/control.h"

namespace zbk {

class ResultRow : public rt::Control {
  Q_OBJECT

 public:
  ResultRow();
  QString kind() const override { return QStringLiteral("ResultRow"); }

  int arm = -1;  // -1: no seat, gold and no colour ring
  int rank = 0;  // 1..3 a medal, above that the number, else "—"
  QString player_name;
  bool is_bot = false;
  int avatar = 0;
  int finished = 0;
  int total = 4;  // 0: no dots
  bool abandoned = false;
  QString right_text;  // replaces the dots
  bool highlight = false;
  QString country;
  QString subtitle;
  QJsonObject skins;

  // The name as drawn, with its suffixes.
  QString shown_name() const;
  // The row's colour: the arm's, or gold without a seat.
  QColor colour() const;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk
