/*
 * Builds the state of one match, reads and writes it, and answers questions about it. A state
 * comes either from a list of arms or from a dictionary, and both routes finish by indexing the
 * pieces so that lookups by id can go straight to them. The dictionary route checks each part
 * against those read before it and yields a state only if no fault was recorded. Going out, a
 * state becomes a JSON object or text written by hand in the same key order, and a reduced form of
 * that text feeds the MD5 digest. The team queries build on one another to settle which arm's
 * pieces a turn moves.
 */
#include "core/game_state.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <algorithm>

#include "core/board_definition.h"
#include "core/canonical_json.h"
#include "core/json_util.h"
#include "core/player_skins.h"

namespace zbk {

// Entries sit at the position of their enum value (PRISONER is 2, so entry 2), and the two lists
// below follow Phase and Conn in the same way. A new enumerator needs its name at the matching
// place.
const QStringList PIECE_STATE_NAMES = {"OUTSIDE", "ACTIVE", "PRISONER", "HOME_PATH", "FINISHED"};
const QStringList PHASE_NAMES = {"WAITING", "AWAIT_ROLL", "AWAIT_MOVE", "MATCH_OVER"};
const QStringList CONN_NAMES = {"CONNECTED", "RECONNECTING", "DISCONNECTED", "ABANDONED"};

namespace {
QJsonArray int_array(const std::vector<int>& v) {
  QJsonArray a;
  for (const int x : v) a.append(x);
  return a;
}
bool contains(const std::vector<int>& v, int x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
}  // namespace

// QJsonObject keeps its keys sorted, so the order here is free. StateWriter spells out the same
// members by hand: a key added here must be added there too, or the two texts part.
QJsonObject PieceData::to_dict() const {
  return QJsonObject{{"id", id},
                     {"owner", owner},
                     {"index", index},
                     {"state", state},
                     {"progress", progress},
                     {"home_index", home_index},
                     {"world_laps", world_laps},
                     {"captor", captor},
                     {"arrived", arrived}};
}

QJsonObject PlayerData::to_dict() const {
  return QJsonObject{
      {"arm", arm},       {"name", name}, {"is_bot", is_bot},       {"player_id", player_id},   {"country", country},
      {"avatar", avatar}, {"rank", rank}, {"abandoned", abandoned}, {"connection", connection}, {"timeouts", timeouts},
      {"skins", skins}};
}

QJsonObject DieRecord::to_dict() const {
  QJsonObject d{{"value", value}, {"used", used}};
  // Written only when set, so an ordinary die has just two members. StateWriter leaves the flags
  // out by the same rule, and from_dict accepts dice without them.
  if (bonus) d.insert("bonus", true);
  if (forfeit) d.insert("forfeit", true);
  return d;
}

GameState GameState::create(std::shared_ptr<RulesConfig> config, const std::vector<int>& arms, const QStringList& names,
                            const std::vector<bool>& bots) {
  GameState s;
  // A null configuration is replaced by the default rules, so the rest of the code can dereference
  // config without a check.
  s.config = config ? std::move(config) : std::make_shared<RulesConfig>();
  // The original position is kept because names and bots are matched to arms as passed, before
  // sorting. With arms {2, 0} and names {"A", "B"}, arm 0 takes seat 0 and is still called "B".
  std::vector<std::pair<int, int>> order;  // arm, position in `arms`
  for (size_t i = 0; i < arms.size(); ++i) {
    const int arm = arms[i];
    // Arms off the board are dropped silently, and of a repeated arm the first entry wins, so
    // there can be fewer players than arms passed in.
    if (arm < 0 || arm >= BoardDefinition::ARMS) continue;
    if (std::any_of(order.begin(), order.end(), [arm](const auto& o) { return o.first == arm; })) continue;
    order.emplace_back(arm, static_cast<int>(i));
  }
  // Arms are unique by now, so the pairs sort by arm alone. from_dict refuses seats that are not
  // in ascending order, so a state built unsorted could not be read back.
  std::sort(order.begin(), order.end());
  // Ids are arm * 4 + index, so no arm may hold more than four pieces.
  const int count = std::clamp(s.config->pieces_per_player, 0, 4);
  for (const auto& [arm, i] : order) {
    PlayerData p;
    p.arm = arm;
    // Both lists may be shorter than `arms`: a missing name becomes a default numbered from 1, a
    // missing bot flag means a human.
    p.name = i < names.size() ? names[i] : QStringLiteral("Jogador %1").arg(arm + 1);
    p.is_bot = static_cast<size_t>(i) < bots.size() ? bots[i] : false;
    s.players.push_back(std::move(p));
    for (int k = 0; k < count; ++k) {
      PieceData piece;
      // Arm 2 holds ids 8 to 11. As arms ascend, so do the ids across the whole vector, which
      // from_dict also requires.
      piece.id = arm * 4 + k;
      piece.owner = arm;
      piece.index = k;
      s.pieces.push_back(piece);
    }
  }
  // Must come after the last push_back, since the index records positions in the finished vector.
  s.index_pieces();
  return s;
}

// Stores positions rather than pointers, so a copied state has an index that is valid for its own
// pieces. An id outside 0..15 gets no entry and is found by the scan in piece().
void GameState::index_pieces() {
  _pos_of_id = no_positions();
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int id = pieces[i].id;
    if (id >= 0 && id < MAX_PIECES) _pos_of_id[id] = static_cast<signed char>(i);
  }
}

QJsonObject GameState::to_dict() const {
  QJsonArray ps, pcs, ds;
  for (const PlayerData& p : players) ps.append(p.to_dict());
  for (const PieceData& p : pieces) pcs.append(p.to_dict());
  for (const DieRecord& d : dice) ds.append(d.to_dict());
  return QJsonObject{{"config", config->to_dict()},
                     {"players", ps},
                     {"pieces", pcs},
                     {"current", current},
                     {"phase", phase},
                     {"dice", ds},
                     {"roll_size", roll_size},
                     {"roll_is_double", roll_is_double},
                     {"roll_is_double_six", roll_is_double_six},
                     {"pending_rerolls", int_array(pending_rerolls)},
                     {"bonus_chain", bonus_chain},
                     {"turn_number", turn_number},
                     {"placements", int_array(placements)},
                     {"winner_arm", winner_arm},
                     {"entered_arms", int_array(entered_arms)},
                     {"passed_starts", int_array(passed_starts)}};
}

// ---- reading a dictionary -------------------------------------------------

namespace {
// Collects the first fault; every read after it is harmless.
class Reader {
 public:
  QString error;
  bool ok() const { return error.isEmpty(); }
  // The first reason is kept because later faults may be mere echoes: a missing arm reads as 0 and
  // could then also fail the ordering check.
  void fail(const QString& why) {
    if (error.isEmpty()) error = why;
  }

