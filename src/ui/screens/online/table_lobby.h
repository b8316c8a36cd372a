#pragma once
// The seats of a matchmaking table while the player waits: one row per seat
// needed, the player's own first, then the others in the server's order, and
// dashed empty seats for those still missing. It tells its owner who left.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "runtime/box_container.h"
#include "runtime/control.h"

namespace zbk {

class TableLobby : public rt::BoxContainer {
  Q_OBJECT

 public:
  // One seat, drawn by hand: a rounded panel; taken, it shows the avatar, the
  // name, the flag, the level and an "IA" tag or a green dot; empty, a ring of
  // dashes turning and "À espera de jogador…".
  class Slot : public rt::Control {
   public:
    static constexpr int DASHES = 16;
    static constexpr double TURN_SPEED = 1.2;  // radians per second
    static constexpr double HEIGHT = 104;
    static constexpr const char* EMPTY_TEXT = "À espera de jogador…";

    Slot(const QJsonObject& seat, bool own);
    QString kind() const override { return QStringLiteral("TableLobbySlot"); }
    void process(double dt) override;
    void draw(rt::Canvas& canvas) override;

    bool empty() const { return _seat.isEmpty(); }
    bool own() const { return _own; }
    const QJsonObject& seat() const { return _seat; }
    // The name line as shown: the player's own followed by "  (tu)".
    QString name_text() const;
    double turn() const { return _turn; }

   private:
    QJsonObject _seat;
    bool _own = false;
    double _turn = 0;
  };

  TableLobby();
  QString kind() const override { return QStringLiteral("TableLobby"); }

  void start(int players, const QJsonObject& own);
  // Takes the server's seat list; returns the names of the people who left.
  QStringList update(const QJsonArray& list, int players);

  int needed() const { return _needed; }
  const std::vector<QJsonObject>& seats() const { return _seats; }
  QString own_id() const { return _own_id; }
  std::vector<Slot*> seat_slots() const;
  int rebuilds() const { return _rebuilds; }

 private:
  void _rebuild();

  int _needed = 0;
  std::vector<QJsonObject> _seats;
  QString _own_id;
  int _rebuilds = 0;
};

}  // namespace zbk
