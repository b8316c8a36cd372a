// The spectators dialog on a scripted source and a recording link, and the
// table voice's buttons and toasts with a voice over scripted seams.
#include <QJsonArray>
#include <memory>

#include "game/screen/match_dialogs.h"
#include "game/screen/turn_fixture.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/ui_kit.h"
#include "net/table_voice.h"
#include "runtime/app_lifecycle.h"
#include "runtime/check_button.h"
#include "runtime/style_box_flat.h"
#include "services/app_shell.h"
#include "services/audio_mixer.h"
#include "services/server_link.h"
#include "support/fake_clipboard.h"
#include "support/fake_voice.h"

namespace zbk::test {
namespace {

// Stands in for an online connection: each send succeeds and is kept in order, while listen()
// drops its handler, so nothing ever arrives through it. Tests play the server's part by changing
// the source and emitting its notice.
struct RecordingLink : ServerLink {
  bool is_online() const override { return true; }
  bool send(const QJsonObject& msg, const QString&) override {
    sent.push_back(msg);
    return true;
  }
  void listen(QObject*, std::function<void(const QJsonObject&)>) override {}
  // Copies the matching messages in the order they were sent, so a result stays valid after `sent`
  // is cleared.
  QList<QJsonObject> of_type(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& m : sent)
      if (m.value("type").toString() == type) out << m;
    return out;
  }
  std::vector<QJsonObject> sent;
};

struct RecordingShell : AppShell {
  void home() override {}
  // Toasts pile up over the whole test, so a test that compares the full list clears it first or
  // counts from a fresh fixture.
  void toast(const QString& text) override { toasts << text; }
  QStringList toasts;
};

QJsonArray watchers(const QList<QJsonObject>& list) {
  QJsonArray a;
  for (const QJsonObject& o : list) a.append(o);
  return a;
}

// Depth first with the parent before its children, so the rows of the dialog are listed from first
// to last.
QStringList texts_under(rt::Node* n) {
  QStringList out;
  if (auto* l = qobject_cast<rt::Label*>(n)) out << l->text();
  for (rt::Node* c : n->children()) out << texts_under(c);
  return out;
}

class Spectators : public TurnFixture {
 protected:
  // The base set-up runs first because the settings are used right after it. `net` must point at
  // the recording link before open_table() hands it to the source.
  void SetUp() override {
    TurnFixture::SetUp();
    settings->set_value("player_id", "P_me");
    net = &link;
  }

  // A screen on a scripted source of `mode`; with `network`, online.
  ProbeScreen* open_table(bool network, const QString& mode = "private", bool spectating = false,
                          BuildInfo build = BuildInfo::release()) {
    // The source is filled in completely before setup() takes it over. `scripted` keeps a plain
    // pointer to it, valid as long as its owner keeps it alive.
    auto src = std::make_unique<ScriptedSource>();
    src->network = network;
    src->spectating = spectating;
    src->mode = mode;
    src->match_id = "M7";
    src->watch_code = "K4X9";
    // One spectator is known from the start, which is why a dialog opened before any answer
    // already shows a count of 1.
    src->spectators = watchers({{{"player_id", "S1"}, {"nickname", "Rita"}}});
    src->link = net;
    scripted = src.get();
    auto made = std::make_unique<ProbeScreen>(services());
    made->voice_shell = &shell;
    // `build` is captured by value because the factory is stored in the screen and can outlive
    // this call. The fakes are reached through the fixture, so a test can change them after the
    // table is open.
    made->make_table_voice = [this, build] {
      TableVoiceOptions o;
      o.settings = settings.get();
      o.content_url = [] { return QStringLiteral("https://relay.example.test"); };
      o.mixer = &mixer;
      o.transports = &relay;
      o.capture = &capture;
      o.permission = &permission;
      o.build = build;
      o.lifecycle = &lifecycle;
      return std::make_unique<TableVoice>(o);
    };
    made->setup(std::move(src));
    screen = tree.root()->add_child(std::move(made));
    screen->set_size(QSizeF(720, 1280));
    step();
    return screen;
  }
  rt::Control* dialog() const { return screen->_spectators_dlg; }
  // The dialog keeps its title label as a meta value. The dialog must be open when this is called;
  // a missing label gives an empty string, which fails the comparison with any real title.
  QString dialog_title() const {
    auto* l = qobject_cast<rt::Label*>(dialog()->get_meta("title").value<QObject*>());
    return l ? l->text() : QString();
  }
  QStringList rows() const { return texts_under(screen->_spectators_rows); }
  template <class T>
  T* first_of(rt::Node* n) const {
    if (auto* t = qobject_cast<T*>(n)) return t;
    for (rt::Node* c : n->children())
      if (T* t = first_of<T>(c)) return t;
    return nullptr;
  }
  ui::IconButton* copy_button() const {
    // A std::function is needed so that the lambda can call itself. The prefix "CO" fits both
    // "COPIAR CONVITE PARA ASSISTIR" and "CONVITE COPIADO", so the button is found before and
    // after a press.
    std::function<ui::IconButton*(rt::Node*)> find = [&](rt::Node* n) -> ui::IconButton* {
      auto* b = qobject_cast<ui::IconButton*>(n);
      if (b && b->text().startsWith("CO")) return b;
      for (rt::Node* c : n->children())
        if (auto* f = find(c)) return f;
      return nullptr;
    };
    return find(dialog());
  }
  // Changes the source's list first and then emits the notice with an empty payload, so the new
  // names can only come from the source.
  void answer_spectators(const QList<QJsonObject>& list) {
    scripted->spectators = watchers(list);
    emit scripted->notice("spectators", {});
  }
  // The voice's relay says "ready".
  void relay_ready() {
    // Pushes to the newest line, so after a reconnection the "ready" reaches the new connection
    // and not the closed one. The step after the push gives the screen a frame to react to it.
    step();
    relay.last().push(QJsonObject{{"type", "ready"}});
    step();
  }
  // A style of another kind gives an invalid colour, which equals neither of the two fills that
  // the tests expect.
  QColor mic_fill() const {
    auto box = std::dynamic_pointer_cast<rt::StyleBoxFlat>(screen->_mic_button->theme_stylebox("normal"));
    return box ? box->bg_color : QColor();
  }

