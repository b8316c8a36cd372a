/*
 * Mirrors a match that runs on the game server: incoming messages update the local copy and come
 * out as event batches or notices, and the player's requests go out as messages. begin fills the
 * copy from the opening message, connects to the network manager and defers the first batch. From
 * then on on_message filters by match id and hands each message to its handler, which updates the
 * shared state, deadline and seat data before it emits, since listeners run at once. Requests
 * leave the mirrored state alone; what they change comes back as a message.
 */
#include "game/sources/net_match_source.h"

#include <QJsonArray>
#include <algorithm>

#include "core/chat_catalog.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "core/legal_move.h"
#include "net/network_manager.h"
#include "protocol/match_requests.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "services/i18n.h"
#include "services/settings.h"

namespace zbk {

namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {

QString key(const char* k) {
  return QString::fromLatin1(k);
}

// Ids arrive as text or, from older paths, as numbers.
QString text_of(const QJsonValue& v) {
  // A whole number such as 42 becomes the text "42", so both forms of an id compare equal.
  // Anything that is neither text nor number gives an empty string, which on_message never accepts
  // as a match id.
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return QString();
}

}  // namespace

// The base class is built before the members, so the services are copied out of options before
// options is moved from.
NetMatchSource::NetMatchSource(Options options) : MatchSource(options.services), _options(std::move(options)) {}

NetMatchSource::~NetMatchSource() {
  if (_listener) disconnect(_listener);
}

int64_t NetMatchSource::_now() const {
  // Monotonic time keeps a change of the device's wall clock from lengthening or shortening a
  // turn.
  return (_options.clock ? _options.clock : SystemClock::instance())->monotonic_ms();
}

NetworkManager* NetMatchSource::_net() const {
  return _options.net ? _options.net : NetworkManager::instance();
}

QString NetMatchSource::_content_source() const {
  return _options.content_source ? _options.content_source() : QString();
}

bool NetMatchSource::_send(const QJsonObject& msg, const QString& correlation_id) {
  NetworkManager* net = _net();
  if (!net) return false;
  QJsonObject out = msg;
  return net->send(out, correlation_id);
}

void NetMatchSource::_defer(std::function<void()> fn) {
  // Outside the tree the work is only stored; enter_tree passes it on to call_deferred. This lets
  // begin be called before the source is added to the tree.
  if (!tree()) {
    _waiting_for_tree.push_back(std::move(fn));
    return;
  }
  call_deferred(std::move(fn));
}

void NetMatchSource::enter_tree() {
  std::vector<std::function<void()>> waiting;
  // The swap empties the member first, so entering the tree a second time does not queue the same
  // work again.
  waiting.swap(_waiting_for_tree);
  for (auto& fn : waiting) call_deferred(std::move(fn));
}

void NetMatchSource::exit_tree() {
  if (_listener) disconnect(_listener);
  // Clearing the handle lets a later begin connect again, because begin connects only while no
  // listener is held.
  _listener = {};
}

// ---- Begin ----

void NetMatchSource::begin(const QJsonObject& msg) {
  // match_id has to be set before the listener is connected, since on_message drops messages that
  // do not carry it. The state is also in place before the first batch is emitted.
  spectating = json::boolean(msg, field::SPECTATING, false);
  match_id = text_of(msg.value(field::MATCH_ID));
  local_arm = json::integer(msg, field::ARM, 0);
  mode = json::str(msg, field::MODE, key("online"));
  badges = json::obj(msg, field::BADGES);
  _take_prizes(msg);
  _take_deadline(msg);
  _take_extras(msg);
  _take_state(msg);
  // Without the check on _listener a second begin would connect twice and every message would be
  // handled twice.
  if (NetworkManager* net = _net(); net && !_listener)
    _listener = connect(net, &NetworkManager::message, this, &NetMatchSource::on_message);
  // The message is captured by value, because the caller's object may be gone when the deferred
  // call runs.
  _defer([this, msg] { _emit_start_batch(msg, true); });
}

void NetMatchSource::_emit_start_batch(const QJsonObject& msg, bool lone_sync_when_empty) {
  QJsonArray events = json::arr(msg, field::EVENTS);
  const bool absent = !msg.value(field::EVENTS).isArray();
  // A missing list becomes a single DEBUG_SYNC event, so listeners still receive a batch to go
  // with the state. An empty list is replaced only when the caller asks: begin does, a rematch
  // lets it through empty.
  if (absent || (lone_sync_when_empty && events.isEmpty())) {
    RulesEvent sync;
    sync.type = EventType::DEBUG_SYNC;
    events = QJsonArray{sync.to_json()};
  }
  emit events_received(events, json::obj(msg, field::STATE), decode(events));
}

void NetMatchSource::_take_prizes(const QJsonObject& msg) {
  // Entry and prizes are replaced only when the message carries them, so a resume without them
  // keeps the earlier values.
  if (msg.contains(field::ENTRY)) entry = json::integer(msg, field::ENTRY, 0);
  if (msg.value(field::PRIZES).isObject()) prizes = json::obj(msg, field::PRIZES);
}

void NetMatchSource::_take_deadline(const QJsonObject& msg) {
  if (!msg.contains(field::DEADLINE_IN_MS)) return;
  _turn_ms = json::integer(msg, field::TURN_MS, DEFAULT_TURN_MS);
  // The server sends time left, not a moment, so the two clocks need not agree. At local time
  // 10000 with 15000 ms left, the deadline is 25000.
  _deadline_ms = _now() + json::i64(msg, field::DEADLINE_IN_MS, 0);
}

void NetMatchSource::_take_extras(const QJsonObject& msg) {
  // A list that is present replaces the old one completely, and one that is absent leaves it
  // alone. Keys that are not whole numbers are skipped, and an arm marked false ends up outside
  // the set.
  if (msg.contains(field::AUTO)) {
    auto_arms.clear();
    const QJsonObject a = json::obj(msg, field::AUTO);
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
      bool ok = false;
      const int arm = it.key().toInt(&ok);
      if (ok && it.value().toBool(false)) auto_arms.insert(arm);
    }
  }
  if (msg.contains(field::GIFTS)) {
    gifts.clear();
    const QJsonObject g = json::obj(msg, field::GIFTS);
    for (auto it = g.constBegin(); it != g.constEnd(); ++it) {
      bool ok = false;
      const int arm = it.key().toInt(&ok);
      if (ok) gifts.insert(arm, text_of(it.value()));
    }
  }
}

