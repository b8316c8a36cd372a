/*
 * Carries a reward claim from the button press to the coins landing, and holds the displayed
 * balance back meanwhile. start() checks the press and either sends the claim through _send() or
 * opens the item box. _send() notes the stored balance, listens for the answer and sets a
 * time-out; whichever comes first ends the claim through end_claim(). A success leads to fly(),
 * whose layer reports when it is done, and _finish_balance() then puts the real balance back.
 * Claims, busy ids and the held balance share one process-wide State.
 */
#include "kit/reward_claim.h"

#include <QPointer>
#include <cmath>

#include "core/clock.h"
#include "core/haptic_system.h"
#include "kit/reward_effects.h"
#include "kit/reward_fly_layer.h"
#include "kit/reward_item_box.h"
#include "kit/reward_sparkles.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/color.h"
#include "runtime/control.h"
#include "runtime/scene_tree.h"
#include "runtime/scheduler.h"
#include "runtime/style_box_flat.h"
#include "services/app_shell.h"
#include "services/audio_manager.h"
#include "services/connection_sinks.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/settings.h"

namespace zbk::ui {

namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {

// One claim in flight: its listener's context (gone when the claim ends) and
// its time-out. The serial tells a claim from a later one of the same id.
struct Claim {
  quint64 serial = 0;
  std::unique_ptr<QObject> context;
  rt::TimerRef timer;
  RewardClaim::Success success;
  RewardClaim::Failure failure;
};

// `busy` and `claims` are filled in _send() and emptied together in end_claim(). `shown` outlives
// a successful claim: it is empty only when no balance is held back, which _finish_balance() or
// reset() brings about.
struct State {
  RewardClaimServices services;
  QHash<QString, bool> busy;
  std::optional<QJsonObject> shown;
  std::map<QString, Claim> claims;
  quint64 serial = 0;
};

// Built on first use, so it does not depend on the order in which static objects of other sources
// are set up.
State& state() {
  static State s;
  return s;
}

// Lets code that knows only the ShownBalance interface reach the static method. It has no state,
// so one instance serves everybody.
class Reveal final : public ShownBalance {
 public:
  void keep_shown_balance() override { RewardClaim::keep_shown_balance(); }
};

Settings* settings() {
  const RewardClaimServices& s = RewardClaim::services();
  return s.settings ? s.settings : Settings::instance();
}

RemoteContent* content() {
  const RewardClaimServices& s = RewardClaim::services();
  return s.content ? s.content : RemoteContent::instance();
}

qint64 stored(const char* key) {
  Settings* s = settings();
  return s ? static_cast<qint64>(s->get_value(QLatin1String(key), 0).toDouble()) : 0;
}

rt::Control* root_control() {
  AppShell* app = RewardClaim::app_root();
  return app ? qobject_cast<rt::Control*>(app->shell_root()) : nullptr;
}

// Ends the claim of `id` if it is the one of `serial`: the listener goes and
// the id is free again. False when that claim has already ended.
bool end_claim(const QString& id, quint64 serial, Claim* out) {
  State& st = state();
  auto it = st.claims.find(id);
  if (it == st.claims.end() || it->second.serial != serial) return false;
  // Moved out before the erase, so the callbacks outlive the map entry. The id is free by the time
  // they run, and a callback may claim it again.
  Claim c = std::move(it->second);
  st.claims.erase(it);
  st.busy.remove(id);
  if (c.timer) c.timer->stop();
  // The listener's context may be the caller of this very step: it goes at
  // the end of the event, and the serial already shuts it out.
  if (c.context) c.context.release()->deleteLater();
  *out = std::move(c);
  return true;
}

}  // namespace

const QHash<QString, QString>& RewardClaim::SLOTS() {
  static const QHash<QString, QString> table{{"DICE_SKIN", "dice"},
                                             {"PIECE_SKIN", "piece"},
                                             {"BOARD_SKIN", "board"},
                                             {"AVATAR", "avatar"},
                                             {"PROFILE_FRAME", "frame"}};
  return table;
}

// Replaces the whole set, the random generator included: when the new set has none, _random()
// seeds a fresh one on its next call. Claims in flight go on.
void RewardClaim::install(RewardClaimServices services) {
  state().services = std::move(services);
}

const RewardClaimServices& RewardClaim::services() {
  return state().services;
}

ShownBalance* RewardClaim::shown_balance() {
  static Reveal reveal;
  return &reveal;
}

bool RewardClaim::is_busy(const QString& id) {
  return state().busy.value(id, false);
}

QStringList RewardClaim::busy_ids() {
  return state().busy.keys();
}

// An empty record means that no balance is held, which differs from a held balance of 0 coins.
QJsonObject RewardClaim::held_balance() {
  return state().shown.value_or(QJsonObject());
}

// Drops the claims without running their callbacks or restoring stored balances. The serial is not
// set back, so a leftover handler cannot match a claim made after the reset.
void RewardClaim::reset() {
  State& st = state();
  for (auto& [id, c] : st.claims)
    if (c.timer) c.timer->stop();
  st.claims.clear();
  st.busy.clear();
  st.shown.reset();
}

// ---- the gold look ----

namespace {

// `lip` thickens the bottom border and adds the same to the bottom margin, which keeps the text
// clear of it. A lip of 4 gives a border of 6 and a margin of 10; the pressed look uses 1, giving
// 3 and 7, and so appears pushed down.
std::shared_ptr<rt::StyleBoxFlat> gold_face(const QColor& fill, const QColor& color, double lip) {
  auto b = std::make_shared<rt::StyleBoxFlat>();
  b->bg_color = fill;
  b->set_corner_radius_all(18);
  b->set_border_width_all(2);
  b->border_width[rt::SIDE_BOTTOM] = 2 + lip;
  b->border_color = rt::lightened(color, 0.6);
  QColor glow = color;
  glow.setAlphaF(0.45);
  b->shadow_color = glow;
  b->shadow_size = 10;
  b->set_content_margin(rt::SIDE_LEFT, 18);
  b->set_content_margin(rt::SIDE_RIGHT, 18);
  b->set_content_margin(rt::SIDE_TOP, 6);
  b->set_content_margin(rt::SIDE_BOTTOM, 6 + lip);
  return b;
}

// Scales its host between 1.0 and 1.04 around the centre, 0.55 s each way.
class Pulse final : public rt::Node {
 public:
  Pulse() { set_process(true); }
  QString kind() const override { return QStringLiteral("RewardPulse"); }
  void process(double dt) override {
    auto* host = qobject_cast<rt::Control*>(parent());
    if (!host || !host->is_visible_in_tree()) return;
    _t += dt;
    // Sine easing each way: 0 -> 1 over 0.55 s, back over 0.55 s.
    const double phase = std::fmod(_t, 1.1) / 0.55;
    // The second half runs backwards, so the scale returns without a jump. At 0.825 s the phase is
    // 1.5 and x is 0.5, which gives a scale of 1.02.
    const double x = phase <= 1 ? phase : 2 - phase;
    const double s = 1.0 + 0.04 * (0.5 - 0.5 * std::cos(M_PI * x));
    // Set again on each step because the host's size may have changed since the last one; a stale
    // pivot would make it grow off centre.
    host->set_pivot_offset(QPointF(host->size().width() / 2, host->size().height() / 2));
    host->set_scale(QSizeF(s, s));
  }

