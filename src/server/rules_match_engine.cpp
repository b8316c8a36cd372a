#include "server/rules_match_engine.h"

#include <QJsonDocument>
#include <QSet>

#include "core/json_util.h"
#include "core/player_skins.h"

namespace zbk::server {

RulesMatchEngine::RulesMatchEngine(std::shared_ptr<BoardDefinition> board, int64_t dice_seed, zbk::Clock* clock)
    : _engine(std::move(board)),
      _dice(dice_seed, false),
      _clock(clock),
      _pick(dice_seed ? dice_seed + 1 : DiceManager::crypto_seed()) {}

MatchEngineFactory RulesMatchEngine::factory(zbk::Clock* clock) {
  auto board = std::make_shared<BoardDefinition>();
  return [board, clock](int64_t seed) { return std::make_unique<RulesMatchEngine>(board, seed, clock); };
}

void RulesMatchEngine::log(const QString& type, const QJsonObject& data) {
  const QJsonObject entry{{QStringLiteral("seq"), ++_seq},
                          {QStringLiteral("t"), static_cast<qint64>(_clock->monotonic_ms() - _start_ms)},
                          {QStringLiteral("unix"), _clock->unix_time()},
                          {QStringLiteral("type"), type},
                          {QStringLiteral("data"), data}};
  _log += QJsonDocument(entry).toJson(QJsonDocument::Compact);
  _log += '\n';
}

QByteArray RulesMatchEngine::log_jsonl() const {
  return _log;
}

QJsonArray RulesMatchEngine::_emit(const RulesEvents& events) {
  QJsonArray out;
  for (const RulesEvent& e : events) {
    QJsonObject o = e.to_json();
    QJsonObject data = o;
    data.remove(QStringLiteral("type"));
    if (e.type == EventType::MATCH_END) data.insert(QStringLiteral("state_hash"), _state.state_hash());
    log(o.value(QStringLiteral("type")).toString(), data);
    out.append(o);
  }
  return out;
}

QJsonArray RulesMatchEngine::setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                                   const QString& mode) {
  _start_ms = _clock->monotonic_ms();
  _log.clear();
  _seq = 0;
  std::vector<int> arms;
  QStringList names;
  std::vector<bool> bots;
  for (const QJsonValue& v : seats) {
    const QJsonObject o = v.toObject();
    arms.push_back(json::integer(o, QStringLiteral("arm")));
    names.append(o.value(QStringLiteral("name")).toString());
    bots.push_back(json::boolean(o, QStringLiteral("is_bot")));
  }
  _state = GameState::create(std::make_shared<RulesConfig>(config), arms, names, bots);
  for (const QJsonValue& v : seats) {
    const QJsonObject o = v.toObject();
    PlayerData* p = _state.player_by_arm(json::integer(o, QStringLiteral("arm")));
    if (!p) continue;
    p->player_id = o.value(QStringLiteral("player_id")).toString();
    p->country = o.value(QStringLiteral("country")).toString();
    p->avatar = json::integer(o, QStringLiteral("avatar"));
    p->skins = PlayerSkins::clean(o.value(QStringLiteral("skins")).toObject());
  }
  log(QStringLiteral("MATCH_CREATED"), QJsonObject{{QStringLiteral("match_id"), match_id},
                                                   {QStringLiteral("mode"), mode},
                                                   {QStringLiteral("config"), config.to_dict()},
                                                   {QStringLiteral("players"), seats}});
  for (const QJsonValue& v : seats) log(QStringLiteral("PLAYER_JOINED"), v.toObject());
  RulesEvents ev;
  _engine.start_match(_state, &ev);
  return _emit(ev);
}

