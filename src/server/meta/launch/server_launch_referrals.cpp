// Attribution of creator and friends' codes, risk, counted matches,
// qualification with its capped referral rewards, the ladder and the launch
// coin reward every one of them pays through.
#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/economy_rules_config.h"
#include "core/game_state.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/hub/hub.h"
#include "server/match/match_engine.h"
#include "server/match/server_match.h"
#include "server/meta/launch/launch_fields.h"
#include "server/meta/launch/server_launch.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
using launch_fields::jint;
using launch_fields::K_LAUNCH;
const QString K_REVIEW = QStringLiteral("review_status");
const QString REVIEW_REQUIRED = QStringLiteral("REVIEW_REQUIRED");
const QString K_TX = QStringLiteral("reward_transactions");

QJsonObject ok_answer(bool ok, const QString& message) {
  return QJsonObject{{QStringLiteral("ok"), ok}, {QStringLiteral("message"), message}};
}

QJsonObject invite_name() {
  return QJsonObject{{QStringLiteral("pt"), QStringLiteral("Convidar amigos")},
                     {QStringLiteral("en"), QStringLiteral("Invite friends")},
                     {QStringLiteral("fr"), QStringLiteral("Inviter des amis")}};
}

// A profile under review still has its matches counted, but gets no welcome coins, cannot qualify,
// and does not count for its inviter.
bool under_review(const QJsonObject& d) {
  return d.value(K_REVIEW).toString() == REVIEW_REQUIRED;
}
}  // namespace

// ---------------------------------------------------------------- attribution

QJsonObject ServerLaunch::attribute(QJsonObject& p, const QString& code_in) {
  QJsonObject d = data(p);
  // The origin is given once: either id, from a creator or from a friend, blocks any later code.
  if (!json::str(d, QStringLiteral("creator_id")).isEmpty() || !json::str(d, QStringLiteral("referrer_id")).isEmpty())
    return ok_answer(false, QStringLiteral("Já existe uma origem atribuída a esta conta."));
  // The default of 7 days gives 604800 s. The comparison is strict, so a code entered at exactly
  // that age is still taken.
  const double window = static_cast<double>(number(QStringLiteral("qualification.window_days"), 7)) * 86400.0;
  if (now() - json::real(d, QStringLiteral("first_seen_at"), now()) > window)
    return ok_answer(false, QStringLiteral("O prazo para indicar o código terminou."));
  // The comparisons below are exact, so a creator's code matches only if the settings hold it in
  // upper case.
  const QString code = code_in.trimmed().toUpper();
  if (code.size() < 4 || code.size() > 20) return ok_answer(false, QStringLiteral("Código inválido."));

  // Creators come first, so a code held by both a creator and a player goes to the creator.
  // Without an admin link this part is skipped.
  if (flag(QStringLiteral("creator_program_enabled"), true) && _admin) {
    for (const QJsonValue& v : _admin->launch().value(QStringLiteral("creators")).toArray()) {
      const QJsonObject c = v.toObject();
      if (json::str(c, QStringLiteral("referral_code")) != code) continue;
      // Going through a variant turns a numeric id into text, 17 into "17", which the check for an
      // existing origin then reads as a string.
      d.insert(QStringLiteral("creator_id"), c.value(QStringLiteral("id")).toVariant().toString());
      d.insert(QStringLiteral("campaign_id"), json::str(c, QStringLiteral("campaign_id")));
      d.insert(QStringLiteral("source"), QStringLiteral("creator"));
      _save(d, p);
      _save_asked = true;
      event(QStringLiteral("referral_started"), _pid(p),
            QJsonObject{{QStringLiteral("source"), QStringLiteral("creator")}});
      return ok_answer(true, QStringLiteral("Código do criador registado."));
    }
  }

  if (flag(QStringLiteral("player_referrals_enabled")) && _hub) {
    ServerStore& store = _hub->store();
    const QStringList owners = _profiles().holders(QStringLiteral("code:") + code);
    const QString owner = owners.isEmpty() ? QString() : owners.front();
    if (!owner.isEmpty()) {
      const QString me = _pid(p);
      if (owner == me) return ok_answer(false, QStringLiteral("Não podes usar o teu próprio código."));
      // Once an online match has been counted, a friend's code is refused even inside the window;
      // creators' codes have no such limit.
      if (jint(d, QStringLiteral("completed_matches")) > 0)
        return ok_answer(
            false,
            QStringLiteral("O convite de um amigo só vale para contas novas, antes da primeira partida online."));
      // Climbs from the code's owner through each inviter, looking for this player. If A invited B
      // and B invited C, then A entering C's code walks C, B, A and is refused. The limit of 100
      // steps ends the walk if the stored chain loops without passing through this player.
      QString cur = owner;
      for (int step = 0; step < 100 && !cur.isEmpty(); ++step) {
        if (cur == me) return ok_answer(false, QStringLiteral("Convite circular inválido."));
        const QJsonObject* q = store.find(cur);
        if (!q) break;
        cur = json::str(q->value(K_LAUNCH).toObject(), QStringLiteral("referrer_id"));
      }
      const QJsonObject* ref = store.find(owner);
      d.insert(QStringLiteral("referrer_id"), owner);
      d.insert(QStringLiteral("source"), QStringLiteral("player_referral"));
      // The inviter's campaign is passed on to the invitee. reward() files the inviter's coins
      // under the inviter's own campaign, and qualify() counts those rows against the invitee's,
      // so the campaign cap relies on the two being equal.
      d.insert(QStringLiteral("campaign_id"),
               json::str(ref->value(K_LAUNCH).toObject(), QStringLiteral("campaign_id")));
      d.insert(QStringLiteral("referred_at"), now());
      // A shared installation does not refuse the invitation; it is recorded, but under review. An
      // empty id is never taken as a match.
      const QString install = json::str(p, QStringLiteral("install_id"));
      if (!install.isEmpty() && install == json::str(*ref, QStringLiteral("install_id")))
        risk(d, 60, QStringLiteral("same_device"));
      _save(d, p);
      _save_asked = true;
      event(QStringLiteral("referral_started"), me,
            QJsonObject{{QStringLiteral("source"), QStringLiteral("player_referral")}});
      return ok_answer(true, QStringLiteral("Convite registado. A recompensa exige partidas e dias reais."));
    }
  }
  return ok_answer(false, QStringLiteral("Código inexistente ou programa desativado."));
}

