// The sound lab's source: the frozen demonstration position, its one
// deferred batch, and requests that change nothing.
#include "game/sources/sound_lab_source.h"

#include <gtest/gtest.h>

#include "core/board_definition.h"
#include "core/game_state.h"
#include "game/sources/source_fixture.h"

namespace zbk::test {
namespace {

class SoundLabSourceTest : public SourceFixture {
 protected:
  // Only builds and connects; the test calls start() itself. The connection comes first, so even a
  // batch sent from inside start() would be recorded, which is what lets an empty `batches` prove
  // the deferral.
  SoundLabSource* make_lab() {
    owned = std::make_unique<SoundLabSource>(services());
    lab = owned.get();
    QObject::connect(lab, &MatchSource::events_received, lab, [this](const QJsonArray& e, const QJsonObject& st) {
      batches.push_back({e, st, tree.clock().now_ms()});
    });
    return lab;
  }
  // Ownership passes to the root and leaves `owned` null, so this works once per make_lab(). `lab`
  // still points to the same object, since moving a unique_ptr doesn't move what it owns.
  void into_tree() { tree.root()->add_child(std::move(owned)); }
  std::unique_ptr<SoundLabSource> owned;
  SoundLabSource* lab = nullptr;
};

TEST_F(SoundLabSourceTest, DemonstrationPosition) {
  settings->set_value("nickname", "Rita");
  settings->set_value("avatar", 5);
  make_lab()->start();
  into_tree();
  const GameState& s = *lab->get_state();

  EXPECT_EQ(lab->mode, "sound_lab");
  EXPECT_EQ(lab->match_id, "SOUND_LAB");
  EXPECT_EQ(lab->local_arm, 0);
  EXPECT_EQ(lab->mm->mode, "sound_lab");
  EXPECT_EQ(s.config->pieces_per_player, 4);
  EXPECT_TRUE(s.config->world_loop_enabled);
  EXPECT_EQ(s.config->turn_time_seconds, 0);
  EXPECT_EQ(s.current_arm(), 0);
  EXPECT_EQ(s.phase, AWAIT_ROLL);
  EXPECT_TRUE(s.dice.empty());

  ASSERT_EQ(s.players.size(), 2u);
  const PlayerData* me = s.player_by_arm(0);
  const PlayerData* foe = s.player_by_arm(SoundLabSource::OPPONENT);
  ASSERT_TRUE(me && foe);
  EXPECT_EQ(me->name, "Rita");
  EXPECT_EQ(me->avatar, 5);
  EXPECT_FALSE(me->is_bot);
  EXPECT_EQ(me->skins.value("piece").toString(), "neon");
  EXPECT_EQ(foe->name, "ADVERSÁRIO");
  EXPECT_TRUE(foe->is_bot);
  EXPECT_EQ(foe->avatar, 13);
  EXPECT_TRUE(foe->skins.value("piece").toString().isEmpty());

  // Our first piece on T6, theirs three cells ahead on T9 (progress 49 of
  // arm 2); everything else at home.
  for (const PieceData& p : s.pieces) {
    // Ids count four per arm, so id 8 is arm 2's first piece. That arm starts on cell 40, and 40 +
    // 49 = 89 wraps on the 80-cell ring to 9, hence T9.
    if (p.id == 0) {
      EXPECT_EQ(p.state, ACTIVE);
      EXPECT_EQ(p.progress, 6);
      EXPECT_EQ(s.location_key(p), "T6");
    } else if (p.id == 8) {
      EXPECT_EQ(p.state, ACTIVE);
      EXPECT_EQ(p.progress, 49);
      EXPECT_EQ(s.location_key(p), "T9");
    } else {
      EXPECT_EQ(p.state, OUTSIDE) << p.id;
    }
  }
}

TEST_F(SoundLabSourceTest, NameFallsBackAndSkinsMayBeMissing) {
  MatchSourceServices bare;
  // This local hides the fixture's `owned`. The source was given no settings or cosmetics and
  // never enters a tree, yet its state is ready when start() returns.
  auto owned = std::make_unique<SoundLabSource>(bare);
  owned->start();
  const PlayerData* me = owned->get_state()->player_by_arm(0);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->name, "Eu");
  EXPECT_EQ(me->avatar, 0);
}

TEST_F(SoundLabSourceTest, FirstBatchIsEmptyAndDeferred) {
  make_lab()->start();
  EXPECT_TRUE(batches.empty());
  into_tree();
  EXPECT_TRUE(batches.empty());
  // Neither start() nor entering the tree may deliver the batch; the first frame does.
  step();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches[0].events.isEmpty());
  EXPECT_EQ(batches[0].state, lab->get_state()->to_dict());
  step(10);
  EXPECT_EQ(batches.size(), 1u);
}

TEST_F(SoundLabSourceTest, RequestsChangeNothing) {
  make_lab()->start();
  into_tree();
  step();
  // The JSON form lets one comparison cover each field that to_dict() writes.
  const QJsonObject before = lab->get_state()->to_dict();
  lab->request_roll();
  MoveSpec spec;
  spec.piece = 0;
  lab->request_move(spec);
  lab->notify_idle();
  lab->set_auto(true);
  lab->send_gift(2, "rose");
  lab->send_chat("text", "olá");
  lab->rematch();
  // 200 frames of 0.05 s are 10 s, time for a delayed reaction to show; the one batch counted
  // below is the start batch.
  step(200);
  EXPECT_EQ(lab->get_state()->to_dict(), before);
  EXPECT_EQ(batches.size(), 1u);
  EXPECT_EQ(lab->turn_deadline_frac(), -1.0);
  EXPECT_FALSE(lab->is_auto(0));
}

}  // namespace
}  // namespace zbk::test
