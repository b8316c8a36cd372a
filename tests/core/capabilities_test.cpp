/*
 * Covers three text checks: whether named capabilities are supported, whether one version reaches
 * another, and which invite code a text holds. The first two give a yes or no answer, and the last
 * returns the code in upper case or an empty string.
 */
#include "core/capabilities.h"

#include <gtest/gtest.h>

#include <QSet>

#include "core/invite_code.h"

using namespace zbk;

TEST(Capabilities, ListAndMembership) {
  const QStringList list = Capabilities::list();
  // Adding or removing a capability means changing this count and the next one. The set must be as
  // large as the list, so a name entered twice fails here.
  EXPECT_EQ(list.size(), 47);
  EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 47);
  EXPECT_EQ(list.first(), "CONFIG_V1");
  EXPECT_EQ(list.last(), "MENU_ART_V1");
  EXPECT_TRUE(Capabilities::has("LIVEOPS_V2"));
  // Names match whole and with their case, and a later version of a capability does not imply the
  // earlier one.
  EXPECT_FALSE(Capabilities::has("LIVEOPS_V1"));
  EXPECT_FALSE(Capabilities::has("config_v1"));
  // An empty list of requirements is met by definition.
  EXPECT_TRUE(Capabilities::supports_all(QStringList{}));
  EXPECT_TRUE(Capabilities::supports_all(QStringList{"IMAGE_WEBP", "AUDIO_OGG"}));
  EXPECT_FALSE(Capabilities::supports_all(QStringList{"IMAGE_WEBP", "HOLOGRAM_V1"}));
  EXPECT_TRUE(Capabilities::supports_all(QJsonArray{}));
  EXPECT_TRUE(Capabilities::supports_all(QJsonArray{"CHAT_V1", "MENU_ART_V1"}));
  // An entry that is not a string makes the whole list unsupported; it is not skipped.
  EXPECT_FALSE(Capabilities::supports_all(QJsonArray{"CHAT_V1", 1}));
  EXPECT_FALSE(Capabilities::supports_all(QJsonArray{QJsonValue()}));
}

TEST(Capabilities, VersionAtLeast) {
  struct Case {
    const char* v;
    const char* min;
    bool want;
  };
  // Three numeric parts are compared from left to right, and a missing part counts as 0, so 0.4
  // equals 0.4.0. A number too long for an integer type must still rank above 1, not wrap or
  // become 0.
  const Case cases[] = {
      {"0.4.27", "0.4.3", true},  // numbers, not text
      {"0.4.3", "0.4.27", false},
      {"0.4", "0.4.0", true},
      {"0.4.0", "0.4", true},
      {"1.2.3.9", "1.2.3", true},
      {"1.2.3", "1.2.3.9", true},  // parts after the third are ignored
      {"1.10.0", "1.9.9", true},
      {"2.0.0", "10.0.0", false},
      {"", "0.0.1", false},
      {"", "", true},
      {"0.0.0", "", true},
      {"1.2.3", "1.2.4", false},
      {"99999999999999999999999.0.0", "1.0.0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Capabilities::version_at_least(c.v, c.min), c.want) << c.v << " vs " << c.min;
}

TEST(InviteCode, CodesFromLinksAndTexts) {
  struct Case {
    const char* text;
    const char* extract;
    const char* from_text;
  };
  // extract needs a marker in front of the code. from_text tries the same and then falls back to a
  // free-standing run of exactly five characters, with stricter rules on letters and case. ABCDE
  // next to XYZ23 loses because a run with a digit is preferred.
  const Case cases[] = {
      {"https://zembrik.app/join/ab12c", "AB12C", "AB12C"},
      {"MESA: XK7Q2", "XK7Q2", "XK7Q2"},
      {"mesa:XK7Q2 agora", "XK7Q2", "XK7Q2"},
      {"zembrik://mesa/HJK23", "HJK23", "HJK23"},
      {"?mesa=HJK23&x=1", "HJK23", "HJK23"},
      {"--join=ab12c", "AB12C", "AB12C"},
      {"/join/AB12CD", "", ""},           // six after a marker: nothing
      {"/join/IO01Z", "IO01Z", "IO01Z"},  // a marker takes any letter or digit
      {"abcde", "", "ABCDE"},             // alone, any case
      {"  abcde \n", "", "ABCDE"},
      {"vem jogar abcde comigo", "", ""},           // lower case inside a sentence
      {"Entra na MESAS K7QP2 agora", "", "K7QP2"},  // the run with a digit wins
      {"Entra na MESAS agora", "", "MESAS"},
      {"codigo ABCDE e XYZ23", "", "XYZ23"},
      {"codigo IOU23 ou AB10C", "", ""},  // I, O, 0 and 1 are never table codes
      {"codigo ABCDEF", "", ""},
      {"xABCDE", "", ""},
      {"(ABCDE)", "", "ABCDE"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InviteCode::extract(QString::fromUtf8(c.text)), QString::fromUtf8(c.extract)) << c.text;
    EXPECT_EQ(InviteCode::from_text(QString::fromUtf8(c.text)), QString::fromUtf8(c.from_text)) << c.text;
  }
}
