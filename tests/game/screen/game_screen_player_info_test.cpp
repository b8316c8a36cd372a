// The player information dialog against a scripted connection: who sees
// what, the statistics grid, late and missing replies, pending collections,
// muting; and the live cosmetics of the seats while batches wait.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRandomGenerator>

#include "game/screen/customize_cards.h"
#include "game/screen/notice_fixture.h"
#include "game/sources/local_match_source.h"
#include "runtime/grid_container.h"
#include "services/cosmetics_manager.h"

namespace zbk::test {
namespace {

using SkinCard = CustomizeScreen::SkinCard;

// A connection whose replies the test hands in; it counts its listeners.
struct ScriptedLink : ServerLink {
  // Tests switch this to drop the connection; it governs is_online() and send() together.
  bool online = true;
  std::vector<QJsonObject> sent;
  std::vector<std::function<void(const QJsonObject&)>> listeners;
  bool is_online() const override { return online; }
  bool send(const QJsonObject& msg, const QString&) override {
    // A refused message is not recorded, so count() sees just those sent while online.
    if (!online) return false;
    sent.push_back(msg);
    return true;
  }
  // The listener's owner is ignored and nothing is ever removed from the list. A test that opens
  // several screens therefore assigns a fresh ScriptedLink for each, which drops the handlers of
  // the screen before.
  void listen(QObject*, std::function<void(const QJsonObject&)> fn) override { listeners.push_back(std::move(fn)); }
  void reply(const QJsonObject& msg) {
    // The handlers run inside this call, so what they do directly can be checked at once; what
    // they leave for the next frame needs a step().
    for (const auto& fn : listeners) fn(msg);
  }
  int count(const char* type) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [type](const QJsonObject& m) {
      return m.value("type").toString() == QLatin1String(type);
    }));
  }
};

// Gives the texts in tree order, parent before children. Nodes waiting for deletion are still in
// the tree and are passed over with all below them; otherwise a replaced line such as "A carregar
// estatísticas…" would still seem to be shown.
QStringList labels_under(rt::Node* n) {
  QStringList out;
  if (!n) return out;
  if (auto* l = qobject_cast<rt::Label*>(n); l && !l->is_queued_for_deletion()) out << l->text();
  for (rt::Node* c : n->children())
    if (!c->is_queued_for_deletion()) out += labels_under(c);
  return out;
}

