/*
 * Builds the effect screen once, on first entering the tree, then drives a single effect handle at
 * a time. Reloading fills the effect list, choosing an entry fills the animation list, and playing
 * reads both selections, destroys the old handle and spawns a new one on the stage. Each frame,
 * process copies the handle's state into the status label and the timeline, while a drag on the
 * timeline travels the other way as a seek. A flag separates the two directions.
 */
#include "vfx_studio/vfx_studio_preview.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "runtime/option_button.h"
#include "runtime/scroll_container.h"
#include "runtime/slider.h"
#include "services/game_config.h"
#include "services/ordered_json.h"
#include "vfx_studio/vfx.h"
#include "vfx_studio/vfx_handle.h"
#include "vfx_studio/vfx_particle_runtime.h"
#include "vfx_studio/vfx_stage.h"

namespace zbk {

using ui::UIKit;

namespace {

const char* EMPTY_TEXT = "Sem exports. Copie uma pasta para game/vfx_studio/ e clique RECARREGAR.";
const char* PARTICLES_ENTRY = "Partículas em tempo real";

}  // namespace

VfxStudioPreview::VfxStudioPreview() {
  set_name(QStringLiteral("VfxStudioPreview"));
}

// Runs before the members are destroyed, so a registry held in _own still exists while the handle
// it spawned is destroyed.
VfxStudioPreview::~VfxStudioPreview() {
  _destroy_current();
}

void VfxStudioPreview::enter_tree() {
  ui::Screen::enter_tree();
  // Entering the tree again must not build a second set of widgets or reload, so the first entry's
  // widgets and registry stay.
  if (_built) return;
  _built = true;
  _vfx = registry ? registry : Vfx::instance();
  if (!_vfx) {
    VfxOptions o;
    o.settings = resolved_services().settings;
    // Last resort when neither a given registry nor a process-wide one exists; _own holds it for
    // the screen's lifetime and _vfx merely points at it.
    _own = std::make_unique<Vfx>(o);
    _vfx = _own.get();
  }
  if (!config) config = GameConfig::instance();
  set_process(true);
  _build();
  // Comes after _build because reload writes straight into the lists, the timeline and the labels.
  reload();
}

void VfxStudioPreview::_build() {
  build_frame(QStringLiteral("VFX STUDIO PREVIEW"));
  body->add_child(
      UIKit::label(QStringLiteral("Exports locais · pivot no centro · eventos e áudio do Studio"), 22, UIKit::MUTED));
  auto picks = UIKit::vbox(12);
  auto effects = std::make_unique<rt::OptionButton>();
  effects->set_custom_minimum_size(QSizeF(0, 64));
  effects->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(effects.get(), &rt::OptionButton::item_selected, this, [this](int i) { select_effect(i); });
  _effects = picks->add_child(std::move(effects));
  auto animations = std::make_unique<rt::OptionButton>();
  animations->set_custom_minimum_size(QSizeF(0, 64));
  animations->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _animations = picks->add_child(std::move(animations));
  _picks = body->add_child(std::move(picks));

  auto row = UIKit::hbox(12);
  struct Action {
    const char* text;
    QColor color;
    void (VfxStudioPreview::*run)();
  };
  for (const Action& a : {Action{"TOCAR", UIKit::GREEN, &VfxStudioPreview::play_selected},
                          Action{"PAUSAR", UIKit::GOLD, &VfxStudioPreview::toggle_pause},
                          Action{"PARAR", UIKit::RED, &VfxStudioPreview::stop_current},
                          Action{"RECARREGAR", UIKit::BLUE, &VfxStudioPreview::reload}}) {
    auto b = UIKit::button(QString::fromUtf8(a.text), a.color, 72, 24);
    b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // Copied out because the loop variable refers to a temporary list that is gone by the time the
    // button is pressed.
    const auto run = a.run;
    connect(b.get(), &rt::BaseButton::pressed, this, [this, run] { (this->*run)(); });
    row->add_child(std::move(b));
  }
  body->add_child(std::move(row));

  // The stage, then its controls: below it on a tall screen, beside it on a wide one.
  auto work = UIKit::vbox(18);
  work->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto stage = std::make_unique<VfxStage>();
  stage->set_size_flags_vertical(SIZE_EXPAND_FILL);
  stage->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  stage->set_stretch_ratio(1.6);
  _stage = work->add_child(std::move(stage));
  auto side = UIKit::vbox(14);
  side->set_size_flags_horizontal(SIZE_EXPAND_FILL);

  auto backdrop = UIKit::button(QStringLiteral("ALTERNAR FUNDO CLARO / ESCURO"), UIKit::PANEL_LIGHT, 64, 22);
  connect(backdrop.get(), &rt::BaseButton::pressed, this, [this] { toggle_backdrop(); });
  side->add_child(std::move(backdrop));

  auto timeline = std::make_unique<rt::Slider>();
  timeline->set_min(0);
  timeline->set_max(DEFAULT_TIMELINE_MS);
  timeline->set_step(1);
  timeline->set_custom_minimum_size(QSizeF(0, 44));
  connect(timeline.get(), &rt::Range::value_changed, this, [this](double ms) {
    // Only a hand on the timeline seeks; the screen's own moves do not.
    if (_moving_timeline || !_current) return;
    _current->seek(ms);
  });
  _timeline = side->add_child(std::move(timeline));

  auto status = UIKit::label(QString(), 22, UIKit::TEXT, std::nullopt, rt::HAlign::LEFT);
  status->set_autowrap(true);
  _status_label = side->add_child(std::move(status));

  auto scroll = std::make_unique<rt::ScrollContainer>();
  scroll->set_custom_minimum_size(QSizeF(0, 180));
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  auto log = UIKit::label(QString(), 18, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
  log->set_autowrap(true);
  log->set_auto_translate(false);  // warnings and event names are the exports' own text
  log->set_vertical_alignment(rt::Label::VAlign::TOP);
  log->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _log_label = scroll->add_child(std::move(log));
  side->add_child(std::move(scroll));
  work->add_child(std::move(side));
  _work = body->add_child(std::move(work));
  connect(this, &rt::Control::resized, this, [this] { _arrange(); });
  // Both boxes start vertical, so a screen that is already wide is turned here without waiting for
  // a resize.
  _arrange();
}

// A box turned the other way: a new one in its place takes over its children.
static rt::BoxContainer* turned(rt::BoxContainer* box, bool vertical) {
  // A null box or one already facing the right way comes back untouched, so repeated resizes cost
  // nothing until the orientation flips.
  if (!box || box->vertical() == vertical) return box;
  rt::Node* parent = box->parent();
  auto fresh = std::make_unique<rt::BoxContainer>(vertical);
  fresh->set_separation(box->separation());
  fresh->set_size_flags_horizontal(box->size_flags_horizontal());
  fresh->set_size_flags_vertical(box->size_flags_vertical());
  // Inserted at the old box's index so the order among its siblings holds. Adopting child 0
  // repeatedly then empties the old box and keeps the children's order.
  rt::BoxContainer* made = parent->add_child(std::move(fresh), box->index_in_parent());
  while (box->child_count() > 0) made->adopt_child(box->child(0));
  // Freed only after its children have moved out. The caller must store the returned pointer,
  // because the old box is on its way out.
  box->queue_free();
  return made;
}

void VfxStudioPreview::_arrange() {
  // 1920 by 1080 is wide and lays both boxes out horizontally; 1080 by 1920 and a square both
  // stack them vertically.
  const bool wide = size().width() > size().height();
  _picks = turned(_picks, !wide);
  _work = turned(_work, !wide);
}

void VfxStudioPreview::_destroy_current() {
  // The handle can still exist after it was released, so the pointer check alone is not enough to
  // avoid destroying it twice.
  if (_current && !_current->released()) _current->destroy();
  _current = nullptr;
  if (_stage) _stage->set_effect(nullptr);
}

// The playing handle goes first, before the registry it came from loads again. With at least one
// effect the first is selected and starts playing; with none, the animation list is emptied and
// the status shows EMPTY_TEXT.
void VfxStudioPreview::reload() {
  _destroy_current();
  _vfx->load_all(folder);
  _effects->clear();
  const QJsonArray list = _vfx->list();
  // Items are added in the order of names(), and the other methods rely on it: item i of the list
  // is looked up as names().at(i).
  for (const QString& id : _vfx->names()) _effects->add_item(QStringLiteral("%1 · %2").arg(id, _vfx->asset(id)->kind));
  _set_log(_vfx->warnings().join(QLatin1Char('\n')));
  if (list.isEmpty()) {
    _animations->clear();
    _status(QString::fromUtf8(EMPTY_TEXT));
  } else {
    select_effect(0);
  }
  if (config && config->is_preview()) {
    const QJsonObject msg{{protocol::field::TYPE, QStringLiteral("zbk-vfx-preview")}, {"assets", list}};
    config->_post_to_admin(QJsonDocument(msg).toJson(QJsonDocument::Compact));
  }
}

// The order matters: play_selected reads the selection of both lists, so the effect is selected
// and its animations are filled in before it runs. An index out of range changes nothing.
void VfxStudioPreview::select_effect(int index) {
  if (index < 0 || index >= _effects->item_count()) return;
  _effects->select(index);
  _fill_animations();
  play_selected();
}

void VfxStudioPreview::_fill_animations() {
  _animations->clear();
  const int i = _effects->selected();
  const QStringList names = _vfx->names();
  if (i < 0 || i >= names.size()) return;
  const std::shared_ptr<const VfxAsset> a = _vfx->asset(names.at(i));
  if (!a) return;
  if (a->is_particles()) {
    // Particle effects have no animations to list, so a single fixed entry stands in and
    // play_selected passes its text on like an animation name.
    _animations->add_item(QString::fromUtf8(PARTICLES_ENTRY));
  } else {
    const ordered_json::Json& animations = a->data["animations"];
    for (auto it = animations.begin(); it != animations.end(); ++it)
      _animations->add_item(QString::fromStdString(it.key()));
  }
  _animations->select(0);
}

void VfxStudioPreview::play_selected() {
  const int i = _effects ? _effects->selected() : -1;
  const QStringList names = _vfx ? _vfx->names() : QStringList();
  if (i < 0 || i >= names.size()) return;
  // Placed after the range check, so a call without a valid selection leaves the current effect
  // playing.
  _destroy_current();
  QString log = _vfx->warnings().join(QLatin1Char('\n'));
  // The trailing newline makes _append_log put the first event straight below the warnings.
  log += QLatin1Char('\n');
  _set_log(log);
  VfxSpawnOptions o;
  o.parent = _stage.data();
  const int anim = _animations->selected();
  const QString animation = anim >= 0 ? _animations->item_text(anim) : QString();
  o.values.insert(QStringLiteral("animation"), animation);
  // This screen disposes of handles itself, through _destroy_current.
  o.values.insert(QStringLiteral("auto_destroy"), false);
  // Played once `current` names it, so the first frame's events log their frame.
  o.values.insert(QStringLiteral("autoplay"), false);
  // Reads _current when the event arrives, not when the callback is made; without a handle the
  // frame is logged as -1.
  o.on_event = [this](const QString& name) {
    _append_log(QStringLiteral("Evento: %1 · frame %2").arg(name).arg(_current ? _current->current_frame() : -1));
  };
  o.on_finished = [this] { _append_log(QStringLiteral("Terminado")); };
  _current = _vfx->spawn(names.at(i), _stage->centre(), o);
  _stage->set_effect(_current);
  // A spawn may yield no handle, in which case the length counts as 0 and the timeline still
  // resets.
  if (_current) _current->play(animation);
  const double length = _current ? _current->length_ms() : 0.0;
  _moving_timeline = true;
  // At least 1, even for a length of 0, because process divides by this maximum with fmod; a
  // length of 1234.6 ms gives 1235.
  _timeline->set_max(std::max(1.0, std::round(length)));
  _timeline->set_value(0);
  _moving_timeline = false;
}

void VfxStudioPreview::toggle_pause() {
  if (!_current || _current->released()) return;
  if (_current->paused()) {
    _current->resume();
  } else {
    _current->pause();
  }
}

void VfxStudioPreview::stop_current() {
  if (_current && !_current->released()) _current->stop();
}

void VfxStudioPreview::toggle_backdrop() {
  if (_stage) _stage->set_light(!_stage->light());
}

void VfxStudioPreview::_append_log(const QString& line) {
  QString text = _log;
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  text += line;
  // The line count triggers the cut, but the characters decide what stays. 101 lines of 30
  // characters make 3130 with their newlines; the last 2000 remain, about 64 lines, and the first
  // of them may be cut mid-line.
  if (text.count(QLatin1Char('\n')) + 1 > LOG_MAX_LINES) text = text.right(LOG_KEEP_CHARS);
  _set_log(text);
}

void VfxStudioPreview::_set_log(const QString& text) {
  // _log holds the text itself, so log_text() and later appends work even without a label.
  _log = text;
  if (_log_label) _log_label->set_text(text);
}

void VfxStudioPreview::_status(const QString& text) {
  // process calls this each frame, so an unchanged text is not set again.
  if (_status_label && _status_label->text() != text) _status_label->set_text(text);
}

QString VfxStudioPreview::status_text() const {
  return _status_label ? _status_label->text() : QString();
}

void VfxStudioPreview::_show_timeline(double ms) {
  // Raised around the change so that the value_changed handler does not turn playback progress
  // into a seek.
  _moving_timeline = true;
  _timeline->set_value(ms);
  _moving_timeline = false;
}

void VfxStudioPreview::process(double dt) {
  ui::Screen::process(dt);
  // Returning here leaves the last status in place, which is how EMPTY_TEXT stays visible when
  // nothing plays.
  if (!_current || _current->released()) return;
  const QString state = _current->is_playing() ? QStringLiteral("a tocar") : QStringLiteral("pausa/parado");
  const QString ms = QString::number(_current->elapsed_ms(), 'f', 1);
  if (_current->definition() && _current->definition()->is_particles()) {
    const int alive = _current->runtime() ? _current->runtime()->alive_count() : 0;
    _status(QStringLiteral("Partículas vivas: %1 · %2 ms · pivot: centro · %3").arg(alive).arg(ms, state));
  } else {
    _status(QStringLiteral("Frame: %1 · %2 ms · pivot: centro · áudio ativo: %3 · %4")
                .arg(_current->current_frame())
                .arg(ms)
                .arg(_current->sounds_playing())
                .arg(state));
  }
  const double end = _timeline->max_value();
  const double elapsed = _current->elapsed_ms();
  // With an end of 1200 ms and 3100 ms elapsed, a looping effect shows 700, its place within the
  // current round, while one that plays once rests at 1200.
  _show_timeline(_current->looping() ? std::fmod(elapsed, end) : std::min(elapsed, end));
}

}  // namespace zbk