  bool has(const QJsonObject& o, const char* key, const QString& where) {
    if (o.contains(QLatin1String(key))) return true;
    fail(QStringLiteral("missing_key: %1%2").arg(where, QLatin1String(key)));
    return false;
  }
  // Reads a number or a boolean and checks it against the inclusive range lo..hi. Every fault is
  // recorded and yields `def`, which is itself not range-checked; a missing optional key yields
  // `def` without a fault.
  int integer(const QJsonObject& o, const char* key, const QString& where, int lo, int hi, bool required = true,
              int def = 0) {
    const QJsonValue v = o.value(QLatin1String(key));
    // An explicit null is not undefined, so even for an optional key it goes on to the type check
    // and is refused.
    if (v.isUndefined() && !required) return def;
    if (!has(o, key, where)) return def;
    if (!v.isDouble() && !v.isBool()) {
      fail(QStringLiteral("bad_type: %1%2").arg(where, QLatin1String(key)));
      return def;
    }
    // Compared as 64 bits, so a number too large for int is refused here instead of being cut down
    // to one that fits.
    const int64_t n = json::to_i64(v, def);
    if (n < lo || n > hi) {
      fail(QStringLiteral("out_of_range: %1%2").arg(where, QLatin1String(key)));
      return def;
    }
    return static_cast<int>(n);
  }
  bool boolean(const QJsonObject& o, const char* key, const QString& where) {
    if (!has(o, key, where)) return false;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() && !v.isBool()) {
      fail(QStringLiteral("bad_type: %1%2").arg(where, QLatin1String(key)));
      return false;
    }
    return json::to_bool(v);
  }
  QString string(const QJsonObject& o, const char* key, const QString& where, bool required) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
      // Called for its side effect: the key is known to be absent, and has() records the fault
      // with its path.
      if (required) has(o, key, where);
      return QString();
    }
    if (!v.isString()) {
      fail(QStringLiteral("bad_type: %1%2").arg(where, QLatin1String(key)));
      return QString();
    }
    return v.toString();
  }
  QJsonArray array(const QJsonObject& o, const char* key, bool required) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
      if (required) has(o, key, QString());
      return {};
    }
    // After this fault toArray() gives an empty array, so the caller's loop has nothing to visit.
    if (!v.isArray()) fail(QStringLiteral("bad_type: %1").arg(QLatin1String(key)));
    return v.toArray();
  }
  // A list of distinct values in [lo, hi].
  std::vector<int> int_list(const QJsonObject& o, const char* key, int lo, int hi, bool required, bool distinct,
                            int max_len) {
    std::vector<int> out;
    const QJsonArray a = array(o, key, required);
    // An overlong list is not walked: the ok() test at the top of the loop stops it before the
    // first element, as it does after a fault in any earlier key.
    if (a.size() > max_len) fail(QStringLiteral("out_of_range: %1").arg(QLatin1String(key)));
    for (const QJsonValue& v : a) {
      if (!ok()) break;
      if (!v.isDouble()) {
        fail(QStringLiteral("bad_type: %1").arg(QLatin1String(key)));
        break;
      }
      const int64_t n = json::to_i64(v);
      // The range test comes first so that the cast for the duplicate search sees a value that
      // fits an int. Duplicates are refused only when `distinct` is set.
      if (n < lo || n > hi || (distinct && contains(out, static_cast<int>(n)))) {
        fail(QStringLiteral("out_of_range: %1").arg(QLatin1String(key)));
        break;
      }
      out.push_back(static_cast<int>(n));
    }
    return out;
  }
};