// Finds descendants at any depth but does not test n itself, and a match is searched further for
// matches inside it. Nodes queued for deletion are left out here too.
std::vector<rt::Node*> named(rt::Node* n, const QString& name) {
  std::vector<rt::Node*> out;
  if (!n) return out;
  for (rt::Node* c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (c->name() == name) out.push_back(c);
    const auto below = named(c, name);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

// The statistics grid's value for a caption, or "" when the grid has no such cell.
QString cell(rt::Node* rows, const QString& caption) {
  if (!rows) return {};
  // Cells are found by the caption stored in the value label's metadata, so a change in their
  // order or layout does not disturb the tests.
  for (rt::Node* n : named(rows, QStringLiteral("value"))) {
    auto* l = qobject_cast<rt::Label*>(n);
    if (l && !l->is_queued_for_deletion() && l->get_meta(QStringLiteral("caption")).toString() == caption)
      return l->text();
  }
  return {};
}

// Gives the screen a ScriptedLink as its connection: a test opens a table, reads what the dialog
// asked from link.sent, and hands in the answer with link.reply().
class PlayerInfo : public NoticeFixture {
 protected:
  void SetUp() override {
    NoticeFixture::SetUp();
    // Must be set before a test opens its screen, and after the base set-up so that this value is
    // the one that stays.
    net = &link;
  }
  // Arm 0 (the local player, id "me") against arm 2: a human with id "p2", or a computer player.
  static GameState table_with(bool bot_opponent, const QString& other_id = QStringLiteral("p2")) {
    // players is ordered by place at the table, not by arm: index 1 is the player on arm 2.
    GameState s = rolling();
    s.players[0].player_id = QStringLiteral("me");
    s.players[0].is_bot = false;
    s.players[1].player_id = other_id;
    s.players[1].is_bot = bot_opponent;
    s.players[1].country = QStringLiteral("PT");
    s.players[1].name = QStringLiteral("Rui");
    return s;
  }
  NoticeScreen* open_table(bool network, bool spectating = false, bool bot = false) {
    open_notice(network, spectating);
    show(table_with(bot));
    return nscreen;
  }
  rt::Control* info() const { return nscreen->_info_dlg.data(); }
  QStringList info_texts() const { return labels_under(nscreen->_info_dlg.data()); }
  // Null when the part is missing and also when no dialog is open, so a check that a part is
  // absent needs another one showing that the dialog is there.
  rt::Node* part(const char* name) const {
    return nscreen->_info_dlg ? nscreen->_info_dlg->find_child(QLatin1String(name), true) : nullptr;
  }
  static QJsonObject found_reply(const QString& pid, QJsonObject extra = {}) {
    QJsonObject r{{"type", "player_info"},
                  {"player_id", pid},
                  {"found", true},
                  {"public_id", "ZB-42"},
                  {"level", 7},
                  {"stats", QJsonObject{{"wins", 2}, {"matches", 3}, {"earnings", 1234567}, {"coins", 90}}},
                  {"collections", QJsonObject{{"dice", QJsonArray{"classic"}}}}};
    // An extra key replaces the whole value of that name and is not merged into it. Passing
    // "stats" with one field drops wins, matches and the rest.
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
  }

  ScriptedLink link;
};

// ---- Who sees what ----

TEST_F(PlayerInfo, AComputerPlayerShowsItsPublicIdOnlyOnceTheReplyComes) {
  open_table(true, false, true);
  screen->_open_player_info(2);
  ASSERT_TRUE(info());
  EXPECT_TRUE(info_texts().contains(QStringLiteral("Robô (IA)")));
  EXPECT_TRUE(info_texts().contains(QStringLiteral("Adversário de treino, sem estatísticas competitivas.")));
  // A computer player is asked about like anyone else, because its public id is known only to the
  // server. The reply also carries statistics, 2 wins of 3, and those must be left out.
  ASSERT_EQ(link.count("player_info"), 1);
  EXPECT_EQ(link.sent.back().value("player_id").toString(), QStringLiteral("p2"));
  EXPECT_FALSE(part("add_friend"));
  EXPECT_FALSE(part("report_player"));

  link.reply(found_reply(QStringLiteral("p2")));
  step();
  EXPECT_TRUE(info_texts().contains(QStringLiteral("ID ZB-42")));
  EXPECT_FALSE(part("stats_grid")) << "a computer player's statistics are never shown";
  EXPECT_TRUE(info_texts().contains(QStringLiteral("Adversário de treino, sem estatísticas competitivas.")));
}

TEST_F(PlayerInfo, TheLocalPlayerOfflineSeesTrainingStatistics) {
  link.online = false;
  open_notice(false);
  GameState s = table_with(true);
  // Without an id and without a connection there is nobody to ask the server about, so the rows
  // have to be filled from the settings' training record.
  s.players[0].player_id.clear();
  show(s);
  settings->stats().training.matches = 12;
  settings->stats().training.wins = 4;
  screen->_open_player_info(0);
  ASSERT_TRUE(info());
  EXPECT_EQ(link.count("player_info"), 0);
  rt::Node* id_row = screen->_info_id_row.data();
  EXPECT_EQ(labels_under(id_row), QStringList{QStringLiteral("Treino local")});
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("ID do jogador")), QStringLiteral("Treino local"));
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("Nível")), QStringLiteral("3"));
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("Jogos vencidos")), QStringLiteral("4 de 12"));
  // 4 wins of 12 is 33.3, shown as 33 %.
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("Índice de vitórias")), QStringLiteral("33 %"));
  // Mine: the three-column cards and nothing at the bottom.
  auto* grid = qobject_cast<rt::GridContainer*>(part("cosmetics"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->columns(), 3);
  EXPECT_EQ(grid->child_count(), 5);
  EXPECT_FALSE(part("mute"));
}

