#pragma once
// Gifts a player can send to another seat during a match: the built-in list,
// then the gift items of the content catalogue the player owns.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

class QRandomGenerator;

namespace zbk {

class GiftCatalog {
 public:
  struct Gift {
    QString id;
    QString name;  // the text shown
    int64_t cost = 0;

    bool is_empty() const { return id.isEmpty(); }
    QJsonObject to_dict() const;  // {} for an empty record
  };
  struct BuiltIn {
    const char* id;
    const char* name;  // UTF-8
  };

  static constexpr int64_t PRICE = 50;
  // Shortest time between two gifts of one sender; the server answers "too_fast".
  static constexpr int64_t MIN_INTERVAL_MS = 400;
  static constexpr std::array<BuiltIn, 8> LIST{{{"heart", "Coração"},
                                                {"beer", "Cerveja"},
                                                {"rose", "Rosa"},
                                                {"tomato", "Tomate"},
                                                {"bomb", "Bomba"},
                                                {"donkey", "Burro"},
                                                {"snail", "Caracol"},
                                                {"crown", "Coroa"}}};

  // The gift with that id when it is available to show, else an empty record.
  // Catalogue gifts are found whether or not the player owns them.
  static Gift get_gift(const QString& id);
  // The gifts a player can send now.
  static QList<Gift> available();
  // The cost, or -1 when the gift is not available.
  static int64_t cost_of(const QString& id);
  // A random available gift's id, "" when there is none.
  static QString bot_gift_id(QRandomGenerator& rng);
};

}  // namespace zbk