void NetMatchSource::_take_state(const QJsonObject& msg) {
  if (!msg.value(field::STATE).isObject()) return;
  // A state the rules refuse keeps the last good copy; the next one replaces it.
  if (std::optional<GameState> s = GameState::from_dict(json::obj(msg, field::STATE))) state = std::move(*s);
}

double NetMatchSource::turn_deadline_frac() {
  // Zero means no deadline has been taken yet. With a deadline of 25000, a turn of 30000 ms and
  // the time at 17500, the share is 7500 / 30000 = 0.25; after the deadline it stays at 0. The
  // lower bound of 1 prevents a division by zero.
  if (_deadline_ms <= 0) return -1.0;
  const double left = static_cast<double>(_deadline_ms - _now()) / static_cast<double>(std::max(1, _turn_ms));
  return std::clamp(left, 0.0, 1.0);
}

// ---- Messages ----

void NetMatchSource::on_message(const QJsonObject& msg) {
  const QString type = json::str(msg, field::TYPE);
  const bool is_start = type == msg::MATCH_START;
  // A rematch arrives under a new match id, so it is recognised by naming the current match as the
  // one it follows.
  const bool rematch_start = is_start && !match_id.isEmpty() && text_of(msg.value(field::REMATCH_OF)) == match_id;
  // The empty check matters before begin: a message without an id would otherwise equal the unset
  // match_id.
  const bool mine = text_of(msg.value(field::MATCH_ID)) == match_id && !match_id.isEmpty();
  if (!mine && type != msg::FAIR_PLAY_NOTICE && !rematch_start) return;
  // A start that repeats the current match is dropped, because begin has already taken that
  // message's content.
  if (is_start && !rematch_start) return;

  if (rematch_start) return _on_rematch_start(msg);
  if (type == msg::EVENTS) return _on_events(msg);
  if (type == msg::MATCH_RESUME || type == msg::WATCH_RESUME) return _on_resume(msg);
  if (type == msg::SPECTATORS) {
    spectators = json::arr(msg, field::SPECTATORS);
    spectators_allowed = json::boolean(msg, field::ALLOWED, true);
    watch_code = json::str(msg, field::WATCH_CODE);
    emit notice(key("spectators"), QJsonObject());
    return;
  }
  if (type == msg::PLAYER_COSMETICS) return _on_cosmetics(msg);
  if (type == msg::WATCH_ENDED) {
    emit notice(key("watch_ended"), QJsonObject());
    return;
  }
  if (type == msg::AUTO_MODE) {
    // The deadline is taken first, so that a listener of the auto_mode notice reads the new turn
    // time.
    _take_deadline(msg);
    _set_auto_local(json::integer(msg, field::ARM, -1), json::boolean(msg, field::ON));
    return;
  }
  if (type == msg::GIFT) return _on_gift(msg);
  // The message type itself serves as the notice kind, so these three reach the screen under their
  // own names with only the code.
  if (type == msg::GIFT_ERROR || type == msg::CHAT_ERROR || type == msg::ERROR) {
    emit notice(type, QJsonObject{{"code", json::str(msg, field::CODE)}});
    return;
  }
  if (type == msg::CHAT) return _on_chat(msg);
  if (type == msg::MATCH_RESULT) return _on_result(msg);
  if (type == msg::FAIR_PLAY_NOTICE) {
    emit notice(key("fair_play"), QJsonObject{{"message", json::str(msg, field::MESSAGE)}});
    return;
  }
  if (type == msg::REMATCH_STATUS) {
    const QString text = QStringLiteral("Revanche: %1/%2 prontos")
                             .arg(json::integer(msg, field::READY))
                             .arg(json::integer(msg, field::NEEDED));
    emit notice(key("toast"), QJsonObject{{"text", text}});
  }
}