TEST_F(PlayerInfo, AnotherPlayerOnlineAsksTheServerAndFillsTheGrid) {
  open_table(true);
  screen->_open_player_info(2);
  EXPECT_TRUE(info_texts().contains(QStringLiteral("A carregar estatísticas…")));
  EXPECT_TRUE(part("add_friend"));
  EXPECT_TRUE(part("friend_button"));
  EXPECT_TRUE(part("report_player"));
  EXPECT_TRUE(part("mute"));
  // Both badges must give a label of their own: the first reads JOGADOR FUNDADOR, the second
  // CRIADOR OFICIAL.
  link.reply(found_reply(QStringLiteral("p2"), {{"badges", QJsonArray{"FOUNDING_PLAYER", "X"}}}));
  step();
  const QStringList texts = info_texts();
  EXPECT_FALSE(texts.contains(QStringLiteral("A carregar estatísticas…")));
  EXPECT_TRUE(texts.contains(QStringLiteral("JOGADOR FUNDADOR")));
  EXPECT_TRUE(texts.contains(QStringLiteral("CRIADOR OFICIAL")));
  EXPECT_TRUE(texts.contains(QStringLiteral("ID ZB-42")));
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("Nível")), QStringLiteral("7"));
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("ID do jogador")), QStringLiteral("ZB-42"));
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("Rendimentos totais")), QStringLiteral("1 234 567"));
  // 2 wins of 3 is 66.7, rounded to 67. The team wins below are absent from the reply and show a
  // dash, not a zero.
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("Índice de vitórias")), QStringLiteral("67 %"));
  EXPECT_EQ(cell(screen->_info_rows, QStringLiteral("Vitórias da equipa")), QStringLiteral("—"));
  // A second dialog asks again but listens through the first connection.
  screen->_open_player_info(2);
  EXPECT_EQ(link.count("player_info"), 2);
  // The screen listens once for all its dialogs. A listener for each dialog would make one reply
  // be handled twice.
  EXPECT_EQ(link.listeners.size(), 1u);
}

TEST_F(PlayerInfo, AnotherPlayerWithoutConnectionIsToldSo) {
  link.online = false;
  // The table itself is a network one; it is the link being down that decides what the dialog
  // says.
  open_table(true);
  screen->_open_player_info(2);
  EXPECT_TRUE(info_texts().contains(QStringLiteral("Sem ligação para consultar o perfil.")));
  EXPECT_FALSE(part("friend_button"));
}

TEST_F(PlayerInfo, TheFriendRequestGoesStraightToTheServer) {
  open_table(true);
  screen->_open_player_info(2);
  auto* add = qobject_cast<ui::IconButton*>(part("add_friend"));
  ASSERT_TRUE(add);
  EXPECT_TRUE(add->text().contains(QStringLiteral("ADICIONAR AMIGO")));
  add->pressed();
  ASSERT_EQ(link.count("friend_request"), 1);
  EXPECT_EQ(link.sent.back().value("player_id").toString(), QStringLiteral("p2"));
  EXPECT_EQ(add->text(), QStringLiteral("PEDIDO DE AMIZADE ENVIADO"));
  // Disabled after the first press, so the same request cannot be sent again from this button.
  EXPECT_TRUE(add->disabled());
}

TEST_F(PlayerInfo, ASpectatorGetsTheMuteToggleOnlyAndReadOnlyCollections) {
  open_table(true, true);
  screen->_open_player_info(2);
  EXPECT_TRUE(part("mute"));
  EXPECT_FALSE(part("add_friend"));
  EXPECT_FALSE(part("report_player"));
  link.reply(found_reply(QStringLiteral("p2")));
  // The reply has filled the player's collections, so the dialog opens at once with one card,
  // "classic". A player at the table could use that item, but a spectator has no seat to use it
  // on, hence read only.
  screen->_open_collection(2, QStringLiteral("dice"));
  ASSERT_TRUE(screen->_collection_dlg);
  const auto cards = named(screen->_collection_dlg, QStringLiteral("item_classic"));
  ASSERT_EQ(cards.size(), 1);
  EXPECT_TRUE(dynamic_cast<SkinCard*>(cards.front())->collection_read_only);
}

// ---- The grid's cells ----

