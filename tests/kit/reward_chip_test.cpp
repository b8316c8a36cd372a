// Reward chips: the order of the chips (items, with a single "item_id" in
// front unless listed, then gems, then coins), XP never a chip, amounts in
// full with grouped digits, item names from the catalogue or the bare id, the
// and the row wrapping 8 px apart.
#include "kit/reward_chip.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "runtime/flow_container.h"
#include "runtime/label.h"
#include "screen_fixture.h"
#include "support/fake_remote_content.h"

namespace zbk::ui {
namespace {

using testing::FakeRemoteContent;
using testing::ScreenStage;

struct Chip {
  QString kind;
  QString text;
  bool operator==(const Chip&) const = default;
};

std::vector<Chip> chips_of(const rt::Node* row) {
  std::vector<Chip> out;
  for (rt::Node* n : row->children())
    if (auto* c = qobject_cast<RewardChip*>(n)) out.push_back({c->chip_kind, c->text});
  return out;
}

QStringList labels_of(rt::Node* n) {
  QStringList out;
  if (auto* l = qobject_cast<rt::Label*>(n)) out << l->text();
  for (rt::Node* c : n->children()) out << labels_of(c);
  return out;
}

class RewardChipTest : public ::testing::Test {
 protected:
  RewardChipTest() {
    content.add(QJsonObject{{"id", "dice_aurora"},
                            {"category", "DICE_SKIN"},
                            {"name", QJsonObject{{"pt", "Dados Aurora"}}},
                            {"thumbnail", QJsonObject{{"id", QString(64, 'a')}, {"ext", "png"}}}});
  }
  FakeRemoteContent content;
};

TEST_F(RewardChipTest, AmountsAreWrittenInFullWithAPlus) {
  const struct {
    qint64 value;
    const char* text;
  } cases[] = {{1500, "+1 500"}, {30, "+30"}, {999, "+999"}, {1000, "+1 000"}, {1234567, "+1 234 567"}};
  for (const auto& c : cases) {
    auto chip = RewardChip::amount(QStringLiteral("coin"), c.value);
    EXPECT_EQ(chip->text, QString::fromUtf8(c.text)) << c.value;
    EXPECT_TRUE(labels_of(chip.get()).contains(QString::fromUtf8(c.text))) << c.value;
  }
  EXPECT_EQ(RewardChip::amount(QStringLiteral("gem"), 30)->chip_kind, "gem");
}

TEST_F(RewardChipTest, ChipsComeItemsFirstThenGemsThenCoins) {
  const struct {
    QJsonObject reward;
    std::vector<Chip> chips;
  } cases[] = {
      {{{"coins", 1500}}, {{"coin", "+1 500"}}},
      {{{"coins", 1500}, {"gems", 30}, {"xp", 50}}, {{"gem", "+30"}, {"coin", "+1 500"}}},
      // The single item goes in front of the list when the list lacks it...
      {{{"coins", 5}, {"item_id", "dice_aurora"}, {"item_ids", QJsonArray{"mystery_hat"}}},
       {{"item", "Dados Aurora"}, {"item", "mystery_hat"}, {"coin", "+5"}}},
      // ... and shows once when the list has it.
      {{{"item_id", "dice_aurora"}, {"item_ids", QJsonArray{"mystery_hat", "dice_aurora"}}},
       {{"item", "mystery_hat"}, {"item", "Dados Aurora"}}},
      // Nothing below zero makes a chip.
      {{{"coins", -10}, {"gems", 0}}, {}},
      {{{"xp", 120}}, {}},
  };
  for (const auto& c : cases) {
    auto row = RewardChip::reward_row(c.reward, &content);
    EXPECT_EQ(chips_of(row.get()), c.chips) << QJsonDocument(c.reward).toJson().constData();
  }
}

TEST_F(RewardChipTest, EmptyMeansNoCoinsGemsOrItems) {
  const struct {
    QJsonObject reward;
    bool empty;
  } cases[] = {
      {{}, true},
      {{{"xp", 500}}, true},
      {{{"coins", 0}, {"gems", -1}, {"item_ids", QJsonArray{}}, {"item_id", ""}}, true},
      {{{"coins", 1}}, false},
      {{{"gems", 1}}, false},
      {{{"item_ids", QJsonArray{"x"}}}, false},
      {{{"item_id", "x"}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RewardChip::reward_empty(c.reward), c.empty) << QJsonDocument(c.reward).toJson().constData();
}

TEST_F(RewardChipTest, AnItemShowsItsNameOrItsBareIdUnderTheCollectibleWord) {
  auto known = RewardChip::item(QStringLiteral("dice_aurora"), &content);
  EXPECT_EQ(labels_of(known.get()), (QStringList{"COLECCIONÁVEL", "Dados Aurora"}));
  auto unknown = RewardChip::item(QStringLiteral("mystery_hat"), &content);
  EXPECT_EQ(labels_of(unknown.get()), (QStringList{"COLECCIONÁVEL", "mystery_hat"}));
}

TEST(FlowContainerTest, ChipsWrapEightPixelsApartBothWays) {
  ScreenStage stage(QSizeF(300, 600));
  auto row = std::make_unique<rt::FlowContainer>();
  row->set_separation(8, 8);
  for (int i = 0; i < 5; ++i) {
    auto c = std::make_unique<rt::Control>();
    c->set_custom_minimum_size(QSizeF(90, 40 + i));
    row->add_child(std::move(c));
  }
  rt::FlowContainer* raw = stage.put(std::move(row));
  raw->set_anchors_preset(rt::Control::Preset::TOP_WIDE);
  stage.frames(2);
  // 300 wide holds three of 90 with two gaps of 8 (286): rows of 3 and 2.
  std::vector<QPointF> at;
  for (rt::Node* n : raw->children()) at.push_back(static_cast<rt::Control*>(n)->position());
  EXPECT_EQ(at, (std::vector<QPointF>{{0, 0}, {98, 0}, {196, 0}, {0, 50}, {98, 50}}));
  EXPECT_EQ(raw->size().height(), 50 + 44);
}

}  // namespace
}  // namespace zbk::ui