// Changes only the caller's copy of the record, which the caller must save.
void ServerLaunch::risk(QJsonObject& d, int points, const QString& reason) {
  // Points add up on each call and stop at 100: 60, 30 and 30 give 100, not 120.
  d.insert(QStringLiteral("fraud_risk_score"),
           std::min<qint64>(100, jint(d, QStringLiteral("fraud_risk_score")) + points));
  // Any call starts a review, however few the points; the score decides nothing here.
  d.insert(K_REVIEW, REVIEW_REQUIRED);
  QJsonArray reasons = d.value(QStringLiteral("risk_reasons")).toArray();
  // A reason is listed once though its points count each time, so two short matches give 60 points
  // and one "short_match".
  if (!reasons.contains(reason)) reasons.append(reason);
  d.insert(QStringLiteral("risk_reasons"), reasons);
}

// ---------------------------------------------------------------- the launch reward

bool ServerLaunch::reward(QJsonObject& p, const QString& key, qint64 amount, const QString& source) {
  if (amount < 0) return false;
  QJsonObject d = data(p);
  QJsonObject txs = d.value(K_TX).toObject();
  // The transactions in the record are what makes a key pay only once, so a key must name the
  // occasion completely, for example the event together with the match.
  if (txs.contains(key) || !_hub) return false;
  const QString pid = _pid(p);
  // Read before credit() changes the profile, so that the transaction can show the balance on both
  // sides.
  const qint64 before = jint(p, QStringLiteral("coins"));
  const qint64 after = before + amount;
  // The coins come first: when the credit fails, no transaction is filed and the same key can be
  // tried again.
  if (_hub->store().credit(p, Currency::COINS, amount, source, QStringLiteral("launch:") + key) != Money::DONE)
    return false;
  txs.insert(key, QJsonObject{{QStringLiteral("transaction_id"), key + QLatin1Char(':') + pid},
                              {QStringLiteral("user_id"), pid},
                              {QStringLiteral("source"), source},
                              {QStringLiteral("campaign_id"), json::str(d, QStringLiteral("campaign_id"))},
                              {QStringLiteral("referral_id"), key},
                              {QStringLiteral("amount"), amount},
                              {QStringLiteral("currency_type"), QStringLiteral("VIRTUAL_COINS")},
                              {QStringLiteral("created_at"), static_cast<qint64>(now())},
                              {QStringLiteral("status"), QStringLiteral("COMPLETED")},
                              {QStringLiteral("before"), before},
                              {QStringLiteral("after"), after}});
  d.insert(K_TX, txs);
  // Writes the record back whole. A caller holding an older copy must read it again before saving,
  // or the transaction disappears and the key could pay twice.
  p.insert(K_LAUNCH, d);
  return true;
}