TEST_F(PlayerInfo, StatisticsCellsFollowTheirRules) {
  struct Case {
    QJsonObject stats;
    const char* caption;
    const char* shown;
  };
  // With no matches the rate is 0 %, not a division by zero, and 1 of 8, 12.5, rounds up to 13. A
  // minus sign stays in front of the grouped digits, 12.9 captures are cut to 12, and text in
  // place of a number is shown as it came. Missing values differ by cell: a dash for earnings, 0
  // for the streak, 1 for the level; a null crest is a dash too.
  const Case cases[] = {
      {{}, "Índice de vitórias", "0 %"},
      {{{"wins", 2}, {"matches", 3}}, "Índice de vitórias", "67 %"},
      {{{"wins", 1}, {"matches", 8}}, "Índice de vitórias", "13 %"},
      {{{"wins", 2}, {"matches", 3}}, "Jogos vencidos", "2 de 3"},
      {{}, "Jogos vencidos", "0 de 0"},
      {{{"earnings", 1234567}}, "Rendimentos totais", "1 234 567"},
      {{{"coins", -1500}}, "Moedas atuais", "-1 500"},
      {{{"coins", "muitas"}}, "Moedas atuais", "muitas"},
      {{}, "Rendimentos totais", "—"},
      {{}, "Nível", "1"},
      {{}, "Assinatura", "—"},
      {{}, "Sequência de vitórias", "0"},
      {{{"kills", 12.9}}, "Capturas", "12"},
      {{{"titan", QJsonValue()}}, "Brasão do titã", "—"},
  };
  for (const Case& c : cases) {
    QString got;
    const auto all = GameScreen::_info_cells(c.stats);
    // All fourteen cells come back even for an empty record; missing data changes a cell's text
    // and does not remove the cell.
    ASSERT_EQ(all.size(), 14);
    for (const auto& [caption, value] : all)
      if (caption == QString::fromUtf8(c.caption)) got = value;
    // A caption that matches no cell leaves got empty and fails here, so a misspelt row in the
    // table cannot pass.
    EXPECT_EQ(got, QString::fromUtf8(c.shown)) << c.caption;
  }
}

TEST_F(PlayerInfo, APartialRecordAddsItsNote) {
  open_table(true);
  screen->_open_player_info(2);
  // The stats object is replaced whole, so the flag comes alone, without any figures, and the note
  // must still appear.
  link.reply(found_reply(QStringLiteral("p2"), {{"stats", QJsonObject{{"metrics_partial", true}}}}));
  EXPECT_TRUE(info_texts().contains(
      QStringLiteral("Vitórias por modo, equipa, capturas e rendimentos: apenas partidas com registo disponível.")));
}

// ---- Replies that do not find what they expect ----

TEST_F(PlayerInfo, AProfileNotFoundSaysSo) {
  open_table(true);
  screen->_open_player_info(2);
  link.reply({{"type", "player_info"}, {"player_id", "p2"}, {"found", false}});
  EXPECT_TRUE(info_texts().contains(QStringLiteral("Perfil indisponível")));
  EXPECT_FALSE(info_texts().contains(QStringLiteral("A carregar estatísticas…")));
  // A failed lookup leaves no entry in the cache, which would otherwise look like a player known
  // to own nothing.
  EXPECT_FALSE(screen->_collections.contains(QStringLiteral("p2")));
}

TEST_F(PlayerInfo, ALateReplyOnlyFillsTheCache) {
  open_table(true);
  screen->_open_player_info(2);
  screen->_close_popups();
  // The closed dialog goes away with this step, so the reply below arrives with nothing left to
  // fill.
  step();
  EXPECT_FALSE(screen->_info_dlg);
  link.reply(found_reply(QStringLiteral("p2")));
  step();
  EXPECT_EQ(screen->_collections.value(QStringLiteral("p2")).value(QStringLiteral("dice")),
            QStringList{QStringLiteral("classic")});
  // No collection had been asked for, so the reply must not open one by itself.
  EXPECT_FALSE(screen->_collection_dlg);
  // Cached: the collection opens at once, without asking again.
  const int asked = link.count("player_info");
  // The cache is keyed by player id and not tied to the dialog that asked, which is why it serves
  // here after that dialog has closed.
  screen->_open_collection(2, QStringLiteral("dice"));
  EXPECT_TRUE(screen->_collection_dlg);
  EXPECT_EQ(link.count("player_info"), asked);
}

