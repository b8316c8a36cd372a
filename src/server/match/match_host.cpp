/*
 * Runs the hosted matches: seats the players and takes their entries, checks requests before the
 * rules engine plays them, sends the resulting events to the table, and plays for seats that are
 * out of time. Requests, connection changes and the tick all end in one broadcast, which renews
 * the deadline and finishes the match on its end event. Two maps must agree: the one that owns the
 * matches by id, and the one from player to match, which keeps a player out of a second match. A
 * start is registered first and announced only once the store reports the commit durable.
 */
#include "server/match/match_host.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <algorithm>
#include <tuple>

#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/server_config.h"
#include "server/match/fair_play.h"
#include "server/match/rules_match_engine.h"
#include "server/match/team_pairing.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;
using protocol::AutoModeRequest;
using protocol::LeaveMatchRequest;
using protocol::LoadMatchStartRequest;
using protocol::MatchRef;
using protocol::MoveRequest;
using protocol::RematchRequest;
using protocol::ReportRequest;
using protocol::RollRequest;

namespace {
const QString K_COINS = QStringLiteral("coins");

// Events that give the seat on turn its full time again. A batch holding none of them leaves the
// running deadline as it is.
bool deadline_event(EventType type) {
  return type == EventType::TURN_STARTED || type == EventType::BONUS || type == EventType::ROLL_RESULT ||
         type == EventType::MOVE || type == EventType::TURN_SKIPPED;
}

// Text that is no address parses to a null QHostAddress and counts as not loopback, so the caller
// refuses it.
bool loopback(const QString& address) {
  const QHostAddress a(normalise_address(address));
  return !a.isNull() && a.isLoopback();
}
}  // namespace

// The clock and the store are taken from the hub here, so the hub must have both before it makes
// its host, and must outlive it.
MatchHost::MatchHost(Hub* hub, std::shared_ptr<BoardDefinition> board)
    : _hub(hub),
      _factory(RulesMatchEngine::factory(std::move(board), hub->clock())),
      _hooks(std::make_unique<MatchHooks>(&hub->store(), hub)),
      _rng(std::random_device{}()) {}

MatchHost::~MatchHost() = default;

// Must not be null, as the hooks are called without a test. What the former object remembered,
// such as which unrated fallbacks it had logged, goes with it.
void MatchHost::set_hooks(std::unique_ptr<MatchHooks> h) {
  _hooks = std::move(h);
}

// One seed fixes both sources of chance: the dice of matches started from now on and the host's
// own generator, which shuffles the seats. Matches already running keep their dice.
void MatchHost::set_test_seed(qint64 seed) {
  _test_seed = seed;
  _rng.seed(static_cast<uint64_t>(seed));
}

// Monotonic, so deadlines, grace times and the pace of automatic play do not jump when the wall
// clock is set.
qint64 MatchHost::_now() const {
  return _hub->clock()->monotonic_ms();
}

// The pointer is borrowed from the map and ends when _remove erases the match. Code that runs
// later, or after other matches were handled, keeps the id and looks it up again.
ServerMatch* MatchHost::match(const QString& id) const {
  const auto it = _matches.find(id);
  return it == _matches.end() ? nullptr : it->second.get();
}

// The match found may already be finished; the callers here test for that themselves.
ServerMatch* MatchHost::match_of_player(const QString& player_id) const {
  const auto it = _player_match.constFind(player_id);
  return it == _player_match.cend() ? nullptr : match(it.value());
}

// ---------------------------------------------------------------- start

QStringList MatchHost::_seat_order(const QStringList& group, const QJsonObject& settings, const QString& mode,
                                   bool keep_order) {
  // The order decides which arm each player gets in start_match. A kept order wins over
  // everything, an online team table of four is paired from the profiles, and any other group is
  // shuffled.
  if (keep_order) return group;
  if (mode == QLatin1String("online") && json::boolean(settings, QStringLiteral("team")) && group.size() == 4) {
    QHash<QString, QJsonObject> profiles;
    for (const QString& id : group)
      if (const QJsonObject* p = _hub->store().find(id)) profiles.insert(id, *p);
    // The distribution includes both ends, so a bound of 4 draws 0 to 3. The bound must be at
    // least 1, since 0 - 1 wraps to the largest uint32_t.
    return TeamPairing::seat_order(group, profiles, [this](uint32_t bound) {
      return static_cast<uint32_t>(std::uniform_int_distribution<uint32_t>(0, bound - 1)(_rng));
    });
  }
  QStringList order = group;
  std::shuffle(order.begin(), order.end(), _rng);
  return order;
}