void NetMatchSource::_on_events(const QJsonObject& msg) {
  const QJsonArray events = json::arr(msg, key("events"));
  const RulesEvents typed = decode(events);
  RulesEvents own;
  bool answered = false;
  // Only the local arm's events go to analytics, while the screen gets the whole batch. A roll or
  // move among them counts as the answer to the player's request.
  for (const RulesEvent& e : typed) {
    if (e.arm != local_arm) continue;
    own.push_back(e);
    if (e.type == EventType::ROLL_RESULT || e.type == EventType::MOVE) answered = true;
  }
  // Marked before the state is parsed, so the measured time leaves out that work.
  if (answered && _services.metrics) _services.metrics->mark(telemetry_action, key("result_received"));
  _take_deadline(msg);
  _take_state(msg);
  track_events(own);
  emit events_received(events, json::obj(msg, key("state")), typed);
}

// A resume replaces the state without playing any events. The resync notice comes first, and
// extras comes last to announce the automatic arms and gifts taken above.
void NetMatchSource::_on_resume(const QJsonObject& msg) {
  _take_prizes(msg);
  _take_deadline(msg);
  _take_extras(msg);
  _take_state(msg);
  emit notice(key("resync"), QJsonObject{{"state", json::obj(msg, field::STATE)}});
  emit notice(key("toast"), QJsonObject{{"text", QStringLiteral("Reconectado")}});
  emit notice(key("extras"), QJsonObject());
}

void NetMatchSource::_on_cosmetics(const QJsonObject& msg) {
  const int arm = json::integer(msg, field::ARM, -1);
  PlayerData* p = state.player_by_arm(arm);
  if (!p) return;
  // QJsonObject is a value: the copy is already deep.
  p->skins = json::obj(msg, field::SKINS);
  if (msg.contains(field::AVATAR)) p->avatar = json::integer(msg, field::AVATAR, p->avatar);
  emit notice(key("cosmetics"), QJsonObject{{"arm", arm}, {"skins", p->skins}, {"avatar", p->avatar}});
}

