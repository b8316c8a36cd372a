/*
 * Builds the row's buttons, spreads them over the row's width and keeps each one's state and count
 * in step with the live-ops services. Service signals, the moment of being shown and a timer all
 * end in refresh, which asks state_of first and hands the answer to count_of. These two and the
 * seen helpers are static and resolve the service bundle themselves, so they also work without a
 * row. The seen map lives in the settings, not in the row, so a settings change refreshes the
 * counts.
 */
#include "ui/screens/liveops/live_ops_buttons.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "services/remote_content.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"

namespace zbk {

namespace {

const QString CLAIM = QStringLiteral("claim");
const QString LIVE = QStringLiteral("live");
const QString DONE = QStringLiteral("done");
const QString NONE = QStringLiteral("none");

// Something of this active event is still to be had.
bool still_open(const QString& kind, const QJsonObject& event, const QJsonObject& progress) {
  const QJsonObject mine = json::obj(progress, json::str(event, QStringLiteral("id")));
  if (kind == QLatin1String("BUNDLE")) {
    // As the server reads a kit: no limit given means one, 0 or less no limit.
    const int64_t limit = json::i64(json::obj(event, QStringLiteral("bundle")), QStringLiteral("limit"), 1);
    // With limit 3, a kit bought twice is still open and one bought three times is not; a limit of
    // 0 keeps it open whatever was bought.
    return limit <= 0 || json::i64(mine, QStringLiteral("bought")) < limit;
  }
  return !json::boolean(mine, QStringLiteral("claimed"));
}

}  // namespace

// Signals are connected only to the services found here. The static helpers resolve the bundle
// again on each call, so a service that appears later is still read, but its changes show only at
// the next refresh.
LiveOpsButtons::LiveOpsButtons(const LiveOpsServices& services) : _services(services.resolved()) {
  set_meta(QStringLiteral("design_element"), QStringLiteral("liveops_buttons"));
  set_mouse_filter(MouseFilter::PASS);
  set_process(true);
  for (int i = 0; i < static_cast<int>(KINDS.size()); ++i) {
    const Kind& k = KINDS[i];
    const QString kind = QString::fromUtf8(k.kind);
    Btn* b =
        add_child(std::make_unique<Btn>(kind, QString::fromUtf8(k.caption), QString::fromUtf8(k.icon), k.color, i));
    buttons.insert(kind, b);
    // The kind is captured by value because the local ends with each pass of the loop.
    connect(b, &rt::BaseButton::pressed, this, [this, kind] { emit opened(kind); });
  }
  connect(this, &rt::Control::resized, this, [this] { _fit(); });
  const auto again = [this] { refresh(); };
  if (RemoteContent* c = _services.content) {
    connect(c, &RemoteContent::catalog_applied, this, again);
    connect(c, &RemoteContent::inventory_changed, this, again);
  }
  if (Settings* s = _services.settings) connect(s, &Settings::changed, this, again);
  if (RewardedAds* a = _services.ads) connect(a, &RewardedAds::changed, this, again);
}

QList<LiveOpsButtons::Btn*> LiveOpsButtons::ordered() const {
  QList<Btn*> out;
  // The order comes from KINDS, as a QHash keeps none. The constructor fills an entry for each
  // kind, so no pointer here is null once it has run.
  for (const Kind& k : KINDS) out.append(buttons.value(QString::fromUtf8(k.kind)));
  return out;
}

// ---------------------------------------------------------------- layout

LiveOpsButtons::Fit LiveOpsButtons::fit(double row_width) {
  // Whole parts with a hair of slack: 5 x 129.6 is a little over 648 in floating point.
  const auto whole = [](double v) { return std::floor(v + 1e-6); };
  Fit f;
  // A row 1000 wide would allow 188, so the width is capped at 1.08 x 120 = 129.6 and the gap
  // grows to (1000 - 648) / 4 = 88. A row 704 wide gives width 129 and gap 14. Below 356 the
  // minimum width and gap no longer fit.
  f.width = std::max<double>(MIN_WIDTH, std::min(WIDTH_PER_HEIGHT * HEIGHT, whole((row_width - 4.0 * GAP) / 5.0)));
  f.gap = std::max(GAP, static_cast<int>(whole((row_width - 5.0 * f.width) / 4.0)));
  return f;
}

void LiveOpsButtons::_fit() {
  const Fit f = fit(size().width());
  const QList<Btn*> row = ordered();
  const double used = row.size() * f.width + (row.size() - 1) * f.gap;
  // What the whole parts leave over is shared out on both sides.
  double x = (size().width() - used) / 2;
  // In a row too narrow for the minimum measures x starts negative, so the buttons stick out
  // equally at both ends.
  for (Btn* b : row) {
    b->set_position(QPointF(x, 0));
    b->set_size(QSizeF(f.width, HEIGHT));
    x += f.width + f.gap;
  }
}

// ---------------------------------------------------------------- refresh

void LiveOpsButtons::refresh() {
  for (Btn* b : ordered()) {
    // The state is worked out once and passed on, so the count always belongs to the state shown
    // with it.
    const QString state = state_of(b->button_kind, _services);
    b->set_state(state, count_of(b->button_kind, state, _services));
  }
}

// Serves both the moment of showing and the timer. The row is redrawn from what is known now,
// without waiting for the video status asked for afterwards.
void LiveOpsButtons::_on_shown() {
  refresh();
  if (_services.ads) _services.ads->ask_status();
}

void LiveOpsButtons::process(double dt) {
  // Shown: at once; then every few seconds, for what no signal announces (an event starting or ending).
  const bool shown = is_visible_in_tree();
  if (shown && !_shown) {
    // Restarting the timer puts the next timed refresh a full REFRESH_S after the showing.
    _since_refresh = 0;
    _on_shown();
  }
  _shown = shown;
  _since_refresh += dt;
  if (_since_refresh >= REFRESH_S) {
    _since_refresh = 0;
    _on_shown();
  }
}

// ---------------------------------------------------------------- states

QString LiveOpsButtons::state_of(const QString& kind, const LiveOpsServices& services) {
  const LiveOpsServices s = services.resolved();
  const RemoteContent* c = s.content;
  // Waiting rewards come before everything else, so a kind stays claimable even after its event
  // has ended.
  if (c && !c->inbox_of(kind).isEmpty()) return CLAIM;
  const QJsonArray active = c ? c->active_of(kind) : QJsonArray();
  if (kind == QLatin1String("FREE")) {
    if (s.ads && s.ads->has_videos_left()) return LIVE;
    // An active free event goes on to the event rules.
    if (active.isEmpty()) return s.ads && s.ads->available() ? DONE : NONE;
  }
  if (active.isEmpty()) return NONE;
  // A non-empty list can only have come from c, so reading c->progress needs no null test here.
  for (const QJsonValue& v : active)
    if (still_open(kind, v.toObject(), c->progress)) return LIVE;
  return DONE;
}

// Expects the state that state_of gave for the same kind. Every state but "claim" counts unseen
// events, so a "done" button can still carry a number.
int LiveOpsButtons::count_of(const QString& kind, const QString& state, const LiveOpsServices& services) {
  const LiveOpsServices s = services.resolved();
  if (state == CLAIM) return s.content ? static_cast<int>(s.content->inbox_of(kind).size()) : 0;
  return unseen_count(kind, s);
}

// ---------------------------------------------------------------- seen

QString LiveOpsButtons::seen_key(const QJsonObject& e) {
  // Whole numbers, so a start time sent as 1700000000 or 1700000000.0 names one state.
  return json::str(e, QStringLiteral("id")) + QLatin1Char(':') +
         QString::number(json::i64(e, QStringLiteral("start_at"))) + QLatin1Char(':') +
         QString::number(json::i64(e, QStringLiteral("revision")));
}

// Without a connection the id is empty and the marks go under the bare prefix, apart from those of
// any named player.
QString LiveOpsButtons::seen_setting(const LiveOpsServices& services) {
  return QStringLiteral("liveops_seen_") + services.player_id();
}

bool LiveOpsButtons::is_seen(const QJsonObject& e, const LiveOpsServices& services) {
  const LiveOpsServices s = services.resolved();
  if (!s.settings) return false;
  return json::boolean(s.settings->get_value(seen_setting(s)).toObject(), seen_key(e));
}

void LiveOpsButtons::mark_seen(const QJsonObject& e, const LiveOpsServices& services) {
  const LiveOpsServices s = services.resolved();
  if (!s.settings) return;
  const QString name = seen_setting(s);
  QJsonObject map = s.settings->get_value(name).toObject();
  // The whole map is written back, so the marks of other events survive, and marking the same
  // event twice changes nothing.
  map.insert(seen_key(e), true);
  s.settings->set_value(name, map);
}

int LiveOpsButtons::unseen_count(const QString& kind, const LiveOpsServices& services) {
  const LiveOpsServices s = services.resolved();
  if (!s.content) return 0;
  // The map is read once for the whole loop, where is_seen would fetch it for each event. Without
  // settings it is empty and every active event counts as unseen.
  const QJsonObject map = s.settings ? s.settings->get_value(seen_setting(s)).toObject() : QJsonObject();
  int n = 0;
  for (const QJsonValue& v : s.content->active_of(kind))
    if (!json::boolean(map, seen_key(v.toObject()))) ++n;
  return n;
}

}  // namespace zbk
