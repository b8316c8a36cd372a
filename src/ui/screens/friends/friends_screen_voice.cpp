// The waiting room's voice: one channel, "room:" and the table's code, held
// while the table is and owned by the screen, so it ends when the table does,
// when the match starts and when the screen goes (the table stays).
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "net/table_voice.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "services/game_config.h"
#include "ui/screens/friends/friends_screen.h"

namespace zbk {

namespace {

using ui::UIKit;

QString led(const QString& text) {
  return QString::fromLatin1(ui::IconButton::ICON_PREFIX) + text;
}

}  // namespace

void FriendsScreen::_build_voice(rt::BoxContainer* box) {
  auto own = UIKit::vbox(4);
  own->set_name(QStringLiteral("VoiceRow"));
  rt::BoxContainer* row = box->add_child(std::move(own));
  _voice_row = row;
  auto buttons = UIKit::hbox(10);
  auto mic = UIKit::button(led(QStringLiteral("MICROFONE")), UIKit::PANEL_LIGHT, 54, 20, QStringLiteral("mic_off"));
  mic->set_name(QStringLiteral("VoiceMic"));
  mic->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(mic.get(), &rt::BaseButton::pressed, this, [this] {
    if (_voice) _voice->toggle_mic();
  });
  _mic_button = buttons->add_child(std::move(mic));
  auto sound = UIKit::button(led(QStringLiteral("SOM")), UIKit::PANEL_LIGHT, 54, 20, QStringLiteral("speaker"));
  sound->set_name(QStringLiteral("VoiceSound"));
  sound->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(sound.get(), &rt::BaseButton::pressed, this, [this] {
    if (_voice) _voice->toggle_listening();
  });
  _sound_button = buttons->add_child(std::move(sound));
  row->add_child(std::move(buttons));
  auto status = UIKit::label(QString(), 18, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
  status->set_name(QStringLiteral("VoiceStatus"));
  status->set_ellipsis(true);
  status->set_clip_text(true);
  status->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _voice_status = row->add_child(std::move(status));
}

void FriendsScreen::align_voice() {
  const QString wanted = in_table() ? QStringLiteral("room:") + code() : QString();
  // 1. A channel of another table (or of none) ends: its microphone stops.
  if (_voice && _voice->match_id != wanted) _end_voice();
  // 2. A channel of the table held, except inside the admin page's live preview.
  GameConfig* cfg = _config();
  const bool preview = cfg && cfg->is_preview();
  if (!wanted.isEmpty() && !_voice && !preview && is_inside_tree()) {
    std::unique_ptr<TableVoice> made = make_table_voice ? make_table_voice() : std::make_unique<TableVoice>();
    if (made) {
      _voice = add_child(std::move(made));
      connect(_voice.data(), &TableVoice::changed, this, &FriendsScreen::_update_voice_row);
      _voice->connect_table(wanted);
    }
  }
  _update_voice_row();
}

void FriendsScreen::_end_voice() {
  if (!_voice) return;
  // At once, not at the frame's end: the relay connection closes now.
  std::unique_ptr<rt::Node> gone = remove_child(_voice);
  _voice = nullptr;
}

void FriendsScreen::_update_voice_row() {
  const TableVoice* v = _voice;
  const bool mic_on = v && v->mic_on;
  const bool listening = !v || v->listening;
  if (_mic_button) {
    _mic_button->set_text(led(mic_on ? QStringLiteral("DESLIGAR MIC") : QStringLiteral("MICROFONE")));
    _mic_button->set_icon_name(mic_on ? QStringLiteral("mic") : QStringLiteral("mic_off"));
  }
  if (_sound_button) {
    _sound_button->set_text(led(listening ? QStringLiteral("SOM") : QStringLiteral("SEM SOM")));
    _sound_button->set_icon_name(listening ? QStringLiteral("speaker") : QStringLiteral("speaker_off"));
  }
  if (_voice_status) _voice_status->set_text(v ? v->status : QString());
}

}  // namespace zbk