TEST_F(PlayerInfo, APendingCollectionOpensOnTheReplyOrWaits) {
  // The reply lists dice but no board, so one pass finds the collection it waited for and the
  // other gets a record without that slot.
  for (const bool has_slot : {true, false}) {
    SCOPED_TRACE(has_slot);
    open_table(true);
    screen->_open_player_info(2);
    screen->_open_collection(2, has_slot ? QStringLiteral("dice") : QStringLiteral("board"));
    EXPECT_FALSE(screen->_collection_dlg);
    EXPECT_EQ(screen->_pending_collection.value("pid").toString(), QStringLiteral("p2"));
    // The dialog asked once and the collection asks again, as the first reply has not come and
    // nothing is cached yet.
    EXPECT_EQ(link.count("player_info"), 2);
    link.reply(found_reply(QStringLiteral("p2")));
    step();
    // The wait ends in both cases. If it stayed when the slot is missing, a later reply could open
    // a collection nobody is waiting for.
    EXPECT_TRUE(screen->_pending_collection.isEmpty());
    if (has_slot) {
      ASSERT_TRUE(screen->_collection_dlg);
      EXPECT_TRUE(screen->_collection_dlg->find_child(QStringLiteral("item_classic"), true));
    } else {
      EXPECT_FALSE(screen->_collection_dlg);
      EXPECT_TRUE(info_texts().contains(QStringLiteral("Esta coleção aguarda atualização do servidor.")));
    }
    // The old screen leaves the tree before the next pass opens another. The fresh link then
    // clears the recorded requests, which the count of two relies on, and the old screen's
    // listener.
    tree.root()->remove_child(screen);
    link = ScriptedLink();
  }
}

// ---- Muting ----

TEST_F(PlayerInfo, MutingThenUnmutingRestoresTheSeatsChatFromTheNextMessage) {
  open_table(true);
  screen->_open_player_info(2);
  auto* mute = qobject_cast<ui::IconButton*>(part("mute"));
  ASSERT_TRUE(mute);
  // The label names what a press will do, not the present state: MUDO while the seat is heard,
  // OUVIR while it is muted.
  EXPECT_EQ(mute->text(), QStringLiteral("MUDO"));
  const auto say = [&](const char* text) {
    notice("chat", {{"arm", 2}, {"kind", "text"}, {"id", text}, {"channel", "all"}});
  };
  mute->pressed();
  EXPECT_EQ(mute->text(), QStringLiteral("OUVIR"));
  say("calado");
  mute->pressed();
  EXPECT_EQ(mute->text(), QStringLiteral("MUDO"));
  say("de volta");
  QStringList logged;
  for (const ChatLogEntry& e : screen->_chat_log) logged << e.text;
  // What was said during the mute is dropped, not held back, so unmuting does not bring "calado"
  // into the log.
  EXPECT_EQ(logged, QStringList{QStringLiteral("de volta")});
}

// ---- Live cosmetics ----

class LiveCosmetics : public PlayerInfo {
 protected:
  // The base set-up comes first because the manager is given the settings and the configuration
  // made there. It has to be the current instance before a test opens a screen, so that both work
  // with the same manager.
  void SetUp() override {
    PlayerInfo::SetUp();
    CosmeticsManagerOptions o;
    o.network = nullptr;
    o.settings = settings.get();
    o.config = config.get();
    cosmetics = std::make_unique<CosmeticsManager>(o);
    CosmeticsManager::set_instance(cosmetics.get());
  }
  // The base is torn down while the manager can still be reached. The global pointer is then
  // cleared, before the manager itself is destroyed with the fixture.
  void TearDown() override {
    PlayerInfo::TearDown();
    CosmeticsManager::set_instance(nullptr);
  }
  // Picks the first visible dice other than "classic", so no id is fixed here. It returns an empty
  // string when there is none, which the tests rule out before using it.
  QString other_dice() const {
    for (const QString& id : cosmetics->dice_ids())
      if (id != QLatin1String("classic") && cosmetics->native_visible(QStringLiteral("dice"), id)) return id;
    return {};
  }
  std::unique_ptr<CosmeticsManager> cosmetics;
};

