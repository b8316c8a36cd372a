// The cosmetics lookups with no catalogue behind them: the local player's skins
// come from the settings, nothing is owned and no texture exists.
#include "services/cosmetics_manager.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "services/settings.h"

using namespace zbk;

// Each check calls my_skins() on the same manager, so the second one also shows that a settings
// change needs no rebuild.
TEST(CosmeticsManager, MySkinsReadTheSettingsAndDefaultTheBoardSlotsToClassic) {
  QTemporaryDir dir;
  SettingsOptions o;
  o.folder = dir.path();
  Settings settings(o);
  CosmeticsManager manager({&settings});
  // With empty settings the three board slots are filled in with classic, while frame, avatar and
  // photo are left out of the object rather than listed as empty strings.
  EXPECT_EQ(manager.my_skins(), (QJsonObject{{"piece", "classic"}, {"dice", "classic"}, {"board", "classic"}}));

  const QString photo = QString(64, QLatin1Char('a')) + ".png:1000";
  settings.set_value("skin_dice", "remote:dice_gold");
  settings.set_value("skin_frame", "gold_frame");
  settings.set_value("skin_avatar", "remote:cat");
  settings.set_value("skin_photo", photo);
  settings.set_value("skin_board", "bad id!");  // not an item id: the slot is dropped by the cleaning
  // Piece was never set and stays classic; the invalid board id removes its key instead of
  // bringing the classic default back.
  EXPECT_EQ(manager.my_skins(), (QJsonObject{{"piece", "classic"},
                                             {"dice", "remote:dice_gold"},
                                             {"frame", "gold_frame"},
                                             {"photo", photo}}));  // a photo replaces the avatar
}

TEST(CosmeticsManager, NothingIsOwnedAndNoTextureExists) {
  CosmeticsManager manager;
  for (const char* slot : {"frame", "sounds", "avatar"}) EXPECT_EQ(manager.basic_id(slot), "") << slot;
  // These slots fall back to classic, so a caller gets an id it can draw; the slots above have no
  // such default and answer with an empty string.
  for (const char* slot : {"piece", "dice", "board"}) EXPECT_EQ(manager.basic_id(slot), "classic") << slot;
  EXPECT_TRUE(manager.photo_texture(QString(64, QLatin1Char('a')) + ".png:1000").isNull());
  EXPECT_TRUE(manager.avatar_texture_of("remote:cat").isNull());
  EXPECT_FALSE(manager.avatar_full_canvas("remote:cat"));
  EXPECT_TRUE(manager.frame_texture_of("remote:gold").isNull());
  EXPECT_TRUE(manager.frame_texture_of("classic").isNull());
  // 1.0 is the neutral canvas scale, given here for an id with no catalogue entry to read a width
  // from.
  EXPECT_EQ(manager.frame_canvas_scale("remote:gold"), 1.0);
  EXPECT_EQ(manager.NATIVE_FRAMES(), (QStringList{"silver", "gold", "laurel"})) << "the packaged built-in frames";
}

TEST(CosmeticsManager, TheInstanceForgetsAManagerThatGoes) {
  {
    CosmeticsManager manager;
    CosmeticsManager::set_instance(&manager);
    EXPECT_EQ(CosmeticsManager::instance(), &manager);
  }
  // The inner block ended the manager's life, so its address would now dangle; the instance has to
  // be null again although nothing here called set_instance a second time.
  EXPECT_EQ(CosmeticsManager::instance(), nullptr);
}

TEST(CosmeticsManager, SkinRecordsComeFromTheBuiltInSkins) {
  QTemporaryDir dir;
  SettingsOptions o;
  o.folder = dir.path();
  Settings settings(o);
  CosmeticsManager manager({&settings});
  EXPECT_EQ(manager.board_skin(), BuiltinSkins::board_skin_by_id("classic"));
  EXPECT_EQ(manager.dice_skin().value("body").toString(), "#fbfbf8");
  struct Case {
    const char* id;
    const char* style;
  };
  const Case pieces[] = {{"classic", "classic"}, {"wood", "wood"},        {"angola", "angola"},
                         {"gold", "classic"},    {"remote:x", "classic"}, {"", "classic"}};
  for (const Case& c : pieces) {
    EXPECT_EQ(manager.piece_skin_by_id(c.id).value("style").toString(), c.style) << c.id;
    // False asks for another player's copy, where ownership does not count; an id such as remote:x
    // must still end in a drawable style.
    EXPECT_EQ(manager.piece_skin_by_id(c.id, false).value("style").toString(), c.style) << c.id;
  }
  // An equipped id it cannot show draws as the classic skin.
  settings.set_value("skin_dice", "remote:dice_gold");
  settings.set_value("skin_board", "marble");
  EXPECT_EQ(manager.dice_skin(), BuiltinSkins::dice_skin_by_id("classic"));
  EXPECT_EQ(manager.board_skin().value("tint").toDouble(), 0.18);
  EXPECT_TRUE(manager.sound_override("roll").isEmpty());
  EXPECT_EQ(CosmeticsManager::color_of(5), QColor(0x1e, 0x88, 0xe5));
  EXPECT_STREQ(CosmeticsManager::PLAYER_NAMES[3], "Amarelo");
}
