/*
 * Answers cosmetic lookups from constant tables. Arm numbers are wrapped into the four-entry
 * colour and name arrays, and piece ids go through a hash built once from PIECE_STYLES, while dice
 * and board lookups give one fixed record. The id lists and the hash are made on first use and
 * shared by reference; records are returned by value, so a caller may alter its copy.
 */
#include "services/builtin_skins.h"

#include <QHash>

#include "runtime/color.h"

namespace zbk {

namespace {

struct PieceStyle {
  const char* id;
  const char* name;  // UTF-8
};

// Each built-in piece skin is one of the drawn pawn styles.
constexpr std::array<PieceStyle, 6> PIECE_STYLES{{{"classic", "Clássicas"},
                                                  {"wood", "Madeira"},
                                                  {"neon", "Néon"},
                                                  {"crystal", "Cristal"},
                                                  {"metal", "Metal"},
                                                  {"angola", "Angola"}}};

// The second modulo is needed because C++ keeps the sign of the dividend: -1 % 4 is -1, and adding
// 4 gives 3. Arm 5 gives 1, so the result is a valid index from 0 to 3 for every int.
int wrap_arm(int arm) {
  return ((arm % 4) + 4) % 4;
}

const QHash<QString, QJsonObject>& piece_table() {
  static const QHash<QString, QJsonObject> table = [] {
    QHash<QString, QJsonObject> t;
    // The record's "style" is the id itself. Names need fromUtf8 because of their accented
    // letters, which fromLatin1 would garble.
    for (const PieceStyle& s : PIECE_STYLES)
      t.insert(QString::fromLatin1(s.id), QJsonObject{{"name", QString::fromUtf8(s.name)}, {"style", s.id}});
    return t;
  }();
  return table;
}

}  // namespace

QColor BuiltinSkins::color_of(int arm) {
  return rt::parse_color(QString::fromLatin1(PLAYER_COLORS[wrap_arm(arm)]));
}

QString BuiltinSkins::name_of(int arm) {
  return QString::fromLatin1(PLAYER_NAMES[wrap_arm(arm)]);
}

const QStringList& BuiltinSkins::piece_ids() {
  static const QStringList ids = [] {
    QStringList out;
    // Walks the array and not piece_table(), because a QHash has no dependable order.
    for (const PieceStyle& s : PIECE_STYLES) out << QString::fromLatin1(s.id);
    return out;
  }();
  return ids;
}

const QStringList& BuiltinSkins::dice_ids() {
  static const QStringList ids{QString::fromLatin1(CLASSIC)};
  return ids;
}

const QStringList& BuiltinSkins::board_ids() {
  static const QStringList ids{QString::fromLatin1(CLASSIC)};
  return ids;
}

QJsonObject BuiltinSkins::piece_skin_by_id(const QString& id) {
  const auto it = piece_table().constFind(id);
  // The fallback relies on PIECE_STYLES having a "classic" row; without it an unknown id would get
  // an empty object.
  return it != piece_table().constEnd() ? it.value() : piece_table().value(QString::fromLatin1(CLASSIC));
}

QJsonObject BuiltinSkins::dice_skin_by_id(const QString& id) {
  Q_UNUSED(id);  // one built-in dice skin: every id shows it
  return QJsonObject{{"name", QString::fromUtf8("Clássicos")},
                     {"body", "#fbfbf8"},
                     {"body2", "#dcdcd4"},
                     {"pip", "#1b1b1f"},
                     {"edge", "#9a9a92"},
                     {"glow", "#ffffff00"}};
}

QJsonObject BuiltinSkins::board_skin_by_id(const QString& id) {
  Q_UNUSED(id);  // one built-in board skin: every id shows it
  return QJsonObject{{"name", QString::fromUtf8("Clássico")},
                     {"bg_top", "#17213d"},
                     {"bg_bottom", "#0b1022"},
                     {"board", "#f4efe4"},
                     {"cell", "#ffffff"},
                     {"line", "#2b2b33"},
                     {"text", "#141418"},
                     {"center", "#fffaf0"},
                     {"frame", "#c9a86a"},
                     {"tint", 0.18}};
}

}  // namespace zbk