void NetMatchSource::_on_gift(const QJsonObject& msg) {
  const int from = json::integer(msg, field::FROM, -1);
  const int to = json::integer(msg, field::TO, -1);
  const QString gift = text_of(msg.value(field::GIFT));
  gifts.insert(to, gift);
  // Only the sender's own device takes the balance. The spectating check is needed because a
  // watcher also has a local_arm, which may equal the giver's.
  if (from == local_arm && !spectating && msg.contains(field::BALANCE) && _services.settings) {
    _services.settings->store_value(key("coins"), static_cast<qint64>(json::i64(msg, field::BALANCE)));
    _services.settings->save_settings();
  }
  emit notice(key("gift"), QJsonObject{{"from", from}, {"to", to}, {"gift", gift}});
}

void NetMatchSource::_on_chat(const QJsonObject& msg) {
  const NetworkManager* net = _net();
  const QString from_id = json::str(msg, field::FROM_ID);
  // An empty sender id never counts as the player's own, even if the manager's player_id is empty
  // too.
  const bool mine = net && !from_id.isEmpty() && from_id == net->player_id;
  emit notice(key("chat"), QJsonObject{{"arm", json::integer(msg, field::ARM, -1)},
                                       {"kind", json::str(msg, field::KIND)},
                                       {"id", msg.value(field::ID)},
                                       {"channel", json::str(msg, field::CHANNEL, key("all"))},
                                       {"preset", json::boolean(msg, field::PRESET, false)},
                                       {"phrase_id", json::integer(msg, field::PHRASE_ID, -1)},
                                       {"name", json::str(msg, field::NAME)},
                                       {"mine", mine}});
}

void NetMatchSource::_on_result(const QJsonObject& msg) {
  // Coins and statistics are stored before the match_result notice, so a listener reads the new
  // values. One save at the end covers them all.
  if (Settings* s = _services.settings) {
    if (msg.contains(field::BALANCE)) s->store_value(key("coins"), static_cast<qint64>(json::i64(msg, field::BALANCE)));
    if (msg.value(field::STATS).isObject()) {
      const QJsonObject stats = json::obj(msg, field::STATS);
      s->stats().competitive.load_dict(stats);
      s->store_value(key("competitive_points"), static_cast<qint64>(json::i64(stats, field::POINTS, 0)));
    }
    s->save_settings();
  }
  _track(key("match_finished"), QJsonObject{{"mode", mode},
                                            {"rank", json::integer(msg, field::RANK, 0)},
                                            {"players", static_cast<int>(state.players.size())},
                                            {"pieces", state.config->pieces_per_player},
                                            {"world_loop", state.config->world_loop_enabled},
                                            {"turns", state.turn_number}});
  emit notice(key("match_result"), msg);
}

void NetMatchSource::_on_rematch_start(const QJsonObject& msg) {
  // Changing the id first makes later messages of the new match pass the filter in on_message;
  // those of the old match are dropped from here on.
  match_id = text_of(msg.value(field::MATCH_ID));
  local_arm = json::integer(msg, field::ARM, local_arm);
  auto_arms.clear();
  gifts.clear();
  _take_prizes(msg);
  _take_deadline(msg);
  _take_state(msg);
  _track(key("rematch_started"), QJsonObject{{"mode", mode}});
  emit notice(key("new_match"), QJsonObject());
  // Emitted directly, not deferred as in begin, so the batch follows the new_match notice
  // immediately.
  _emit_start_batch(msg, false);
}

// ---- Requests ----

void NetMatchSource::_send_request(const QJsonObject& msg) {
  ActionMetrics* metrics = _services.metrics;
  // Each request marks send_begin and then either send_failed or send_complete under the same
  // action. A failed send also raises the error notice, so the screen is not left waiting for a
  // batch.
  if (metrics) metrics->mark(telemetry_action, key("send_begin"));
  if (!_send(msg, telemetry_action)) {
    if (metrics) metrics->mark(telemetry_action, key("send_failed"));
    emit notice(key("error"), QJsonObject{{"code", key("offline")}});
    return;
  }
  if (metrics) metrics->mark(telemetry_action, key("send_complete"));
}

