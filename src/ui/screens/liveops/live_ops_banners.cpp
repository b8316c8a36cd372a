// The home menu's banner list and the opening of an event (pass screen or
// event dialog).
#include <QPointer>
#include <algorithm>
#include <memory>

#include "core/json_util.h"
#include "kit/ambient_bubbles.h"
#include "kit/dialogs.h"
#include "kit/premium.h"
#include "kit/reward_claim.h"
#include "kit/screen.h"
#include "kit/touch_scroll.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "runtime/base_button.h"
#include "runtime/color.h"
#include "runtime/flow_container.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "services/app_shell.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "ui/screens/liveops/campaign_panel.h"
#include "ui/screens/liveops/event_art.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk {

namespace {

using ui::UIKit;

const QString K_ID = QStringLiteral("id");
const QString K_KIND = QStringLiteral("kind");
const QString K_START = QStringLiteral("start_at");
const QString K_END = QStringLiteral("end_at");
const QString K_PARAMS = QStringLiteral("params");
const QString PASS = QStringLiteral("PASS");
const QString SIMPLE = QStringLiteral("SIMPLE");
const QColor SHEET_LUXURY(0x0d, 0x0a, 0x16);

// Without a config the switch counts as on, so a missing service hides nothing.
bool flag(const GameConfig* config, const char* name) {
  return !config || config->flag(QLatin1String(name));
}

// A params window: not before a set start, not at or after a set end.
bool window_holds(const QJsonObject& params, double now) {
  // A bound of zero or less is open. With start 100 and end 200 the window holds at 100 but not at
  // 200, so two windows that meet at 200 never overlap.
  const double start = json::real(params, K_START);
  const double end = json::real(params, K_END);
  if (start > 0 && now < start) return false;
  if (end > 0 && now >= end) return false;
  return true;
}

// Turns a catalogue item into a carousel entry. The params title wins over the item's name, and an
// item without an action gets "NONE". The whole item travels along in the entry, while `event`
// stays unset; entries made from events do the reverse.
BannerEntry banner_item(const QJsonObject& item) {
  const QJsonObject params = json::obj(item, K_PARAMS);
  BannerEntry e;
  e.kind = QStringLiteral("BANNER");
  e.title = RemoteContent::text(params.value(QStringLiteral("title")));
  if (e.title.isEmpty()) e.title = RemoteContent::text(item.value(QStringLiteral("name")));
  e.subtitle = RemoteContent::text(params.value(QStringLiteral("subtitle")));
  e.image = json::obj(json::obj(item, QStringLiteral("assets")), QStringLiteral("main"));
  e.action = json::str(params, QStringLiteral("action"), QStringLiteral("NONE"));
  e.event_id = json::str(params, QStringLiteral("event_id"));
  e.item = item;
  return e;
}

BannerEntry event_entry(const QJsonObject& event, double now) {
  BannerEntry e;
  e.kind = json::str(event, K_KIND, QStringLiteral("EVENT"));
  e.title = RemoteContent::text(event.value(QStringLiteral("name")));
  const QString subtitle = RemoteContent::text(event.value(QStringLiteral("subtitle")));
  // A launch event shows its phase even if it has a subtitle of its own, because it can be listed
  // before its start. Other events prefer their own subtitle and fall back to the remaining time.
  if (json::boolean(event, QStringLiteral("launch_event")))
    e.subtitle = LiveOpsUI::event_phase(event, now);
  else
    e.subtitle = subtitle.isEmpty() ? LiveOpsUI::ends_in(event, now) : subtitle;
  e.image = json::obj(event, QStringLiteral("banner"));
  e.action = QStringLiteral("OPEN_EVENT");
  e.event_id = json::str(event, K_ID);
  e.event = event;
  return e;
}

// Walks up from the node itself, so a screen passed in is its own answer. A null node, or a chain
// without a screen, gives null.
ui::Screen* screen_of(rt::Node* n) {
  for (; n; n = n->parent())
    if (auto* s = qobject_cast<ui::Screen*>(n)) return s;
  return nullptr;
}

std::unique_ptr<rt::Label> line(const QString& text, int size, const QColor& color,
                                const std::optional<QFont>& font = std::nullopt) {
  auto l = UIKit::label(text, size, color, font);
  l->set_autowrap(true);
  l->set_auto_translate(false);  // event texts come from the back end as they are meant to read
  return l;
}

// The sheet of the event dialog: the panels' design colour (the kit's panel
// without it), darkened into violet under the luxury look, a gold rim.
std::shared_ptr<rt::StyleBoxFlat> sheet_box() {
  QColor fill = ui::UIDesign::enabled(QStringLiteral("panels"))
                    ? ui::UIDesign::color(QStringLiteral("panels"), QStringLiteral("background"), UIKit::PANEL)
                    : UIKit::PANEL;
  if (ui::Premium::luxury()) fill = rt::mixed(SHEET_LUXURY, fill, 0.35);
  auto box = UIKit::box(fill, 30, rt::with_alpha(UIKit::GOLD, 0.45), 2);
  box->set_content_margin_all(28);
  return box;
}

}  // namespace