// Checks the whole group, takes the entries, builds the match, registers it and only then puts it
// in the maps. A failure up to the registration returns null with no match in the maps and no
// entry kept. The pointer returned on success is good before the commit is known to be durable, so
// a later loss can still remove the match.
ServerMatch* MatchHost::start_match(const QStringList& group, const QJsonObject& settings, const QString& mode,
                                    qint64 entry, const QString& rematch_of, bool keep_order) {
  ServerStore& store = _hub->store();
  bool valid = group.size() >= 2 && group.size() <= 4 && entry >= 0 && _factory;
  // A repeated id shows because indexOf gives its first place: in A, B, A the last A stands at 2
  // but is found at 0. One bad seat refuses the whole group.
  for (int i = 0; valid && i < group.size(); ++i) {
    const QString& id = group[i];
    const QJsonObject* p = store.find(id);
    // A seat in an unfinished match would pay a second entry and lose its mapping at the first settlement.
    if (group.indexOf(id) != i || !p || json::boolean(*p, QStringLiteral("banned")) || json::i64(*p, K_COINS) < entry ||
        _player_match.contains(id))
      valid = false;
  }
  if (!valid) {
    for (const QString& id : group)
      _error_to(id, err::INSUFFICIENT_COINS, QStringLiteral("Partida não iniciada. Verifica o saldo atual."));
    return nullptr;
  }

  const QStringList order = _seat_order(group, settings, mode, keep_order);
  const std::vector<int> arms = ServerMatch::arms_for(static_cast<int>(order.size()));
  const qint64 now = _now();

  auto owned = std::make_unique<ServerMatch>();
  ServerMatch& m = *owned;
  // Drawn again while a held match has the id: the emplace below would keep the old match and drop
  // the new one.
  do {
    m.id = QStringLiteral("M") + ServerStore::random_token(16);
  } while (_matches.count(m.id));
  m.mode = mode;
  m.entry = entry;
  m.settings = settings;
  const double turn_s = _hub->config().real(QStringLiteral("turn_time_seconds"), 20.0);
  m.turn_ms = static_cast<qint64>(turn_s * 1000.0);
  // The same span as reconnect_grace_seconds given to the rules below. The tick enforces this one,
  // so the two must change together.
  m.grace_ms = 120000;
  m.rematch_of = rematch_of;
  m.created_unix = _hub->clock()->unix_time();
  // The versions the match runs on, as the back-end sync stands now; a later sync changes only later matches.
  std::tie(m.config_version, m.rules_version) = _hub->admin_versions();

  // Each seat's entry is taken behind the door; a registration that fails puts every seat back.
  std::vector<ProfileEdit> edits;
  edits.reserve(static_cast<size_t>(order.size()));
  for (const QString& id : order) {
    edits.push_back(store.change(id));
    // The balance was checked above, but the debit has the last word. One that is not DONE also
    // drops the edits of the seats before it, so nobody pays for a match that does not start. A
    // free match skips the debit, yet its edits are still opened and committed with the
    // registration.
    if (entry > 0 &&
        edits.back().debit(Currency::COINS, entry, QStringLiteral("match_entry"), QStringLiteral("entry:") + m.id,
                           QJsonObject{{field::MATCH_ID, m.id}}) != Money::DONE) {
      edits.clear();
      for (const QString& seat : group)
        _error_to(seat, err::INSUFFICIENT_COINS, QStringLiteral("Partida não iniciada. Verifica o saldo atual."));
      return nullptr;
    }
  }

  QJsonArray infos;
  for (int i = 0; i < order.size(); ++i) {
    const QString& id = order[i];
    const int arm = arms[static_cast<size_t>(i)];
    // A seated player must leave any table being watched, or that table's messages would keep
    // arriving during this match.
    stop_watching(id);
    // The check at the top has shown that the profile exists, so the pointer is not tested again.
    const QJsonObject* p = store.find(id);
    SeatInfo seat{id, p->value(QStringLiteral("nickname")).toString(), json::integer(*p, QStringLiteral("avatar")),
                  p->value(QStringLiteral("country")).toString()};
    infos.append(QJsonObject{{QStringLiteral("arm"), arm},
                             {QStringLiteral("name"), seat.nickname},
                             {QStringLiteral("is_bot"), json::boolean(*p, QStringLiteral("ai_bot"))},
                             {QStringLiteral("player_id"), id},
                             {QStringLiteral("country"), seat.country},
                             {QStringLiteral("avatar"), seat.avatar},
                             {QStringLiteral("skins"), p->value(QStringLiteral("skins")).toObject()}});
    m.seats.insert(arm, seat);
    m.by_player.insert(id, arm);
  }

  RulesConfig cfg;
  cfg.pieces_per_player = json::integer(settings, QStringLiteral("pieces"), 4);
  cfg.world_loop_enabled = json::boolean(settings, QStringLiteral("world_loop"), cfg.world_loop_enabled);
  // The team setting counts only with four seats; at a table of two or three it is ignored.
  cfg.team_mode = json::boolean(settings, QStringLiteral("team")) && order.size() == 4;
  cfg.turn_time_seconds = turn_s;
  cfg.reconnect_grace_seconds = 120.0;
  m.mm = _factory(_test_seed);
  const QJsonArray start_events = m.mm->setup(cfg, infos, m.id, mode).events_json;

  // Online matches ask to be ranked even without an entry, private ones only when coins are at
  // stake. It is set before the registration, which may change it, and must be read from the match
  // afterwards.
  m.ranked = mode == QLatin1String("online") || (mode == QLatin1String("private") && entry > 0);
  // Registered while the edits are open and before the match is in any map, so a refusal only has
  // to drop the edits; `owned` frees the match on return.
  if (!_hooks->register_match(m)) {
    edits.clear();
    for (const QString& id : order) _error_to(id, err::STORAGE_UNAVAILABLE, QString());
    return nullptr;
  }
  // A registration lost on its way to the disk takes the entries with it.
  for (ProfileEdit& e : edits) e.commit_with_journal();

  // Moving the unique_ptr into the map moves only the ownership. The match stays where it is, so
  // `m` and this pointer remain valid.
  ServerMatch* mp = owned.get();
  _matches.emplace(m.id, std::move(owned));
  for (const QString& id : order) _player_match.insert(id, m.id);
  // The first turn's time runs from the top of this method, not from the announcement, which sends
  // what is left of it. The broadcast time needs a value too, because _on_move measures the
  // sender's speed from it.
  m.reset_deadline(now);
  m.last_broadcast_ms = now;

  // The seats hear of the match once its registration is on disk; a lost one ends it unseen.
  const int players = static_cast<int>(order.size());
  // Copied as plain values, since the config is gone by the time the callback below runs. The
  // callback holds the match's id instead of its address for a like reason: the match may have
  // been removed in between.
  const int pieces = cfg.pieces_per_player;
  const bool world_loop = cfg.world_loop_enabled;
  _hub->store().after_commit([this, id = m.id, order, start_events, players, pieces, world_loop](bool durable) {
    ServerMatch* started = match(id);
    if (!started) return;
    if (!durable) {
      // The store has put the seats back as the start found them, entries included.
      _remove(id);
      // _remove has destroyed the match, so the players come from the captured order and not from
      // its seats.
      for (const QString& pid : order) _error_to(pid, QStringLiteral("storage_unavailable"), QString());
      return;
    }
    _announce_start(*started, start_events, players, pieces, world_loop);
  });
  return mp;
}

