// The home menu's live-ops side: the band with the logo and the shortcut row,
// the four links with the rewards badge, what a shortcut opens and what a
// pressed banner does.
#include <QJsonArray>
#include <array>

#include "core/json_util.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/premium.h"
#include "kit/reward_badge.h"
#include "kit/reward_claim.h"
#include "kit/tab_strip.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "services/audio_manager.h"
#include "services/launch_manager.h"
#include "services/remote_content.h"
#include "ui/screens/liveops/banner_carousel.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_glow_layer.h"
#include "ui/screens/liveops/live_ops_ui.h"
#include "ui/shell/app.h"
#include "ui/shell/logo.h"
#include "ui/shell/main_menu.h"

namespace zbk {

namespace {

// Turns presses on the home menu's shortcuts, links and banners into screens, reward lists or
// toasts, and builds the widgets that send them. The band comes first, because the glow layer and
// the banner strip both hold on to its shortcut row. A shortcut press is decided by _open_liveops
// from what is running and what waits in the inbox. A banner press is first reduced to one action
// word, and several of those words lead back into _open_liveops, so both routes follow the same
// rules. The content service is looked up at each press and may be absent.
App* app_of(const ui::Screen* s) {
  return dynamic_cast<App*>(s->app);
}

// The words a banner without an action is searched for, in this order.
struct Word {
  const char* word;
  const char* action;
};
// The text is lower-cased before the search, so the words here must be lower case. They match
// anywhere in it, which lets a stem such as "personaliz" find "personalizar". The order is the
// priority, so moving an entry can change where a banner leads.
constexpr std::array<Word, 13> BANNER_WORDS{{
    {"passe", "OPEN_PASS"},
    {"pass ", "OPEN_PASS"},
    {"kit", "OPEN_KITS"},
    {"oferta", "OPEN_KITS"},
    {"personaliz", "OPEN_CUSTOMIZE"},
    {"coleç", "OPEN_CUSTOMIZE"},
    {"torneio", "OPEN_TOURNAMENTS"},
    {"liga", "OPEN_LEAGUE"},
    {"clube", "OPEN_CLUBS"},
    {"loja", "OPEN_SHOP"},
    {"evento", "OPEN_EVENTS"},
    {"promoç", "OPEN_PROMOTIONS"},
    {"prémio", "OPEN_REWARDS"},
}};

}  // namespace

RemoteContent* MainMenu::_content() const {
  return resolved_services().content;
}

// Passes the screen's services on to the live-ops widgets. The config comes from the app, so it
// keeps its default when the menu has no App.
LiveOpsServices MainMenu::_liveops_services() const {
  LiveOpsServices lo;
  const ui::ScreenServices sv = resolved_services();
  lo.content = sv.content;
  lo.settings = sv.settings;
  lo.connection = sv.connection;
  lo.analytics = sv.analytics;
  if (const App* a = app_of(this)) lo.config = a->config();
  return lo;
}

// The menu's own launch pointer wins over the process-wide service, which lets a caller swap in
// another manager. The result can be null, and callers check it.
LaunchManager* MainMenu::_launch() const {
  return launch ? launch : LaunchManager::instance();
}

// The logo fills the band, and the row is added after it and placed by hand in _place_row.
void MainMenu::_build_band(rt::Control* body) {
  auto band = std::make_unique<rt::Control>();
  band->set_name(QStringLiteral("liveops_band"));
  band->set_meta(QStringLiteral("design_element"), QStringLiteral("liveops_band"));
  band->set_mouse_filter(MouseFilter::IGNORE);
  band->set_custom_minimum_size(QSizeF(0, LiveOpsButtons::HEIGHT + BAND_EXTRA));
  band->set_size_flags_vertical(SIZE_EXPAND_FILL);
  band->set_stretch_ratio(0.8);
  auto lg = std::make_unique<Logo>();
  lg->set_anchors_and_offsets_preset(Preset::FULL_RECT);
  logo = band->add_child(std::move(lg));
  auto row = std::make_unique<LiveOpsButtons>(_liveops_services());
  connect(row.get(), &LiveOpsButtons::opened, this, [this](const QString& kind) { _open_liveops(kind); });
  liveops_row = band->add_child(std::move(row));
  connect(band.get(), &rt::Control::resized, this, [this] { _place_row(); });
  liveops_band = body->add_child(std::move(band));
  // Moved to second place once the frame's content is in.
  liveops_glow = add_child(std::make_unique<LiveOpsGlowLayer>(liveops_row));
  // A resize during add_child above would find liveops_band still null and be ignored, so the row
  // is placed once more here.
  _place_row();
}

void MainMenu::_build_banners(rt::Control* body) {
  auto strip = std::make_unique<BannerCarousel>(_liveops_services());
  strip->set_name(QStringLiteral("menu_banners"));
  strip->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  strip->set_size_flags_vertical(SIZE_EXPAND_FILL);
  strip->set_stretch_ratio(0.9);
  // Reads liveops_row, so _build_band has to run before this.
  strip->gap_anchor = liveops_row;
  connect(strip.get(), &BannerCarousel::entry_pressed, this, [this](const BannerEntry& e) { _on_banner(e); });
  banners = body->add_child(std::move(strip));
}

void MainMenu::_place_row() {
  if (!liveops_band || !liveops_row) return;
  const QSizeF band = liveops_band->size();
  const double h = LiveOpsButtons::HEIGHT;
  // Centres the row and lifts it by 12. In a band of the minimum height, 110 more than the row, it
  // starts at 110 / 2 - 12 = 43 and leaves 67 below.
  liveops_row->set_position(QPointF(0, (band.height() - h) / 2 - 12));
  liveops_row->set_size(QSizeF(band.width(), h));
}

void MainMenu::_build_links(rt::Control* body) {
  struct Link {
    const char* caption;
    const char* icon;
    const char* key;
  };
  // The third field is the screen key to open, except that "activity" goes through _open_activity
  // to reach its rewards page.
  static constexpr std::array<Link, 4> LINKS{{
      {"LIGA", "menu_league", "weekly_ranking"},
      {"TORNEIOS", "menu_tournaments", "tournament"},
      {"CLUBES", "menu_clubs", "clubs"},
      {"PRÉMIOS", "menu_prizes", "activity"},
  }};
  // Builds one handler per link. The key is copied into it because the handler runs long after
  // this function has returned, and app is checked at the press.
  const auto action = [this](const QString& key) {
    return [this, key] {
      if (!app) return;
      if (key == QLatin1String("activity"))
        _open_activity(QStringLiteral("rewards"));
      else
        app->open_screen(key);
    };
  };
  if (ui::Premium::enabled()) {
    std::vector<ui::UIKit::LinkEntry> entries;
    for (const Link& l : LINKS)
      entries.push_back(
          {QString::fromUtf8(l.caption), QString::fromLatin1(l.icon), action(QString::fromLatin1(l.key))});
    std::unique_ptr<ui::TabStrip> bar = ui::UIKit::link_bar(entries);
    bar->set_name(QStringLiteral("menu_links"));
    // The badge belongs to the prizes tab and is put on the last one, so that link must stay last
    // in LINKS. If the tab count differs from the link count, no badge is added and rewards_badge
    // stays null.
    if (bar->tabs.size() == LINKS.size())
      rewards_badge =
          bar->tabs.back()->add_child(std::make_unique<ui::RewardBadge>(ui::RewardBadge::Filter{}, _content()));
    links = body->add_child(std::move(bar));
    return;
  }
  auto row = ui::UIKit::hbox(12);
  row->set_name(QStringLiteral("menu_links"));
  for (const Link& l : LINKS) {
    // The captions need fromUtf8 because of accents such as in "PRÉMIOS", while icon names and
    // keys are plain ASCII.
    auto b = ui::UIKit::button(QString::fromUtf8(l.caption), ui::LobbyStyle::PLUM, 72, 23, QString::fromLatin1(l.icon));
    b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    connect(b.get(), &rt::BaseButton::pressed, this, action(QString::fromLatin1(l.key)));
    row->add_child(std::move(b));
  }
  links = body->add_child(std::move(row));
}

void MainMenu::_open_activity(const QString& activity_kind, const QString& liveops_kind) {
  if (!app) return;
  QJsonObject fields{{"activity_kind", activity_kind}};
  // The filter field is left out when no kind is given, instead of being sent empty.
  if (!liveops_kind.isEmpty()) fields.insert(QStringLiteral("liveops_kind"), liveops_kind);
  app->open_screen(QStringLiteral("activity"), fields);
}

void MainMenu::_open_event(const QJsonObject& event) {
  if (event_opener) {
    event_opener(event);
    return;
  }
  if (App* a = app_of(this))
    a->log(QStringLiteral("[MainMenu] no event opening for \"%1\"").arg(json::str(event, "id")));
}

QString MainMenu::nothing_text(const QString& kind) {
  if (kind == QLatin1String("EVENT")) return QStringLiteral("Sem eventos de momento.");
  if (kind == QLatin1String("PROMOTION")) return QStringLiteral("Sem promoções de momento.");
  if (kind == QLatin1String("BUNDLE")) return QStringLiteral("Sem kits nem ofertas de momento.");
  if (kind == QLatin1String("PASS")) return QStringLiteral("Sem passe ativo de momento.");
  return QString();
}

// Goes through the cases from most specific to most general and stops at the first that fits, so
// their order matters. For example, one running event opens directly, but with rewards left from
// an ended event of that kind the filtered rewards page opens instead.
void MainMenu::_open_liveops(const QString& kind) {
  AudioManager::click();
  // 1. The free page.
  if (kind == QLatin1String("FREE")) {
    _open_activity(QStringLiteral("free"));
    return;
  }
  RemoteContent* content = _content();
  // Without content the list is empty too, and the press ends in the toast of step 3.
  const QJsonArray active = content ? content->active_of(kind) : QJsonArray();
  // 2. Nothing running, but last week's rewards of the kind wait.
  if (active.isEmpty() && content && !content->inbox_of(kind).isEmpty()) {
    if (App* a = app_of(this))
      ui::RewardClaim::open_list(a, QString::fromLatin1(LAST_WEEK),
                                 [kind](const QJsonObject& e) { return json::str(e, "kind") == kind; });
    return;
  }
  // 3. Nothing running and nothing waiting.
  if (active.isEmpty()) {
    if (app) app->toast(nothing_text(kind));
    return;
  }
  // 4. Kits open the shop.
  if (kind == QLatin1String("BUNDLE")) {
    // Reached only with at least one kit running. With none, the steps above have already shown
    // waiting rewards or the toast.
    _open_activity(QStringLiteral("shop"));
    return;
  }
  // 5. One running event and nothing left over from ended ones: straight to it.
  if (active.size() == 1 && content->inbox_ended(kind).isEmpty()) {
    _open_event(active.first().toObject());
    return;
  }
  // 6. Several: the rewards page filtered to the kind.
  _open_activity(QStringLiteral("rewards"), kind);
}

// Kits and passes ignore the banner's own action. A pass gives OPEN_PASS_EVENT, which looks for
// that event, while the word "passe" gives OPEN_PASS, which acts like the shortcut.
QString MainMenu::banner_action(const BannerEntry& entry) {
  // 1. The kind decides for kits and passes.
  if (entry.kind == QLatin1String("BUNDLE")) return QStringLiteral("OPEN_KITS");
  if (entry.kind == QLatin1String("PASS")) return QStringLiteral("OPEN_PASS_EVENT");
  const QString action = entry.action.isEmpty() ? QStringLiteral("NONE") : entry.action;
  if (action != QLatin1String("NONE")) return action;
  // 2. Without an action, the first listed word of the texts.
  const QString text = (entry.title + QLatin1Char(' ') + entry.subtitle).toLower();
  // The table's order decides, not the position in the text: "Loja do torneio" gives
  // OPEN_TOURNAMENTS, because "torneio" is listed before "loja".
  for (const Word& w : BANNER_WORDS)
    if (text.contains(QString::fromUtf8(w.word))) return QString::fromLatin1(w.action);
  return QStringLiteral("NONE");
}

void MainMenu::_on_banner(const BannerEntry& entry) {
  AudioManager::click();
  const QString action = banner_action(entry);
  if (action == QLatin1String("OPEN_EVENT") || action == QLatin1String("OPEN_PASS_EVENT")) {
    // The event carried by the banner is preferred. If it is empty, the id is looked up in the
    // current content, and if that fails too the press acts like the EVENT shortcut.
    QJsonObject event = entry.event;
    if (event.isEmpty()) {
      const QString& id = entry.event_id;
      if (const RemoteContent* content = _content(); content && !id.isEmpty())
        for (const QJsonValue& v : content->events)
          if (json::str(v.toObject(), "id") == id) {
            event = v.toObject();
            break;
          }
    }
    if (event.isEmpty())
      _open_liveops(QStringLiteral("EVENT"));
    else
      _open_event(event);
    return;
  }
  struct Shortcut {
    const char* action;
    const char* kind;
  };
  // These actions reuse the shortcut logic, so a banner for something no longer running still
  // gives the waiting rewards or a toast.
  static constexpr std::array<Shortcut, 4> SHORTCUTS{{
      {"OPEN_PASS", "PASS"},
      {"OPEN_KITS", "BUNDLE"},
      {"OPEN_EVENTS", "EVENT"},
      {"OPEN_PROMOTIONS", "PROMOTION"},
  }};
  for (const Shortcut& s : SHORTCUTS)
    if (action == QLatin1String(s.action)) {
      _open_liveops(QString::fromLatin1(s.kind));
      return;
    }
  // Inside this function the local name hides the base class Screen.
  struct Screen {
    const char* action;
    const char* key;
  };
  static constexpr std::array<Screen, 7> SCREENS{{
      {"OPEN_CUSTOMIZE", "customize"},
      {"OPEN_ONLINE", "online"},
      {"OPEN_AI", "ai"},
      {"OPEN_PRIVATE", "friends"},
      {"OPEN_TOURNAMENTS", "tournament"},
      {"OPEN_LEAGUE", "weekly_ranking"},
      {"OPEN_CLUBS", "clubs"},
  }};
  for (const Screen& s : SCREENS)
    if (action == QLatin1String(s.action)) {
      if (app) app->open_screen(QString::fromLatin1(s.key));
      return;
    }
  // Whatever matches nothing up to here, "NONE" included, opens nothing.
  if (action == QLatin1String("OPEN_SHOP"))
    _open_activity(QStringLiteral("shop"));
  else if (action == QLatin1String("OPEN_REWARDS"))
    _open_activity(QStringLiteral("rewards"));
}

}  // namespace zbk