// Builds the home carousel: banner items first, then events, then the cut to the configured
// length. The time is read once, so every entry is judged against the same moment. Without the
// content service the list is empty.
QList<BannerEntry> LiveOpsUI::carousel_entries(const LiveOpsServices& services_in) {
  const LiveOpsServices s = services_in.resolved();
  QList<BannerEntry> out;
  if (!s.content) return out;
  const double now = s.server_now();
  // 1. Banner items, in catalogue order, by their params window.
  if (flag(s.config, "show_banners")) {
    for (const QJsonValue& v : s.content->items_of(QStringLiteral("BANNER"))) {
      const QJsonObject item = v.toObject();
      if (window_holds(json::obj(item, K_PARAMS), now)) out.append(banner_item(item));
    }
  }
  // 2. Events, in their order.
  const bool launch_on = !s.config || s.config->b(QStringLiteral("launch.launch_events_enabled"), true);
  for (const QJsonValue& v : s.content->events) {
    const QJsonObject e = v.toObject();
    const double start = json::real(e, K_START);
    const double end = json::real(e, K_END);
    // Tested before the launch exception below, so a launch event leaves the list at its end like
    // any other; only its start is ignored.
    if (end > 0 && now >= end) continue;
    if (json::boolean(e, QStringLiteral("launch_event"))) {
      if (!launch_on) continue;  // listed before its start too, as a countdown
    } else if (now < start) {
      continue;
    }
    const bool promotion = json::str(e, K_KIND) == QLatin1String("PROMOTION");
    // This switch applies to launch events too: they need both the launch setting and the one for
    // their kind. Anything that is not a promotion falls under "show_events".
    if (!flag(s.config, promotion ? "show_promotions" : "show_events")) continue;
    out.append(event_entry(e, now));
  }
  // 3. The cut; banner items came first.
  const int limit = std::max(0, s.config ? s.config->i(QStringLiteral("events.max_banners"), 5) : 5);
  if (out.size() > limit) out.resize(limit);
  return out;
}