// The seats' first word of the match, with the state and deadline as they stand now and not as
// they stood at registration. State, badges and prizes are built once and shared; only the arm
// differs from seat to seat.
void MatchHost::_announce_start(ServerMatch& m, const QJsonArray& start_events, int players, int pieces,
                                bool world_loop) {
  const qint64 now = _now();
  m.announced = true;
  const QJsonObject state = m.mm->state().to_dict();
  const QJsonObject badges = match_badges(m);
  const QJsonObject prizes = prize_table(m);
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) {
    _hub->send_to(it.value().player_id, QJsonObject{{field::TYPE, msg::MATCH_START},
                                                    {field::MATCH_ID, m.id},
                                                    {field::ARM, it.key()},
                                                    {field::MODE, m.mode},
                                                    {field::STATE, state},
                                                    {field::EVENTS, start_events},
                                                    {field::BADGES, badges},
                                                    {field::DEADLINE_IN_MS, m.deadline_in(now)},
                                                    {field::TURN_MS, m.turn_ms},
                                                    {field::ENTRY, m.entry},
                                                    {field::PRIZES, prizes},
                                                    {field::REMATCH_OF, m.rematch_of},
                                                    {field::CONFIG_VERSION, m.config_version},
                                                    {field::RULES_VERSION, m.rules_version},
                                                    {field::COMPETITIVE, m.ranked},
                                                    {field::SEASON_ID, m.season_id}});
    // The entry was debited when the match was made, so the client's balance has to be brought up
    // to date as well.
    _hub->_send_profile(it.value().player_id);
  }
  QJsonArray ids;
  for (const QString& id : m.human_players()) ids.append(id);
  _hub->_analytics(QStringLiteral("match_started"), QJsonObject{{field::MATCH_ID, m.id},
                                                                {QStringLiteral("mode"), m.mode},
                                                                {QStringLiteral("players"), players},
                                                                {QStringLiteral("pieces"), pieces},
                                                                {QStringLiteral("world_loop"), world_loop},
                                                                {QStringLiteral("entry"), m.entry},
                                                                {QStringLiteral("config_version"), m.config_version},
                                                                {QStringLiteral("rules_version"), m.rules_version},
                                                                {QStringLiteral("player_ids"), ids}});
  _hub->_log(
      QStringLiteral("partida %1 iniciada (%2, %3 jogadores, %4 peças)").arg(m.id, m.mode).arg(players).arg(pieces));
  _hooks->on_match_started(m);
}

// Works out the payouts of a sample result, because the table shows what a place earns, not who
// holds it: the first arm stands for the winner, and its partner or the second arm for the other
// paid place. A free match or fewer than two players gives {}.
QJsonObject MatchHost::prize_table(const ServerMatch& m) const {
  QList<int> arms;
  for (const PlayerData& p : m.mm->state().players) arms.append(p.arm);
  if (m.entry <= 0 || arms.size() < 2) return {};
  QJsonArray players;
  for (int a : arms) players.append(a);
  if (m.mm->state().is_team_match()) {
    const int first = arms[0];
    const QList<int> winners{first, m.mm->state().partner_of(first)};
    return QJsonObject{{QStringLiteral("team"), true},
                       {QStringLiteral("first"),
                        static_cast<qint64>(_hub->store().economy().team_payouts(m.entry, arms, winners).value(first))},
                       {QStringLiteral("players"), players}};
  }
  const QMap<int, int64_t> pay = _hub->store().economy().payouts(m.entry, arms, QList<int>{arms[0], arms[1]});
  // With two players the second prize is sent as 0 whatever the payouts hold for that arm; with
  // three or four it is the amount worked out for second place.
  return QJsonObject{{QStringLiteral("team"), false},
                     {QStringLiteral("first"), static_cast<qint64>(pay.value(arms[0]))},
                     {QStringLiteral("second"), arms.size() > 2 ? static_cast<qint64>(pay.value(arms[1])) : qint64{0}},
                     {QStringLiteral("players"), players}};
}

// Keyed by the arm as text, since JSON keys are strings. A seat whose profile is not found gets an
// empty list, so each arm has an entry.
QJsonObject MatchHost::match_badges(const ServerMatch& m) const {
  QJsonObject out;
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) {
    const QJsonObject* p = _hub->store().find(it.value().player_id);
    out.insert(QString::number(it.key()), p ? _hooks->badges(*p) : QJsonArray());
  }
  return out;
}

// ---------------------------------------------------------------- sending

void MatchHost::_send_table(ServerMatch& m, const QJsonObject& msg) {
  _send_table(m, json::compact(msg), [&msg] { return msg; });
}

// One text for the whole table: a state is serialised once, not once a seat.
void MatchHost::_send_table(ServerMatch& m, const QByteArray& text, const std::function<QJsonObject()>& as_object) {
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it)
    _hub->send_text_to(it.value().player_id, text, as_object);
  // Spectators get the very text the seats get, so nothing meant for one seat alone may go into a
  // table message.
  for (auto it = m.spectators.constBegin(); it != m.spectators.constEnd(); ++it)
    _hub->send_text_to(it.key(), text, as_object);
}

