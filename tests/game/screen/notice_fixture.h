#pragma once
// A match screen whose widgets of later panels (speech bubbles, the chat
// panel, the gift flight) are recorded, on a scripted source that a test
// sets up as local, network or spectated.
#include "game/screen/turn_fixture.h"
#include "kit/icon_button.h"

namespace zbk::test {

class NoticeScreen : public ProbeScreen {
 public:
  using ProbeScreen::ProbeScreen;

  struct Bubble {
    int arm;
    QString kind;
    QString content;
  };
  std::vector<Bubble> bubbles;
  std::vector<std::tuple<int, int, QString>> gifts;
  QList<ChatLogEntry>* lent_log = nullptr;
  std::vector<ChatLogEntry> panel_rows;
  int spectator_refreshes = 0;

  rt::Control* _show_bubble(int arm, const QString& kind, const QString& content, QPointF, double,
                            const QColor&) override {
    bubbles.push_back({arm, kind, content});
    return overlay->add_child(std::make_unique<rt::Control>());
  }
  void _animate_gift(int from, int to, const QString& gift) override { gifts.emplace_back(from, to, gift); }
  rt::Control* _open_chat_panel(QList<ChatLogEntry>* log) override {
    lent_log = log;
    return overlay->add_child(std::make_unique<rt::Control>());
  }
  void _chat_panel_add(const ChatLogEntry& e) override { panel_rows.push_back(e); }
  void _refresh_spectators() override { spectator_refreshes += 1; }
};

class NoticeFixture : public TurnFixture {
 protected:
  NoticeScreen* open_notice(bool network = false, bool spectating = false, int arm = 0) {
    auto src = std::make_unique<ScriptedSource>();
    src->network = network;
    src->spectating = spectating;
    src->local_arm = arm;
    src->link = net;
    scripted = src.get();
    auto made = std::make_unique<NoticeScreen>(services());
    made->setup(std::move(src));
    nscreen = tree.root()->add_child(std::move(made));
    screen = nscreen;
    nscreen->set_size(QSizeF(720, 1280));
    step();
    return nscreen;
  }
  void notice(const char* kind, const QJsonObject& data = {}) { emit scripted->notice(QLatin1String(kind), data); }
  // Whether a floating text is on the overlay now.
  bool floating(const QString& text) const { return has_label(nscreen->overlay, text); }

  NoticeScreen* nscreen = nullptr;
};

}  // namespace zbk::test