// Opens an event and returns its dialog, or null when the pass screen was opened instead or there
// is no parent to hold a dialog. Callers must therefore not read null as a failure. Marking and
// tracking come before both early returns, so they happen in each case.
rt::Control* LiveOpsUI::open_event(rt::Node* parent, const QJsonObject& event, const LiveOpsServices& services_in) {
  const LiveOpsServices s = services_in.resolved();
  const QString id = json::str(event, K_ID);
  // 1. Seen, and recorded.
  LiveOpsButtons::mark_seen(event, s);
  if (s.analytics) s.analytics->track(QStringLiteral("event_viewed"), {{QStringLiteral("event_id"), id}});
  // 2. A pass opened from a screen is the pass screen.
  ui::Screen* screen = screen_of(parent);
  // All three conditions are needed: a pass opened from a node outside any screen, or from a
  // screen without its app, falls through to the ordinary dialog.
  if (json::str(event, K_KIND) == PASS && screen && screen->app) {
    screen->app->open_screen(QStringLiteral("pass"), {{QStringLiteral("event"), event}});
    return nullptr;
  }
  if (!parent) return nullptr;
  // 3. The dialog with its own sheet.
  rt::Control* dim = ui::Dialogs::modal(parent, RemoteContent::text(event.value(QStringLiteral("name"))), false);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  ui::AmbientBubbles::under_modal(body);
  if (rt::PanelContainer* panel = ui::Dialogs::panel_of(dim)) {
    panel->remove_meta(QStringLiteral("design_role"));
    panel->add_theme_stylebox_override(QStringLiteral("panel"), sheet_box());
  }
  // The OK handler holds this guarded pointer, which turns null when the dialog is destroyed.
  const QPointer<rt::Control> dlg = dim;

  // 4. The content, top to bottom.
  auto art = std::make_unique<EventArt>(event, s);
  // The 260 is only a starting height. Once the art gets its width it replaces the value with 4 /
  // 9 of it, for example 320 at a width of 720. Settings go on before `add_child`, because the
  // move leaves `art` empty.
  art->set_custom_minimum_size(QSizeF(0, 260));
  body->add_child(std::move(art));

  const QString description = RemoteContent::text(event.value(QStringLiteral("description"))).trimmed();
  // The text was trimmed above, so a description of nothing but blanks adds no empty frame.
  if (!description.isEmpty()) {
    auto framed = UIKit::panel(rt::with_alpha(UIKit::GOLD, 0.14), 18, 16);
    framed->add_theme_stylebox_override(QStringLiteral("panel"), UIKit::box(rt::with_alpha(UIKit::GOLD, 0.14), 18,
                                                                            rt::with_alpha(UIKit::GOLD, 0.55), 2));
    framed->add_child(line(description, 22, Qt::white, UIKit::bold_font()));
    body->add_child(std::move(framed));
  }
  const QString requirement = eligibility_text(event);
  if (!requirement.isEmpty()) body->add_child(line(requirement, 20, UIKit::MUTED));

  // An event without a type counts as simple. Simple events show condition, reward and claim
  // buttons directly in the body; all others leave that to the campaign panel.
  const bool simple = json::str(event, QStringLiteral("event_type"), SIMPLE) == SIMPLE;
  if (!simple) {
    auto scroll = std::make_unique<ui::TouchScroll>();
    scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
    const double screen_h = parent->tree() ? parent->tree()->viewport_size().height() : 1280;
    // The campaign area takes 48% of the screen height but at most 560: a height of 1000 gives
    // 480, one of 1280 would give 614 and is cut to 560. A parent outside the tree is treated as
    // 1280 high.
    scroll->set_custom_minimum_size(QSizeF(0, std::min(560.0, 0.48 * screen_h)));
    auto panel = std::make_unique<CampaignPanel>(event, s);
    panel->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    scroll->add_child(std::move(panel));
    body->add_child(std::move(scroll));
  } else {
    const QJsonObject condition = json::obj(event, QStringLiteral("condition"));
    if (!condition.isEmpty()) {
      QString text = condition_text(condition);
      const QJsonObject progress = s.content ? json::obj(s.content->progress, id) : QJsonObject();
      // The counter appears only if a progress record exists, so a player without one sees the
      // bare condition rather than a made-up 0.
      if (s.content && s.content->progress.contains(id)) {
        // The placeholders are filled before the piece is appended, so a percent sign inside the
        // condition text is never taken for one. A value of 3 with target 10 adds "3/10"; a
        // missing target counts as 1.
        text += QStringLiteral("  —  %1/%2")
                    .arg(json::i64(progress, QStringLiteral("value")))
                    .arg(json::i64(condition, QStringLiteral("target"), 1));
        if (json::boolean(progress, QStringLiteral("claimed"))) text += QStringLiteral("  ✓");
      }
      body->add_child(line(text, 24, UIKit::GOLD, UIKit::bold_font()));
    }
    const QJsonObject reward = json::obj(event, QStringLiteral("reward"));
    // An empty reward gets neither the heading nor a row of chips, so no heading stands alone.
    if (!CampaignPanel::reward_empty(reward)) {
      body->add_child(line(QStringLiteral("RECOMPENSA"), 22, UIKit::MUTED, UIKit::bold_font()));
      auto chips = CampaignPanel::reward_row(reward, s.content);
      chips->set_size_flags_horizontal(rt::Control::SIZE_SHRINK_CENTER);
      body->add_child(std::move(chips));
    }
    // One claim button for each waiting entry of this event; with no entries the loop adds
    // nothing.
    for (const QJsonValue& v : ui::RewardClaim::entries_for(id)) body->add_child(ui::RewardClaim::button(v.toObject()));
  }
  const QString left = ends_in(event, s);
  if (!left.isEmpty()) body->add_child(line(left, 20, UIKit::MUTED));
  // A missing connection service counts as offline, so the dialog does not present its progress as
  // current.
  if (!s.connection || !s.connection->is_online())
    body->add_child(line(QString::fromUtf8(OFFLINE_LINE), 20, UIKit::MUTED));
  auto ok = UIKit::button(QStringLiteral("OK"), UIKit::GOLD, 80, 30);
  ok->set_name(QStringLiteral("ok_button"));
  // Using `dim` as the context drops the connection together with the dialog.
  QObject::connect(ok.get(), &rt::BaseButton::pressed, dim, [dlg] {
    if (dlg) ui::Dialogs::close(dlg);
  });
  body->add_child(std::move(ok));
  // Comes after the last child is added, so the fit works on the finished body.
  ui::Dialogs::fit(dim);
  return dim;
}

}  // namespace zbk
