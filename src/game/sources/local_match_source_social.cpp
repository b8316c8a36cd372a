// Gifts and chat of a local match, with the computer players' replies.
#include <QJsonArray>

#include "core/chat_catalog.h"
#include "core/gift_catalog.h"
#include "core/json_util.h"
#include "game/sources/local_match_source.h"
#include "protocol/messages.h"
#include "services/settings.h"

namespace zbk {

namespace {

QString key(const char* k) {
  return QString::fromLatin1(k);
}

}  // namespace

// Every check comes before the first write, so a refused gift leaves coins, gifts and the interval
// clock as they were. The first failing check decides the code in the gift_error notice.
void LocalMatchSource::send_gift(int to_arm, const QString& gift_id) {
  auto refuse = [this](const char* code) { emit notice(key("gift_error"), QJsonObject{{"code", key(code)}}); };
  // 1-4, in this order.
  if (hotseat) return refuse("hotseat");
  const int64_t cost = GiftCatalog::cost_of(gift_id);
  // A negative cost marks a gift that cannot be given. mm is tested before the arm lookup because
  // that lookup goes through it.
  if (cost < 0 || !mm || !mm->state.player_by_arm(to_arm)) return refuse("invalid_gift");
  const int64_t now = now_ms();
  if (now - _last_gift_ms < GiftCatalog::MIN_INTERVAL_MS) return refuse("too_fast");
  Settings* settings = _services.settings;
  // Without settings the purse counts as 0, so only a gift costing 0 gets through. With 50 coins
  // and a cost of 20 the balance becomes 30; coins equal to the cost are enough and leave 0.
  const int64_t coins = settings ? json::to_i64(settings->get_value(key("coins"), 0)) : 0;
  if (coins < cost) return refuse("insufficient_coins");
  // Accepted.
  _last_gift_ms = now;
  const int64_t balance = coins - cost;
  if (settings) settings->set_value(key("coins"), static_cast<qint64>(balance));
  gifts[to_arm] = gift_id;
  const PlayerData* receiver = mm->state.player_by_arm(to_arm);
  _track(key("gift_sent"), QJsonObject{{"mode", mode},
                                       {"gift", gift_id},
                                       {"cost", static_cast<qint64>(cost)},
                                       {"to_bot", receiver && receiver->is_bot}});
  emit notice(
      key("gift"),
      QJsonObject{{"from", local_arm}, {"to", to_arm}, {"gift", gift_id}, {"balance", static_cast<qint64>(balance)}});
}

// Each capture by the local player from a computer player gets its own draw: a failed draw moves
// on to the next event, while the first success schedules a reply and ends the loop.
void LocalMatchSource::_bot_gift_reply(const RulesEvents& events) {
  if (!mm) return;
  for (const RulesEvent& e : events) {
    if (e.type != EventType::CAPTURE || e.arm != local_arm) continue;
    const int victim = e.owner;
    const PlayerData* p = mm->state.player_by_arm(victim);
    if (!p || !p->is_bot) continue;
    // 1-2.
    if (_uniform() > 0.3) continue;
    const QString gift = GiftCatalog::bot_gift_id(*_random);
    if (gift.isEmpty()) continue;
    // 3. At most one reply per batch.
    const int generation = _match_generation;
    // The reply runs later, when the match may have been replaced or stopped, so it carries the
    // generation it was made in and does nothing if that has changed. Victim and gift are copied
    // because the batch may be gone by then.
    _after(BOT_GIFT_DELAY_S, [this, generation, victim, gift] {
      if (generation != _match_generation || !_open() || !_running()) return;
      gifts[local_arm] = gift;
      emit notice(key("gift"), QJsonObject{{"from", victim}, {"to", local_arm}, {"gift", gift}});
    });
    return;
  }
}

void LocalMatchSource::send_chat(const QString& kind, const QJsonValue& id, const QString& channel) {
  // 1. Invalid or too frequent items are dropped without a word.
  const int64_t now = now_ms();
  if (!mm || !ChatCatalog::valid(kind, id) || now - _chat_last_ms < ChatCatalog::MIN_INTERVAL_MS) return;
  // 2.
  const bool team = channel == QLatin1String("team");
  // This refusal comes before _chat_last_ms is set, so it does not use up the interval and the
  // player can write again at once.
  if (team && !mm->state.is_team_match()) {
    emit notice(key("chat_error"), QJsonObject{{"code", key("no_team")}});
    return;
  }
  // 3-4. Any channel but the team's is the table's.
  _chat_last_ms = now;
  const QJsonValue said = kind == QLatin1String("text") ? QJsonValue(ChatCatalog::clean_text(id.toString())) : id;
  emit notice(
      key("chat"),
      QJsonObject{{"arm", local_arm}, {"kind", kind}, {"id", said}, {"channel", team ? key("team") : key("all")}});
  // 5. Now and then a computer player answers.
  if (_uniform() > 0.45) return;
  std::vector<int> bots;
  for (const PlayerData& p : mm->state.players) {
    if (p.is_bot && !p.abandoned) bots.push_back(p.arm);
  }
  if (bots.empty()) return;
  const int arm = bots[static_cast<size_t>(_random->bounded(static_cast<int>(bots.size())))];
  // A draw of 0.5 gives 1.6 seconds; the fixed 1.0 keeps the answer from arriving on top of the
  // player's message.
  const double delay = 1.0 + _uniform() * 1.2;
  const int generation = _match_generation;
  _after(delay, [this, generation, arm] {
    if (generation == _match_generation && _open() && _running()) _bot_chat_reply(arm);
  });
}

void LocalMatchSource::_bot_chat_reply(int arm) {
  // Draws up to 0.65 answer with an emoji, the rest with a phrase. An empty list ends the reply,
  // as there is nothing to index, and the other kind is not tried instead.
  if (_uniform() <= 0.65) {
    const QStringList emojis = ChatCatalog::emoji_ids();
    if (emojis.isEmpty()) return;
    const QString emoji = emojis.at(_random->bounded(static_cast<int>(emojis.size())));
    emit notice(key("chat"), QJsonObject{{"arm", arm}, {"kind", key("emoji")}, {"id", emoji}, {"channel", key("all")}});
    return;
  }
  const QList<int64_t> phrases = ChatCatalog::phrase_ids();
  if (phrases.isEmpty()) return;
  const int64_t phrase = phrases.at(_random->bounded(static_cast<int>(phrases.size())));
  emit notice(
      key("chat"),
      QJsonObject{{"arm", arm}, {"kind", key("phrase")}, {"id", static_cast<qint64>(phrase)}, {"channel", key("all")}});
}

}  // namespace zbk
