// Which built-in cosmetics are offered: owned-only settings with default items,
// the admin-only policy and native controls, and replacement by owned items.
#include "core/cosmetics_policy.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

namespace zbk {
namespace {

struct FakeSource : CosmeticsPolicy::Source {
  bool trusted = true;
  QString policy;
  QJsonObject controls;
  QJsonObject config;
  QJsonArray items;
  QSet<QString> owned;

  bool catalog_trusted() const override { return trusted; }
  QString catalog_policy() const override { return policy; }
  QJsonObject native_controls() const override { return controls; }
  bool config_flag(const QString& key, bool def) const override {
    return config.contains(key) ? config.value(key).toBool() : def;
  }
  QString config_text(const QString& key, const QString& def) const override { return config.value(key).toString(def); }
  QJsonArray items_of(const QString& category) const override {
    QJsonArray out;
    for (const QJsonValue& v : items)
      if (v.toObject().value("category").toString() == category) out.append(v);
    return out;
  }
  bool is_owned(const QString& id) const override { return owned.contains(id); }
};

TEST(CosmeticsPolicy, OwnedOnlyKeepsClassicAndTheDefaultItemsOfTheirOwnSlot) {
  FakeSource s;
  s.config = {{"collections.owned_only", true}, {"collections.default_items", " dice:ruby , ,remote:x1"}};
  const CosmeticsPolicy p(s);
  EXPECT_EQ(p.default_items(), (QStringList{"dice:ruby", "remote:x1"}));
  struct Case {
    const char* slot;
    const char* id;
    bool visible;
  };
  const Case cases[] = {{"dice", "ruby", true},   {"dice", "classic", true}, {"piece", "classic", true},
                        {"dice", "night", false}, {"board", "ruby", false},  {"emoji", "party", false}};
  for (const Case& c : cases) EXPECT_EQ(p.native_visible(c.slot, c.id), c.visible) << c.slot << ":" << c.id;
  s.config.insert("collections.owned_only", false);
  EXPECT_TRUE(p.native_visible("emoji", "party"));
}

TEST(CosmeticsPolicy, AvailabilityFollowsTrustPolicyControlsAndSwitches) {
  FakeSource s;
  const CosmeticsPolicy p(s);
  EXPECT_TRUE(p.native_available("gift", "rose"));
  s.config.insert("content.native.gift.rose", false);
  EXPECT_FALSE(p.native_available("gift", "rose"));
  EXPECT_TRUE(p.native_available("gift", "heart"));

  s.policy = CosmeticsPolicy::ADMIN_ONLY_POLICY;
  EXPECT_FALSE(p.native_available("gift", "heart")) << "no native control under the admin-only policy";
  s.controls = {{"GIFT:heart", QJsonObject{}}, {"EMOJI:cry", QJsonObject{{"state", "DELETED"}}}};
  EXPECT_TRUE(p.native_available("gift", "heart"));
  EXPECT_FALSE(p.native_available("emoji", "cry"));

  s.policy.clear();
  s.controls = {{"DICE_SKIN:ruby", QJsonObject{{"state", "HIDDEN"}}}};
  EXPECT_FALSE(p.native_available("dice", "ruby")) << "hidden under any policy";
  EXPECT_TRUE(p.native_available("dice", "night"));

  s.trusted = false;
  EXPECT_FALSE(p.native_available("dice", "night"));
  EXPECT_FALSE(p.native_visible("dice", "classic"));
}

TEST(CosmeticsPolicy, AnOwnedReplacementHidesTheBuiltInUnlessRemoteContentIsOff) {
  FakeSource s;
  s.items = {QJsonObject{{"id", "neon"}, {"category", "PIECE_SKIN"}, {"replaces_native", "classic"}},
             QJsonObject{{"id", "gold"}, {"category", "PROFILE_FRAME"}, {"replaces_native", "silver"}}};
  const CosmeticsPolicy p(s);
  EXPECT_TRUE(p.native_visible("piece", "classic")) << "not owned, so nothing replaces it";
  s.owned = {"neon", "gold"};
  EXPECT_EQ(p.native_replacement("piece", "classic").value("id").toString(), "neon");
  EXPECT_FALSE(p.native_visible("piece", "classic"));
  EXPECT_TRUE(p.native_replacement("frame", "silver").isEmpty()) << "frames are not a replaceable slot";
  s.config.insert("flags.show_remote_content", false);
  EXPECT_TRUE(p.native_replacement("piece", "classic").isEmpty());
  EXPECT_TRUE(p.native_visible("piece", "classic"));
}

}  // namespace
}  // namespace zbk
