/*
 * Pins the tables of skins that ship with the program: arm colours and names, piece styles, and
 * the classic dice and board. Lookups are pure functions of an arm number or an id, so no set-up
 * is shared. An arm out of range wraps and an unknown id falls back to classic, so callers get a
 * usable skin either way.
 */
#include "services/builtin_skins.h"

#include <gtest/gtest.h>

namespace zbk {
namespace {

TEST(BuiltinSkins, ArmColoursAndNamesWrap) {
  struct Case {
    int arm;
    QColor color;
    const char* name;
  };
  // Arm 4 wraps to 0 and -1 to 3. The negative case matters because -1 % 4 is -1 in C++, so a
  // plain remainder would not find the last arm.
  const Case cases[] = {{0, QColor(0xe5, 0x39, 0x35), "Vermelho"}, {1, QColor(0x1e, 0x88, 0xe5), "Azul"},
                        {2, QColor(0x2e, 0x9d, 0x4a), "Verde"},    {3, QColor(0xf9, 0xc8, 0x0e), "Amarelo"},
                        {4, QColor(0xe5, 0x39, 0x35), "Vermelho"}, {-1, QColor(0xf9, 0xc8, 0x0e), "Amarelo"}};
  for (const Case& c : cases) {
    EXPECT_EQ(BuiltinSkins::color_of(c.arm), c.color) << c.arm;
    EXPECT_EQ(BuiltinSkins::name_of(c.arm), QString::fromUtf8(c.name)) << c.arm;
  }
}

TEST(BuiltinSkins, PieceSkinsAreThePawnStyles) {
  EXPECT_EQ(BuiltinSkins::piece_ids(), (QStringList{"classic", "wood", "neon", "crystal", "metal", "angola"}));
  for (const QString& id : BuiltinSkins::piece_ids()) {
    const QJsonObject skin = BuiltinSkins::piece_skin_by_id(id);
    EXPECT_EQ(skin.value("style").toString(), id);
    EXPECT_FALSE(skin.value("name").toString().isEmpty()) << id.toStdString();
  }
  EXPECT_EQ(BuiltinSkins::piece_skin_by_id("classic").value("name").toString(), QString::fromUtf8("Clássicas"));
  // An id that is not built in still yields a drawable style.
  EXPECT_EQ(BuiltinSkins::piece_skin_by_id("remote:x").value("style").toString(), "classic");
}

TEST(BuiltinSkins, ClassicDiceAndBoard) {
  const QJsonObject dice = BuiltinSkins::dice_skin_by_id("classic");
  // Compares the whole object, so an added or missing key fails as well as a changed colour.
  EXPECT_EQ(dice, (QJsonObject{{"name", QString::fromUtf8("Clássicos")},
                               {"body", "#fbfbf8"},
                               {"body2", "#dcdcd4"},
                               {"pip", "#1b1b1f"},
                               {"edge", "#9a9a92"},
                               {"glow", "#ffffff00"}}));
  EXPECT_EQ(BuiltinSkins::dice_skin_by_id("unknown"), dice);
  const QJsonObject board = BuiltinSkins::board_skin_by_id("classic");
  EXPECT_DOUBLE_EQ(board.value("tint").toDouble(), 0.18);
  for (const char* key : {"bg_top", "bg_bottom", "board", "cell", "line", "text", "center", "frame"})
    EXPECT_TRUE(board.value(key).toString().startsWith('#')) << key;
  EXPECT_EQ(BuiltinSkins::dice_ids(), QStringList{"classic"});
  EXPECT_EQ(BuiltinSkins::board_ids(), QStringList{"classic"});
}

}  // namespace
}  // namespace zbk