// ---------------------------------------------------------------- matches

void ServerLaunch::completed(const ServerMatch& m) {
  Finished f;
  f.id = m.id;
  f.mode = m.mode;
  f.created_unix = m.created_unix;
  f.entry = m.entry;
  // Without an engine, each seat counts as not abandoned and with a payout of 0.
  const GameState* s = m.mm ? &m.mm->state() : nullptr;
  QList<int> arms;
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) arms.append(it.key());
  QMap<int, int64_t> pay;
  if (s && _hub) {
    // The stake table again, as settlement paid it.
    const EconomyRulesConfig& economy = _hub->store().economy();
    if (s->is_team_match()) {
      // Team matches are paid by winning side, so the arms with rank 1 are collected; other
      // matches are paid by the order of the placements.
      QList<int> winners;
      for (int a : arms) {
        const PlayerData* pd = s->player_by_arm(a);
        if (pd && pd->rank == 1) winners.append(a);
      }
      pay = economy.team_payouts(m.entry, arms, winners);
    } else {
      pay = economy.payouts(m.entry, arms, QList<int>(s->placements.begin(), s->placements.end()));
    }
  }
  for (int a : arms) {
    const PlayerData* pd = s ? s->player_by_arm(a) : nullptr;
    // An arm missing from the payout table gets 0.
    f.seats.push_back(Seat{m.player_of(a), pd && pd->abandoned, static_cast<qint64>(pay.value(a, 0))});
  }
  completed(f);
}