// Half the span of a positive int, so a counter accepted at this limit can still be counted up
// without overflow.
constexpr int BIG = 1 << 30;
constexpr int MAX_PROGRESS = 1 << 20;
constexpr int MAX_BONUS_DIE = 1 << 16;
}  // namespace

// Reads configuration, then players, then pieces, because each is checked against the ones before:
// a piece needs its owner seated and its index within the configured count. Everything goes into a
// local state, so a refused dictionary leaves the caller with nothing but the reason.
std::optional<GameState> GameState::from_dict(const QJsonObject& d, QString* error) {
  Reader r;
  GameState s;
  const QJsonValue cfg = d.value("config");
  if (!cfg.isObject()) r.fail(QStringLiteral("missing_key: config"));
  // If config was not an object, toObject() gives an empty one. Reading goes on with a usable
  // configuration, though the recorded fault already settles the result.
  s.config = std::make_shared<RulesConfig>(RulesConfig::from_dict(cfg.toObject()));
  const RulesConfig& c = *s.config;
  // Stricter than create(), which also lets a count of 0 through. The upper limit comes from the
  // id scheme, which has four ids per arm.
  if (c.pieces_per_player < 1 || c.pieces_per_player > 4) r.fail("out_of_range: config.pieces_per_player");
  if (c.double_six_policy < 0 || c.double_six_policy > 1) r.fail("out_of_range: config.double_six_policy");
  // A bonus die is walked step by step: a huge one from an edited file must not stall the rules.
  if (c.capture_bonus_steps > MAX_BONUS_STEPS) r.fail("out_of_range: config.capture_bonus_steps");
  if (c.finish_bonus_steps > MAX_BONUS_STEPS) r.fail("out_of_range: config.finish_bonus_steps");

  const QJsonArray players = r.array(d, "players", true);
  if (players.size() > BoardDefinition::ARMS) r.fail("out_of_range: players");
  for (qsizetype i = 0; i < players.size() && r.ok(); ++i) {
    if (!players[i].isObject()) {
      r.fail("bad_type: players");
      break;
    }
    const QJsonObject o = players[i].toObject();
    const QString at = QStringLiteral("players[%1].").arg(i);
    PlayerData p;
    p.arm = r.integer(o, "arm", at, 0, BoardDefinition::ARMS - 1);
    // Strictly ascending arms rule out duplicates and give the seat order create() makes: arms 0,
    // 2, 1 fail at players[2].
    if (!s.players.empty() && p.arm <= s.players.back().arm) r.fail(QStringLiteral("out_of_range: %1arm").arg(at));
    p.name = r.string(o, "name", at, true);
    p.is_bot = r.boolean(o, "is_bot", at);
    p.player_id = r.string(o, "player_id", at, false);
    p.country = r.string(o, "country", at, false);
    p.avatar = r.integer(o, "avatar", at, -BIG, BIG, false);
    p.rank = r.integer(o, "rank", at, 0, BoardDefinition::ARMS);
    p.abandoned = r.boolean(o, "abandoned", at);
    p.connection = r.integer(o, "connection", at, CONNECTED, ABANDONED, false);
    p.timeouts = r.integer(o, "timeouts", at, 0, BIG, false);
    // Cosmetic data does not invalidate a match: a missing or wrongly typed value leaves the skins
    // empty, and an object goes through PlayerSkins::clean before it is kept.
    const QJsonValue skins = o.value("skins");
    if (skins.isObject()) p.skins = PlayerSkins::clean(skins.toObject());
    s.players.push_back(std::move(p));
  }

  const QJsonArray pieces = r.array(d, "pieces", true);
  if (pieces.size() > MAX_PIECES) r.fail("out_of_range: pieces");
  for (qsizetype i = 0; i < pieces.size() && r.ok(); ++i) {
    if (!pieces[i].isObject()) {
      r.fail("bad_type: pieces");
      break;
    }
    const QJsonObject o = pieces[i].toObject();
    const QString at = QStringLiteral("pieces[%1].").arg(i);
    PieceData p;
    p.id = r.integer(o, "id", at, 0, MAX_PIECES - 1);
    p.owner = r.integer(o, "owner", at, 0, BoardDefinition::ARMS - 1);
    p.index = r.integer(o, "index", at, 0, 3);
    p.state = r.integer(o, "state", at, OUTSIDE, FINISHED);
    // Bounded so that walking a bonus die from any accepted state cannot overflow.
    p.progress = r.integer(o, "progress", at, 0, MAX_PROGRESS);
    p.home_index = r.integer(o, "home_index", at, 0, BoardDefinition::HOME_LEN);
    p.world_laps = r.integer(o, "world_laps", at, 0, MAX_PROGRESS);
    p.captor = r.integer(o, "captor", at, -1, BoardDefinition::ARMS - 1);
    p.arrived = r.integer(o, "arrived", at, -BIG, BIG, false);
    // After a fault some fields hold defaults, so the cross-checks below would be judging values
    // that were never read.
    if (!r.ok()) break;
    // The id is redundant but must agree: owner 1 with index 2 can only be id 6. Since pieces_of()
    // goes by owner and piece() by id, a mismatch would make them disagree.
    if (p.id != p.owner * 4 + p.index) r.fail(QStringLiteral("out_of_range: %1id").arg(at));
    if (!s.pieces.empty() && p.id <= s.pieces.back().id) r.fail(QStringLiteral("out_of_range: %1id").arg(at));
    if (std::none_of(s.players.begin(), s.players.end(), [&](const PlayerData& pl) { return pl.arm == p.owner; }))
      r.fail(QStringLiteral("out_of_range: %1owner").arg(at));
    // With unique ascending ids, seated owners and indices below the count, the total checked
    // after the loop is enough to prove that no arm lacks a piece.
    if (p.index >= c.pieces_per_player) r.fail(QStringLiteral("out_of_range: %1index").arg(at));
    // The last cell, HOME_LEN, belongs to FINISHED pieces, so a piece still on the home path
    // stands on 1 to HOME_LEN - 1.
    if (p.state == HOME_PATH && (p.home_index < 1 || p.home_index >= BoardDefinition::HOME_LEN))
      r.fail(QStringLiteral("out_of_range: %1home_index").arg(at));
    // A prisoner is held by another seated arm; any other captor could never release it.
    if (p.state == PRISONER &&
        (p.captor < 0 || p.captor == p.owner ||
         std::none_of(s.players.begin(), s.players.end(), [&](const PlayerData& pl) { return pl.arm == p.captor; })))
      r.fail(QStringLiteral("out_of_range: %1captor").arg(at));
    s.pieces.push_back(p);
  }
  // Every seated arm holds exactly its configured pieces.
  if (r.ok() && s.pieces.size() != s.players.size() * static_cast<size_t>(c.pieces_per_player))
    r.fail("out_of_range: pieces");

  const int seats = static_cast<int>(s.players.size());
  // With no players the only value accepted is 0, and current_player() then returns null.
  s.current = r.integer(d, "current", QString(), 0, std::max(seats - 1, 0));
  s.phase = r.integer(d, "phase", QString(), WAITING, MATCH_OVER);
  // The largest value any die may have: bonus steps of 10 and 20 give 20, while steps below 6
  // still leave room for a rolled 6.
  const int max_die = std::min(std::max({6, c.capture_bonus_steps, c.finish_bonus_steps}), MAX_BONUS_DIE);
  const QJsonArray dice = r.array(d, "dice", true);
  if (dice.size() > 256) r.fail("out_of_range: dice");
  for (qsizetype i = 0; i < dice.size() && r.ok(); ++i) {
    if (!dice[i].isObject()) {
      r.fail("bad_type: dice");
      break;
    }
    const QJsonObject o = dice[i].toObject();
    const QString at = QStringLiteral("dice[%1].").arg(i);
    DieRecord die;
    die.value = r.integer(o, "value", at, 1, max_die);
    die.used = r.boolean(o, "used", at);
    // Not read through r.boolean, which would report a missing key: the written form leaves these
    // flags out when they are false.
    die.bonus = json::to_bool(o.value("bonus"));
    die.forfeit = json::to_bool(o.value("forfeit"));
    // The wider limit is for bonus dice; a rolled die stays within 1..6.
    if (!die.bonus && die.value > 6) r.fail(QStringLiteral("out_of_range: %1value").arg(at));
    s.dice.push_back(die);
  }
  s.roll_size = r.integer(d, "roll_size", QString(), 1, 2);
  s.roll_is_double = r.boolean(d, "roll_is_double", QString());
  s.roll_is_double_six = r.boolean(d, "roll_is_double_six", QString());
  // Repeats are allowed here, unlike in the lists of arms below, since the same roll size may be
  // waiting more than once.
  s.pending_rerolls = r.int_list(d, "pending_rerolls", 1, 2, true, false, 256);
  s.bonus_chain = r.integer(d, "bonus_chain", QString(), 0, BIG);
  s.turn_number = r.integer(d, "turn_number", QString(), 0, BIG);
  s.placements = r.int_list(d, "placements", 0, BoardDefinition::ARMS - 1, true, true, BoardDefinition::ARMS);
  s.winner_arm = r.integer(d, "winner_arm", QString(), -1, BoardDefinition::ARMS - 1);
  // This list and the next are optional: a dictionary without them reads as empty lists.
  s.entered_arms = r.int_list(d, "entered_arms", 0, BoardDefinition::ARMS - 1, false, true, BoardDefinition::ARMS);
  s.passed_starts = r.int_list(d, "passed_starts", 0, BoardDefinition::ARMS - 1, false, true, BoardDefinition::ARMS);
  for (const int arm : s.placements)
    if (s.seat_of_arm(arm) < 0) r.fail("out_of_range: placements");

  if (!r.ok()) {
    if (error) *error = r.error;
    return std::nullopt;
  }
  // Done last, when the pieces are final and known to have ids within the index.
  s.index_pieces();
  if (error) error->clear();
  return s;
}

