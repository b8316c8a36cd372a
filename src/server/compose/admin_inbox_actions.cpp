// run_admin: the operator's action table. Actions that name a player refuse a
// missing profile first; each change is saved before its answer and the player, when
// connected, sees its new profile.
#include <QJsonArray>
#include <cmath>
#include <utility>

#include "core/countries.h"
#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/errors.h"
#include "server/compose/admin_inbox.h"
#include "server/compose/game_server.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/live/server_live.h"

namespace zbk::server {

namespace err = protocol::err;

namespace {

QJsonObject refused(const QString& code) {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
}

const QString K_COINS = QStringLiteral("coins");
const QString K_GEMS = QStringLiteral("gems");
// Holds gem grants as well as coin grants, keyed by command id, so one id cannot pay in both
// currencies.
const QString K_GRANTS = QStringLiteral("admin_coin_grants");
const QString K_LAUNCH = QStringLiteral("launch");

// A whole number from 1 to 10^15, else -1. A fraction is never rounded into a grant.
qint64 whole_amount(const QJsonValue& v) {
  if (!v.isDouble()) return -1;
  const double d = v.toDouble();
  // Range and fraction are settled before the cast, which is undefined for values a qint64 cannot
  // hold. Up to 10^15 a double holds whole numbers exactly. 2.5 differs from its truncation 2 and
  // gives -1; 0 and 10^15 + 1 fall outside the range and give -1 too.
  if (!std::isfinite(d) || d != std::trunc(d) || d < 1 || d > static_cast<double>(AdminInbox::MAX_AMOUNT)) return -1;
  return static_cast<qint64>(d);
}

}  // namespace

// Sends a command down one of four routes: live actions, player deletion, season rotation, or the
// table in _run. `done` may be called before this returns or in a later frame, so callers must be
// ready for both. An action in _run that needs a save leaves a callback in _after_save, and the
// object it returns is then ignored; the callback builds the answer from whether the save
// succeeded.
void AdminInbox::run_admin(const QJsonObject& command, Done done) {
  const QString action = command.value(QStringLiteral("action")).toString();
  // Live actions answer through `done` directly, so they get no log line here.
  if (action.startsWith(QLatin1String("live_"))) {
    done(_server->live().admin(command));
    return;
  }
  const auto finish = [this, action, done = std::move(done)](const QJsonObject& result) {
    _server->_log(QStringLiteral("admin %1 -> %2").arg(action, QString::fromUtf8(json::compact(result))));
    done(result);
  };
  if (action == QLatin1String("delete_player")) {
    _server->delete_player_then(json::str(command, QStringLiteral("player_id")), finish);
    return;
  }
  if (action == QLatin1String("competitive_season")) {
    _competitive_season(command, finish);
    return;
  }
  // Cleared so that a callback found afterwards can only come from this command.
  _after_save = {};
  const QJsonObject result = _run(action, command);
  // No callback means nothing waits for a save: refusals, repeated grants and competitive_config
  // answer with what _run returned.
  if (!_after_save) {
    finish(result);
    return;
  }
  // Saved through the writer; the result, and whatever it tells the player, waits for it.
  _server->store().save_then([after = std::exchange(_after_save, {}), finish](bool saved) { finish(after(saved)); });
}

QJsonObject AdminInbox::_run(const QString& action, const QJsonObject& cmd) {
  static const QStringList fleet = {QStringLiteral("fleet_create"), QStringLiteral("fleet_update"),
                                    QStringLiteral("fleet_delete"), QStringLiteral("fleet_login"),
                                    QStringLiteral("fleet_mirror")};
  if (fleet.contains(action)) return refused(QStringLiteral("fleet_removed"));
  if (action == QLatin1String("competitive_config")) {
    const QJsonValue values = cmd.value(QStringLiteral("values"));
    if (!values.isObject()) return refused(QStringLiteral("invalid_competitive_config"));
    CompetitiveSystem* cs = _server->competitive();
    if (!cs) return refused(err::STORAGE_UNAVAILABLE);
    return cs->configure(values.toObject(), json::str(cmd, QStringLiteral("command_id")));
  }
  if (action == QLatin1String("launch_review")) return _launch_review(cmd);
  if (action == QLatin1String("launch_badge")) return _launch_badge(cmd);
  if (action == QLatin1String("grant_gems")) return _grant_gems(cmd);
  if (action == QLatin1String("set_country")) return _set_country(cmd);
  if (action == QLatin1String("grant_coins")) return _grant_coins(cmd);
  if (action == QLatin1String("confirm_fraud")) return _confirm_fraud(cmd);
  if (action == QLatin1String("tester_message")) return _tester_message(cmd);
  if (action == QLatin1String("moderation_warn")) return _moderation_warn(cmd);
  if (action == QLatin1String("ban")) return _ban(cmd, true);
  if (action == QLatin1String("unban")) return _ban(cmd, false);
  return refused(QStringLiteral("unknown_action"));
}

// Writes the id even when no profile is found. The empty edit tests false, which the callers turn
// into PLAYER_NOT_FOUND before changing anything.
ProfileEdit AdminInbox::_player(const QJsonObject& cmd, QString* id) {
  *id = json::str(cmd, QStringLiteral("player_id"));
  if (id->isEmpty()) return {};
  return _server->store().change(*id);
}

// Stores how the answer will be made instead of making it: run_admin starts the save once the
// action returns, so the caller must have committed its edit by then. Whatever `ok` the result
// held is overwritten by `saved`, and the profile is sent in either case.
QJsonObject AdminInbox::_save_and_push(const QString& player_id, QJsonObject result) {
  _after_save = [this, player_id, result](bool saved) mutable {
    _server->_send_profile(player_id);
    result.insert(QStringLiteral("ok"), saved);
    return result;
  };
  return {};
}

// ---------------------------------------------------------------- launch programme

QJsonObject AdminInbox::_launch_review(const QJsonObject& cmd) {
  QString pid;
  ProfileEdit p = _player(cmd, &pid);
  if (!p) return refused(err::PLAYER_NOT_FOUND);
  const bool approved = json::boolean(cmd, QStringLiteral("approved"));
  QJsonObject d = _server->launch().data(*p);
  d.insert(QStringLiteral("review_status"), approved ? QStringLiteral("CLEAR") : QStringLiteral("REVIEW_REQUIRED"));
  // d is a copy, so it goes back before qualify works on the profile; stored afterwards, it would
  // overwrite anything qualify wrote under the same key.
  p->insert(K_LAUNCH, d);
  if (approved) _server->launch().qualify(*p);
  p.commit();
  return _save_and_push(pid);
}

QJsonObject AdminInbox::_launch_badge(const QJsonObject& cmd) {
  QString pid;
  ProfileEdit p = _player(cmd, &pid);
  if (!p) return refused(err::PLAYER_NOT_FOUND);
  const QString badge = json::str(cmd, QStringLiteral("badge"));
  if (badge != QLatin1String("FOUNDING_PLAYER") && badge != QLatin1String("CREATOR_BADGE"))
    return refused(QStringLiteral("invalid_badge"));
  QJsonObject d = _server->launch().data(*p);
  // The badge is dropped and then added back only on approval, so approving twice leaves one entry
  // and a refusal removes it. Approving CREATOR_BADGE on [CREATOR_BADGE, FOUNDING_PLAYER] gives
  // [FOUNDING_PLAYER, CREATOR_BADGE].
  QJsonArray kept;
  for (const QJsonValue& v : d.value(QStringLiteral("badges")).toArray())
    if (v.toString() != badge) kept.append(v);
  if (json::boolean(cmd, QStringLiteral("approved"))) kept.append(badge);
  d.insert(QStringLiteral("badges"), kept);
  p->insert(K_LAUNCH, d);
  p.commit();
  return _save_and_push(pid);
}

// ---------------------------------------------------------------- competitive seasons

void AdminInbox::_competitive_season(const QJsonObject& cmd, const Done& done) {
  // The rotation may answer frames later, so its callback holds `done` by copy rather than through
  // the reference passed in.
  CompetitiveSystem* cs = _server->competitive();
  if (!cs) return done(refused(err::STORAGE_UNAVAILABLE));
  const QString command_id = json::str(cmd, QStringLiteral("command_id"));
  // Looked up before the rotation, which is given the same id: afterwards a new command might no
  // longer be told from a repeated one.
  const bool known =
      !command_id.isEmpty() && cs->state().value(QStringLiteral("commands")).toObject().contains(command_id);
  // Answered once the season's end is committed, which with many players takes a slice a frame.
  cs->rotate_then(json::str(cmd, QStringLiteral("name")), json::real(cmd, QStringLiteral("start_at")),
                  json::real(cmd, QStringLiteral("end_at")), _server->content().items(), command_id,
                  _server->season_grant(), [this, known, done](const QJsonObject& result) {
                    if (!known && json::boolean(result, QStringLiteral("ok"))) {
                      // keys() makes a separate list, so the loop holds even if the connection map
                      // changes while profiles are sent.
                      const QStringList online = _server->conn_of_player().keys();
                      for (const QString& id : online) _server->_send_profile(id);
                    }
                    done(result);
                  });
}

// ---------------------------------------------------------------- currencies and country

QJsonObject AdminInbox::_applied_grant(const QString& command_id) {
  // The first call walks the stored profiles once to build the index, and later calls rely on it.
  // Code that alters a profile's grants must therefore call _remember_grant as well, or repeats
  // would be judged on old data.
  if (!_grants_gathered) {
    _grants_gathered = true;
    _server->store().for_each([this](const QString&, const QJsonObject& p) {
      const QJsonObject grants = p.value(K_GRANTS).toObject();
      // Should two profiles hold the same id, the first one met is kept.
      for (auto it = grants.begin(); it != grants.end(); ++it)
        if (it.value().isObject() && !_grants.contains(it.key())) _grants.insert(it.key(), it.value().toObject());
    });
  }
  return _grants.value(command_id);
}

void AdminInbox::_remember_grant(const QString& command_id, const QJsonObject& result) {
  // An empty result means forget the id, as when a grant is taken back.
  if (result.isEmpty())
    _grants.remove(command_id);
  else
    _grants.insert(command_id, result);
}

QJsonObject AdminInbox::_grant_gems(const QJsonObject& cmd) {
  QString pid;
  ProfileEdit p = _player(cmd, &pid);
  if (!p) return refused(err::PLAYER_NOT_FOUND);
  const qint64 amount = whole_amount(cmd.value(QStringLiteral("amount")));
  if (amount < 1) return refused(QStringLiteral("invalid_amount"));
  const QString command_id = json::str(cmd, QStringLiteral("command_id"));
  // An id is required because it is what recognises a repeated grant; only its length is checked.
  if (text::length(command_id) != COMMAND_ID_LENGTH) return refused(QStringLiteral("invalid_grant"));
  // An id applied before answers as it did then, whichever player it named.
  const QJsonObject applied = _applied_grant(command_id);
  if (!applied.isEmpty()) {
    // pid is the player named now, who may differ from the one in the stored answer.
    _server->_send_profile(pid);
    return applied;
  }
  // A row under this id already on the player's ledger: the grant was made, nothing is paid again.
  p.credit(Currency::GEMS, amount, QStringLiteral("admin_grant"), QStringLiteral("admin:") + command_id);
  // Read after the credit, so this is the resulting balance, even when the ledger already had the
  // row and nothing was added.
  const qint64 gems = json::i64(*p, K_GEMS);
  const QJsonObject result{
      {QStringLiteral("ok"), true}, {QStringLiteral("player_id"), pid}, {QStringLiteral("gems"), gems}};
  // Kept as the coin grants keep theirs: the profile holds the answer under the command id.
  QJsonObject grants = p->value(K_GRANTS).toObject();
  grants.insert(command_id, result);
  p->insert(K_GRANTS, grants);
  _remember_grant(command_id, result);
  p.commit();
  return _save_and_push(pid, QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("gems"), gems}});
}

