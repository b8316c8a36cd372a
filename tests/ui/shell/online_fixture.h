#pragma once
// The shell fixture with a real connection over a scripted socket on a manual
// clock that moves with the frames: tests put the client online, script the
// server's messages and read what the client sent.
#include <QJsonArray>
#include <memory>

#include "core/clock.h"
#include "core/game_state.h"
#include "core/rules_config.h"
#include "game/screen/game_screen.h"
#include "net/fake_socket.h"
#include "net/net_fixture.h"
#include "net/network_manager.h"
#include "runtime/label.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {

// A visible label under `root` that reads `text`, or a control named so.
inline bool shows_text(rt::Node* root, const QString& text) {
  if (!root) return false;
  if (auto* c = qobject_cast<rt::Control*>(root)) {
    if (!c->is_visible_in_tree() || c->is_queued_for_deletion()) return false;
    if (auto* l = qobject_cast<rt::Label*>(c); l && l->text() == text) return true;
  }
  for (rt::Node* child : root->children()) {
    if (shows_text(child, text)) return true;
  }
  return find_control_by_text(root, text) != nullptr;
}

class OnlineFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    NetworkManagerOptions o = quiet_connection(settings.get(), &clock, &sockets);
    nb.serve(o, settings.get());
    o.utc_offset_minutes = [] { return 0; };
    net = std::make_unique<NetworkManager>(o);
  }
  void TearDown() override {
    ShellFixture::TearDown();
    net.reset();
  }
  AppOptions options() {
    AppOptions o = ShellFixture::options();
    o.net = net.get();
    return o;
  }
  App* start_app() {
    app = tree.root()->add_child(std::make_unique<App>(options()));
    frame();
    return app;
  }
  // One frame of 1/60 s: the connection's tick, then the tree.
  void frame() {
    // The server answers every ping, so long waits keep the connection.
    if (!sockets.lines.empty()) {
      FakeLine& l = *sockets.lines.back();
      for (; _answered < l.sent.size(); ++_answered) {
        const QJsonObject& m = l.sent[_answered];
        if (m.value("type").toString() == "ping") l.push(QJsonObject{{"type", "pong"}, {"t", m.value("t")}});
      }
    }
    clock.advance_ms(16);
    tree.step(FRAME);
    net->tick(clock.monotonic_ms());
  }
  void frames_for(double seconds) {
    const int n = static_cast<int>(std::lround(seconds / FRAME));
    for (int i = 0; i < n; ++i) frame();
  }
  void go_online() {
    net->connect_to_server(QStringLiteral("ws://127.0.0.1:1"));
    sockets.last().open();
    net->tick(clock.monotonic_ms());
    server(welcome_msg());
    ASSERT_EQ(net->status(), NetworkManager::ONLINE);
  }
  // A message from the server, delivered in the next tick.
  void server(const QJsonObject& msg) {
    sockets.last().push(msg);
    net->tick(clock.monotonic_ms());
  }
  QList<QJsonObject> sent_of(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& m : sockets.lines.back()->sent) {
      if (m.value("type").toString() == type) out << m;
    }
    return out;
  }
  QStringList toasts() const {
    QStringList out;
    if (!app || !app->toast_layer) return out;
    for (rt::Node* c : app->toast_layer->children()) out << c->get_meta("text").toString();
    return out;
  }
  GameScreen* match_screen() const { return app ? qobject_cast<GameScreen*>(app->top_screen()) : nullptr; }
  static QJsonObject start_msg(const QString& mode, const QString& id) {
    auto cfg = std::make_shared<RulesConfig>();
    GameState st = GameState::create(cfg, {0, 2}, {"Ana", "Rui"});
    st.phase = AWAIT_ROLL;
    return {{"type", "match_start"}, {"mode", mode}, {"match_id", id}, {"arm", 0}, {"state", st.to_dict()}};
  }

  qsizetype _answered = 0;
  ManualClock clock;
  FakeFactory sockets;
  Neighbours nb;
  std::unique_ptr<NetworkManager> net;
};

}  // namespace zbk::test