void ServerLaunch::completed(const Finished& f) {
  // Event bonuses and play with invited friends count in both modes; everything after them, up to
  // qualification, is for online matches only.
  if (!_hub || (f.mode != QLatin1String("online") && f.mode != QLatin1String("private"))) return;
  ServerStore& store = _hub->store();
  const double t = now();
  const QString today = day(t);

  // Launch events pay a share of the profit again.
  if (_w.liveops) {
    for (const Seat& seat : f.seats) {
      if (seat.abandoned) continue;
      // Each stage opens, changes and commits a profile on its own. Commit here before the later
      // stages open the same profiles, so that they start from what this one wrote.
      ProfileEdit p = store.change(seat.player_id);
      if (!p) continue;
      for (const QJsonValue& v : _w.liveops->_active_for(*p)) {
        const QJsonObject e = v.toObject();
        if (!json::boolean(e, QStringLiteral("launch_event"))) continue;
        // A missing list allows both modes, while a list that is present but empty allows none.
        const QJsonArray modes = e.contains(QStringLiteral("allowed_modes"))
                                     ? e.value(QStringLiteral("allowed_modes")).toArray()
                                     : QJsonArray{QStringLiteral("online"), QStringLiteral("private")};
        if (!modes.contains(f.mode)) continue;
        // Kept between 1 and 5, so a setting below 1 cannot make the bonus negative.
        const double mult = std::clamp(json::real(e, QStringLiteral("reward_multiplier"), 1.0), 1.0, 5.0);
        // Only the gain over the entry is multiplied, and a loss counts as 0. With an entry of
        // 100, a payout of 350 and a multiplier of 1.5, the profit is 250 and the bonus 125; the
        // payout itself already holds the first share.
        const qint64 profit = std::max<qint64>(0, seat.payout - f.entry);
        // Event and match together make the key, so a match handed in twice pays each event once.
        reward(*p, QStringLiteral("event:") + json::str(e, QStringLiteral("id")) + QLatin1Char(':') + f.id,
               static_cast<qint64>(std::floor(static_cast<double>(profit) * (mult - 1.0))),
               QStringLiteral("launch_event"));
      }
      p.commit();
    }
  }

  // Must come before the mode check, or private matches would no longer count towards playing with
  // friends.
  play_with_invitees(f);
  if (f.mode != QLatin1String("online")) return;

  const double min_s = static_cast<double>(number(QStringLiteral("qualification.min_match_seconds"), 90));
  const double window = static_cast<double>(number(QStringLiteral("qualification.window_days"), 7)) * 86400.0;
  const qint64 repeat_limit = number(QStringLiteral("fraud.repeat_opponent_limit"), 5);
  for (const Seat& seat : f.seats) {
    ProfileEdit p = store.change(seat.player_id);
    if (!p || !counted(&*p)) continue;
    QJsonObject d = data(*p);
    QJsonObject seen = d.value(QStringLiteral("seen_matches")).toObject();
    // Makes a second call for the same match harmless. The id is noted before the checks below, so
    // a match that fails one of them cannot be counted later either.
    if (seen.contains(f.id)) continue;
    seen.insert(f.id, t);
    d.insert(QStringLiteral("seen_matches"), seen);
    // What the match counted stays, whether or not it qualifies.
    auto done = [&] {
      _save(d, *p);
      p.commit();
    };
    // Leaving early marks the match as seen but adds no risk.
    if (seat.abandoned) {
      done();
      continue;
    }
    // Time runs from the match's creation. At the default of 90 s, a match settled after 60 s is
    // not counted and puts the player under review.
    if (t - f.created_unix < min_s) {
      risk(d, 30, QStringLiteral("short_match"));
      done();
      continue;
    }
    // A player who did not qualify within the window stops counting matches; one who did goes on
    // counting after it.
    if (t - json::real(d, QStringLiteral("first_seen_at"), t) > window && !d.contains(QStringLiteral("qualified_at"))) {
      done();
      continue;
    }
    QStringList others;
    for (const Seat& o : f.seats)
      if (o.player_id != seat.player_id) others.append(o.player_id);
    // Sorting gives the same group of opponents the same key whatever their seats. A group that
    // differs by one player has its own key and its own count.
    others.sort();
    const QString key = others.join(QLatin1Char('|'));
    QJsonObject opponents = d.value(QStringLiteral("opponents")).toObject();
    QJsonArray times;
    // Only meetings from the last 24 hours are kept, which also bounds the list. This match is
    // then added, so with a limit of 5 the sixth meeting within a day is the first to go over.
    for (const QJsonValue& v : opponents.value(key).toArray())
      if (t - v.toDouble() < 86400.0) times.append(v);
    times.append(t);
    opponents.insert(key, times);
    d.insert(QStringLiteral("opponents"), opponents);
    if (times.size() > repeat_limit) {
      risk(d, 30, QStringLiteral("repeated_opponents"));
      done();
      continue;
    }

    const QString install = json::str(*p, QStringLiteral("install_id"));
    if (!install.isEmpty()) {
      // Another profile with this installation adds risk but does not stop the count: the match is
      // still recorded, while the review holds back welcome coins and qualification.
      if (_profiles().other_than(QStringLiteral("install:") + install, seat.player_id))
        risk(d, 60, QStringLiteral("multiple_accounts_device"));
    }
    const qint64 count = jint(d, QStringLiteral("completed_matches")) + 1;
    d.insert(QStringLiteral("completed_matches"), count);
    QJsonObject by_day = d.value(QStringLiteral("matches_by_day")).toObject();
    by_day.insert(today, jint(by_day, today) + 1);
    d.insert(QStringLiteral("matches_by_day"), by_day);
    QJsonArray days = d.value(QStringLiteral("activity_days")).toArray();
    // login() adds a day only when the player logs in; a player who stays connected past the
    // change of day gets the new one here.
    if (!days.contains(today)) days.append(today);
    d.insert(QStringLiteral("activity_days"), days);
    if (!d.contains(QStringLiteral("first_match_at"))) d.insert(QStringLiteral("first_match_at"), t);
    // Must come before reward() and qualify(), which read the record from the profile again. After
    // a reward `d` is out of date and must not be saved.
    _save(d, *p);
    // Only the first counted match can bring the welcome coins. If the programme is off or the
    // player is under review at that moment, later matches do not make up for it.
    if (count == 1 && !json::str(d, QStringLiteral("referrer_id")).isEmpty() &&
        flag(QStringLiteral("player_referrals_enabled")) && !under_review(d))
      reward(*p, QStringLiteral("welcome:") + seat.player_id, number(QStringLiteral("referrals.welcome_coins"), 300),
             QStringLiteral("referral_welcome"));
    event(QStringLiteral("match_completed"), seat.player_id,
          QJsonObject{{QStringLiteral("match_id"), f.id},
                      {QStringLiteral("mode"), QStringLiteral("online")},
                      {QStringLiteral("duration_s"), static_cast<qint64>(t - f.created_unix)}});
    // Works on the edit that is still open, so the count and what qualification adds are committed
    // together.
    qualify(*p);
    p.commit();
  }
}

