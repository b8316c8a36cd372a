#include "game/sources/net_match_source.h"

#include <QJsonArray>
#include <algorithm>

#include "core/chat_catalog.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "core/legal_move.h"
#include "net/network_manager.h"
#include "services/i18n.h"
#include "services/settings.h"

namespace zbk {

namespace {

QString key(const char* k) {
  return QString::fromLatin1(k);
}

// Ids arrive as text or, from older paths, as numbers.
QString text_of(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return QString();
}

}  // namespace

NetMatchSource::NetMatchSource(Options options) : MatchSource(options.services), _options(std::move(options)) {}

NetMatchSource::~NetMatchSource() {
  if (_listener) disconnect(_listener);
}

int64_t NetMatchSource::_now() const {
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
  if (!tree()) {
    _waiting_for_tree.push_back(std::move(fn));
    return;
  }
  call_deferred(std::move(fn));
}

void NetMatchSource::enter_tree() {
  std::vector<std::function<void()>> waiting;
  waiting.swap(_waiting_for_tree);
  for (auto& fn : waiting) call_deferred(std::move(fn));
}

void NetMatchSource::exit_tree() {
  if (_listener) disconnect(_listener);
  _listener = {};
}

// ---- Begin ----

void NetMatchSource::begin(const QJsonObject& msg) {
  spectating = json::boolean(msg, key("spectating"), false);
  match_id = text_of(msg.value(key("match_id")));
  local_arm = json::integer(msg, key("arm"), 0);
  mode = json::str(msg, key("mode"), key("online"));
  badges = json::obj(msg, key("badges"));
  _take_prizes(msg);
  _take_deadline(msg);
  _take_extras(msg);
  _take_state(msg);
  if (NetworkManager* net = _net(); net && !_listener)
    _listener = connect(net, &NetworkManager::message, this, &NetMatchSource::on_message);
  _defer([this, msg] { _emit_start_batch(msg, true); });
}

void NetMatchSource::_emit_start_batch(const QJsonObject& msg, bool lone_sync_when_empty) {
  QJsonArray events = json::arr(msg, key("events"));
  const bool absent = !msg.value(key("events")).isArray();
  if (absent || (lone_sync_when_empty && events.isEmpty())) {
    RulesEvent sync;
    sync.type = EventType::DEBUG_SYNC;
    events = QJsonArray{sync.to_json()};
  }
  emit events_received(events, json::obj(msg, key("state")), decode(events));
}

void NetMatchSource::_take_prizes(const QJsonObject& msg) {
  if (msg.contains(key("entry"))) entry = json::integer(msg, key("entry"), 0);
  if (msg.value(key("prizes")).isObject()) prizes = json::obj(msg, key("prizes"));
}

void NetMatchSource::_take_deadline(const QJsonObject& msg) {
  if (!msg.contains(key("deadline_in_ms"))) return;
  _turn_ms = json::integer(msg, key("turn_ms"), DEFAULT_TURN_MS);
  _deadline_ms = _now() + json::i64(msg, key("deadline_in_ms"), 0);
}

void NetMatchSource::_take_extras(const QJsonObject& msg) {
  if (msg.contains(key("auto"))) {
    auto_arms.clear();
    const QJsonObject a = json::obj(msg, key("auto"));
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
      bool ok = false;
      const int arm = it.key().toInt(&ok);
      if (ok && it.value().toBool(false)) auto_arms.insert(arm);
    }
  }
  if (msg.contains(key("gifts"))) {
    gifts.clear();
    const QJsonObject g = json::obj(msg, key("gifts"));
    for (auto it = g.constBegin(); it != g.constEnd(); ++it) {
      bool ok = false;
      const int arm = it.key().toInt(&ok);
      if (ok) gifts.insert(arm, text_of(it.value()));
    }
  }
}

void NetMatchSource::_take_state(const QJsonObject& msg) {
  if (!msg.value(key("state")).isObject()) return;
  // A state the rules refuse keeps the last good copy; the next one replaces it.
  if (std::optional<GameState> s = GameState::from_dict(json::obj(msg, key("state")))) state = std::move(*s);
}

double NetMatchSource::turn_deadline_frac() {
  if (_deadline_ms <= 0) return -1.0;
  const double left = static_cast<double>(_deadline_ms - _now()) / static_cast<double>(std::max(1, _turn_ms));
  return std::clamp(left, 0.0, 1.0);
}

// ---- Messages ----