EngineReply RulesMatchEngine::request_roll(int arm) {
  if (_state.phase == MATCH_OVER) return {false, QStringLiteral("match_over"), {}};
  if (_state.current_arm() != arm) return {false, QStringLiteral("not_your_turn"), {}};
  if (_state.phase != AWAIT_ROLL) return {false, QStringLiteral("not_roll_phase"), {}};
  log(QStringLiteral("ROLL_REQUEST"), QJsonObject{{QStringLiteral("arm"), arm}});
  RulesEvents ev;
  if (!_engine.apply_roll(_state, _dice.roll(_state.roll_size), &ev))
    return {false, QStringLiteral("not_roll_phase"), {}};
  return {true, QString(), _emit(ev)};
}

std::optional<QString> RulesMatchEngine::find_move(const QJsonObject& spec) {
  MoveSpec ms;
  if (_state.phase != AWAIT_MOVE || !MoveSpec::from_json(spec, &ms)) return std::nullopt;
  const std::optional<LegalMove> move = _engine.find_move(_state, ms);
  if (!move) return std::nullopt;
  return move->to.text();
}

EngineReply RulesMatchEngine::request_move(int arm, const QJsonObject& spec) {
  if (_state.phase == MATCH_OVER) return {false, QStringLiteral("match_over"), {}};
  if (_state.current_arm() != arm) return {false, QStringLiteral("not_your_turn"), {}};
  if (_state.phase != AWAIT_MOVE) return {false, QStringLiteral("not_move_phase"), {}};
  MoveSpec ms;
  if (!MoveSpec::from_json(spec, &ms)) return {false, QStringLiteral("illegal_move"), {}};
  const std::optional<LegalMove> move = _engine.find_move(_state, ms);
  if (!move) return {false, QStringLiteral("illegal_move"), {}};
  log(QStringLiteral("MOVE_ACCEPTED"),
      QJsonObject{{QStringLiteral("arm"), arm}, {QStringLiteral("spec"), move->identity()}});
  RulesEvents ev;
  _engine.apply_move(_state, *move, &ev);
  return {true, QString(), _emit(ev)};
}

QJsonArray RulesMatchEngine::abandon(int arm, const QString& reason) {
  const PlayerData* p = _state.player_by_arm(arm);
  if (!p || p->abandoned || _state.phase == MATCH_OVER) return {};
  log(QStringLiteral("INPUT_ABANDON"), QJsonObject{{QStringLiteral("arm"), arm}, {QStringLiteral("reason"), reason}});
  RulesEvents ev;
  _engine.abandon(_state, arm, reason, &ev);
  return _emit(ev);
}

QJsonArray RulesMatchEngine::set_connection(int arm, int connection) {
  PlayerData* p = _state.player_by_arm(arm);
  if (!p || p->abandoned || p->connection == connection) return {};
  p->connection = connection;
  log(connection == CONNECTED ? QStringLiteral("RECONNECT") : QStringLiteral("DISCONNECT"),
      QJsonObject{{QStringLiteral("arm"), arm}});
  RulesEvent e;
  e.type = EventType::PLAYER_STATUS;
  e.arm = arm;
  e.connection = connection;
  return QJsonArray{e.to_json()};
}

void RulesMatchEngine::record_report(int arm, const QString& reason, const QJsonObject& details) {
  log(QStringLiteral("REPORT"),
      QJsonObject{
          {QStringLiteral("arm"), arm}, {QStringLiteral("reason"), reason}, {QStringLiteral("details"), details}});
}

QJsonObject RulesMatchEngine::random_move() {
  _engine.legal_moves(_state, _moves);
  // Duplicates (the same identity reached twice) must not weigh more.
  std::vector<QJsonObject> unique;
  QSet<QByteArray> seen;
  for (const LegalMove& m : _moves) {
    const QJsonObject id = m.identity();
    const QByteArray key = json::compact(id);
    if (seen.contains(key)) continue;
    seen.insert(key);
    unique.push_back(id);
  }
  if (unique.empty()) return {};
  return unique[static_cast<size_t>(_pick.uniform(0, static_cast<int>(unique.size()) - 1))];
}

}  // namespace zbk::server
