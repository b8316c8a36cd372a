// The bots' table talk: what they react to, the limits on how often they
// speak, and speaking through the ordinary chat dispatch, so every check and
// broadcast of table chat applies to them as to a person.
#include <QJsonArray>
#include <algorithm>
#include <cstdlib>

#include "core/chat_catalog.h"
#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/compose/game_server.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/bots/server_fleet.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

// Turns what a bot receives at its table into delayed preset chat lines. deliver picks a moment
// from match events or other players' phrases and rolls whether to react; _say applies the limits,
// draws a phrase from this table and queues it in _pending. tick_talk later sends the due lines
// through the bot's virtual connection. _talk holds the counts by match and bot from _say until
// tick_talk finds the match gone, and both use the monotonic clock.
const QHash<QString, QList<qint64>> ServerAiFill::PHRASES = {
    {QStringLiteral("greet"), {16}},
    {QStringLiteral("capture"), {7, 2, 8, 6, 1}},
    {QStringLiteral("captured"), {9, 10, 11, 0}},
    {QStringLiteral("lucky"), {4}},
    {QStringLiteral("praise"), {3, 5}},
    {QStringLiteral("thanks"), {17}},
    {QStringLiteral("lost"), {5, 3}},
    {QStringLiteral("won"), {17}},
};

// Runs once for each bot that receives the message, so two bots at a table roll their reactions
// separately.
void ServerAiFill::deliver(const QString& bot_id, const QJsonObject& message) {
  const QString match_id = message.value(field::MATCH_ID).toString();
  const ServerMatch* m = match_id.isEmpty() ? nullptr : _server->matches().match(match_id);
  const int arm = m ? m->arm_of(bot_id) : -1;
  if (arm < 0) return;
  const QString type = message.value(field::TYPE).toString();
  if (type == msg::EVENTS) {
    for (const QJsonValue& v : message.value(field::EVENTS).toArray()) {
      const QJsonObject e = v.toObject();
      const QString kind = e.value(field::TYPE).toString();
      if (kind == QLatin1String("CAPTURE")) {
        // Compared below only when it is a number: toInt() gives 0 for anything else, which would
        // make arm 0 the captured side.
        const QJsonValue owner =
            e.contains(QStringLiteral("owner")) ? e.value(QStringLiteral("owner")) : e.value(QStringLiteral("victim"));
        if (json::integer(e, QStringLiteral("arm"), -1) == arm) {
          if (_chance(0.35)) _say(m->id, bot_id, QStringLiteral("capture"), _rng.range(1200, 3500));
        } else if (owner.isDouble() && owner.toInt() == arm) {
          if (_chance(0.3)) _say(m->id, bot_id, QStringLiteral("captured"), _rng.range(1500, 4000));
        }
      } else if (kind == QLatin1String("MATCH_END")) {
        if (!_chance(0.4)) continue;
        const PlayerData* me = m->mm->state().player_by_arm(arm);
        // Any rank but 1 counts as lost, as does a player not found in the state.
        const QString moment = me && me->rank == 1 ? QStringLiteral("won") : QStringLiteral("lost");
        // Marked final because the end often comes within 18 seconds of the bot's last line. The
        // line count and the table's gap still apply.
        _say(m->id, bot_id, moment, _rng.range(1500, 4500), true);
      }
    }
    return;
  }
  if (type != msg::CHAT) return;
  // The bot's own line comes back to it as well and must not be answered. Lines of other bots may
  // be, and the limits in _say bound such an exchange.
  if (json::integer(message, field::ARM, -1) == arm || !json::boolean(message, field::PRESET)) return;
  const qint64 phrase = json::i64(message, field::PHRASE_ID, -1);
  // Half of these get no answer; of the rest 60% draw greet, so greet comes to 30% and thanks to
  // 20%.
  if (phrase == 15 || phrase == 16) {
    if (_chance(0.5))
      _say(m->id, bot_id, _chance(0.6) ? QStringLiteral("greet") : QStringLiteral("thanks"), _rng.range(2000, 7000));
  } else if (phrase == 3 || phrase == 5) {
    if (_chance(0.6)) _say(m->id, bot_id, QStringLiteral("thanks"), _rng.range(1500, 5000));
  } else if (phrase == 1 || phrase == 2 || phrase == 7 || phrase == 8) {
    if (_chance(0.25)) _say(m->id, bot_id, QStringLiteral("lucky"), _rng.range(2000, 6000));
  }
}

// A line that breaks a limit is dropped, not postponed.
void ServerAiFill::_say(const QString& match_id, const QString& bot_id, const QString& moment, qint64 delay_ms,
                        bool final_line) {
  // Step 1. Silenced bots.
  if (!_server->config().boolean(QStringLiteral("ai_fill_chat"), true)) return;
  // Step 2. The bot's own limits: lines a match, and the gap before all but its final line.
  const qint64 now = _server->clock()->monotonic_ms();
  const qint64 due = now + delay_ms;
  // A bot that has not spoken gets last = -100000, so its first line passes the gap even when the
  // monotonic clock is near 0.
  Talk talk = _talk.value(match_id).value(bot_id);
  if (talk.n >= MAX_LINES_PER_MATCH || (!final_line && now - talk.last < MIN_GAP_MS)) return;
  // Step 3. The table's: nothing close to another pending line.
  for (const Line& l : _pending)
    if (l.match_id == match_id && std::llabs(l.due - due) < TABLE_GAP_MS) return;
  // Step 4. Only phrases of the published list.
  const QList<int64_t> published = ChatCatalog::phrase_ids();
  QList<qint64> candidates;
  for (const qint64 id : PHRASES.value(moment))
    if (published.contains(id)) candidates.append(id);
  // Returns before the counting, so a moment without a published phrase uses up none of the bot's
  // lines.
  if (candidates.isEmpty()) return;
  // Step 5. Counted and queued.
  talk.n += 1;
  // The time of speaking, not of queuing. A line due at 13000 blocks further ones until 31000, and
  // while it is pending now - last is negative, which blocks them too.
  talk.last = due;
  _talk[match_id].insert(bot_id, talk);
  _pending.push_back(Line{due, match_id, bot_id, candidates[_rng.below(static_cast<int>(candidates.size()))]});
}

void ServerAiFill::tick_talk() {
  const qint64 now = _server->clock()->monotonic_ms();
  // Taken out of _pending before any is sent, since the broadcast of a line can reach deliver and
  // _say, whose push_back would invalidate an iterator over _pending.
  std::vector<Line> due;
  for (auto it = _pending.begin(); it != _pending.end();) {
    if (it->due <= now) {
      due.push_back(*it);
      it = _pending.erase(it);
    } else {
      ++it;
    }
  }
  for (const Line& l : due) {
    Conn* c = _server->connection_of(l.bot);
    // Looked up again because the bot or the match may have gone during the delay. A line skipped
    // here still counts toward the bot's limit.
    if (!_fleet->online(l.bot) || !c || !c->is_virtual || !_server->matches().match(l.match_id)) continue;
    _server->receive_virtual(*c, QJsonObject{{field::TYPE, msg::CHAT},
                                             {field::MATCH_ID, l.match_id},
                                             {field::KIND, QStringLiteral("phrase")},
                                             {field::ID, l.phrase},
                                             {field::CHANNEL, QStringLiteral("all")},
                                             {field::LANGUAGE, QStringLiteral("pt")}});
  }
  // keys() returns a copy, so entries can be removed inside the loop.
  for (const QString& id : _talk.keys())
    if (!_server->matches().match(id)) _talk.remove(id);
}

}  // namespace zbk::server