void NetMatchSource::on_message(const QJsonObject& msg) {
  const QString type = json::str(msg, key("type"));
  const bool is_start = type == QLatin1String("match_start");
  const bool rematch_start = is_start && !match_id.isEmpty() && text_of(msg.value(key("rematch_of"))) == match_id;
  const bool mine = text_of(msg.value(key("match_id"))) == match_id && !match_id.isEmpty();
  if (!mine && type != QLatin1String("fair_play_notice") && !rematch_start) return;
  if (is_start && !rematch_start) return;

  if (rematch_start) return _on_rematch_start(msg);
  if (type == QLatin1String("events")) return _on_events(msg);
  if (type == QLatin1String("match_resume") || type == QLatin1String("watch_resume")) return _on_resume(msg);
  if (type == QLatin1String("spectators")) {
    spectators = json::arr(msg, key("spectators"));
    spectators_allowed = json::boolean(msg, key("allowed"), true);
    watch_code = json::str(msg, key("watch_code"));
    emit notice(key("spectators"), QJsonObject());
    return;
  }
  if (type == QLatin1String("player_cosmetics")) return _on_cosmetics(msg);
  if (type == QLatin1String("watch_ended")) {
    emit notice(key("watch_ended"), QJsonObject());
    return;
  }
  if (type == QLatin1String("auto_mode")) {
    _take_deadline(msg);
    _set_auto_local(json::integer(msg, key("arm"), -1), json::boolean(msg, key("on")));
    return;
  }
  if (type == QLatin1String("gift")) return _on_gift(msg);
  if (type == QLatin1String("gift_error") || type == QLatin1String("chat_error") || type == QLatin1String("error")) {
    emit notice(type, QJsonObject{{"code", json::str(msg, key("code"))}});
    return;
  }
  if (type == QLatin1String("chat")) return _on_chat(msg);
  if (type == QLatin1String("match_result")) return _on_result(msg);
  if (type == QLatin1String("fair_play_notice")) {
    emit notice(key("fair_play"), QJsonObject{{"message", json::str(msg, key("message"))}});
    return;
  }
  if (type == QLatin1String("rematch_status")) {
    const QString text = QStringLiteral("Revanche: %1/%2 prontos")
                             .arg(json::integer(msg, key("ready")))
                             .arg(json::integer(msg, key("needed")));
    emit notice(key("toast"), QJsonObject{{"text", text}});
  }
}

void NetMatchSource::_on_events(const QJsonObject& msg) {
  const QJsonArray events = json::arr(msg, key("events"));
  const RulesEvents typed = decode(events);
  RulesEvents own;
  bool answered = false;
  for (const RulesEvent& e : typed) {
    if (e.arm != local_arm) continue;
    own.push_back(e);
    if (e.type == EventType::ROLL_RESULT || e.type == EventType::MOVE) answered = true;
  }
  if (answered && _services.metrics) _services.metrics->mark(telemetry_action, key("result_received"));
  _take_deadline(msg);
  _take_state(msg);
  track_events(own);
  emit events_received(events, json::obj(msg, key("state")), typed);
}

void NetMatchSource::_on_resume(const QJsonObject& msg) {
  _take_prizes(msg);
  _take_deadline(msg);
  _take_extras(msg);
  _take_state(msg);
  emit notice(key("resync"), QJsonObject{{"state", json::obj(msg, key("state"))}});
  emit notice(key("toast"), QJsonObject{{"text", QStringLiteral("Reconectado")}});
  emit notice(key("extras"), QJsonObject());
}

void NetMatchSource::_on_cosmetics(const QJsonObject& msg) {
  const int arm = json::integer(msg, key("arm"), -1);
  PlayerData* p = state.player_by_arm(arm);
  if (!p) return;
  // QJsonObject is a value: the copy is already deep.
  p->skins = json::obj(msg, key("skins"));
  if (msg.contains(key("avatar"))) p->avatar = json::integer(msg, key("avatar"), p->avatar);
  emit notice(key("cosmetics"), QJsonObject{{"arm", arm}, {"skins", p->skins}, {"avatar", p->avatar}});
}

void NetMatchSource::_on_gift(const QJsonObject& msg) {
  const int from = json::integer(msg, key("from"), -1);
  const int to = json::integer(msg, key("to"), -1);
  const QString gift = text_of(msg.value(key("gift")));
  gifts.insert(to, gift);
  if (from == local_arm && !spectating && msg.contains(key("balance")) && _services.settings) {
    _services.settings->store_value(key("coins"), static_cast<qint64>(json::i64(msg, key("balance"))));
    _services.settings->save_settings();
  }
  emit notice(key("gift"), QJsonObject{{"from", from}, {"to", to}, {"gift", gift}});
}

void NetMatchSource::_on_chat(const QJsonObject& msg) {
  const NetworkManager* net = _net();
  const QString from_id = json::str(msg, key("from_id"));
  const bool mine = net && !from_id.isEmpty() && from_id == net->player_id;
  emit notice(key("chat"), QJsonObject{{"arm", json::integer(msg, key("arm"), -1)},
                                       {"kind", json::str(msg, key("kind"))},
                                       {"id", msg.value(key("id"))},
                                       {"channel", json::str(msg, key("channel"), key("all"))},
                                       {"preset", json::boolean(msg, key("preset"), false)},
                                       {"phrase_id", json::integer(msg, key("phrase_id"), -1)},
                                       {"name", json::str(msg, key("name"))},
                                       {"mine", mine}});
}