// ---------------------------------------------------------------- qualification

void ServerLaunch::qualify(QJsonObject& p) {
  QJsonObject d = data(p);
  // qualified_at makes this a one-time step. An invitee whose reward met a cap is therefore not
  // paid at a later match.
  if (d.contains(QStringLiteral("qualified_at")) || under_review(d)) return;
  // By default three counted matches and two distinct days are needed, and the call after each
  // counted match tries again until both are met.
  if (jint(d, QStringLiteral("completed_matches")) < number(QStringLiteral("qualification.min_completed_matches"), 3))
    return;
  if (d.value(QStringLiteral("activity_days")).toArray().size() <
      number(QStringLiteral("qualification.min_distinct_days"), 2))
    return;
  const double t = now();
  d.insert(QStringLiteral("qualified_at"), t);
  // Saved before any payment, because reward() starts from the record in the profile and would
  // otherwise write one without qualified_at.
  _save(d, p);
  const QString pid = _pid(p);
  event(QStringLiteral("referral_qualified"), pid,
        QJsonObject{{QStringLiteral("source"), json::str(d, QStringLiteral("source"))}});
  const QString ref_id = json::str(d, QStringLiteral("referrer_id"));
  // Players without an inviter, such as those brought by a creator, are qualified and end here
  // without a reward.
  if (ref_id.isEmpty() || !flag(QStringLiteral("player_referrals_enabled")) || !_hub) return;
  ProfileEdit ref = _hub->store().change(ref_id);
  if (!ref) return;
  // Runs before the caps, which limit only the coins: a friend beyond the daily cap still counts
  // towards the ladder.
  ladder(*ref);

  const QString today = day(t);
  const QString campaign = json::str(d, QStringLiteral("campaign_id"));
  int daily = 0, weekly = 0, in_campaign = 0;
  const QJsonObject txs = data(*ref).value(K_TX).toObject();
  for (auto it = txs.begin(); it != txs.end(); ++it) {
    const QJsonObject row = it.value().toObject();
    if (json::str(row, QStringLiteral("source")) != QLatin1String("player_referral")) continue;
    const double at = json::real(row, QStringLiteral("created_at"));
    // The three counts use different spans: the current launch day, a sliding 7 × 86400 s, and all
    // time for the campaign. A payment from eight days ago counts only for the campaign.
    daily += day(at) == today;
    weekly += t - at <= 7 * 86400.0;
    in_campaign += json::str(row, QStringLiteral("campaign_id")) == campaign;
  }
  d = data(p);
  // With the default of 3 a day, the fourth friend to qualify on one day is capped, and then
  // neither side gets coins.
  if (daily >= number(QStringLiteral("referrals.max_per_day"), 3) ||
      weekly >= number(QStringLiteral("referrals.max_per_week"), 10) ||
      in_campaign >= number(QStringLiteral("referrals.max_per_campaign"), 100)) {
    d.insert(QStringLiteral("reward_status"), QStringLiteral("CAP_REACHED"));
    _save(d, p);
    // The inviter's profile is committed even without coins, since ladder() may have put a reward
    // in it.
    ref.commit();
    return;
  }
  // The same key goes into both profiles. Each has its own transactions, so the two do not
  // collide, and the invitee's id lets one inviter be paid for several friends.
  const QString key = QStringLiteral("referral:") + pid;
  reward(*ref, key, number(QStringLiteral("referrals.inviter_coins"), 500), QStringLiteral("player_referral"));
  reward(p, key, number(QStringLiteral("referrals.invitee_coins"), 500), QStringLiteral("player_referral"));
  // Read again because reward() has just added the transaction; saving the earlier copy would drop
  // it.
  d = data(p);
  d.insert(QStringLiteral("reward_status"), QStringLiteral("PAID_VIRTUAL"));
  _save(d, p);
  // Only the inviter is committed here; the invitee's profile belongs to the caller, who commits
  // it.
  ref.commit();
}