void NetMatchSource::request_roll() {
  if (spectating) return;
  // The hash describes the mirrored state at the time of the request, so it has to be taken before
  // any newer batch is applied.
  _send_request(protocol::RollRequest{protocol::MatchRef::named(match_id), state.state_hash()}.to_json());
}

void NetMatchSource::request_move(const MoveSpec& spec) {
  if (spectating) return;
  _send_request(protocol::MoveRequest::of(protocol::MatchRef::named(match_id), spec, state.state_hash()).to_json());
}

void NetMatchSource::set_auto(bool on) {
  if (spectating) return;
  // auto_arms does not change here; it follows the AUTO_MODE message, which also brings the
  // notice.
  _send(protocol::AutoModeRequest{protocol::MatchRef::named(match_id), on}.to_json());
}

void NetMatchSource::send_chat(const QString& kind, const QJsonValue& id, const QString& channel) {
  QJsonValue sent = id;
  // Only free text is cleaned; emoji and phrase ids are sent exactly as given.
  if (kind == QLatin1String("text")) sent = ChatCatalog::clean_text(id.toString());
  I18n* i18n = _options.i18n ? _options.i18n : I18n::instance();
  const QString language = i18n ? i18n->lang() : key("pt");
  _send(protocol::ChatRequest{protocol::MatchRef::named(match_id), kind, sent, channel, _content_source(), language}
            .to_json());
}

void NetMatchSource::send_gift(int to_arm, const QString& gift_id) {
  if (spectating) return;
  // No coins are taken and no gift is recorded here. Both wait for the GIFT message, so a refusal
  // needs nothing undone.
  const bool sent =
      _send(protocol::GiftRequest{protocol::MatchRef::named(match_id), to_arm, gift_id, _content_source()}.to_json());
  if (!sent) emit notice(key("gift_error"), QJsonObject{{"code", key("offline")}});
}

void NetMatchSource::request_spectators() {
  _send(protocol::SpectatorsRequest{protocol::MatchRef::named(match_id)}.to_json());
}

void NetMatchSource::allow_spectators(bool on) {
  _send(protocol::SpectatorsToggleRequest{protocol::MatchRef::named(match_id), on}.to_json());
}

bool NetMatchSource::report(const QString& reason, int target_arm, bool leave) {
  return _send(protocol::ReportRequest{protocol::MatchRef::named(match_id), reason, target_arm, leave}.to_json());
}

int NetMatchSource::ping_time_ms() const {
  NetworkManager* net = _net();
  return net ? net->ping_time_ms() : -1;
}

void NetMatchSource::debug_drop_connection(double seconds) {
  if (NetworkManager* net = _net()) net->debug_drop_connection(seconds);
}

void NetMatchSource::rematch() {
  // The request does not reset anything. The current match stays until a start naming it in
  // REMATCH_OF arrives.
  if (spectating) return;
  _track(key("rematch_requested"), QJsonObject{{"mode", mode}});
  _send(protocol::RematchRequest{protocol::MatchRef::named(match_id)}.to_json());
}

void NetMatchSource::leave() {
  // A watcher has no seat to give up, so the active and resumable match ids below are left as they
  // are.
  if (spectating) {
    _send(protocol::WatchLeaveRequest{protocol::MatchRef::named(match_id)}.to_json());
    return;
  }
  // The abandon is the server's to record (the analytics catalogue keeps the name for it).
  _send(protocol::LeaveMatchRequest{protocol::MatchRef::named(match_id)}.to_json());
  // Both records of the match are cleared whether or not the leave message could be sent.
  if (NetworkManager* net = _net()) net->active_match_id.clear();
  if (_services.settings) _services.settings->set_value(key("resume_match_id"), QString());
}

}  // namespace zbk