TEST_F(LiveCosmetics, EquippingDiceWhileABatchWaitsKeepsTheNewDice) {
  const QString dice = other_dice();
  ASSERT_FALSE(dice.isEmpty());
  link.online = false;
  open_notice(false);
  screen->hooked = true;
  GameState s = table_with(true);
  show(s);
  // One batch playing, one waiting behind it with the old skins.
  scripted->batch(QJsonArray{ev("TURN_STARTED", {{"arm", 2}})}, s);
  // This second batch waits behind the first and carries a state made before the change, with the
  // old dice in it.
  scripted->batch(QJsonArray{ev("TURN_STARTED", {{"arm", 0}})}, s);
  step();
  // With an empty queue the loop over the waiting batches would check nothing and still pass.
  ASSERT_FALSE(screen->queue.empty());

  screen->_open_collection(0, QStringLiteral("dice"));
  ASSERT_TRUE(screen->_collection_dlg);
  auto* card = dynamic_cast<SkinCard*>(screen->_collection_dlg->find_child(QStringLiteral("item_") + dice, true));
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->collection_read_only);
  card->pressed();
  // The press previews the dice; its "USAR" equips them.
  auto* preview = qobject_cast<rt::Control*>(screen->overlay->find_child(QStringLiteral("item_preview"), false));
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->is_in_group(QStringLiteral("game_popup")));
  EXPECT_NE(screen->cards.value(0)->skins.value("dice").toString(), dice) << "nothing equipped by the press alone";
  auto* use = dynamic_cast<rt::BaseButton*>(preview->find_child(QStringLiteral("use_button"), true));
  ASSERT_TRUE(use);
  use->pressed();
  EXPECT_TRUE(preview->is_queued_for_deletion());
  EXPECT_EQ(screen->cards.value(0)->skins.value("dice").toString(), dice) << "redrawn at once";
  // A waiting batch brings its own copy of the players. Were only the card redrawn, playing that
  // batch would put the old dice back, so the skins are also replaced inside the queued states.
  for (const auto& [events, dict] : screen->queue) {
    for (const QJsonValue& p : dict.value("players").toArray())
      if (p.toObject().value("arm").toInt() == 0) {
        EXPECT_EQ(p.toObject().value("skins").toObject().value("dice").toString(), dice);
      }
  }
  // Plays the waiting batch to its end; the card and the state must both still have the new dice
  // afterwards.
  run(4.0);
  ASSERT_TRUE(screen->queue.empty());
  EXPECT_EQ(screen->cards.value(0)->skins.value("dice").toString(), dice);
  EXPECT_EQ(screen->state->player_by_arm(0)->skins.value("dice").toString(), dice);
}

TEST_F(LiveCosmetics, OnTheDeviceTheSourcesOwnStateTakesTheNewSkins) {
  const QString dice = other_dice();
  ASSERT_FALSE(dice.isEmpty());
  QRandomGenerator random(5);
  LocalMatchSourceOptions o;
  o.services.settings = settings.get();
  o.services.config = config.get();
  o.random = &random;
  o.data_folder = dir.path();
  auto src = std::make_unique<LocalMatchSource>(o);
  // open() takes over the source, so a plain pointer is kept to look at its state later.
  LocalMatchSource* local = src.get();
  src->start(RulesConfig{}, 2, Difficulty::NORMAL);
  open(std::move(src), true);
  run(0.5);
  ASSERT_TRUE(screen->state);
  cosmetics->select(QStringLiteral("dice"), dice);
  // Called directly, so the result does not depend on when the manager's signal is handled.
  screen->_own_cosmetics_changed();
  // This is the source's state, not the screen's copy. If it kept the old skins, the next batch
  // made from it would undo the change.
  const PlayerData* mine = local->get_state()->player_by_arm(screen->local_arm);
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->skins.value("dice").toString(), dice) << "later batches are built from this state";
  local->leave();
}