  RecordingLink link;
  RecordingShell shell;
  testing::FakeClipboard clipboard;
  AudioMixer mixer;
  FakeVoiceFactory relay;
  FakeVoiceCapture capture;
  FakeMicPermission permission;
  rt::AppLifecycle lifecycle;
};

TEST_F(Spectators, OnlyAPrivateOnlineTableThePlayerSitsAtHasTheVoiceButtons) {
  struct Case {
    bool network;
    const char* mode;
    bool spectating;
    bool voice;
  };
  // Each of the last three cases changes one thing from the first: the player only watches, the
  // mode is not private, or the table is not online. Any one of them is enough to leave the voice
  // out.
  for (const Case c : {Case{true, "private", false, true}, Case{true, "private", true, false},
                       Case{true, "online", false, false}, Case{false, "private", false, false}}) {
    // The relay is shared by all cases, so its lines are cleared to make the count below belong to
    // this table alone.
    relay.lines.clear();
    open_table(c.network, c.mode, c.spectating);
    EXPECT_EQ(screen->table_voice != nullptr, c.voice) << c.mode << c.spectating << c.network;
    EXPECT_EQ(screen->_mic_button != nullptr, c.voice);
    EXPECT_EQ(screen->_voice_listen_button != nullptr, c.voice);
    EXPECT_EQ(relay.lines.size(), c.voice ? 1u : 0u);
    if (c.voice) {
      // Between the spectators button and the badge.
      const auto& bar = screen->top_bar->children();
      const auto at = std::find(bar.begin(), bar.end(), screen->spectators_button);
      // Makes sure that two more children follow the spectators button before they are read.
      ASSERT_LT(at + 2, bar.end());
      EXPECT_EQ(*(at + 1), screen->_mic_button.data());
      EXPECT_EQ(*(at + 2), screen->_voice_listen_button.data());
      EXPECT_EQ(screen->table_voice->match_id, "M7");
      EXPECT_EQ(screen->_mic_button->icon_name(), "mic_off");
    }
    // Takes this table away before the next case opens its own in the same tree.
    screen->free();
  }
}

TEST_F(Spectators, TheDialogAsksTheServerAndShowsItsAnswer) {
  open_table(true);
  // Drops whatever was sent while the table was being set up, so the single request counted below
  // comes from the press.
  link.sent.clear();
  screen->spectators_button->pressed();
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog_title(), "ESPECTADORES [1]") << "the count known at the opening";
  // The list already held by the source is shown at once, before any answer to the request.
  EXPECT_EQ(rows(), QStringList{"Rita"});
  ASSERT_EQ(link.of_type("spectators_request").size(), 1);
  EXPECT_EQ(link.of_type("spectators_request")[0].value("match_id"), "M7");

