// The spectators dialog against the real server process: a private table of
// two connections, a third watching by the table's watch code, and the
// switch that sends the watcher away.
#include <gtest/gtest.h>

#include "game/screen/live_screen_fixture.h"
#include "game/sources/net_match_source.h"
#include "kit/icon_button.h"
#include "net/network_manager.h"
#include "net/table_voice.h"
#include "runtime/box_container.h"
#include "runtime/check_button.h"
#include "runtime/label.h"
#include "support/fake_voice.h"
#include "support/guest_connection.h"
#include "support/server_process.h"

namespace zbk::test {
namespace {

using SpectatorsLive = LiveScreenFixture;

// Walks the tree depth first and takes a node before its children, so the texts come out in tree
// order and can be compared with an expected list as they stand.
QStringList labels_under(rt::Node* n) {
  QStringList out;
  if (auto* l = qobject_cast<rt::Label*>(n)) out << l->text();
  for (rt::Node* c : n->children()) out << labels_under(c);
  return out;
}

// Returns the first check button in depth-first order, or null when the subtree has none, which is
// why the caller asserts on the result before using it.
rt::CheckButton* switch_in(rt::Node* n) {
  if (auto* c = qobject_cast<rt::CheckButton*>(n)) return c;
  for (rt::Node* c : n->children())
    if (auto* f = switch_in(c)) return f;
  return nullptr;
}

TEST_F(SpectatorsLive, TheDialogShowsTheServersListAndTheSwitchEndsTheWatching) {
  // An unset variable and an empty one both read as empty here, so the test is skipped in either
  // case before any process is started.
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ServerProcess server;
  ASSERT_TRUE(bring_up(server));
  auto watcher = std::make_unique<GuestConnection>(folders.path() + "/watcher");
  watcher->settings->set_value("nickname", "Vigia");
  watcher->net->connect_to_server(server.url());
  // Adds the watcher's tick to the condition that run_until polls. The waits below go through this
  // wrapper, including those for the other two connections, so the watcher keeps being served
  // while they wait. The second argument is the time limit in milliseconds.
  const auto live = [&](const std::function<bool()>& done, int ms) {
    return run_until(
        [&] {
          watcher->net->tick();
          return done();
        },
        ms);
  };
  ASSERT_TRUE(live([&] { return watcher->net->is_online(); }, 20000));

  // The private table.
  me->net->send(QJsonObject{{"type", "room_create"}, {"players", 2}, {"pieces", 3}, {"entry", 0}});
  // The code on the next line is read out of this message, so it must have arrived first.
  ASSERT_TRUE(live([&] { return me->count("room_update") > 0; }, 20000));
  const QString code = me->last("room_update").value("room").toObject().value("code").toString();
  other->net->send(QJsonObject{{"type", "room_join"}, {"code", code}});
  ASSERT_TRUE(live([&] { return other->count("room_update") > 0; }, 20000));
  me->net->send(QJsonObject{{"type", "room_start"}, {"code", code}});
  // Both seats need their match_start: the source below is begun from the copy that this player
  // received.
  ASSERT_TRUE(live([&] { return me->count("match_start") && other->count("match_start"); }, 30000));

  NetMatchSourceOptions o;
  o.services.settings = me->settings.get();
  o.services.analytics = &analytics;
  o.net = me->net.get();
  auto made = std::make_unique<NetMatchSource>(o);
  // The screen takes ownership of the source at setup(), so a plain pointer is kept for the checks
  // that follow.
  NetMatchSource* source = made.get();
  source->begin(me->last("match_start"));
  ASSERT_EQ(source->mode, "private");
  net = me->net.get();
  // The voice gets a relay that never opens: no address outside this machine.
  FakeVoiceFactory relay;
  relay.refuse = true;
  auto screen_made = std::make_unique<ProbeScreen>(services());
  // Installed before setup() and before the screen enters the tree, so the screen already has this
  // factory when it comes to build its voice.
  screen_made->make_table_voice = [&] {
    TableVoiceOptions vo;
    vo.settings = me->settings.get();
    vo.transports = &relay;
    vo.content_url = [] { return QStringLiteral("https://relay.invalid"); };
    return std::make_unique<TableVoice>(vo);
  };
  screen_made->setup(std::move(made));
  screen = tree.root()->add_child(std::move(screen_made));
  screen->set_size(QSizeF(720, 1280));
  step();
  ASSERT_TRUE(screen->table_voice);

  // Opening the dialog asks; the answer carries the watch code and nobody yet.
  const int asked = me->count("spectators");
  screen->spectators_button->pressed();
  ASSERT_TRUE(screen->_spectators_dlg);
  // The count was taken before the press, so an earlier "spectators" message cannot end this wait.
  // The watch code must be there too, because the join below sends it.
  ASSERT_TRUE(live([&] { return me->count("spectators") > asked && !source->watch_code.isEmpty(); }, 20000));
  EXPECT_EQ(labels_under(screen->_spectators_rows), QStringList{"Nenhum espectador"});

  // A third connection watches by the code and is listed by its nickname.
  watcher->net->send(QJsonObject{{"type", "watch_join"}, {"code", source->watch_code}});
  // On a timeout the failure prints the code of the watcher's last error.
  ASSERT_TRUE(live([&] { return watcher->count("watch_start") > 0; }, 20000))
      << watcher->last("error").value("code").toString().toStdString();
  // Waits for the source's own list to change, since the title, the row and the button checked
  // next show that list.
  ASSERT_TRUE(live([&] { return source->spectators.size() == 1; }, 20000));
  auto* title = qobject_cast<rt::Label*>(screen->_spectators_dlg->get_meta("title").value<QObject*>());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "ESPECTADORES [1]");
  EXPECT_EQ(labels_under(screen->_spectators_rows).size(), 1);
  EXPECT_EQ(screen->spectators_button->text().trimmed(), "1");

  // Off: the watcher is sent away.
  rt::CheckButton* sw = switch_in(screen->_spectators_dlg);
  ASSERT_TRUE(sw);
  sw->set_pressed(false);
  // The watcher and the host hear of the change over separate connections and in no fixed order,
  // so each side gets its own wait.
  ASSERT_TRUE(live([&] { return watcher->count("watch_ended") > 0; }, 20000));
  ASSERT_TRUE(live([&] { return !source->spectators_allowed; }, 20000));
  // Checked only after the server's answer has reached the source, to show that the answer did not
  // turn the switch back on.
  EXPECT_FALSE(sw->is_pressed());
}

}  // namespace
}  // namespace zbk::test
