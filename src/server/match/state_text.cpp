/*
 * Writes the state in one pass by appending literal keys and typed values to a single growing
 * string. The sorted order lives only in the order of these appends, so a new field has to go in
 * at its alphabetical place, at the top level and inside each die, piece and player. Player
 * strings and skins get their escaping from the JSON helpers, while the config text is inserted as
 * it comes and must already be valid JSON.
 */
#include "server/match/state_text.h"

#include <QJsonArray>
#include <charconv>
#include <string>

#include "core/json_util.h"

namespace zbk::server {

namespace {

// The text is built in a std::string: its appends are inline, and a state has
// a few hundred of them on every broadcast.
void num(std::string& out, int v) {
  // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
  // of room and its error code needs no check. No terminator is written; the length comes from the
  // end pointer.
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}
void flag(std::string& out, bool v) {
  out.append(v ? "true" : "false");
}
void ints(std::string& out, const std::vector<int>& v) {
  out.push_back('[');
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out.push_back(',');
    num(out, v[i]);
  }
  out.push_back(']');
}
void bytes(std::string& out, const QByteArray& b) {
  out.append(b.constData(), static_cast<size_t>(b.size()));
}
void string(std::string& out, const QString& s) {
  // append_json_string writes to a QByteArray, hence the temporary between it and the std::string.
  QByteArray b;
  append_json_string(b, s);
  bytes(out, b);
}

}  // namespace

void append_json_string(QByteArray& out, const QString& s) {
  bool plain = true;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    // Only printable ASCII without a quote or backslash counts as plain, which makes the Latin-1
    // conversion below exact, one byte per character. A name such as Zoë goes to the library
    // instead.
    if (u < 0x20 || u >= 0x7f || u == u'"' || u == u'\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.append('"');
    out.append(s.toLatin1());
    out.append('"');
    return;
  }
  // Anything else takes the library's own escaping.
  const QByteArray a = json::compact(QJsonArray{s});
  // The library is given a one-element array, and cutting the first and last byte removes its
  // brackets: ["a\"b"] leaves "a\"b" with its own quotes.
  out.append(a.constData() + 1, a.size() - 2);
}

QByteArray state_text(const GameState& s, const QByteArray& config_text) {
  std::string out;
  // The reservation only saves regrowth; a longer state still fits.
  out.reserve(3072 + static_cast<size_t>(config_text.size()));
  out.append("{\"bonus_chain\":");
  num(out, s.bonus_chain);
  out.append(",\"config\":");
  bytes(out, config_text);
  out.append(",\"current\":");
  num(out, s.current);
  out.append(",\"dice\":[");
  for (size_t i = 0; i < s.dice.size(); ++i) {
    const DieRecord& d = s.dice[i];
    if (i) out.push_back(',');
    out.push_back('{');
    // These two keys appear only when true, so a used plain five is {"used":true,"value":5}.
    // Writing them as false would change the text.
    if (d.bonus) out.append("\"bonus\":true,");
    if (d.forfeit) out.append("\"forfeit\":true,");
    out.append("\"used\":");
    flag(out, d.used);
    out.append(",\"value\":");
    num(out, d.value);
    out.push_back('}');
  }
  out.append("],\"entered_arms\":");
  ints(out, s.entered_arms);
  out.append(",\"passed_starts\":");
  ints(out, s.passed_starts);
  out.append(",\"pending_rerolls\":");
  ints(out, s.pending_rerolls);
  out.append(",\"phase\":");
  num(out, s.phase);
  out.append(",\"pieces\":[");
  for (size_t i = 0; i < s.pieces.size(); ++i) {
    const PieceData& p = s.pieces[i];
    if (i) out.push_back(',');
    out.append("{\"arrived\":");
    num(out, p.arrived);
    out.append(",\"captor\":");
    num(out, p.captor);
    out.append(",\"home_index\":");
    num(out, p.home_index);
    out.append(",\"id\":");
    num(out, p.id);
    out.append(",\"index\":");
    num(out, p.index);
    out.append(",\"owner\":");
    num(out, p.owner);
    out.append(",\"progress\":");
    num(out, p.progress);
    out.append(",\"state\":");
    num(out, p.state);
    out.append(",\"world_laps\":");
    num(out, p.world_laps);
    out.push_back('}');
  }
  out.append("],\"placements\":");
  ints(out, s.placements);
  out.append(",\"players\":[");
  for (size_t i = 0; i < s.players.size(); ++i) {
    const PlayerData& p = s.players[i];
    if (i) out.push_back(',');
    out.append("{\"abandoned\":");
    flag(out, p.abandoned);
    out.append(",\"arm\":");
    num(out, p.arm);
    out.append(",\"avatar\":");
    num(out, p.avatar);
    out.append(",\"connection\":");
    num(out, p.connection);
    out.append(",\"country\":");
    string(out, p.country);
    out.append(",\"is_bot\":");
    flag(out, p.is_bot);
    out.append(",\"name\":");
    string(out, p.name);
    out.append(",\"player_id\":");
    string(out, p.player_id);
    out.append(",\"rank\":");
    num(out, p.rank);
    out.append(",\"skins\":");
    bytes(out, json::compact(p.skins));
    out.append(",\"timeouts\":");
    num(out, p.timeouts);
    out.push_back('}');
  }
  out.append("],\"roll_is_double\":");
  flag(out, s.roll_is_double);
  out.append(",\"roll_is_double_six\":");
  flag(out, s.roll_is_double_six);
  out.append(",\"roll_size\":");
  num(out, s.roll_size);
  out.append(",\"turn_number\":");
  num(out, s.turn_number);
  out.append(",\"winner_arm\":");
  num(out, s.winner_arm);
  out.push_back('}');
  // This constructor copies the bytes, so the result does not depend on the local string.
  return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace zbk::server