// For a player without a connection the error is dropped, not kept for the next sign-in.
void MatchHost::_error_to(const QString& player_id, const QString& code, const QString& message,
                          const QJsonObject& extra) {
  Conn* c = _hub->connection_of(player_id);
  if (c) _hub->_error(*c, code, message, extra);
}

// ---------------------------------------------------------------- requests

// The match messages and their handlers; each request is decoded once, here.
const std::vector<TypeHandler<MatchHost>>& MatchHost::_handlers() {
  // Built on first use and shared. The handlers capture nothing and get the host as an argument,
  // so the table holds no state of any one host. A new request type needs a row here, or handles()
  // will not claim it.
  static const std::vector<TypeHandler<MatchHost>> table = {
      {msg::ROLL_REQUEST,
       [](MatchHost& h, Conn& c, const QJsonObject& m) { h._on_roll(c, RollRequest::from_json(m)); }},
      {msg::MOVE_REQUEST,
       [](MatchHost& h, Conn& c, const QJsonObject& m) { h._on_move(c, MoveRequest::from_json(m)); }},
      {msg::AUTO_MODE,
       [](MatchHost& h, Conn& c, const QJsonObject& m) { h._on_auto(c, AutoModeRequest::from_json(m)); }},
      {msg::LEAVE_MATCH,
       [](MatchHost& h, Conn& c, const QJsonObject& m) { h._on_leave(c, LeaveMatchRequest::from_json(m)); }},
      {msg::REPORT, [](MatchHost& h, Conn& c, const QJsonObject& m) { h._on_report(c, ReportRequest::from_json(m)); }},
      {msg::REMATCH_REQUEST,
       [](MatchHost& h, Conn& c, const QJsonObject& m) { h._on_rematch(c, RematchRequest::from_json(m)); }},
      {msg::LOAD_MATCH_START,
       [](MatchHost& h, Conn& c, const QJsonObject& m) { h._on_load_start(c, LoadMatchStartRequest::from_json(m)); }},
  };
  return table;
}

// The load-test type has a row in the table, but it is claimed only while its config flag is on.
// handle() does not read the flag, so the dispatcher has to ask here first.
bool MatchHost::handles(const QString& type) const {
  if (type == msg::LOAD_MATCH_START) return _hub->config().boolean(QStringLiteral("load_test_matches"), false);
  return find_handler(_handlers(), type) != nullptr;
}

// The dispatcher hands over only signed-in connections.
void MatchHost::handle(Conn& c, const QJsonObject& msg) {
  if (const auto* h = find_handler(_handlers(), msg.value(field::TYPE).toString())) h->run(*this, c, msg);
}

// Finds the match by the id in the request, not by the player map, and then the sender's arm in
// it. An unknown id and a match where the sender has no seat get the same error, with the
// reference sent back. `arm` is written only on success.
ServerMatch* MatchHost::_lookup(Conn& c, const MatchRef& ref, int* arm) {
  ServerMatch* m = match(ref.id);
  const int a = m ? m->arm_of(c.player_id) : -1;
  if (!m || a < 0) {
    _hub->_error(c, err::NO_SUCH_MATCH, QString(), QJsonObject{{field::MATCH_ID, ref.echo()}});
    return nullptr;
  }
  *arm = a;
  return m;
}

// A request without a hash counts as agreeing. A difference is recorded as an incident, but both
// callers go on regardless, so a client that is out of step is still judged by the rules.
bool MatchHost::_state_mismatch(Conn& c, ServerMatch& m, const std::optional<QString>& state_hash) {
  if (!state_hash || *state_hash == m.mm->state_hash()) return false;
  _hub->fair().incident(c.player_id, QStringLiteral("state_mismatch"), m.id);
  return true;
}

void MatchHost::_on_roll(Conn& c, const RollRequest& req) {
  int arm = -1;
  ServerMatch* m = _lookup(c, req.match, &arm);
  if (!m) return;
  const QJsonObject ctx{{field::MATCH_ID, m->id}};
  // Caught here so that it leaves an incident. The other refusals of a roll come from the engine
  // with its own code and leave none.
  if (m->mm->turn_of(arm) == SeatTurn::WAITING) {
    _hub->fair().incident(c.player_id, QStringLiteral("wrong_turn"), m->id);
    _hub->_error(c, err::NOT_YOUR_TURN, QString(), ctx);
    return;
  }
  // Compared before the roll changes the state; afterwards even a client that was in step would
  // seem to differ.
  _state_mismatch(c, *m, req.state_hash);
  const EngineReply r = m->mm->request_roll(arm);
  if (!r.ok) {
    _hub->_error(c, r.error, QString(), ctx);
    return;
  }
  _broadcast_events(*m, r);
}