void NetMatchSource::_on_result(const QJsonObject& msg) {
  if (Settings* s = _services.settings) {
    if (msg.contains(key("balance"))) s->store_value(key("coins"), static_cast<qint64>(json::i64(msg, key("balance"))));
    if (msg.value(key("stats")).isObject()) {
      const QJsonObject stats = json::obj(msg, key("stats"));
      s->stats().competitive.load_dict(stats);
      s->store_value(key("competitive_points"), static_cast<qint64>(json::i64(stats, key("points"), 0)));
    }
    s->save_settings();
  }
  _track(key("match_finished"), QJsonObject{{"mode", mode},
                                            {"rank", json::integer(msg, key("rank"), 0)},
                                            {"players", static_cast<int>(state.players.size())},
                                            {"pieces", state.config->pieces_per_player},
                                            {"world_loop", state.config->world_loop_enabled},
                                            {"turns", state.turn_number}});
  emit notice(key("match_result"), msg);
}

void NetMatchSource::_on_rematch_start(const QJsonObject& msg) {
  match_id = text_of(msg.value(key("match_id")));
  local_arm = json::integer(msg, key("arm"), local_arm);
  auto_arms.clear();
  gifts.clear();
  _take_prizes(msg);
  _take_deadline(msg);
  _take_state(msg);
  _track(key("rematch_started"), QJsonObject{{"mode", mode}});
  emit notice(key("new_match"), QJsonObject());
  _emit_start_batch(msg, false);
}

// ---- Requests ----

void NetMatchSource::_send_request(const QJsonObject& msg) {
  ActionMetrics* metrics = _services.metrics;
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
  _send_request(QJsonObject{{"type", "roll_request"}, {"match_id", match_id}, {"state_hash", state.state_hash()}});
}

void NetMatchSource::request_move(const MoveSpec& spec) {
  if (spectating) return;
  QJsonObject msg{{"type", "move_request"},
                  {"match_id", match_id},
                  {"piece_id", spec.piece},
                  {"die_index", spec.die},
                  {"dice_value", spec.has_value ? spec.value : 0},
                  {"route", route_name(spec.route)},
                  {"kind", spec.has_type ? move_type_name(spec.type) : QString(QLatin1String(""))},
                  {"target", spec.target.isNull() ? QString(QLatin1String("")) : spec.target},
                  {"die2", spec.die2 >= 0 ? spec.die2 : -1},
                  {"state_hash", state.state_hash()}};
  _send_request(msg);
}

void NetMatchSource::set_auto(bool on) {
  if (spectating) return;
  _send(QJsonObject{{"type", "auto_mode"}, {"match_id", match_id}, {"on", on}});
}

void NetMatchSource::send_chat(const QString& kind, const QJsonValue& id, const QString& channel) {
  QJsonValue sent = id;
  if (kind == QLatin1String("text")) sent = ChatCatalog::clean_text(id.toString());
  I18n* i18n = _options.i18n ? _options.i18n : I18n::instance();
  const QString language = i18n ? i18n->lang() : key("pt");
  _send(QJsonObject{{"type", "chat"},
                    {"match_id", match_id},
                    {"kind", kind},
                    {"id", sent},
                    {"channel", channel},
                    {"content_source", _content_source()},
                    {"language", language}});
}

void NetMatchSource::send_gift(int to_arm, const QString& gift_id) {
  if (spectating) return;
  const bool sent = _send(QJsonObject{{"type", "gift"},
                                      {"match_id", match_id},
                                      {"to_arm", to_arm},
                                      {"gift", gift_id},
                                      {"content_source", _content_source()}});
  if (!sent) emit notice(key("gift_error"), QJsonObject{{"code", key("offline")}});
}

void NetMatchSource::rematch() {
  if (spectating) return;
  _track(key("rematch_requested"), QJsonObject{{"mode", mode}});
  _send(QJsonObject{{"type", "rematch_request"}, {"match_id", match_id}});
}

void NetMatchSource::leave() {
  if (spectating) {
    _send(QJsonObject{{"type", "watch_leave"}, {"match_id", match_id}});
    return;
  }
  if (state.phase != MATCH_OVER) _track(key("match_abandoned"), QJsonObject{{"mode", mode}});
  _send(QJsonObject{{"type", "leave_match"}, {"match_id", match_id}});
  if (NetworkManager* net = _net()) net->active_match_id.clear();
  if (_services.settings) _services.settings->set_value(key("resume_match_id"), QString());
}

}  // namespace zbk