// Two conditions must hold for an item to be usable: it is in the local player's catalogue and the
// viewer has a seat. "classic" meets the first, so it follows spectating; "remote:x" fails it in
// both passes and, having no known name, gets the title "Personalizado".
TEST_F(LiveCosmetics, AnotherPlayersItemsAreUsableOnlyWhenOwnedAndNotWatching) {
  for (const bool spectating : {false, true}) {
    SCOPED_TRACE(spectating);
    open_table(true, spectating);
    screen->_open_player_info(2);
    link.reply(
        found_reply(QStringLiteral("p2"), {{"collections", QJsonObject{{"dice", QJsonArray{"classic", "remote:x"}}}}}));
    screen->_open_collection(2, QStringLiteral("dice"));
    ASSERT_TRUE(screen->_collection_dlg);
    auto* classic = dynamic_cast<SkinCard*>(screen->_collection_dlg->find_child(QStringLiteral("item_classic"), true));
    auto* remote = dynamic_cast<SkinCard*>(screen->_collection_dlg->find_child(QStringLiteral("item_remote:x"), true));
    ASSERT_TRUE(classic && remote);
    EXPECT_EQ(classic->collection_read_only, spectating);
    EXPECT_TRUE(remote->collection_read_only) << "not in this player's catalogue";
    EXPECT_EQ(remote->title, QStringLiteral("Personalizado"));
    tree.root()->remove_child(screen);
    link = ScriptedLink();
  }
}

// The first signal marks a refresh as pending, the second finds it pending, and the step does the
// work once. The third signal, after the step, must count again: a flag left set would hold the
// total at one more instead of two.
TEST_F(LiveCosmetics, ChangesOfOneFrameMakeOneRefresh) {
  open_table(false);
  const int before = screen->cosmetics_refreshes;
  emit cosmetics->skins_changed();
  emit cosmetics->skins_changed();
  EXPECT_TRUE(screen->_cosmetics_pending);
  step();
  EXPECT_FALSE(screen->_cosmetics_pending);
  EXPECT_EQ(screen->cosmetics_refreshes, before + 1);
  emit cosmetics->skins_changed();
  step();
  EXPECT_EQ(screen->cosmetics_refreshes, before + 2);
}

TEST_F(LiveCosmetics, AnotherSeatsNoticeReachesItsCardPiecesAndWaitingBatches) {
  open_table(true, true);
  screen->hooked = true;
  GameState s = table_with(false);
  scripted->batch(QJsonArray{ev("TURN_STARTED", {{"arm", 2}})}, s);
  scripted->batch(QJsonArray{ev("TURN_STARTED", {{"arm", 0}})}, s);
  step();
  // The values differ from what the other seat has, so a change applied to the wrong arm shows up
  // on the pieces below.
  const QJsonObject skins{{"dice", "ruby"}, {"piece", "wood"}};
  notice("cosmetics", {{"arm", 2}, {"skins", skins}, {"avatar", 5}});
  EXPECT_EQ(screen->cards.value(2)->skins, skins);
  EXPECT_EQ(screen->cards.value(2)->avatar, 5);
  for (PieceView* pv : screen->pieces) {
    // The piece's look is read from its metadata. Both sides are checked: arm 2's pieces take
    // "wood" and the others must not.
    const QString skin = pv->get_meta("player_skin").toString();
    if (pv->arm() == 2) {
      EXPECT_EQ(skin, QStringLiteral("wood"));
    } else {
      EXPECT_NE(skin, QStringLiteral("wood"));
    }
  }
  for (const auto& [events, dict] : screen->queue) {
    for (const QJsonValue& p : dict.value("players").toArray()) {
      if (p.toObject().value("arm").toInt() != 2) continue;
      // The whole object is compared: the notice's skins take the place of the old ones and are
      // not mixed with them.
      EXPECT_EQ(p.toObject().value("skins").toObject(), skins);
      EXPECT_EQ(p.toObject().value("avatar").toInt(), 5);
    }
  }
  // The batches were made from s, before the notice. Once they have played, the state must still
  // hold the notice's skins and not those of s.
  run(4.0);
  EXPECT_EQ(screen->state->player_by_arm(2)->skins, skins);
}

}  // namespace
}  // namespace zbk::test