// ---- text and digest ---------------------------------------------------------

namespace {

// The one writer of the dictionary form as text: members in code-point order
// of their keys, no whitespace. The digest's form leaves out what changes
// mid-match without the match changing (avatar, connection, time-outs, skins)
// and escapes texts canonically; the other form is byte for byte what
// compacting to_dict() gives. The golden digests of the tests and the
// broadcast's comparison with the compact form freeze both.
class StateWriter {
 public:
  StateWriter(QByteArray& out, bool digest) : _out(out), _digest(digest) {}

  // Inserts `config_text` verbatim, so the caller must pass it in the matching form: compact for
  // the dictionary text, canonical for the digest. Keys are ordered by hand, for example
  // roll_is_double, roll_is_double_six, roll_size; a new member has to go in at its sorted place.
  void write(const GameState& s, const QByteArray& config_text) {
    raw("{\"bonus_chain\":");
    num(s.bonus_chain);
    raw(",\"config\":");
    _out.append(config_text);
    raw(",\"current\":");
    num(s.current);
    raw(",\"dice\":[");
    for (size_t i = 0; i < s.dice.size(); ++i) {
      const DieRecord& d = s.dice[i];
      if (i) _out.append(',');
      _out.append('{');
      // Both flags can end in a comma because "used", which sorts after them, is always written.
      if (d.bonus) raw("\"bonus\":true,");
      if (d.forfeit) raw("\"forfeit\":true,");
      raw("\"used\":");
      flag(d.used);
      raw(",\"value\":");
      num(d.value);
      _out.append('}');
    }
    raw("],\"entered_arms\":");
    canonical::append_int_list(_out, s.entered_arms);
    raw(",\"passed_starts\":");
    canonical::append_int_list(_out, s.passed_starts);
    raw(",\"pending_rerolls\":");
    canonical::append_int_list(_out, s.pending_rerolls);
    raw(",\"phase\":");
    num(s.phase);
    raw(",\"pieces\":[");
    for (size_t i = 0; i < s.pieces.size(); ++i) {
      const PieceData& p = s.pieces[i];
      if (i) _out.append(',');
      raw("{\"arrived\":");
      num(p.arrived);
      raw(",\"captor\":");
      num(p.captor);
      raw(",\"home_index\":");
      num(p.home_index);
      raw(",\"id\":");
      num(p.id);
      raw(",\"index\":");
      num(p.index);
      raw(",\"owner\":");
      num(p.owner);
      raw(",\"progress\":");
      num(p.progress);
      raw(",\"state\":");
      num(p.state);
      raw(",\"world_laps\":");
      num(p.world_laps);
      _out.append('}');
    }
    raw("],\"placements\":");
    canonical::append_int_list(_out, s.placements);
    raw(",\"players\":[");
    for (size_t i = 0; i < s.players.size(); ++i) {
      const PlayerData& p = s.players[i];
      if (i) _out.append(',');
      raw("{\"abandoned\":");
      flag(p.abandoned);
      raw(",\"arm\":");
      num(p.arm);
      // Skipped in two separate blocks because avatar and connection sort before country, while
      // skins and timeouts sort after rank.
      if (!_digest) {
        raw(",\"avatar\":");
        num(p.avatar);
        raw(",\"connection\":");
        num(p.connection);
      }
      raw(",\"country\":");
      text(p.country);
      raw(",\"is_bot\":");
      flag(p.is_bot);
      raw(",\"name\":");
      text(p.name);
      raw(",\"player_id\":");
      text(p.player_id);
      raw(",\"rank\":");
      num(p.rank);
      if (!_digest) {
        raw(",\"skins\":");
        _out.append(json::compact(p.skins));
        raw(",\"timeouts\":");
        num(p.timeouts);
      }
      _out.append('}');
    }
    raw("],\"roll_is_double\":");
    flag(s.roll_is_double);
    raw(",\"roll_is_double_six\":");
    flag(s.roll_is_double_six);
    raw(",\"roll_size\":");
    num(s.roll_size);
    raw(",\"turn_number\":");
    num(s.turn_number);
    raw(",\"winner_arm\":");
    num(s.winner_arm);
    _out.append('}');
  }