  // Peers' nicknames are plain text; a missing one reads "Jogador".
  answer_spectators({{{"nickname", "Rita"}}, {{"player_id", "S2"}}, {{"nickname", "<b>Zé</b>"}}});
  EXPECT_EQ(dialog_title(), "ESPECTADORES [3]");
  EXPECT_EQ(rows(), (QStringList{"Rita", "Jogador", "<b>Zé</b>"}));
  EXPECT_EQ(screen->spectators_button->text().trimmed(), "3");
  // With an empty list the rows hold one placeholder text while the title counts 0, so the title
  // cannot be a count of the rows.
  answer_spectators({});
  EXPECT_EQ(rows(), QStringList{"Nenhum espectador"});
  EXPECT_EQ(dialog_title(), "ESPECTADORES [0]");

  // Closed: later answers only count on the button.
  dialog()->free();
  step();
  // The title and the rows are gone by now, so the screen has to handle this notice without
  // touching them and still update the button.
  answer_spectators({{{"nickname", "Ana"}}});
  EXPECT_EQ(screen->spectators_button->text().trimmed(), "1");
}

TEST_F(Spectators, TheSwitchSendsTheToggleAndIsDisabledForASpectatorWhoCanStillCopy) {
  for (const bool spectating : {false, true}) {
    open_table(true, "private", spectating);
    screen->spectators_button->pressed();
    auto* sw = first_of<rt::CheckButton>(dialog());
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->is_pressed());
    // A spectator sees the state of the switch but cannot change it; the copy button below is
    // tested for both.
    EXPECT_EQ(sw->disabled(), spectating);
    if (!spectating) {
      link.sent.clear();
      sw->set_pressed(false);
      ASSERT_EQ(link.of_type("spectators_toggle").size(), 1);
      // Compares the whole object, so an additional or missing field fails as well as a wrong
      // value.
      EXPECT_EQ(link.of_type("spectators_toggle")[0],
                (QJsonObject{{"type", "spectators_toggle"}, {"match_id", "M7"}, {"allowed", false}}));
    }
    // The clipboard is shared by both rounds of the loop, so the writes of the first must not
    // count in the second.
    clipboard.writes.clear();
    ui::IconButton* copy = copy_button();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), "COPIAR CONVITE PARA ASSISTIR");
    // Pressed twice on purpose: the label changes after the first press, yet the second must copy
    // the same invitation again.
    copy->pressed();
    copy->pressed();
    EXPECT_EQ(copy->text(), "CONVITE COPIADO");
    // K4X9 is the watch code that open_table() gave the source.
    const QString invite = "Código para assistir à partida: K4X9\nNo jogo: Amigos → Assistir por código.";
    EXPECT_EQ(clipboard.writes, (QStringList{invite, invite}));
    screen->free();
  }
}

TEST_F(Spectators, ALocalMatchShowsTheNoteAndSendsNothing) {
  open_table(false, "training");
  link.sent.clear();
  screen->spectators_button->pressed();
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(has_label(dialog(), "Os amigos podem assistir às partidas online e às mesas privadas."));
  // No switch is built for a local match, so there is no control here that could send a toggle.
  EXPECT_FALSE(first_of<rt::CheckButton>(dialog()));
  EXPECT_TRUE(link.sent.empty());
}

TEST_F(Spectators, ReadinessIsToastedOnceAndAgainAfterAReconnection) {
  open_table(true);
  relay_ready();
  relay_ready();  // a repeated "ready" is no new readiness
  // Two "ready" messages have arrived by now, but the list holds one toast.
  EXPECT_EQ(shell.toasts, QStringList{"Conversa de voz ligada: toca no microfone para falar"});
  EXPECT_EQ(screen->_mic_button->tooltip_text(), "Microfone desligado");
  shell.toasts.clear();
  // Lost: a press starts a new connection; its first change is the toast.
  relay.last().close();
  // Lets the screen notice the closed line before the press; otherwise the press would still meet
  // the old connection.
  step();
  screen->_mic_button->pressed();
  // The closed line stays in the list, so a size of 2 means that the press opened exactly one new
  // connection.
  EXPECT_EQ(relay.lines.size(), 2u);
  EXPECT_EQ(shell.toasts, QStringList{"A ligar a conversa"});
  EXPECT_EQ(screen->_mic_button->tooltip_text(), "A ligar a conversa; tenta novamente");
  // The last line is now the second one, so this "ready" belongs to the new connection and is
  // toasted again.
  relay_ready();
  EXPECT_EQ(shell.toasts, (QStringList{"A ligar a conversa", "Conversa de voz ligada: toca no microfone para falar"}));
}