QList<QJsonObject> ServerLaunch::invitees_of(const QString& player_id) const {
  QList<QJsonObject> out;
  if (!_hub || player_id.isEmpty()) return out;
  const ServerStore& store = _hub->store();
  for (const QString& id : _profiles().holders(QStringLiteral("invitee_of:") + player_id))
    if (const QJsonObject* q = store.find(id)) out.append(*q);
  return out;
}

int ServerLaunch::qualified_invitees(const QString& player_id) const {
  int n = 0;
  for (const QJsonObject& q : invitees_of(player_id)) {
    const QJsonObject d = q.value(K_LAUNCH).toObject();
    // Counted afresh on each call, so a friend put under review after qualifying no longer counts.
    n += d.contains(QStringLiteral("qualified_at")) && !under_review(d);
  }
  return n;
}

// ---------------------------------------------------------------- ladder and held rewards

QJsonObject ServerLaunch::ladder_reward(int at) const {
  QJsonArray items;
  // The items are one comma-separated text: "hat, ,cap" gives hat and cap. An unset text splits
  // into a single empty part, which is skipped.
  for (const QString& part : text(QStringLiteral("referrals.ladder_%1_items").arg(at)).split(QLatin1Char(','))) {
    const QString id = part.trimmed();
    if (!id.isEmpty()) items.append(id);
  }
  // Without settings, step 3 gives 20 gems, step 10 gives 50 and step 5 gives nothing, so
  // _hold_invite() turns step 5 down as empty.
  const qint64 def = at == 3 ? 20 : at == 10 ? 50 : 0;
  return QJsonObject{{QStringLiteral("coins"), 0},
                     {QStringLiteral("gems"), number(QStringLiteral("referrals.ladder_%1_gems").arg(at), def)},
                     {QStringLiteral("item_ids"), items}};
}

bool ServerLaunch::_hold_invite(QJsonObject& p, const QString& key, const QJsonObject& rw, const QJsonObject& label,
                                const QJsonObject& name, const QString& kind) {
  const bool empty = jint(rw, QStringLiteral("coins")) <= 0 && jint(rw, QStringLiteral("gems")) <= 0 &&
                     rw.value(QStringLiteral("item_ids")).toArray().isEmpty();
  // Nothing is recorded on this refusal, so the same key can still be held later, for example once
  // the settings give the step a reward.
  if (empty || !_w.liveops) return false;
  const QString pid = _pid(p);
  const QJsonObject inbox = p.value(QStringLiteral("reward_inbox")).toObject();
  const QJsonObject receipts = p.value(QStringLiteral("reward_receipts")).toObject();
  // A key found in either place was handled before. This lets ladder() offer all reached steps
  // each time without giving one twice.
  if (inbox.contains(key) || receipts.contains(key)) return false;
  _w.liveops->hold(p, pid, rw, key, QJsonObject(),
                   QJsonObject{{QStringLiteral("kind"), kind},
                               {QStringLiteral("name"), name.isEmpty() ? invite_name() : name},
                               {QStringLiteral("label"), label}});
  event(QStringLiteral("invite_reward"), pid, QJsonObject{{QStringLiteral("reward_id"), key}});
  if (!ServerLiveOps::claims_enabled(p)) _w.liveops->release_due(p, true);
  // During a settlement only the id is noted, and tick() sends later. Being a set, it yields one
  // message however many rewards the player received.
  if (_hub && _hub->store().settlement_open())
    _inventory_pending.insert(pid);
  else if (_hub)
    _hub->send_to(pid, _w.liveops->inventory_msg(p));
  return true;
}

