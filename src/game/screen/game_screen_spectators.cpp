// The spectators dialog (the switch, the list of who watches, the invitation
// with the watch code) and the table voice's two top-bar buttons, kept in
// step with the voice and turned into short toasts.
#include <QJsonArray>

#include "game/screen/game_screen.h"
#include "game/screen/match_dialogs.h"
#include "game/sources/match_source.h"
#include "kit/design_tokens.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/ui_kit.h"
#include "net/table_voice.h"
#include "runtime/box_container.h"
#include "runtime/check_button.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "runtime/style_box_flat.h"
#include "services/app_shell.h"
#include "services/clipboard.h"
#include "services/player_connection.h"

namespace zbk {

using ui::UIKit;

namespace {

QString spectators_title(int n) {
  return QStringLiteral("ESPECTADORES [%1]").arg(n);
}

}  // namespace

QString GameScreen::watch_invite_text(const QString& watch_code) {
  return QStringLiteral("Código para assistir à partida: ") + watch_code +
         QStringLiteral("\nNo jogo: Amigos → Assistir por código.");
}

// ---- The spectators dialog ----

void GameScreen::_open_spectators() {
  if (!overlay) return;
  // 1. The frame, in place of any other popup.
  _close_popups();
  const int count = source ? static_cast<int>(source->spectators.size()) : 0;
  rt::Control* dlg = MatchDialogs::modal(overlay, spectators_title(count));
  _register_popup(dlg);
  _spectators_dlg = dlg;
  _spectators_rows = nullptr;
  auto* body = qobject_cast<rt::BoxContainer*>(dlg->get_meta(QStringLiteral("body")).value<QObject*>());
  if (!body) return;
  // 2. Sources of this device alone have no spectators: a note and nothing sent.
  if (!is_network()) {
    auto note = UIKit::label(QStringLiteral("Os amigos podem assistir às partidas online e às mesas privadas."), 24,
                             UIKit::MUTED);
    note->set_autowrap(true);
    body->add_child(std::move(note));
    return;
  }
  // 3. The switch, the list and the invitation.
  auto sw = UIKit::toggle(QStringLiteral("Permitir espectadores"), source->spectators_allowed);
  sw->set_disabled(is_spectating());
  rt::CheckButton* toggle = body->add_child(std::move(sw));
  connect(toggle, &rt::BaseButton::toggled, this, [this](bool on) {
    if (source) source->allow_spectators(on);
  });
  _spectators_rows = body->add_child(UIKit::vbox(12));
  auto copy = UIKit::button(QStringLiteral("COPIAR CONVITE PARA ASSISTIR"), rt::parse_color("#329fd0"), 72, 24);
  ui::IconButton* copy_btn = body->add_child(std::move(copy));
  connect(copy_btn, &rt::BaseButton::pressed, this, [this, copy_btn] {
    Clipboard::instance().write_text(watch_invite_text(source ? source->watch_code : QString()));
    copy_btn->set_text(QStringLiteral("CONVITE COPIADO"));
  });
  _refresh_spectators();
  // 4. Ask the server for the list as it is now.
  if (source) source->request_spectators();
}

void GameScreen::_refresh_spectators() {
  if (!_spectators_dlg || !_spectators_rows) return;
  const QJsonArray list = source ? source->spectators : QJsonArray();
  if (auto* title = qobject_cast<rt::Label*>(_spectators_dlg->get_meta(QStringLiteral("title")).value<QObject*>()))
    title->set_text(spectators_title(static_cast<int>(list.size())));
  while (_spectators_rows->child_count() > 0) _spectators_rows->child(0)->free();
  if (list.isEmpty()) {
    _spectators_rows->add_child(UIKit::label(QStringLiteral("Nenhum espectador"), 26, Qt::white));
    return;
  }
  for (const QJsonValue& v : list) {
    const QString nick = v.toObject().value(QStringLiteral("nickname")).toString();
    // Peers choose their nicknames: always plain text.
    auto row = UIKit::label(nick.isEmpty() ? QStringLiteral("Jogador") : nick, 26, Qt::white);
    row->set_ellipsis(true);
    _spectators_rows->add_child(std::move(row));
  }
}

// ---- Table voice ----

void GameScreen::_build_voice() {
  if (!source || !top_bar || !is_network() || is_spectating() || source->mode != QLatin1String("private")) return;
  table_voice = add_child(make_table_voice ? make_table_voice() : std::make_unique<TableVoice>());
  if (!table_voice) return;
  auto mic = UIKit::button(QString(), ui::LobbyStyle::PLUM, 64, 16, QStringLiteral("mic_off"));
  mic->set_custom_minimum_size(QSizeF(64, 64));
  mic->set_name(QStringLiteral("voice_mic"));
  _mic_button = top_bar->add_child(std::move(mic));
  connect(_mic_button, &rt::BaseButton::pressed, this, &GameScreen::_on_mic_pressed);
  auto listen = UIKit::button(QString(), ui::LobbyStyle::PLUM, 64, 16, QStringLiteral("speaker"));
  listen->set_custom_minimum_size(QSizeF(64, 64));
  listen->set_name(QStringLiteral("voice_listen"));
  _voice_listen_button = top_bar->add_child(std::move(listen));
  connect(_voice_listen_button, &rt::BaseButton::pressed, this, &GameScreen::_on_listen_pressed);
  connect(table_voice, &TableVoice::changed, this, &GameScreen::_on_voice_changed);
  table_voice->connect_table(source->match_id);
}

void GameScreen::_on_mic_pressed() {
  if (!table_voice) return;
  // The change this press causes arrives at once and is shown.
  _voice_toast_next = true;
  table_voice->toggle_mic();
}

void GameScreen::_on_listen_pressed() {
  if (!table_voice) return;
  table_voice->toggle_listening();
  _voice_toast(table_voice->listening ? QStringLiteral("Som da conversa ligado")
                                      : QStringLiteral("Conversa em mudo: não ouves ninguém"));
}

void GameScreen::_on_voice_changed() {
  if (!table_voice) return;
  const TableVoice& v = *table_voice;
  // 1. The microphone button.
  if (_mic_button) {
    _mic_button->set_icon_name(v.mic_on ? QStringLiteral("mic") : QStringLiteral("mic_off"));
    const QColor fill = v.mic_on ? UIKit::GREEN : ui::LobbyStyle::PLUM;
    for (const char* look : {"normal", "hover"}) {
      auto box = UIKit::box(fill, ui::DesignTokens::RADIUS_LG, Qt::transparent, 0, 7);
      ui::DesignTokens::elevate(*box, 1);
      _mic_button->add_theme_stylebox_override(QLatin1String(look), box);
    }
    _mic_button->set_tooltip_text(v.status);
    _mic_button->queue_redraw();
  }
  // 2. The listening button.
  if (_voice_listen_button) {
    _voice_listen_button->set_icon_name(v.listening ? QStringLiteral("speaker") : QStringLiteral("speaker_off"));
    _voice_listen_button->queue_redraw();
  }
  // 3. Each time the relay accepts the table.
  if (v.voice_ready && !_voice_was_ready)
    _voice_toast(QStringLiteral("Conversa de voz ligada: toca no microfone para falar"));
  _voice_was_ready = v.voice_ready;
  // 4. The answer to a microphone press; a permission wait keeps the next one too.
  if (_voice_toast_next) {
    _voice_toast_next = v.status.startsWith(QLatin1String("Autoriza"));
    _voice_toast(v.mic_on ? QStringLiteral("Microfone ligado: os outros ouvem-te") : v.status);
  }
}

void GameScreen::_voice_toast(const QString& text) {
  AppShell* shell = voice_shell;
  if (!shell && _services.account) shell = _services.account->shell();
  if (shell) shell->toast(text);
}

}  // namespace zbk