TEST_F(Spectators, APressBeforeTheRelayAnswersSaysToTryAgain) {
  open_table(true);
  step();
  screen->_mic_button->pressed();
  // The first connection is still being made, so the press asks for another try. After a lost
  // connection, as in the test before, the toast only says that it is connecting.
  EXPECT_EQ(shell.toasts, QStringList{"A ligar a conversa; tenta novamente"});
  relay.last().push(QJsonObject{{"type", "ready"}});
  step();
  EXPECT_EQ(shell.toasts.last(), "Conversa de voz ligada: toca no microfone para falar");
}

TEST_F(Spectators, TheMicrophoneButtonFollowsTheVoice) {
  open_table(true);
  relay_ready();
  // Removes the toast about readiness, so that the next comparison sees only what the press
  // caused.
  shell.toasts.clear();
  EXPECT_EQ(mic_fill(), ui::LobbyStyle::PLUM);
  screen->_mic_button->pressed();
  EXPECT_EQ(shell.toasts, QStringList{"Microfone ligado: os outros ouvem-te"});
  EXPECT_EQ(screen->_mic_button->icon_name(), "mic");
  EXPECT_EQ(mic_fill(), ui::UIKit::GREEN);
  EXPECT_EQ(screen->_mic_button->tooltip_text(), "Microfone ligado");
  screen->_mic_button->pressed();
  EXPECT_EQ(shell.toasts.last(), "Microfone desligado");
  EXPECT_EQ(screen->_mic_button->icon_name(), "mic_off");
  EXPECT_EQ(mic_fill(), ui::LobbyStyle::PLUM);
  // A change nobody pressed for is no toast.
  const auto n = shell.toasts.size();
  // Switches the microphone on through the voice itself and not through the button, so the count
  // of toasts must stay the same.
  screen->table_voice->toggle_mic();
  EXPECT_EQ(shell.toasts.size(), n);
  // Without a microphone the press reports it off.
  screen->table_voice->toggle_mic();
  // The toggle above put the microphone back to off, so the next press tries to switch it on. The
  // failing capture then leaves it off, and the toast has to report that result and not the
  // attempt.
  capture.fail = true;
  screen->_mic_button->pressed();
  EXPECT_EQ(shell.toasts.last(), "Microfone desligado");
  EXPECT_EQ(screen->_mic_button->icon_name(), "mic_off");
}

TEST_F(Spectators, ThePermissionWaitShowsTheChangeThatEndsIt) {
  BuildInfo android;
  // Passed to the voice as its build, which makes the first press wait for the system's
  // permission.
  android.mobile = android.android = true;
  for (const bool granted : {true, false}) {
    shell.toasts.clear();
    // The permission fake outlives the table. Without this, the grant from the first round would
    // carry over and the second round would never have to wait.
    permission.grants.clear();
    open_table(true, "private", false, android);
    relay_ready();
    shell.toasts.clear();
    screen->_mic_button->pressed();
    EXPECT_EQ(shell.toasts, QStringList{"Autoriza o microfone no telemóvel"});
    if (granted) {
      // The grant comes three seconds into the wait, so the wait must still be running then and
      // must pick up the change by itself, without another press.
      run(3.0);
      permission.grants << "android.permission.RECORD_AUDIO";
      step();
      EXPECT_EQ(shell.toasts,
                (QStringList{"Autoriza o microfone no telemóvel", "Microfone ligado: os outros ouvem-te"}));
    } else {
      // Nothing is granted, so the wait has to run out within these 21 seconds and report the
      // microphone as off.
      run(21.0);
      EXPECT_EQ(shell.toasts, (QStringList{"Autoriza o microfone no telemóvel", "Microfone desligado"}));
      EXPECT_EQ(screen->_mic_button->tooltip_text(), "Microfone não autorizado");
    }
    // Whichever way the wait ends, its toast has been shown and none may be left pending.
    EXPECT_FALSE(screen->_voice_toast_next);
    screen->free();
  }
}

TEST_F(Spectators, TheListeningButtonSaysWhatItDid) {
  open_table(true);
  relay_ready();
  shell.toasts.clear();
  screen->_voice_listen_button->pressed();
  // Listening is on when the table opens, so the first press mutes and the second brings the sound
  // back.
  EXPECT_FALSE(screen->table_voice->listening);
  EXPECT_EQ(screen->_voice_listen_button->icon_name(), "speaker_off");
  screen->_voice_listen_button->pressed();
  EXPECT_EQ(screen->_voice_listen_button->icon_name(), "speaker");
  EXPECT_EQ(shell.toasts, (QStringList{"Conversa em mudo: não ouves ninguém", "Som da conversa ligado"}));
}

}  // namespace
}  // namespace zbk::test