// Whose turn, which phase and which legal move the request names are the rules'
// answers; the host adds what they cannot know: the dice the sender claims, the
// destination it expects, and the fair-play incidents. Refusals keep this order.
void MatchHost::_on_move(Conn& c, const MoveRequest& req) {
  int arm = -1;
  ServerMatch* m = _lookup(c, req.match, &arm);
  if (!m) return;
  // A refusal: its fair-play incident, then the error to the sender alone.
  const auto refuse = [&](const QString& incident, const QJsonObject& details, const QString& code,
                          const QString& message) {
    _hub->fair().incident(c.player_id, incident, m->id, details);
    _hub->_error(c, code, message, QJsonObject{{field::MATCH_ID, m->id}});
  };
  const SeatTurn turn = m->mm->turn_of(arm);
  if (turn == SeatTurn::WAITING) {
    refuse(QStringLiteral("wrong_turn"), {}, err::NOT_YOUR_TURN, QString());
    return;
  }
  _state_mismatch(c, *m, req.state_hash);
  // The time since the table last got events, which is how long the sender had to see the
  // position. With a broadcast at 5000 and the request at 5180, 180 ms is passed on. It must be
  // read before this move's own broadcast renews the mark, and it is noted even when the move is
  // refused below.
  _hooks->check_speed(c.player_id, m->id, _now() - m->last_broadcast_ms);

  // A reference into the live state, so the dice are read before request_move may change them.
  const std::vector<DieRecord>& dice = m->mm->state().dice;
  const int n = static_cast<int>(dice.size());
  const int die = req.die_index;
  const int die2 = req.die2;
  // A seat that has yet to roll, or has nothing to do, is refused like a wrong index. The range is
  // settled here, before the dice are indexed below.
  if (turn != SeatTurn::MOVE || die < 0 || die >= n) {
    refuse(QStringLiteral("impossible_move"), {{QStringLiteral("reason"), QStringLiteral("bad_die")}},
           err::ILLEGAL_MOVE, QString());
    return;
  }
  // A negative second index means that one die is played, so only an index past the end or a
  // repeat of the first die is refused. With two dice the pairs left are 0 with 1 and 1 with 0.
  if (die2 >= n || die2 == die) {
    refuse(QStringLiteral("impossible_move"), {{QStringLiteral("reason"), QStringLiteral("bad_die2")}},
           err::ILLEGAL_MOVE, QString());
    return;
  }
  // With dice 3 and 5, index 0 alone gives 3 and both together give 8. A claimed value of 0 means
  // the client claims nothing and is not compared.
  const int real = dice[static_cast<size_t>(die)].value + (die2 >= 0 ? dice[static_cast<size_t>(die2)].value : 0);
  if (req.dice_value != 0 && req.dice_value != real) {
    refuse(QStringLiteral("dice_mismatch"),
           {{QStringLiteral("claimed"), req.dice_value}, {QStringLiteral("real"), real}}, err::ILLEGAL_MOVE,
           QStringLiteral("Valor de dado inválido."));
    return;
  }
  const std::optional<MoveSpec> spec = req.spec();
  // The lookup changes nothing, so the destination can be compared before the move is played. An
  // empty target leaves it unchecked; a request that yields no spec is refused like one that
  // matches no legal move.
  const std::optional<QString> to = spec ? m->mm->find_move(*spec) : std::nullopt;
  if (!to || (!req.target.isEmpty() && req.target != *to)) {
    refuse(QStringLiteral("impossible_move"),
           {{QStringLiteral("spec"), req.spec_record()}, {QStringLiteral("target"), req.target}}, err::ILLEGAL_MOVE,
           QStringLiteral("Movimento impossível."));
    return;
  }
  // `to` is set only when `spec` is, so the spec can be dereferenced here. A refusal by the engine
  // at this point is passed on without an incident.
  const EngineReply r = m->mm->request_move(arm, *spec);
  if (!r.ok) {
    _hub->_error(c, r.error, QString(), QJsonObject{{field::MATCH_ID, m->id}});
    return;
  }
  _broadcast_events(*m, r);
}

void MatchHost::_on_auto(Conn& c, const AutoModeRequest& req) {
  int arm = -1;
  ServerMatch* m = _lookup(c, req.match, &arm);
  if (!m || m->finished) return;
  // Every switch adds a log entry, an analytics row and a broadcast: a seat's player gets one per turn.
  const int turn = m->mm->state().turn_number;
  // Drops the request silently when nothing would change or this turn's switch is used up; -1
  // stands for a seat that never switched. A player who turns it on in turn 12 can turn it off
  // only once the turn number has changed.
  if (m->auto_play.contains(arm) == req.on || m->auto_switch_turn.value(arm, -1) == turn) return;
  // Only the player's own switches count. A timeout goes straight to _set_auto, so a player who
  // has not switched in that turn can still take the seat back at once.
  m->auto_switch_turn.insert(arm, turn);
  _set_auto(*m, arm, req.on, QStringLiteral("player"));
}

// Developer load runs only: starts a match of signed-in players once each of them has asked,
// on its own connection, for the same table (players, entry, pieces).
void MatchHost::_on_load_start(Conn& c, const LoadMatchStartRequest& req) {
  // The forwarded origin is the client's to name: only the socket's own peer counts.
  if (!c.ws || !loopback(c.ws->peer_address())) {
    _hub->_error(c, err::UNKNOWN_TYPE);
    return;
  }
  QStringList distinct = req.players;
  distinct.removeDuplicates();
  // Two to four players, none named twice, with the sender among them. The ids are then held to 64
  // characters, as they go into a text kept on the connection.
  bool ok = req.players.size() >= 2 && req.players.size() <= 4 && distinct.size() == req.players.size() &&
            req.players.contains(c.player_id);
  for (const QString& id : req.players) ok = ok && id.size() <= 64;
  if (!ok) {
    _hub->_error(c, err::REJECTED);
    return;
  }
  // Two players with entry 100 and 4 pieces give "A,B|100|4". The order of the names counts: B,A
  // is another table, so each seat has to send the same list.
  c.load_seat_request = req.players.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(req.entry) +
                        QLatin1Char('|') + QString::number(req.pieces);
  // Nobody stakes another's coins: the table waits until every seat has asked for it.
  for (const QString& id : req.players) {
    const Conn* other = _hub->connection_of(id);
    if (!other || other->load_seat_request != c.load_seat_request) return;
  }
  // The loop above found a connection for each id, so none is null here. The requests are cleared
  // before the start, so one agreement makes at most one match.
  for (const QString& id : req.players) _hub->connection_of(id)->load_seat_request.clear();
  const QJsonObject settings{{QStringLiteral("players"), static_cast<int>(req.players.size())},
                             {QStringLiteral("pieces"), req.pieces},
                             {QStringLiteral("world_loop"), false},
                             {QStringLiteral("team"), false}};
  start_match(req.players, settings, QStringLiteral("online"), req.entry);
}