QJsonObject AdminInbox::_set_country(const QJsonObject& cmd) {
  QString pid;
  ProfileEdit p = _player(cmd, &pid);
  if (!p) return refused(err::PLAYER_NOT_FOUND);
  // Normalised before the lookup: " pt " becomes "PT".
  const QString country = json::str(cmd, QStringLiteral("country")).trimmed().toUpper();
  if (!Countries::has(country)) return refused(QStringLiteral("invalid_country"));
  const QString before = json::str(*p, QStringLiteral("country"));
  p->insert(QStringLiteral("country"), country);
  p->insert(QStringLiteral("country_confirmed"), true);
  // The competitive system can be absent; the country is changed all the same.
  if (CompetitiveSystem* cs = _server->competitive()) cs->invalidate_player(pid);
  p.commit();
  return _save_and_push(pid, QJsonObject{{QStringLiteral("player_id"), pid},
                                         {QStringLiteral("before"), before},
                                         {QStringLiteral("country"), country}});
}

QJsonObject AdminInbox::_grant_coins(const QJsonObject& cmd) {
  // Step 1. Refusals.
  QString pid;
  ProfileEdit p = _player(cmd, &pid);
  if (!p) return refused(err::PLAYER_NOT_FOUND);
  // whole_amount gives -1 for anything unusable, so the test below catches wrong types, fractions
  // and out-of-range values alike.
  const qint64 amount = whole_amount(cmd.value(QStringLiteral("amount")));
  const QString command_id = json::str(cmd, QStringLiteral("command_id"));
  if (amount < 1 || text::length(command_id) != COMMAND_ID_LENGTH) return refused(QStringLiteral("invalid_grant"));

  // Step 2. A command seen before answers as it did then, whichever player it named: paying
  // again, or paying another, would spend the operator's one grant twice.
  const QJsonObject applied = _applied_grant(command_id);
  // Nothing is credited here. A second command with the id of a grant to player A but naming B
  // returns A's answer, and B is merely sent the current profile.
  if (!applied.isEmpty()) {
    _server->_send_profile(pid);
    return applied;
  }
  QJsonObject grants = p->value(K_GRANTS).toObject();

  // Step 3. Credited with its ledger row, the answer kept under the command id, saved at once.
  const QString tx = QStringLiteral("admin:") + command_id;
  const QString actor = json::str(cmd, QStringLiteral("actor"));
  // Read before the credit because the reported balance is computed from it: 500 before and 200
  // granted give 700.
  const qint64 before = json::i64(*p, K_COINS);
  // Any outcome but Money::DONE is a refusal, and it comes before the grant is recorded, so a
  // refused id stays free for a later command.
  if (p.credit(Currency::COINS, amount, QStringLiteral("admin_grant"), tx,
               QJsonObject{{QStringLiteral("command_id"), command_id}, {QStringLiteral("actor"), actor}}) !=
      Money::DONE)
    return refused(QStringLiteral("invalid_grant"));
  QJsonObject result{{QStringLiteral("ok"), true},
                     {QStringLiteral("player_id"), pid},
                     {QStringLiteral("amount"), amount},
                     {QStringLiteral("before"), before},
                     {QStringLiteral("balance"), before + amount}};
  grants.insert(command_id, result);
  p->insert(K_GRANTS, grants);
  // Recorded ahead of the save; the callback below removes it again if the save fails.
  _remember_grant(command_id, result);
  p.commit();

  // Step 4. Only a saved grant is reported to analytics; an unsaved one is taken back whole.
  _after_save = [this, pid, command_id, tx, amount, before, actor, reason = json::str(cmd, QStringLiteral("reason")),
                 result](bool saved) {
    ServerStore& store = _server->store();
    QJsonObject answer = result;
    if (saved) {
      store.append_jsonl(COIN_LOG, QJsonObject{{QStringLiteral("ts"), _server->clock()->unix_time()},
                                               {QStringLiteral("command_id"), command_id},
                                               {QStringLiteral("player_id"), pid},
                                               {QStringLiteral("amount"), amount},
                                               {QStringLiteral("before"), before},
                                               {QStringLiteral("balance"), before + amount},
                                               {QStringLiteral("actor"), actor},
                                               {QStringLiteral("reason"), reason}});
    } else if (ProfileEdit q = store.change(pid)) {
      // The amount comes off rather than the old balance going back: the profile may have
      // earned or spent meanwhile.
      store.take_back(*q, Currency::COINS, tx);
      // The record leaves with the coins: if it stayed, a retry under this id would be answered as
      // paid although the coins were taken off. With 500 before, 200 granted and 50 spent while
      // saving, 650 goes to 450, not back to 500.
      QJsonObject kept = q->value(K_GRANTS).toObject();
      kept.remove(command_id);
      q->insert(K_GRANTS, kept);
      q.commit();
      // The index must forget the id too, as _applied_grant reads only the index after its first
      // walk.
      _remember_grant(command_id, {});
      answer = refused(err::STORAGE_UNAVAILABLE);
    } else {
      // The profile can no longer be found, so there is nothing to take back but the index entry.
      _remember_grant(command_id, {});
      answer = refused(err::STORAGE_UNAVAILABLE);
    }
    // Step 5.
    _server->_send_profile(pid);
    return answer;
  };
  return {};
}

}  // namespace zbk::server
