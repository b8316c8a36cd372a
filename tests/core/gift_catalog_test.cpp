/*
 * Checks the gift catalogue first with its built-in list alone, then with a fake table service
 * installed that hides built-ins and adds catalogue items. The tests read the offer through
 * available(), look up single gifts by id, and draw random ids for bots. Hiding, ownership and
 * category live in the fake, which the tests also change while it is installed.
 */
#include "core/gift_catalog.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>

#include "table_services_fake.h"

using zbk::GiftCatalog;

namespace {

QStringList ids(const QList<GiftCatalog::Gift>& gifts) {
  QStringList out;
  for (const auto& g : gifts) out.append(g.id);
  return out;
}

}  // namespace

TEST(GiftCatalog, BuiltInGiftsWithoutServices) {
  const auto gifts = GiftCatalog::available();
  EXPECT_EQ(ids(gifts), (QStringList{"heart", "beer", "rose", "tomato", "bomb", "donkey", "snail", "crown"}));
  const auto heart = GiftCatalog::get_gift("heart");
  EXPECT_EQ(heart.to_dict(), (QJsonObject{{"id", "heart"}, {"name", QString::fromUtf8("Coração")}, {"cost", 50}}));
  EXPECT_EQ(GiftCatalog::cost_of("crown"), 50);
  // An unknown or empty id is priced -1, so a caller must rule out a negative cost before using
  // it.
  EXPECT_EQ(GiftCatalog::cost_of("dragon"), -1);
  EXPECT_EQ(GiftCatalog::cost_of(""), -1);
  EXPECT_TRUE(GiftCatalog::get_gift("dragon").to_dict().isEmpty());
}

TEST(GiftCatalog, HiddenBuiltInsAndCatalogueGifts) {
  FakeTableServices fake;
  fake.hidden = {"gift:bomb"};
  fake.items = {
      QJsonObject{{"id", "dragon"}, {"category", "GIFT"}, {"name", "Dragão"}},
      QJsonObject{{"id", "cake"}, {"category", "GIFT"}, {"name", "Bolo"}},
      QJsonObject{{"id", "wave"}, {"category", "EMOJI"}, {"name", "Aceno"}},
  };
  fake.owned = {"cake", "wave"};
  // Locals are destroyed in reverse order, so fake outlives the object that was given its address.
  ScopedServices installed(&fake);

  // Hidden: neither offered nor priced, though it is in LIST.
  EXPECT_FALSE(ids(GiftCatalog::available()).contains("bomb"));
  EXPECT_EQ(GiftCatalog::cost_of("bomb"), -1);
  EXPECT_TRUE(GiftCatalog::get_gift("bomb").is_empty());
  // Catalogue gifts: only owned ones are offered, after the built-ins; any can be looked up.
  EXPECT_EQ(ids(GiftCatalog::available()),
            (QStringList{"heart", "beer", "rose", "tomato", "donkey", "snail", "crown", "cake"}));
  EXPECT_EQ(GiftCatalog::get_gift("dragon").to_dict(),
            (QJsonObject{{"id", "dragon"}, {"name", QString::fromUtf8("Dragão")}, {"cost", 50}}));
  EXPECT_EQ(GiftCatalog::cost_of("wave"), -1);  // an emoji is no gift

  // A catalogue item may stand in for a hidden built-in of the same id.
  fake.items.append(QJsonObject{{"id", "bomb"}, {"category", "GIFT"}, {"name", "Bomba nova"}});
  EXPECT_EQ(GiftCatalog::get_gift("bomb").name, QStringLiteral("Bomba nova"));
}

TEST(GiftCatalog, BotGiftIsOneOfTheAvailable) {
  FakeTableServices fake;
  ScopedServices installed(&fake);
  QRandomGenerator rng(7);
  QSet<QString> seen;
  // The generator has a fixed seed, so whether 200 draws cover the eight gifts does not vary
  // between runs.
  for (int i = 0; i < 200; ++i) seen.insert(GiftCatalog::bot_gift_id(rng));
  const QStringList all = ids(GiftCatalog::available());
  EXPECT_EQ(seen, QSet<QString>(all.begin(), all.end()));

  // With the built-ins hidden and no items added to the fake, nothing is left to draw and the
  // result is an empty id.
  for (const auto& g : GiftCatalog::LIST) fake.hidden.insert(QStringLiteral("gift:") + g.id);
  EXPECT_EQ(GiftCatalog::bot_gift_id(rng), QString());
}