// Expects the profile to be changed already, since it reads the look from the store. The seat, the
// engine and the table are brought in line together, so a later resume shows what the table was
// told.
void MatchHost::cosmetics_changed(const QString& player_id) {
  ServerMatch* m = match_of_player(player_id);
  const QJsonObject* p = _hub->store().find(player_id);
  const int arm = m ? m->arm_of(player_id) : -1;
  if (!m || m->finished || !p || arm < 0) return;
  const QJsonObject skins = p->value(field::SKINS).toObject();
  const int avatar = json::integer(*p, field::AVATAR);
  // The arm was checked above; operator[] would otherwise add an empty seat to the map.
  m->seats[arm].avatar = avatar;
  m->mm->set_cosmetics(arm, skins, avatar);
  _send_table(*m, QJsonObject{{field::TYPE, msg::PLAYER_COSMETICS},
                              {field::MATCH_ID, m->id},
                              {field::ARM, arm},
                              {field::SKINS, skins},
                              {field::AVATAR, avatar}});
}

// ---------------------------------------------------------------- broadcast

void MatchHost::_broadcast_events(ServerMatch& m, const EngineEvents& batch) {
  // An empty batch returns before anything is touched, so it renews neither the deadline nor the
  // pace. For the rest the order matters: the deadline is renewed before the text is written, so
  // the table gets the new one, and the match is finished last, after the table has its final
  // events. Callers must expect the match to be finished on return.
  const QJsonArray& events = batch.events_json;
  if (events.isEmpty()) return;
  const qint64 now = _now();
  bool reset = false;
  bool ended = false;
  for (const RulesEvent& e : batch.events) {
    reset = reset || deadline_event(e.type);
    ended = ended || e.type == EventType::MATCH_END;
  }
  if (reset) m.reset_deadline(now);
  _hooks->note_events(m, events);
  m.last_broadcast_ms = now;
  const bool roll_next = m.mm->state().phase == AWAIT_ROLL;
  // Set at each broadcast, though the tick reads it only when the seat on turn plays
  // automatically. The phase is the one after the batch: by default the next roll waits 1000 ms
  // and anything else 2000 ms.
  m.auto_due_ms = now + (roll_next ? _hub->config().integer(QStringLiteral("auto_roll_delay_ms"), 1000)
                                   : _hub->config().integer(QStringLiteral("auto_move_delay_ms"), 2000));
  const GameState& state = m.mm->state();
  // Written at the first broadcast and reused for the rest, so the config must not change during a
  // match.
  if (m.config_text.isEmpty()) m.config_text = json::compact(state.config->to_dict());
  // Members in sorted key order, as the compact form writes them.
  QByteArray text = "{";
  // A comma goes before each member but the first: until then the text is the lone brace, of size
  // 1.
  const auto member = [&text](const QString& name) {
    if (text.size() > 1) text += ',';
    json::append_compact_string(text, name);
    text += ':';
  };
  member(field::DEADLINE_IN_MS);
  text += QByteArray::number(m.deadline_in(now));
  member(field::EVENTS);
  text += json::compact(events);
  member(field::MATCH_ID);
  json::append_compact_string(text, m.id);
  member(field::STATE);
  text += state.dict_text(m.config_text);
  member(field::TURN_MS);
  text += QByteArray::number(m.turn_ms);
  member(field::TYPE);
  json::append_compact_string(text, msg::EVENTS);
  text += '}';
  // The same message as an object. A member added to the text above has to be added here too, or
  // receivers would get different messages.
  _send_table(m, text, [&] {
    return QJsonObject{{field::TYPE, msg::EVENTS},
                       {field::MATCH_ID, m.id},
                       {field::EVENTS, events},
                       {field::STATE, state.to_dict()},
                       {field::DEADLINE_IN_MS, m.deadline_in(now)},
                       {field::TURN_MS, m.turn_ms}};
  });
  // Counted before _finish, so the captures of the last batch are in the totals when the match is
  // finished.
  for (const RulesEvent& e : batch.events)
    if (e.type == EventType::CAPTURE) m.capture_counts[e.arm] += 1;
  if (ended) _finish(m);
}

// ---------------------------------------------------------------- automatic play

void MatchHost::_set_auto(ServerMatch& m, int arm, bool on, const QString& reason) {
  // Switching to the mode the seat already has does nothing, so no log entry, analytics row or
  // message is repeated.
  if (m.auto_play.contains(arm) == on) return;
  const qint64 now = _now();
  if (on) {
    m.auto_play.insert(arm, true);
    // The pace belongs to the seat on turn: another seat's switch must not delay it.
    if (m.mm->state().current_arm() == arm)
      m.auto_due_ms = now + _hub->config().integer(QStringLiteral("auto_roll_delay_ms"), 1000);
  } else {
    m.auto_play.remove(arm);
    // One fresh deadline per turn, or switching on and off would hold the turn forever.
    const int turn = m.mm->state().turn_number;
    // A seat put on automatic play by a timeout has a deadline already past. Without a fresh one,
    // the next tick would switch it straight back on. The turn is noted per arm, so a second
    // switch-off in the same turn leaves the old deadline running.
    if (m.mm->state().current_arm() == arm && m.auto_off_turn.value(arm, -1) != turn) {
      m.auto_off_turn.insert(arm, turn);
      m.reset_deadline(now);
    }
  }
  m.mm->log(QStringLiteral("AUTO_MODE"),
            QJsonObject{{QStringLiteral("arm"), arm}, {QStringLiteral("on"), on}, {QStringLiteral("reason"), reason}});
  _hub->_analytics(QStringLiteral("auto_mode"), QJsonObject{{field::MATCH_ID, m.id},
                                                            {QStringLiteral("player_id"), m.player_of(arm)},
                                                            {QStringLiteral("on"), on},
                                                            {QStringLiteral("reason"), reason}});
  _send_table(m, QJsonObject{{field::TYPE, msg::AUTO_MODE},
                             {field::MATCH_ID, m.id},
                             {field::ARM, arm},
                             {field::ON, on},
                             {field::REASON, reason},
                             {field::DEADLINE_IN_MS, m.deadline_in(now)},
                             {field::TURN_MS, m.turn_ms}});
}