void ServerLaunch::tick(double delta) {
  (void)delta;
  // Comes before the early return, so the index is kept up to date a little each frame even when
  // no inventory is waiting.
  if (_keys) _keys->keep_up(ProfileKeys::KEEP_UP_PER_FRAME);
  if (_inventory_pending.isEmpty() || !_hub || !_w.liveops || _hub->store().settlement_open()) return;
  // Empties the set before sending, so an id added meanwhile waits for the next tick instead of
  // changing the set being walked.
  const QSet<QString> ids = std::exchange(_inventory_pending, {});
  for (const QString& id : ids)
    if (_hub->store().has_profile(id)) _hub->send_to(id, _w.liveops->inventory_for(id));
}

void ServerLaunch::ladder(QJsonObject& p) {
  if (!flag(QStringLiteral("player_referrals_enabled"))) return;
  const int n = qualified_invitees(_pid(p));
  // All reached steps are offered, not just the newest: with 10 friends, 3, 5 and 10 are tried,
  // which makes up for a step that could not be held earlier.
  for (int step : LADDER) {
    if (n < step) continue;
    _hold_invite(p, QStringLiteral("invite:%1").arg(step), ladder_reward(step),
                 QJsonObject{{QStringLiteral("pt"), QStringLiteral("%1 amigos convidados").arg(step)},
                             {QStringLiteral("en"), QStringLiteral("%1 friends invited").arg(step)},
                             {QStringLiteral("fr"), QStringLiteral("%1 amis invités").arg(step)}});
  }
}

void ServerLaunch::play_with_invitees(const Finished& f) {
  if (!_hub || !flag(QStringLiteral("player_referrals_enabled"))) return;
  // A short match is simply ignored here; the risk points for it are given in completed(), for
  // online matches only.
  if (now() - f.created_unix < static_cast<double>(number(QStringLiteral("qualification.min_match_seconds"), 90)))
    return;
  ServerStore& store = _hub->store();
  QStringList present;
  for (const Seat& s : f.seats)
    if (!s.abandoned) present.append(s.player_id);
  const qint64 target = number(QStringLiteral("referrals.play_with_target"), 3);
  for (const QString& pid : present) {
    ProfileEdit p = store.change(pid);
    if (!p || !counted(&*p)) continue;
    QJsonObject d = data(*p);
    QJsonObject played = d.value(QStringLiteral("played_with_invitees")).toObject();
    bool added = false;
    for (const QString& other : present) {
      // Friends are kept by id, so three matches with one friend count as 1 towards the target.
      if (other == pid || played.contains(other)) continue;
      const QJsonObject* q = store.find(other);
      const QJsonObject qd = q ? q->value(K_LAUNCH).toObject() : QJsonObject();
      // The link is read from the friend's record, so only the inviter makes progress: when A
      // invited B and both play, A gains B and B gains nothing.
      if (json::str(qd, QStringLiteral("referrer_id")) != pid || under_review(qd)) continue;
      played.insert(other, now());
      added = true;
    }
    // No new friend means the profile is left uncommitted, as nothing in it needs saving.
    if (!added) continue;
    d.insert(QStringLiteral("played_with_invitees"), played);
    _save(d, *p);
    // With the default target of 3, the third different friend reaches the reward. A fourth gets
    // here too, but _hold_invite() refuses the key it has already seen.
    if (played.size() < target) {
      p.commit();
      continue;
    }
    // The target is part of the key, so changing the setting from 3 to 5 makes a separate reward
    // that can be earned as well.
    _hold_invite(*p, QStringLiteral("invite_play:%1").arg(target),
                 QJsonObject{{QStringLiteral("coins"), number(QStringLiteral("referrals.play_with_coins"), 1000)},
                             {QStringLiteral("gems"), 0},
                             {QStringLiteral("item_ids"), QJsonArray()}},
                 QJsonObject{{QStringLiteral("pt"), QStringLiteral("Jogaste com %1 amigos convidados").arg(target)},
                             {QStringLiteral("en"), QStringLiteral("Played with %1 invited friends").arg(target)},
                             {QStringLiteral("fr"), QStringLiteral("Tu as joué avec %1 amis invités").arg(target)}});
    p.commit();
  }
}

}  // namespace zbk::server
