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
  // The default applies only when the key is absent. A key that is present but not a boolean reads
  // as false, whatever def says, whereas config_text returns its default for a value of the wrong
  // type as well.
  bool config_flag(const QString& key, bool def) const override {
    return config.contains(key) ? config.value(key).toBool() : def;
  }
  QString config_text(const QString& key, const QString& def) const override { return config.value(key).toString(def); }
  // Items keep their catalogue order, which matters because the policy picks the first match in
  // several places.
  QJsonArray items_of(const QString& category) const override {
    QJsonArray out;
    for (const QJsonValue& v : items)
      if (v.toObject().value("category").toString() == category) out.append(v);
    return out;
  }
  bool is_owned(const QString& id) const override { return owned.contains(id); }
};

// With owned_only on, a built-in shows if it is classic or listed as slot:id. Listing dice:ruby
// therefore leaves board:ruby hidden.
TEST(CosmeticsPolicy, OwnedOnlyKeepsClassicAndTheDefaultItemsOfTheirOwnSlot) {
  FakeSource s;
  // The stray spaces and the blank entry test the parsing: parts are trimmed and empty ones
  // dropped, which leaves two of the three.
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

// Moves one source through several states in turn, so each step builds on the one before and the
// order of the statements matters.
TEST(CosmeticsPolicy, AvailabilityFollowsTrustPolicyControlsAndSwitches) {
  FakeSource s;
  const CosmeticsPolicy p(s);
  EXPECT_TRUE(p.native_available("gift", "rose"));
  s.config.insert("content.native.gift.rose", false);
  EXPECT_FALSE(p.native_available("gift", "rose"));
  EXPECT_TRUE(p.native_available("gift", "heart"));

  s.policy = CosmeticsPolicy::ADMIN_ONLY_POLICY;
  EXPECT_FALSE(p.native_available("gift", "heart")) << "no native control under the admin-only policy";
  // Controls are keyed by category and id, so gift becomes GIFT and dice becomes DICE_SKIN. An
  // entry without a state is enough to make heart available under the admin-only policy, while
  // DELETED still blocks cry.
  s.controls = {{"GIFT:heart", QJsonObject{}}, {"EMOJI:cry", QJsonObject{{"state", "DELETED"}}}};
  EXPECT_TRUE(p.native_available("gift", "heart"));
  EXPECT_FALSE(p.native_available("emoji", "cry"));

  s.policy.clear();
  // Assigning replaces all the earlier controls. With the policy cleared, night needs no entry of
  // its own, whereas ruby is blocked by its HIDDEN state.
  s.controls = {{"DICE_SKIN:ruby", QJsonObject{{"state", "HIDDEN"}}}};
  EXPECT_FALSE(p.native_available("dice", "ruby")) << "hidden under any policy";
  EXPECT_TRUE(p.native_available("dice", "night"));

  // An untrusted catalogue overrides everything else, and even classic stops being visible.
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
  // Both items become owned together, so the empty result for the frame comes from its slot and
  // not from missing ownership.
  s.owned = {"neon", "gold"};
  EXPECT_EQ(p.native_replacement("piece", "classic").value("id").toString(), "neon");
  EXPECT_FALSE(p.native_visible("piece", "classic"));
  EXPECT_TRUE(p.native_replacement("frame", "silver").isEmpty()) << "frames are not a replaceable slot";
  s.config.insert("flags.show_remote_content", false);
  EXPECT_TRUE(p.native_replacement("piece", "classic").isEmpty());
  EXPECT_TRUE(p.native_visible("piece", "classic"));
}

// One catalogue for the basic, fallback and redirect orders; each row changes
// only what the player owns and what the configuration or controls say.
struct OrderRow {
  const char* what;
  QStringList owned;
  QJsonObject config;
  QJsonObject controls;
  const char* slot;
  const char* id;  // the built-in id to redirect; unused for fallback rows
  const char* expected;
};

// Each item has one part to play: p_basic is paid but tagged as basic, with another tag ahead of
// it so the whole list must be searched; p_free has no obtain value and counts as free; d_paid is
// plainly paid; b_rep replaces the classic board. Returning by value gives each row a source it
// can change freely.
FakeSource order_fixture() {
  FakeSource s;
  s.items = {
      QJsonObject{{"id", "p_basic"},
                  {"category", "PIECE_SKIN"},
                  {"obtain", "PAID"},
                  {"tags", QJsonArray{"sale", "collection:BASIC"}}},
      QJsonObject{{"id", "p_free"}, {"category", "PIECE_SKIN"}},
      QJsonObject{{"id", "d_paid"}, {"category", "DICE_SKIN"}, {"obtain", "PAID"}},
      QJsonObject{{"id", "b_rep"}, {"category", "BOARD_SKIN"}, {"obtain", "PAID"}, {"replaces_native", "classic"}},
      QJsonObject{{"id", "f_basic"}, {"category", "PROFILE_FRAME"}, {"tags", QJsonArray{"collection:BASIC"}}}};
  return s;
}

// The order of the ids is the order in which built-ins are tried. Frame and sounds get none, so
// only catalogue items can serve them here.
void load_ids(CosmeticsPolicy& p) {
  p.set_native_ids("piece", {"classic", "wood"});
  p.set_native_ids("dice", {"classic", "gold", "ruby"});
  p.set_native_ids("board", {"classic", "gold"});
}

TEST(CosmeticsPolicy, BasicAndFallbackTakeTheFirstHitInTheirOrder) {
  // Each row removes the choice that won before it. In the d_paid row, classic and gold are
  // switched off and ruby is DELETED, so no built-in is left and the paid item is taken. The final
  // row shows that a paid item loses to an available built-in. With nothing left at all the answer
  // is still classic, even when classic is switched off.
  const OrderRow rows[] = {
      {"owned basic first", {"p_free", "p_basic"}, {}, {}, "piece", "", "remote:p_basic"},
      {"then an owned free item", {"p_free"}, {}, {}, "piece", "", "remote:p_free"},
      {"then the first available built-in", {}, {}, {}, "piece", "", "classic"},
      {"a switched-off classic is passed over", {}, {{"content.native.piece.classic", false}}, {}, "piece", "", "wood"},
      {"then any owned item",
       {"d_paid"},
       {{"content.native.dice.classic", false}, {"content.native.dice.gold", false}},
       {{"DICE_SKIN:ruby", QJsonObject{{"state", "DELETED"}}}},
       "dice",
       "",
       "remote:d_paid"},
      {"nothing at all",
       {},
       {{"content.native.board.classic", false}, {"content.native.board.gold", false}},
       {},
       "board",
       "",
       "classic"},
      {"a paid item is no free fallback", {"d_paid"}, {}, {}, "dice", "", "classic"},
  };
  for (const OrderRow& r : rows) {
    FakeSource s = order_fixture();
    s.owned = QSet<QString>(r.owned.begin(), r.owned.end());
    s.config = r.config;
    s.controls = r.controls;
    CosmeticsPolicy p(s);
    load_ids(p);
    EXPECT_EQ(p.fallback_id(r.slot), r.expected) << r.what;
  }

  FakeSource s = order_fixture();
  CosmeticsPolicy p(s);
  load_ids(p);
  EXPECT_EQ(p.basic_id("piece"), "classic") << "the basic item is not owned";
  EXPECT_EQ(p.basic_id("frame"), "");
  EXPECT_EQ(p.basic_id("sounds"), "");
  // Ownership changes after the policy was built, and the same object must now return the basic
  // items. Dice has no item tagged as basic, so it stays on classic.
  s.owned = {"p_basic", "f_basic"};
  EXPECT_EQ(p.basic_id("piece"), "remote:p_basic");
  EXPECT_EQ(p.basic_id("frame"), "remote:f_basic");
  EXPECT_EQ(p.basic_id("dice"), "classic");
}

// Tests where a chosen built-in id leads: to an owned replacement if there is one, otherwise to
// itself while available, otherwise to an owned item or a visible built-in.
TEST(CosmeticsPolicy, RedirectPrefersTheOwnedReplacementThenAvailability) {
  const QJsonObject hidden_ruby{{"DICE_SKIN:ruby", QJsonObject{{"state", "HIDDEN"}}}};
  // Ruby is hidden in the later rows, so a substitute is needed. An owned d_paid comes before any
  // built-in; without it classic is tried, then gold. In the row with nothing visible, owned_only
  // excludes the unlisted gold and classic is switched off, yet classic is still returned as the
  // last resort.
  const OrderRow rows[] = {
      {"an owned replacement", {"b_rep"}, {}, {}, "board", "classic", "remote:b_rep"},
      {"an unowned replacement changes nothing", {}, {}, {}, "board", "classic", "classic"},
      {"remote content off", {"b_rep"}, {{"flags.show_remote_content", false}}, {}, "board", "classic", "classic"},
      {"unavailable: the first owned item", {"d_paid"}, {}, hidden_ruby, "dice", "ruby", "remote:d_paid"},
      {"unavailable: the first visible built-in", {}, {}, hidden_ruby, "dice", "ruby", "classic"},
      {"visible built-ins in table order",
       {},
       {{"content.native.dice.classic", false}},
       hidden_ruby,
       "dice",
       "ruby",
       "gold"},
      {"nothing visible",
       {},
       {{"collections.owned_only", true}, {"content.native.dice.classic", false}},
       hidden_ruby,
       "dice",
       "ruby",
       "classic"},
      {"an available id is itself", {}, {}, {}, "dice", "gold", "gold"},
  };
  for (const OrderRow& r : rows) {
    FakeSource s = order_fixture();
    s.owned = QSet<QString>(r.owned.begin(), r.owned.end());
    s.config = r.config;
    s.controls = r.controls;
    CosmeticsPolicy p(s);
    load_ids(p);
    EXPECT_EQ(p._native_redirect(r.slot, r.id), r.expected) << r.what;
  }
}

// Checks owned_only against the full id tables: gold is listed for dice alone, so the gold board
// stays hidden, while classic shows in all three slots without being listed.
TEST(CosmeticsPolicy, OwnedOnlyWithOneDefaultDiceItem) {
  FakeSource s = order_fixture();
  s.config = {{"collections.owned_only", true}, {"collections.default_items", "dice:gold"}};
  CosmeticsPolicy p(s);
  load_ids(p);
  const OrderRow rows[] = {
      {"listed dice", {}, {}, {}, "dice", "gold", "1"},          {"classic dice", {}, {}, {}, "dice", "classic", "1"},
      {"classic piece", {}, {}, {}, "piece", "classic", "1"},    {"classic board", {}, {}, {}, "board", "classic", "1"},
      {"same id, other slot", {}, {}, {}, "board", "gold", "0"}, {"unlisted dice", {}, {}, {}, "dice", "ruby", "0"},
      {"unlisted piece", {}, {}, {}, "piece", "wood", "0"}};
  for (const OrderRow& r : rows) EXPECT_EQ(p.native_visible(r.slot, r.id), QString(r.expected) == "1") << r.what;
}

}  // namespace
}  // namespace zbk
