/*
 * Checks which strings pass as a photo id and what is left of a player's skin choices after
 * cleaning. Both functions are called without an instance, so the tests share only the sample
 * hash.
 */
#include "core/player_skins.h"

#include <gtest/gtest.h>

using namespace zbk;

namespace {
const QString HASH = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
}

TEST(PlayerSkins, PhotoIdForm) {
  struct Case {
    QString text;
    bool photo;
  };
  // An accepted id is 64 lowercase hex digits, then .png, .webp or .jpg, a colon and a number from
  // 1 to 2097152. Leading zeros do no harm, so 0000042 passes.
  const Case cases[] = {
      {HASH + ".png:1", true},
      {HASH + ".webp:2097152", true},
      {HASH + ".jpg:0000042", true},
      {HASH + ".png:0", false},
      {HASH + ".png:2097153", false},
      {HASH + ".png:12345678", false},
      {HASH + ".gif:10", false},
      {HASH + ".png:", false},
      {HASH + ".png", false},
      {HASH.toUpper() + ".png:10", false},
      {HASH.left(63) + ".png:10", false},
      {HASH + "0.png:10", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayerSkins::is_photo(c.text), c.photo) << c.text.toStdString();
}

TEST(PlayerSkins, CleanKeepsValidSlotsAndPhotoReplacesAvatar) {
  const QString photo = HASH + ".png:100";
  EXPECT_EQ(PlayerSkins::clean({{"avatar", "a1"}, {"photo", photo}}), (QJsonObject{{"photo", photo}}));
  // A malformed photo is dropped without displacing the avatar, so a1 stays.
  EXPECT_EQ(PlayerSkins::clean({{"avatar", "a1"}, {"photo", "not-a-photo"}}), (QJsonObject{{"avatar", "a1"}}));

  // Only the 80-character piece survives: 81 characters, a space, a slash, an unknown key, a
  // number and an empty string each cost the entry.
  const QJsonObject cleaned = PlayerSkins::clean({{"piece", QString(80, 'p')},
                                                  {"dice", QString(81, 'd')},
                                                  {"frame", "gold frame"},
                                                  {"board", "a/b"},
                                                  {"hat", "x"},
                                                  {"avatar", 5},
                                                  {"photo", ""},
                                                  {"dice_extra", "x"}});
  EXPECT_EQ(cleaned, (QJsonObject{{"piece", QString(80, 'p')}}));
  EXPECT_EQ(PlayerSkins::clean({{"board", "remote:board.v2_x-1"}}).value("board").toString(), "remote:board.v2_x-1");
  // One letter outside ASCII is enough to lose the slot.
  EXPECT_TRUE(PlayerSkins::clean({{"piece", QStringLiteral("pe\u00e7a")}}).isEmpty());
}
