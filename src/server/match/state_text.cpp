#include "server/match/state_text.h"

#include <QJsonArray>

#include "core/json_util.h"

namespace zbk::server {

namespace {

void num(QByteArray& out, int v) {
  out.append(QByteArray::number(v));
}
void flag(QByteArray& out, bool v) {
  out.append(v ? "true" : "false");
}
void ints(QByteArray& out, const std::vector<int>& v) {
  out.append('[');
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out.append(',');
    num(out, v[i]);
  }
  out.append(']');
}

}  // namespace

void append_json_string(QByteArray& out, const QString& s) {
  bool plain = true;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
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
  out.append(a.constData() + 1, a.size() - 2);
}

QByteArray state_text(const GameState& s, const QByteArray& config_text) {
  QByteArray out;
  out.reserve(2048 + config_text.size());
  out.append("{\"bonus_chain\":");
  num(out, s.bonus_chain);
  out.append(",\"config\":");
  out.append(config_text);
  out.append(",\"current\":");
  num(out, s.current);
  out.append(",\"dice\":[");
  for (size_t i = 0; i < s.dice.size(); ++i) {
    const DieRecord& d = s.dice[i];
    if (i) out.append(',');
    out.append('{');
    if (d.bonus) out.append("\"bonus\":true,");
    if (d.forfeit) out.append("\"forfeit\":true,");
    out.append("\"used\":");
    flag(out, d.used);
    out.append(",\"value\":");
    num(out, d.value);
    out.append('}');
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
    if (i) out.append(',');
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
    out.append('}');
  }
  out.append("],\"placements\":");
  ints(out, s.placements);
  out.append(",\"players\":[");
  for (size_t i = 0; i < s.players.size(); ++i) {
    const PlayerData& p = s.players[i];
    if (i) out.append(',');
    out.append("{\"abandoned\":");
    flag(out, p.abandoned);
    out.append(",\"arm\":");
    num(out, p.arm);
    out.append(",\"avatar\":");
    num(out, p.avatar);
    out.append(",\"connection\":");
    num(out, p.connection);
    out.append(",\"country\":");
    append_json_string(out, p.country);
    out.append(",\"is_bot\":");
    flag(out, p.is_bot);
    out.append(",\"name\":");
    append_json_string(out, p.name);
    out.append(",\"player_id\":");
    append_json_string(out, p.player_id);
    out.append(",\"rank\":");
    num(out, p.rank);
    out.append(",\"skins\":");
    out.append(json::compact(p.skins));
    out.append(",\"timeouts\":");
    num(out, p.timeouts);
    out.append('}');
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
  out.append('}');
  return out;
}

}  // namespace zbk::server