 private:
  template <size_t N>
  void raw(const char (&literal)[N]) {
    // N counts the closing zero byte of the literal, which must not reach the text: "true" has N =
    // 5 and appends 4 bytes.
    _out.append(literal, static_cast<qsizetype>(N - 1));
  }
  void num(int v) { canonical::append_int(_out, v); }
  void flag(bool v) {
    if (v)
      raw("true");
    else
      raw("false");
  }
  void text(const QString& v) {
    if (_digest)
      canonical::append_string(_out, v);
    else
      json::append_compact_string(_out, v);
  }

  QByteArray& _out;
  const bool _digest;
};

}  // namespace

QByteArray GameState::dict_text(const QByteArray& config_text) const {
  QByteArray out;
  // A starting size to spare regrowth, not a limit; the array grows if the match needs more.
  out.reserve(3072 + config_text.size());
  StateWriter(out, false).write(*this, config_text);
  return out;
}

QByteArray GameState::hash_text() const {
  QByteArray out;
  out.reserve(4096);
  // The configuration is part of the digest, so two states with equal pieces but different rules
  // texts do not share a hash text.
  StateWriter(out, true).write(*this, config->canonical_text());
  return out;
}

QString GameState::state_hash() const {
  return QString::fromLatin1(QCryptographicHash::hash(hash_text(), QCryptographicHash::Md5).toHex());
}