// Does one step, a roll or a move, for the seat on turn, through the same engine calls a player's
// request uses. A whole turn therefore takes several ticks, spaced by the due time that each
// broadcast sets. Without a legal move, or when the engine refuses, nothing is sent and that due
// time stays as it was.
void MatchHost::_auto_act(ServerMatch& m) {
  const GameState& s = m.mm->state();
  const int cur = s.current_arm();
  EngineReply r;
  if (s.phase == AWAIT_ROLL) {
    r = m.mm->request_roll(cur);
  } else if (s.phase == AWAIT_MOVE) {
    const std::optional<MoveSpec> spec = m.mm->random_move();
    if (!spec) return;
    r = m.mm->request_move(cur, *spec);
  } else {
    return;
  }
  if (r.ok) _broadcast_events(m, r);
}

// ---------------------------------------------------------------- tick

void MatchHost::tick(double delta) {
  (void)delta;
  // Deadlines are compared with the clock, so the length of the frame plays no part.
  _tick_matches();
}

namespace {
// Whether the tick has anything to do at this table now; asked of every match each frame,
// so the rest of the step only looks up the few that are due.
bool tick_due(const ServerMatch& m, qint64 now, double window_s) {
  // A finished match is due only for removal: no settlement may be pending and the rematch window
  // must have passed. Finished at 10000 with a window of 60 s, it is due from 70001.
  if (m.finished) return m.pending_settlement.empty() && static_cast<double>(now - m.finished_ms) > window_s * 1000.0;
  const GameState& s = m.mm->state();
  // A held seat makes the table due each frame, because its grace time can run out while another
  // seat is on turn.
  if (s.phase == MATCH_OVER || !m.disconnected_since.isEmpty()) return true;
  const int cur = s.current_arm();
  if (cur < 0) return false;
  // On automatic play the turn deadline is not looked at, only the pace.
  return m.auto_play.contains(cur) ? now >= m.auto_due_ms : now > m.deadline_ms;
}
}  // namespace

void MatchHost::_tick_matches() {
  const double window_s = _hub->config().real(QStringLiteral("rematch_window_seconds"), 60.0);
  // The due ids are gathered first because the work below can erase matches, which would break a
  // loop over the map itself. Each is looked up again for the same reason.
  std::vector<QString> ids;
  const qint64 at = _now();
  for (const auto& [id, m] : _matches)
    if (tick_due(*m, at, window_s)) ids.push_back(id);
  for (const QString& id : ids) {
    ServerMatch* m = match(id);
    if (!m) continue;
    const qint64 now = _now();
    // The rules have ended the match but it is not finished yet, so finishing is tried again each
    // frame unless settle_waiting is set.
    if (!m->finished && m->mm->state().phase == MATCH_OVER) {
      if (!m->settle_waiting) _finish(*m);
      continue;
    }
    if (m->finished) {
      // Tested again because a match can be gathered for another reason and be finished by the
      // time its turn comes.
      if (m->pending_settlement.empty() && static_cast<double>(now - m->finished_ms) > window_s * 1000.0) _remove(id);
      continue;
    }
    // A copy of the keys, since the loop removes entries from the map it goes through.
    const QList<int> held = m->disconnected_since.keys();
    for (int arm : held) {
      // With a grace of 120000 ms the seat is still held at exactly 120000 and given up at 120001.
      if (now - m->disconnected_since.value(arm) <= m->grace_ms) continue;
      // Removed before the rules are told, so one absence is given up only once.
      m->disconnected_since.remove(arm);
      const QString pid = m->player_of(arm);
      _hub->_log(QStringLiteral("%1 abandonou a partida %2 (sem reconexão)").arg(pid, m->id));
      _hub->_analytics(QStringLiteral("match_abandoned"),
                       QJsonObject{{field::MATCH_ID, m->id},
                                   {QStringLiteral("player_id"), pid},
                                   {QStringLiteral("reason"), QStringLiteral("disconnect")}});
      _broadcast_events(*m, m->mm->abandon(arm, QStringLiteral("disconnect")));
      // Drops the player's mapping so that another match can take the player while the rest of
      // this table plays on.
      free_player(*m, pid);
      // Broadcasting the abandonment may have finished the match; the remaining held seats are
      // then left alone.
      if (m->finished) break;
    }
    // Asked again because giving up a seat may have ended the match, whether or not it could be
    // finished yet. The seat on turn is also read only after this, as an abandonment may pass the
    // turn.
    if (m->finished || m->mm->state().phase == MATCH_OVER) continue;
    const int cur = m->mm->state().current_arm();
    if (cur < 0) continue;
    if (m->auto_play.contains(cur)) {
      if (now >= m->auto_due_ms) _auto_act(*m);
    } else if (now > m->deadline_ms) {
      // Out of time: the seat goes on automatic play and takes its first step at once, without
      // waiting for the pace that _set_auto has just set. Later steps are paced, and the seat
      // stays automatic in later turns until it is switched off.
      _set_auto(*m, cur, true, QStringLiteral("timeout"));
      _auto_act(*m);
    }
  }
}