 private:
  double _t = 0;
};

}  // namespace

std::shared_ptr<rt::StyleBoxFlat> RewardClaim::gold_box(double radius) {
  QColor fill = GOLD, glow = GOLD;
  fill.setAlphaF(0.22);
  glow.setAlphaF(0.45);
  auto b = std::make_shared<rt::StyleBoxFlat>();
  b->bg_color = fill;
  b->set_corner_radius_all(radius);
  b->set_border_width_all(3);
  b->border_color = GOLD;
  b->shadow_color = glow;
  b->shadow_size = 10;
  b->set_content_margin_all(18);
  return b;
}

std::unique_ptr<IconButton> RewardClaim::gold_button(const QString& text, int height, int font_size,
                                                     const QString& icon, const QColor& color, const QColor& ink) {
  auto b = std::make_unique<IconButton>();
  b->set_meta(QStringLiteral("design_role"), QStringLiteral("reward_button"));
  b->set_text(text);
  b->set_icon_name(icon);
  b->set_custom_minimum_size(QSizeF(0, height));
  b->add_theme_font_size_override(QStringLiteral("font_size"), font_size);
  b->set_icon_color(ink);
  for (const char* c :
       {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color", "font_disabled_color"})
    b->add_theme_color_override(QLatin1String(c), ink);
  b->add_theme_stylebox_override(QStringLiteral("normal"), gold_face(color, color, 4));
  b->add_theme_stylebox_override(QStringLiteral("hover"), gold_face(rt::lightened(color, 0.08), color, 4));
  b->add_theme_stylebox_override(QStringLiteral("pressed"), gold_face(rt::darkened(color, 0.08), color, 1));
  b->add_theme_stylebox_override(QStringLiteral("disabled"), gold_face(rt::darkened(color, 0.35), color, 4));
  b->add_theme_stylebox_override(QStringLiteral("focus"), gold_face(color, color, 4));
  return b;
}

std::unique_ptr<IconButton> RewardClaim::button(const QJsonObject& entry, const QString& text) {
  auto b = gold_button(text);
  b->set_meta(QStringLiteral("design_element"), QStringLiteral("reward_claim_button"));
  b->set_meta(QStringLiteral("reward_id"), entry.value(field::ID).toString());
  b->add_child(std::make_unique<Pulse>());
  IconButton* raw = b.get();
  // The entry is copied into the handler, so the press claims the record the button was built
  // with. The button passes itself along as the place the coins fly from.
  QObject::connect(raw, &rt::BaseButton::pressed, raw, [entry, raw] { start(entry, raw); });
  if (RemoteContent* c = content()) {
    const QString id = entry.value(field::ID).toString();
    // The connection dies with the button, so it stops listening when removed.
    QObject::connect(c, &RemoteContent::inventory_changed, raw, [raw, id] {
      // An id that has left the inbox was claimed or delivered elsewhere, or the catalogue is
      // gone. The button is only hidden, and this handler does not show it again if the entry
      // returns.
      if (entry_by_id(id).isEmpty()) raw->set_visible(false);
    });
  }
  return b;
}

// The card owns the sparkles; the returned pointer is borrowed and is null when there is no card.
RewardSparkles* RewardClaim::sparkle(rt::Control* card) {
  if (!card) return nullptr;
  auto s = std::make_unique<RewardSparkles>();
  s->set_anchors_preset(rt::Control::Preset::FULL_RECT);
  s->set_outside_layout(true);  // over the card, not in its layout
  return card->add_child(std::move(s));
}

// ---- the claim ----

AppShell* RewardClaim::app_root() {
  PlayerConnection* c = services().connection;
  return c ? c->shell() : nullptr;
}

void RewardClaim::_toast(const QString& text, const QColor& color) {
  if (AppShell* app = app_root()) app->toast_in(text, color);
}

void RewardClaim::_sound(const QString& name, double pitch, double volume) {
  AudioManager* a = services().audio ? services().audio : AudioManager::instance();
  if (a) a->play(name, pitch, volume);
}

// The result is at least `lo` and below `hi`. An installed generator is used as it is, so a seeded
// one gives repeatable numbers.
double RewardClaim::_random(double lo, double hi) {
  State& st = state();
  if (!st.services.random) st.services.random = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
  return lo + (hi - lo) * st.services.random->generateDouble();
}

double RewardClaim::_now_unix() {
  const Clock* c = services().clock;
  return (c ? c : SystemClock::instance())->unix_time();
}

// The steps go from silent refusals to the visible one, and only then to sound and sending. A
// second press while the id is in flight ends at the first check and has no effect.
void RewardClaim::start(const QJsonObject& entry, rt::Control* pressed) {
  // 1. Nothing to claim, or it is claimed already.
  AppShell* app = app_root();
  const QString id = entry.value(field::ID).toString();
  if (!app || id.isEmpty() || is_busy(id)) return;
  // 2. Offline.
  PlayerConnection* net = services().connection;
  if (!net->is_online()) {
    _toast(QString::fromUtf8(OFFLINE), UIKit::RED);
    return;
  }
  // 3. Where the coins fly from.
  AudioManager::click();
  // Stays at (0, 0) when there is neither a pressed control in the tree nor a shell root.
  QPointF origin;
  if (pressed && pressed->is_inside_tree()) {
    origin = pressed->global_rect().center();
  } else if (rt::Control* root = root_control()) {
    origin = root->global_rect().center();
  }
  // 4. Items go through the item box, which sends the claim itself.
  const QJsonArray items = entry.value(QStringLiteral("reward")).toObject().value(QStringLiteral("item_ids")).toArray();
  if (items.isEmpty()) {
    // The origin is captured as a point, not as the control, because the button may be gone when
    // the answer arrives.
    _send(entry, [origin](const QJsonObject& answer) { fly(answer, origin); });
    return;
  }
  RewardItemBox::open(app, entry);
}

// Does not check is_busy() itself; start() does so before calling. Without a connection or an id
// it returns and runs neither callback.
void RewardClaim::_send(const QJsonObject& entry, Success success, Failure failure) {
  State& st = state();
  PlayerConnection* net = st.services.connection;
  const QString id = entry.value(field::ID).toString();
  if (!net || id.isEmpty()) return;
  // 1. The id is in flight and the shown balance is held.
  st.busy.insert(id, true);
  // Read before the request goes out, so it is the balance without the reward, to which _land()
  // adds the amounts piece by piece.
  st.shown = QJsonObject{{"coins", stored("coins")}, {"gems", stored("gems")}};
  // 2. Its own listener, then the request.
  Claim claim;
  claim.serial = ++st.serial;
  claim.context = std::make_unique<QObject>();
  claim.success = std::move(success);
  claim.failure = std::move(failure);
  // Copied out because `claim` is moved into the map below, while the listener and the time-out
  // need the number later.
  const quint64 serial = claim.serial;
  net->listen(claim.context.get(), [id, serial](const QJsonObject& m) {
    // 3. Only the answer to this claim.
    if (m.value(field::TYPE).toString() != msg::REWARD_CLAIMED || m.value(field::ID).toString() != id) return;
    Claim done;
    // The claim ends before any callback runs, so a repeated answer or a late time-out finds
    // nothing and the outcome is handled once.
    if (!end_claim(id, serial, &done)) return;
    // On success the balance stays held. fly() sees to its release when the flight is over;
    // releasing it here would show the full sum before the coins land.
    if (m.value(field::OK).toBool()) {
      if (done.success) done.success(m);
      return;
    }
    // The hold goes first, so the failure callback already sees the real balance.
    _finish_balance();
    if (done.failure) done.failure();
    _toast(QString::fromUtf8(m.value(field::CODE).toString() == QLatin1String("not_found") ? ALREADY : FAILED),
           UIKit::RED);
  });
  // 4. The time-out on the frame clock, when there is an app to run it.
  if (rt::Control* root = root_control(); root && root->tree()) {
    // Without a tree there is no timer, and the claim stays in flight until an answer comes or
    // reset() is called.
    claim.timer = root->tree()->scheduler().create_timer(TIMEOUT_S);
    claim.timer->on_timeout([id, serial] {
      Claim done;
      if (!end_claim(id, serial, &done)) return;
      _finish_balance();
      if (done.failure) done.failure();
      _toast(QString::fromUtf8(NO_ANSWER), UIKit::RED);
    });
  }
  // Stored before sending: an answer delivered from within send() would otherwise find no claim
  // with its serial and be dropped.
  st.claims[id] = std::move(claim);
  net->send(QJsonObject{{field::TYPE, msg::CLAIM_REWARD}, {field::ID, id}});
}

// The hold is cleared before the signal, so a keep_shown_balance() called by a listener does
// nothing and cannot write the old numbers back.
void RewardClaim::_finish_balance() {
  State& st = state();
  st.shown.reset();
  Settings* s = settings();
  if (!s) return;
  const QJsonObject profile = st.services.connection ? st.services.connection->player_profile() : QJsonObject();
  // A balance missing from the profile keeps its stored value rather than dropping to 0.
  for (const char* key : {"coins", "gems"})
    if (profile.contains(QLatin1String(key))) s->store_value(QLatin1String(key), profile.value(QLatin1String(key)));
  // Every balance display redraws; nothing is saved here.
  emit s->changed();
}

// Adds one landed share to the held balance and shows it: 1200 held coins and an amount of 50 give
// 1250. Without a held balance it does nothing, so a late landing cannot change the real one. Any
// kind other than "gem" counts as coins.
void RewardClaim::_land(const QString& kind, qint64 amount) {
  State& st = state();
  Settings* s = settings();
  if (!st.shown) return;
  const QString key = kind == QLatin1String("gem") ? QStringLiteral("gems") : QStringLiteral("coins");
  st.shown->insert(key, static_cast<qint64>(st.shown->value(key).toDouble()) + amount);
  if (!s) return;
  s->store_value(QStringLiteral("coins"), st.shown->value(QStringLiteral("coins")));
  s->store_value(QStringLiteral("gems"), st.shown->value(QStringLiteral("gems")));
  emit s->changed();
}

// Writes the held numbers over whatever the settings contain now, so a balance stored in the
// middle of a flight does not show early. Unlike _land() it emits no change signal. With nothing
// held it leaves the settings alone.
void RewardClaim::keep_shown_balance() {
  State& st = state();
  Settings* s = settings();
  if (!st.shown || !s) return;
  s->store_value(QStringLiteral("coins"), st.shown->value(QStringLiteral("coins")));
  s->store_value(QStringLiteral("gems"), st.shown->value(QStringLiteral("gems")));
}

// Expects the answer of a successful claim, with the balance still held. With no app or root there
// is no animation to wait for, so the real balance returns at once.
void RewardClaim::fly(const QJsonObject& answer, QPointF origin) {
  // 1. Nowhere to fly.
  AppShell* app = app_root();
  rt::Control* root = root_control();
  if (!app || !root) {
    _finish_balance();
    return;
  }
  // 2. The layer over everything.
  rt::Node* host = app->toast_root() ? app->toast_root() : root;
  auto layer = std::make_unique<RewardFlyLayer>();
  layer->origin = origin;
  RewardFlyLayer* raw = host->add_child(std::move(layer));
  // Connected before launch(), so a `done` emitted during the launch still releases the balance.
  QObject::connect(raw, &RewardFlyLayer::done, [] { _finish_balance(); });
  raw->launch(static_cast<qint64>(answer.value(QStringLiteral("coins")).toDouble()),
              static_cast<qint64>(answer.value(QStringLiteral("gems")).toDouble()), target(QStringLiteral("coin")),
              target(QStringLiteral("gem")));
  // 3. The experience floats up.
  const int xp = answer.value(QStringLiteral("xp")).toInt();
  if (xp > 0)
    RewardFloatText::add(host, raw->to_local(origin + QPointF(-40, -60)), QStringLiteral("+%1 XP").arg(xp), XP_GREEN,
                         34);
  // 4.
  HapticSystem::play(QStringLiteral("LIGHT"));
}

QPointF RewardClaim::target(const QString& kind) {
  rt::Control* root = root_control();
  if (!root) return {};
  std::optional<QPointF> found;
  // Visits the whole tree depth first without stopping at a match, so the last visible control
  // with a fitting tag wins. A control tagged "both" serves coins and gems alike.
  const std::function<void(rt::Node*)> walk = [&](rt::Node* n) {
    if (auto* c = qobject_cast<rt::Control*>(n)) {
      const QString tag = c->get_meta(QStringLiteral("reward_target")).toString();
      if ((tag == kind || tag == QLatin1String("both")) && c->is_visible_in_tree()) found = c->global_rect().center();
    }
    for (rt::Node* k : n->children()) walk(k);
  };
  walk(root);
  if (found) return *found;
  const QRectF r = root->global_rect();
  // With no tagged control in sight, the flight ends near the top right corner. For a root at (0,
  // 0) that is 1280 wide, coins go to (1110, 52) and gems to (1110, 112).
  return QPointF(r.right() - 170, r.top() + (kind == QLatin1String("gem") ? 112 : 52));
}

// ---- the inbox ----

QString RewardClaim::expires_text_for(double left) {
  // `left` is in seconds and is rounded down: 180000 shows 2 days and 7200 shows 2 h. Under an
  // hour still shows 1 h, because 0 h would look expired; 0 or less says that delivery is
  // automatic.
  if (left <= 0) return QStringLiteral("A entregar automaticamente…");
  const int days = static_cast<int>(std::floor(left / 86400));
  if (days >= 1)
    return QStringLiteral("Recolhe em %1 dia%2 (depois entra sozinho)").arg(days).arg(days == 1 ? "" : "s");
  return QStringLiteral("Recolhe em %1 h (depois entra sozinho)")
      .arg(std::max(1, static_cast<int>(std::floor(left / 3600))));
}

// An entry without "expires_at" reads as 0, long past, and so gets the automatic delivery text.
QString RewardClaim::expires_text(const QJsonObject& entry) {
  return expires_text_for(entry.value(QStringLiteral("expires_at")).toDouble() - _now_unix());
}

// Keeps the inbox order. An entry without a group reads as the empty group.
QJsonArray RewardClaim::entries_for(const QString& group) {
  QJsonArray out;
  RemoteContent* c = content();
  if (!c) return out;
  for (const QJsonValue& v : c->inbox)
    if (v.toObject().value(QStringLiteral("group")).toString() == group) out.append(v);
  return out;
}

// An empty record stands both for an unknown id and for no catalogue; callers test it with
// isEmpty(), as the claim button does.
QJsonObject RewardClaim::entry_by_id(const QString& id) {
  RemoteContent* c = content();
  if (!c) return {};
  for (const QJsonValue& v : c->inbox)
    if (v.toObject().value(field::ID).toString() == id) return v.toObject();
  return {};
}

}  // namespace zbk::ui