// ---- queries ------------------------------------------------------------------

const PlayerData* GameState::current_player() const {
  return current >= 0 && current < static_cast<int>(players.size()) ? &players[current] : nullptr;
}
PlayerData* GameState::current_player() {
  // Casting const away is sound since this overload runs on a non-const state; it keeps the bounds
  // check in one place. The other paired lookups do the same.
  return const_cast<PlayerData*>(static_cast<const GameState*>(this)->current_player());
}
int GameState::current_arm() const {
  const PlayerData* p = current_player();
  return p ? p->arm : -1;
}
// A seat is a position in `players`, not an arm number: with arms 0 and 2 seated, arm 2 has seat
// 1.
int GameState::seat_of_arm(int arm) const {
  for (size_t i = 0; i < players.size(); ++i)
    if (players[i].arm == arm) return static_cast<int>(i);
  return -1;
}
const PlayerData* GameState::player_by_arm(int arm) const {
  const int seat = seat_of_arm(arm);
  return seat < 0 ? nullptr : &players[seat];
}
PlayerData* GameState::player_by_arm(int arm) {
  return const_cast<PlayerData*>(static_cast<const GameState*>(this)->player_by_arm(arm));
}

const PieceData* GameState::piece(int id) const {
  if (id >= 0 && id < MAX_PIECES) {
    const int pos = _pos_of_id[id];
    // The pieces vector is public and may have changed since it was indexed, so the entry is
    // trusted only if the piece there still has this id; otherwise the scan below decides.
    if (pos >= 0 && pos < static_cast<int>(pieces.size()) && pieces[pos].id == id) return &pieces[pos];
  }
  for (const PieceData& p : pieces)  // pieces set up by hand without an index
    if (p.id == id) return &p;
  return nullptr;
}
PieceData* GameState::piece(int id) {
  return const_cast<PieceData*>(static_cast<const GameState*>(this)->piece(id));
}

