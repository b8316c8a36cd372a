/*
 * Every dialog here starts in modal, which builds a dim layer, a centring box, a panel and a
 * titled column, then attaches the whole to the parent and plays the opening. The column and panel
 * are stored as metas on the dim layer; body_of and panel_of read them back, so callers need to
 * keep just the dim pointer. info and report fill the column with their own controls. fit shrinks
 * a panel too tall for the safe area once the opening is over. Closing hides the layer at once and
 * queues its deletion, so handlers may still run on a closed dialog.
 */
#include "kit/dialogs.h"

#include <QPointer>
#include <algorithm>
#include <memory>

#include "kit/auth_gate.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "runtime/button.h"
#include "runtime/center_container.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/grid_container.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "services/design_keys.h"
#include "services/game_config.h"

namespace zbk::ui {

namespace {

// The keys under which modal stores the column and the panel on the dim layer, for body_of and
// panel_of.
const QString BODY = QStringLiteral("body");
const QString PANEL = QStringLiteral("panel");

// The dim layer: it takes every press that reaches it, so nothing below the
// dialog is touched; with dismissal on, such a press closes the dialog.
class DimLayer : public rt::ColorRect {
 public:
  explicit DimLayer(bool dismiss) : rt::ColorRect(rt::rgba(0, 0, 0, Dialogs::DIM_ALPHA)), _dismiss(dismiss) {
    set_anchors_preset(Preset::FULL_RECT);
    set_mouse_filter(MouseFilter::STOP);
  }

  void gui_input(rt::InputEvent& event) override {
    const bool press =
        (event.kind == rt::InputKind::MOUSE_BUTTON || event.kind == rt::InputKind::TOUCH) && event.pressed;
    // Releases and moves are accepted too, not just presses, so none of them passes on to what
    // lies below.
    event.accept();
    // The deletion check keeps a further press, arriving before the layer is freed, from closing
    // it again.
    if (press && _dismiss && !is_queued_for_deletion()) {
      hide();
      queue_free();
    }
  }