// Does nothing for an unknown id. The erase comes near the end because it destroys the match,
// which the steps before it still read.
void MatchHost::_remove(const QString& id) {
  ServerMatch* m = match(id);
  if (!m) return;
  for (auto it = watching.begin(); it != watching.end();) {
    if (it.value() == id) {
      _hub->send_to(it.key(), QJsonObject{{field::TYPE, msg::WATCH_ENDED}, {field::MATCH_ID, id}});
      // erase returns the entry after the removed one, so the iterator is advanced by hand only in
      // the other branch.
      it = watching.erase(it);
    } else {
      ++it;
    }
  }
  for (const QString& pid : m->human_players()) free_player(*m, pid);
  _hub->fair().forget_match(id);
  _matches.erase(id);
  ++_removals;
}

// The link is kept on both sides, in `watching` and in the match's spectators, and both ends are
// cut here. The match may be gone already, in which case only the player's entry is left to drop.
void MatchHost::stop_watching(const QString& player_id) {
  const auto it = watching.find(player_id);
  if (it == watching.end()) return;
  if (ServerMatch* m = match(it.value())) m->spectators.remove(player_id);
  watching.erase(it);
}

// Drops the mapping only while it still names this match. A player who left and was seated
// elsewhere must not lose the newer mapping when the old match is removed.
void MatchHost::free_player(ServerMatch& m, const QString& player_id) {
  const auto it = _player_match.find(player_id);
  if (it != _player_match.end() && it.value() == m.id) _player_match.erase(it);
}

// ---------------------------------------------------------------- connections

void MatchHost::player_disconnected(const QString& player_id) {
  ServerMatch* m = match_of_player(player_id);
  if (!m || m->finished || m->mm->state().phase == MATCH_OVER) return;
  const int arm = m->arm_of(player_id);
  const PlayerData* p = m->mm->state().player_by_arm(arm);
  // A seat that already has its final rank or has abandoned is not held, since the match no longer
  // waits for it.
  if (!p || p->rank != 0 || p->abandoned) return;
  // The grace time counts from here. The tick gives the seat up once it has run out, and a sign-in
  // before that removes the entry.
  m->disconnected_since.insert(arm, _now());
  _hooks->register_disconnect(player_id, m->id);
  _broadcast_events(*m, m->mm->set_connection(arm, RECONNECTING));
  _hub->_analytics(QStringLiteral("disconnect"),
                   QJsonObject{{field::MATCH_ID, m->id}, {QStringLiteral("player_id"), player_id}});
  _hub->_log(QStringLiteral("%1 desligou-se da partida %2 (lugar guardado)").arg(player_id, m->id));
}

void MatchHost::player_logged_in(Conn& c) {
  ServerMatch* m = match_of_player(c.player_id);
  if (!m || m->finished) return;
  const int arm = m->arm_of(c.player_id);
  m->disconnected_since.remove(arm);
  // The engine is told first, so the resumed state already shows the seat as connected. The resume
  // then goes out before the broadcast, so the returning client has the whole state before it gets
  // events that build on it. Automatic play is not switched off here; the resume tells the client
  // which seats are on it.
  const EngineEvents events = m->mm->set_connection(arm, CONNECTED);
  send_resume(c, *m);
  _broadcast_events(*m, events);
  _hub->count_reconnect();
  _hub->_analytics(QStringLiteral("reconnect"),
                   QJsonObject{{field::MATCH_ID, m->id}, {QStringLiteral("player_id"), c.player_id}});
  _hub->_log(QStringLiteral("%1 reconectou-se à partida %2").arg(c.player_id, m->id));
}

// Lets a client set up the table from nothing. It carries no events, as the state already holds
// their outcome, but adds what may have built up since the start: the seats on automatic play and
// the gifts.
void MatchHost::send_resume(Conn& c, const ServerMatch& m) {
  const qint64 now = _now();
  _hub->_send(c, QJsonObject{{field::TYPE, msg::MATCH_RESUME},
                             {field::MATCH_ID, m.id},
                             {field::ARM, m.arm_of(c.player_id)},
                             {field::MODE, m.mode},
                             {field::STATE, m.mm->state().to_dict()},
                             {field::BADGES, match_badges(m)},
                             {field::DEADLINE_IN_MS, m.deadline_in(now)},
                             {field::TURN_MS, m.turn_ms},
                             {field::AUTO, m.auto_dict()},
                             {field::GIFTS, m.gifts},
                             {field::ENTRY, m.entry},
                             {field::PRIZES, prize_table(m)}});
}

// Rank 0 means the seat has no final place yet. A player who has one is no longer seated in this
// sense, even while the others play on, and neither is one whose mapping was dropped.
bool MatchHost::player_seated(const QString& player_id) const {
  const ServerMatch* m = match_of_player(player_id);
  if (!m || m->finished) return false;
  const PlayerData* p = m->mm->state().player_by_arm(m->arm_of(player_id));
  return p && p->rank == 0;
}

// Finished matches stay in the map for at least the rematch window, so the map's size would count
// too many.
int MatchHost::matches_active() const {
  int n = 0;
  for (const auto& [id, m] : _matches) n += m->finished ? 0 : 1;
  return n;
}

// Adds to the set without clearing it, so a caller can collect ids from several sources. It goes
// by the mapping alone, so players of a finished match count until they are freed.
void MatchHost::players_in_matches(QSet<QString>* ids) const {
  for (auto it = _player_match.cbegin(); it != _player_match.cend(); ++it) ids->insert(it.key());
}

}  // namespace zbk::server