// The pointers lead into `pieces` and die when that vector reallocates. The size test is needed
// because SmallList::push_back does not check its capacity.
ConstPieceList GameState::pieces_of(int arm) const {
  ConstPieceList out;
  for (const PieceData& p : pieces)
    if (p.owner == arm && out.size() < MAX_PIECES) out.push_back(&p);
  return out;
}
PieceList GameState::pieces_of(int arm) {
  PieceList out;
  for (PieceData& p : pieces)
    if (p.owner == arm && out.size() < MAX_PIECES) out.push_back(&p);
  return out;
}
ConstPieceList GameState::pieces_in_state(int arm, int state) const {
  ConstPieceList out;
  for (const PieceData& p : pieces)
    if (p.owner == arm && p.state == state && out.size() < MAX_PIECES) out.push_back(&p);
  return out;
}
// Progress is counted from the owner's own start, so pieces of different arms compare only through
// this index. A piece that is not ACTIVE gives -1.
int GameState::global_of(const PieceData& p) const {
  return p.state == ACTIVE ? BoardDefinition::global_index(p.owner, p.progress) : -1;
}
// Returns pieces of every arm on that cell. The default exclude_id of -1 leaves nobody out, as ids
// start at 0.
ConstPieceList GameState::pieces_at_global(int g, int exclude_id) const {
  ConstPieceList out;
  for (const PieceData& p : pieces)
    if (p.state == ACTIVE && p.id != exclude_id && BoardDefinition::global_index(p.owner, p.progress) == g &&
        out.size() < MAX_PIECES)
      out.push_back(&p);
  return out;
}
ConstPieceList GameState::pieces_at_home(int arm, int idx, int exclude_id) const {
  ConstPieceList out;
  for (const PieceData& p : pieces)
    if (p.owner == arm && p.state == HOME_PATH && p.home_index == idx && p.id != exclude_id && out.size() < MAX_PIECES)
      out.push_back(&p);
  return out;
}
// Goes by captor, not owner. The state test matters because from_dict accepts a captor on a piece
// that is not a prisoner.
ConstPieceList GameState::prisoners_held_by(int arm) const {
  ConstPieceList out;
  for (const PieceData& p : pieces)
    if (p.state == PRISONER && p.captor == arm && out.size() < MAX_PIECES) out.push_back(&p);
  return out;
}
// An arm without pieces counts as finished, since nothing contradicts it.
bool GameState::all_finished(int arm) const {
  for (const PieceData& p : pieces)
    if (p.owner == arm && p.state != FINISHED) return false;
  return true;
}
int GameState::finished_count(int arm) const {
  int n = 0;
  for (const PieceData& p : pieces)
    if (p.owner == arm && p.state == FINISHED) ++n;
  return n;
}
// Gives positions in `dice`, not values: a used 5 followed by an unused 3 gives {1}. The forfeit
// flag plays no part.
std::vector<int> GameState::unused_dice() const {
  std::vector<int> out;
  for (size_t i = 0; i < dice.size(); ++i)
    if (!dice[i].used) out.push_back(static_cast<int>(i));
  return out;
}
QString GameState::location_key(const PieceData& p) const {
  switch (p.state) {
    case ACTIVE:
      return BoardDefinition::track_key(global_of(p));
    case HOME_PATH:
      return BoardDefinition::home_key(p.owner, p.home_index);
    case FINISHED:
      // Uses the last home cell whatever home_index holds, so all finished pieces of an arm share
      // one key.
      return BoardDefinition::home_key(p.owner, BoardDefinition::HOME_LEN);
    case PRISONER:
      return BoardDefinition::prison_key(p.captor);
    default:
      return BoardDefinition::outside_key(p.owner);
  }
}
// Team mode takes effect only with exactly four seats; with fewer, the queries below treat the
// match as free-for-all.
bool GameState::is_team_match() const {
  return config->team_mode && players.size() == 4;
}
int GameState::team_of(int arm) const {
  return is_team_match() ? arm % 2 : -1;
}
// Partners sit opposite: arm 3 gives (3 + 2) % 4 = 1, in line with the even and odd teams of
// team_of().
int GameState::partner_of(int arm) const {
  return is_team_match() ? (arm + 2) % 4 : -1;
}
bool GameState::same_team(int a, int b) const {
  // The equality test comes first so that an arm is on its own side in a free-for-all too.
  return a == b || (is_team_match() && a % 2 == b % 2);
}
// True while this arm is done and its partner still has pieces to bring home. It turns false once
// both are finished or the partner has abandoned.
bool GameState::helps_partner(int arm) const {
  if (!is_team_match() || !config->team_finished_helps_partner || !all_finished(arm)) return false;
  const PlayerData* partner = player_by_arm(partner_of(arm));
  return partner && !partner->abandoned && !all_finished(partner->arm);
}
// Rank 0 means not placed yet. In a team match a player whose pieces are all home stays in play
// only as long as there is a partner to help.
bool GameState::is_in_play(const PlayerData& player) const {
  if (player.rank != 0 || player.abandoned) return false;
  if (is_team_match() && all_finished(player.arm)) return helps_partner(player.arm);
  return true;
}
// The turn stays with the current arm, but the pieces may be the partner's: if arm 1 has finished
// and arm 3 has not, this gives 3 when helping is enabled. It gives -1 without a current player.
int GameState::moving_arm() const {
  const int arm = current_arm();
  if (arm < 0) return -1;
  return helps_partner(arm) ? partner_of(arm) : arm;
}
// Holds while the rule is on, the arm is in neither list and all its pieces are OUTSIDE. One piece
// held prisoner is enough to end it, as that piece has left the OUTSIDE state.
bool GameState::double_entry_due(int arm) const {
  if (!config->first_six_double_entry || contains(entered_arms, arm) || contains(passed_starts, arm)) return false;
  for (const PieceData& p : pieces)
    if (p.owner == arm && p.state != OUTSIDE) return false;
  return true;
}

}  // namespace zbk