 private:
  bool _dismiss;
};

QSizeF viewport_of(const rt::Node* n) {
  // The fallback size serves a null node and one outside a tree, so sizes can be worked out before
  // anything is attached.
  return n && n->tree() ? n->tree()->viewport_size() : QSizeF(720, 1280);
}

bool has_live_gate(const rt::Node* parent) {
  for (const rt::Node* c : parent->children()) {
    // A gate already queued for deletion is on its way out and does not raise the dialog.
    if (qobject_cast<const AuthGate*>(c) && !c->is_queued_for_deletion()) return true;
  }
  return false;
}

// A toggle of the report dialog's one-pressed groups.
std::unique_ptr<rt::Button> choice_button(const QString& caption, bool with_hover) {
  auto b = std::make_unique<rt::Button>();
  b->set_text(caption);
  b->set_auto_translate(false);  // names of players stay as they are
  b->set_toggle_mode(true);
  b->set_custom_minimum_size(QSizeF(280, 66));
  b->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  b->add_theme_font_size_override(QStringLiteral("font_size"), 22);
  b->add_theme_font_override(QStringLiteral("font"), UIKit::bold_font());
  b->add_theme_stylebox_override(QStringLiteral("normal"), UIKit::box(UIKit::PANEL_LIGHT, 14));
  b->add_theme_stylebox_override(QStringLiteral("pressed"), UIKit::box(UIKit::GOLD, 14));
  b->add_theme_stylebox_override(QStringLiteral("hover_pressed"), UIKit::box(UIKit::GOLD, 14));
  if (with_hover)
    b->add_theme_stylebox_override(QStringLiteral("hover"), UIKit::box(rt::lightened(UIKit::PANEL_LIGHT, 0.05), 14));
  // Light text goes with the dark resting box and dark text with the gold pressed one, so the two
  // colour lists must follow the boxes above.
  for (const char* name : {"font_color", "font_hover_color", "font_focus_color"})
    b->add_theme_color_override(QLatin1String(name), UIKit::TEXT);
  for (const char* name : {"font_pressed_color", "font_hover_pressed_color"})
    b->add_theme_color_override(QLatin1String(name), UIKit::INK);
  return b;
}

// Only `chosen` stays pressed among `group`.
void press_only(const QList<QPointer<rt::Button>>& group, rt::Button* chosen) {
  for (const QPointer<rt::Button>& b : group) {
    // A toggle tapped while on may flip itself off; setting every button, the chosen one included,
    // puts it back. The no-signal call keeps this from setting off further handlers.
    if (b) b->set_pressed_no_signal(b.data() == chosen);
  }
}

rt::GridContainer* two_columns(rt::BoxContainer* col) {
  auto grid = std::make_unique<rt::GridContainer>();
  grid->set_columns(2);
  grid->add_theme_constant_override(QStringLiteral("h_separation"), 10);
  grid->add_theme_constant_override(QStringLiteral("v_separation"), 10);
  return col->add_child(std::move(grid));
}

}  // namespace

QString Dialogs::element_name(const QString& title_text) {
  return QStringLiteral("dialog_") + design_keys::text_key(title_text);
}

rt::BoxContainer* Dialogs::body_of(const rt::Control* dim) {
  // The meta holds a plain QObject pointer, so it is read as that type and then cast; a null value
  // or another class gives null.
  return dim ? qobject_cast<rt::BoxContainer*>(dim->get_meta(BODY).value<QObject*>()) : nullptr;
}

rt::PanelContainer* Dialogs::panel_of(const rt::Control* dim) {
  return dim ? qobject_cast<rt::PanelContainer*>(dim->get_meta(PANEL).value<QObject*>()) : nullptr;
}

double Dialogs::social_height(const rt::Node* parent) {
  // A 1280 px view gives 742.4; the cap of 900 takes over from about 1552 px.
  return std::min(900.0, 0.58 * viewport_of(parent).height());
}

void Dialogs::fit(rt::Control* dim) {
  rt::PanelContainer* panel = panel_of(dim);
  // A panel not laid out yet has no height, and the division below needs one.
  if (!panel || panel->size().height() <= 0) return;
  const SafeLayout::Insets in = SafeLayout::insets(dim->parent());
  // The 32 is a margin of 16 above and 16 below within the safe area.
  const double available = viewport_of(dim).height() - in.top - in.bottom - 32;
  const double h = panel->size().height();
  // With no insets, a 1280 px view leaves 1248, so a panel 1560 high gets 0.8 if MIN_FIT_SCALE
  // allows it.
  const double k = std::clamp(available / h, MIN_FIT_SCALE, 1.0);
  // The second test brings a panel shrunk earlier back to full size once it fits again.
  if (k < 1 || panel->scale().width() < 1) panel->set_scale(QSizeF(k, k));
  // Full scale needs no special pivot, and 1 - k would be a zero divisor below.
  if (k >= 1) return;
  // A panel taller than the view grows its centring box past the view's bottom: the pivot is
  // then chosen so the shrunk panel's middle sits on the middle of the safe height.
  double top = panel->position().y();
  // Adding the offsets of the boxes in between gives the panel's unscaled top in the dim layer's
  // coordinates.
  for (rt::Control* c = panel->parent_control(); c && c != dim; c = c->parent_control()) top += c->position().y();
  const double middle = in.top + 16 + available / 2;
  // Scaling about pivot p puts the panel's middle at top + p(1 - k) + kh/2; solved for p, that
  // gives this formula. With top 0, h 1560, k 0.8 and middle 640, p is 80, and the panel then
  // spans 16 to 1264.
  panel->set_pivot_offset(QPointF(panel->size().width() / 2, (middle - top - k * h / 2) / (1 - k)));
}

void Dialogs::close(rt::Control* dim) {
  if (!dim || dim->is_queued_for_deletion()) return;
  dim->hide();
  dim->queue_free();
}

rt::Control* Dialogs::modal(rt::Node* parent, const QString& title_text, bool dismiss_on_dim) {
  // 1. The dim layer over everything, above a sign-in gate when one stays.
  auto dim_owned = std::make_unique<DimLayer>(dismiss_on_dim);
  DimLayer* dim = dim_owned.get();
  // An absolute depth keeps the parent's own z from shifting the dialog above or below its
  // intended layer.
  dim->set_z_as_relative(false);
  dim->set_z_index(has_live_gate(parent) ? DEPTH_OVER_GATE : DEPTH);
  dim->set_meta(QStringLiteral("design_modal"), true);
  dim->set_meta(QStringLiteral("design_element"), element_name(title_text));
  if (const GameConfig* c = GameConfig::instance(); c && c->is_preview())
    dim->set_process_mode(rt::Node::ProcessMode::ALWAYS);
  // 2. The panel, centred.
  auto center = std::make_unique<rt::CenterContainer>();
  center->set_anchors_preset(rt::Control::Preset::FULL_RECT);
  // This box covers the whole dim layer; if it took presses, taps beside the panel would not reach
  // the layer to dismiss the dialog.
  center->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  auto panel_owned = UIKit::panel(UIKit::PANEL, 30, 28);
  rt::PanelContainer* panel = panel_owned.get();
  // A 720 px view gives 640, and a 400 px view gives 360, which leaves 20 px on either side.
  panel->set_custom_minimum_size(QSizeF(std::min(640.0, viewport_of(parent).width() - 40), 0));
  // 3. The content column, titled.
  auto col_owned = UIKit::vbox(16);
  rt::BoxContainer* col = col_owned.get();
  auto title = UIKit::title(title_text, 36);
  title->set_autowrap(true);
  col->add_child(std::move(title));
  panel->add_child(std::move(col_owned));
  center->add_child(std::move(panel_owned));
  dim->add_child(std::move(center));
  dim->set_meta(BODY, QVariant::fromValue<QObject*>(col));
  dim->set_meta(PANEL, QVariant::fromValue<QObject*>(panel));
  // The tree is complete and its metas are set before it is attached, and the tween is requested
  // afterwards because it needs a scene tree.
  parent->add_child(std::move(dim_owned));

  // 5. The opening: scale and opacity in parallel, the pivot at the centre;
  // 6. then fitted, at the end and on every later resize.
  QObject::connect(panel, &rt::Control::resized, panel, [panel, dim]() {
    panel->set_pivot_offset(QPointF(panel->size().width() / 2, panel->size().height() / 2));
    // During the opening the tween writes the scale at each step and would overwrite a fit, so
    // fitting waits for this flag. Once set, fit may replace the centred pivot from the line
    // above.
    if (panel->get_meta(QStringLiteral("intro_done")).toBool()) fit(dim);
  });
  panel->set_scale(QSizeF(0.9, 0.9));
  panel->set_modulate(rt::rgba(1, 1, 1, 0));
  if (rt::TweenRef tw = panel->create_tween()) {
    // Without this the fade would start after the scaling instead of beside it.
    tw->set_parallel(true);
    tw->tween_method<double>([panel](const double& s) { panel->set_scale(QSizeF(s, s)); }, 0.9, 1.0, 0.16)
        .set_trans(rt::Trans::BACK)
        .set_ease(rt::Ease::OUT);
    tw->tween_method<double>([panel](const double& a) { panel->set_modulate(rt::rgba(1, 1, 1, a)); }, 0.0, 1.0, 0.12);
    tw->on_finished([panel, dim]() {
      // Resizes that came during the opening were not fitted, so the flag is set and one fit runs
      // straight away.
      panel->set_meta(QStringLiteral("intro_done"), true);
      fit(dim);
    });
  } else {
    // Outside a tree nothing steps a tween: show it as it ends.
    panel->set_scale(QSizeF(1, 1));
    panel->set_modulate(Qt::white);
    // With the flag set, the first resize after layout does the fitting.
    panel->set_meta(QStringLiteral("intro_done"), true);
  }
  return dim;
}

rt::Control* Dialogs::info(rt::Node* parent, const QString& title_text, const QString& message) {
  // Taps on the dim do nothing here, so the message stays until OK is pressed.
  rt::Control* dim = modal(parent, title_text, false);
  rt::BoxContainer* col = body_of(dim);
  auto text = UIKit::label(message, 26, UIKit::TEXT);
  text->set_autowrap(true);
  col->add_child(std::move(text));
  auto ok = UIKit::button(QStringLiteral("OK"), UIKit::GOLD, 80, 30);
  ok->set_name(QStringLiteral("ok_button"));
  QObject::connect(ok.get(), &rt::BaseButton::pressed, dim, [dim]() { close(dim); });
  col->add_child(std::move(ok));
  return dim;
}

const QList<QPair<QString, QString>>& Dialogs::report_reasons() {
  // The first string of each pair is the key passed to on_send, the second the caption shown. The
  // order matters: report preselects the first entry.
  static const QList<QPair<QString, QString>> reasons = {
      {QStringLiteral("cheating"), QStringLiteral("Possível trapaça")},
      {QStringLiteral("impossible_move"), QStringLiteral("Movimento impossível")},
      {QStringLiteral("suspicious"), QStringLiteral("Comportamento suspeito")},
      {QStringLiteral("connection"), QStringLiteral("Conexão suspeita")},
      {QStringLiteral("offensive"), QStringLiteral("Comportamento ofensivo")},
      {QStringLiteral("other"), QStringLiteral("Outro")},
  };
  return reasons;
}

rt::Control* Dialogs::report(rt::Node* parent, ReportSend on_send, const Targets& targets) {
  rt::Control* dim = modal(parent, QStringLiteral("DENUNCIAR"), false);
  rt::BoxContainer* col = body_of(dim);
  // The choices live with the dialog and die with it.
  struct Choice {
    // The value stays -1 when there are no targets, or several and none tapped, and on_send then
    // receives -1.
    int arm = -1;
    QString reason;
  };
  auto choice = std::make_shared<Choice>();
  // 1. A single target is the one reported.
  if (targets.size() == 1) choice->arm = targets.first().first;
  // 2. Several: the player is chosen, none at first.
  if (targets.size() > 1) {
    col->add_child(UIKit::label(QStringLiteral("Quem?"), 26, UIKit::MUTED))->set_name(QStringLiteral("who_label"));
    rt::GridContainer* grid = two_columns(col);
    grid->set_name(QStringLiteral("targets"));
    // The handlers share one list rather than copying it, because each is connected while the list
    // is still being filled.
    auto group = std::make_shared<QList<QPointer<rt::Button>>>();
    for (const auto& [arm, name] : targets) {
      rt::Button* b = grid->add_child(choice_button(name, false));
      group->append(b);
      QObject::connect(b, &rt::BaseButton::pressed, b, [b, group, choice, arm = arm]() {
        choice->arm = arm;
        press_only(*group, b);
      });
    }
  }
  // 3. The reason, the first at first.
  col->add_child(UIKit::label(QStringLiteral("Motivo:"), 26, UIKit::MUTED));
  rt::GridContainer* grid = two_columns(col);
  grid->set_name(QStringLiteral("reasons"));
  auto group = std::make_shared<QList<QPointer<rt::Button>>>();
  choice->reason = report_reasons().first().first;
  for (const auto& [key, caption] : report_reasons()) {
    rt::Button* b = grid->add_child(choice_button(caption, true));
    // Reason captions are interface text, so translation goes back on after choice_button turned
    // it off.
    b->set_auto_translate(true);
    group->append(b);
    QObject::connect(b, &rt::BaseButton::pressed, b, [b, group, choice, key = key]() {
      choice->reason = key;
      press_only(*group, b);
    });
  }
  // This shows as pressed the reason already stored in choice, so the dialog can be sent without
  // touching the group.
  press_only(*group, group->first());
  // 5. The note.
  auto note =
      UIKit::label(QStringLiteral("A denúncia é analisada com os registos da partida. Não há devolução automática."),
                   20, UIKit::MUTED);
  note->set_autowrap(true);
  col->add_child(std::move(note));
  // 6. Send and stay, send and leave, or cancel; each closes the dialog first.
  auto send = [dim, choice, on_send](bool leave) {
    return [dim, choice, on_send, leave]() {
      // A second press before the deletion happens must not send the report twice.
      if (dim->is_queued_for_deletion()) return;
      close(dim);
      // The dialog is closed but not yet freed here, and the captured shared pointer keeps the
      // choices readable.
      if (on_send) on_send(choice->reason, leave, choice->arm);
    };
  };
  auto stay = UIKit::button(QStringLiteral("REPORTAR E CONTINUAR"), UIKit::GOLD, 80, 26);
  stay->set_name(QStringLiteral("report_stay"));
  QObject::connect(stay.get(), &rt::BaseButton::pressed, dim, send(false));
  col->add_child(std::move(stay));
  auto leave = UIKit::button(QStringLiteral("REPORTAR E SAIR"), UIKit::RED, 80, 26);
  leave->set_name(QStringLiteral("report_leave"));
  QObject::connect(leave.get(), &rt::BaseButton::pressed, dim, send(true));
  col->add_child(std::move(leave));
  auto cancel = UIKit::button(QStringLiteral("Cancelar"), UIKit::PANEL_LIGHT, 64, 24);
  cancel->set_name(QStringLiteral("report_cancel"));
  // Cancelling closes the dialog without calling on_send.
  QObject::connect(cancel.get(), &rt::BaseButton::pressed, dim, [dim]() { close(dim); });
  col->add_child(std::move(cancel));
  return dim;
}

}  // namespace zbk::ui
