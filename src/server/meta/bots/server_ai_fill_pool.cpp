// The bot pool of the queue filling: picking the least recently used free
// bots, making new ones until the pool holds its target, dressing them from
// the live catalogue and funding them for the stake.
#include <algorithm>

#include "core/json_util.h"
#include "server/compose/game_server.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/bots/server_fleet.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
// Hands out bot ids for the queue and keeps their profiles usable. _free_bots counts the pool
// through the ProfileKeys index, makes the missing bots with _new_bot and stamps the chosen ones
// in the store. _new_bot dresses its bot at once, while bots picked from the pool come back as
// they are, neither dressed nor funded by the pick. needs_dress, _dress and _fund work on one
// profile at a time and can be called for such a bot afterwards. Edits to an existing profile go
// through a ProfileEdit and end in commit(), and the random draws share _rng.
const QString REMOTE = QStringLiteral("remote:");

// One entry of a profile's skins: its key there, the catalogue category an item must have to fill
// it, and the chance that _dress fills it when it holds no live item.
struct DressSlot {
  const char* slot;
  const char* category;
  double chance;
};
// Frame and avatar need the chance 1.0 because needs_dress reports a bot lacking either; a lower
// chance could leave a freshly dressed bot still in need. Piece and dice may stay empty.
constexpr DressSlot DRESS_SLOTS[] = {{"frame", "PROFILE_FRAME", 1.0},
                                     {"avatar", "AVATAR", 1.0},
                                     {"piece", "PIECE_SKIN", 0.75},
                                     {"dice", "DICE_SKIN", 0.75}};
}  // namespace

const QStringList ServerAiFill::NAMES = {
    QStringLiteral("Adilson"), QStringLiteral("Ana Paula"), QStringLiteral("Beto"),    QStringLiteral("Bia"),
    QStringLiteral("Celso"),   QStringLiteral("Cris"),      QStringLiteral("Dina"),    QStringLiteral("Edmilson"),
    QStringLiteral("Eunice"),  QStringLiteral("Fausto"),    QStringLiteral("Filó"),    QStringLiteral("Gelson"),
    QStringLiteral("Helena"),  QStringLiteral("Hugo"),      QStringLiteral("Ivone"),   QStringLiteral("Jamba"),
    QStringLiteral("Joana"),   QStringLiteral("Kiluanje"),  QStringLiteral("Lucinda"), QStringLiteral("Mano Zé"),
    QStringLiteral("Marisa"),  QStringLiteral("Nelo"),      QStringLiteral("Neusa"),   QStringLiteral("Osvaldo"),
    QStringLiteral("Paulina"), QStringLiteral("Quim"),      QStringLiteral("Rosa"),    QStringLiteral("Sandro"),
    QStringLiteral("Telma"),   QStringLiteral("Tito"),      QStringLiteral("Valdo"),   QStringLiteral("Wanda"),
    QStringLiteral("Yuri"),    QStringLiteral("Zita"),      QStringLiteral("Lukeny"),  QStringLiteral("Nzinga"),
    QStringLiteral("Kiesse"),  QStringLiteral("Malu"),      QStringLiteral("Dudu"),    QStringLiteral("Teté")};

// Four of the ten entries are AO, so it comes up in 40% of draws, BR in 20% and each of the others
// in 10%.
const QStringList ServerAiFill::COUNTRIES = {
    QStringLiteral("AO"), QStringLiteral("AO"), QStringLiteral("AO"), QStringLiteral("AO"), QStringLiteral("BR"),
    QStringLiteral("BR"), QStringLiteral("PT"), QStringLiteral("MZ"), QStringLiteral("CV"), QStringLiteral("ST")};

// ---------------------------------------------------------------- pool

QStringList ServerAiFill::profile_keys(const QJsonObject& p) {
  if (!is_ai(p)) return {};
  // An expired bot keeps this key, so its nickname still counts as taken although the bot has left
  // the pool.
  QStringList keys{QStringLiteral("ai_nick:") + p.value(QStringLiteral("nickname")).toString()};
  if (!p.contains(QStringLiteral("expired"))) keys.append(QStringLiteral("ai"));
  return keys;
}

ProfileKeys& ServerAiFill::_profiles() {
  ServerStore& store = _server->store();
  // The index belongs to one store, so it is built again when the server has come to use another.
  if (!_keys || !_keys->serves(&store)) _keys = std::make_unique<ProfileKeys>(&store, profile_keys);
  return *_keys;
}

QStringList ServerAiFill::_free_bots(int n) {
  ServerStore& store = _server->store();
  // Step 1. The pool and its free bots.
  const QStringList pool = _profiles().holders(QStringLiteral("ai"));
  // Counted here by hand as bots are made. With 39 in the pool and n = 3, one new bot brings the
  // count to 40 and the other two come from the free ones.
  int count = static_cast<int>(pool.size());
  // Gathered before any bot is made, so a new bot cannot also be picked from this list and appear
  // twice in the result.
  QStringList free;
  for (const QString& id : pool)
    if (!_seated(id) && !_in_job(id)) free.append(id);
  QStringList chosen;
  // Step 2. Until the pool holds its target, every pick is a new bot.
  while (chosen.size() < n && count < POOL_TARGET) {
    chosen.append(_new_bot());
    ++count;
  }
  // Step 3. Otherwise among the least recently used free bots (never used first).
  if (chosen.size() < n) {
    // The stable sort keeps this random order among equal stamps, which are common because bots
    // handed out together share one.
    _rng.shuffle(free);
    std::stable_sort(free.begin(), free.end(), [&](const QString& a, const QString& b) {
      return json::to_double(store.find(a)->value(QStringLiteral("ai_last_used"))) <
             json::to_double(store.find(b)->value(QStringLiteral("ai_last_used")));
    });
    // The window is wider than the need: for n = 3 the twelve longest unused bots compete for the
    // places, so the same group does not keep returning together. A larger n widens it further.
    QStringList few = free.mid(0, std::max(n, static_cast<int>(PICK_FROM)));
    _rng.shuffle(few);
    for (const QString& id : few) {
      if (chosen.size() >= n) break;
      chosen.append(id);
    }
  }
  // Step 4. Still short: new bots all the same.
  while (chosen.size() < n) chosen.append(_new_bot());
  // Step 5. Stamped and handed out in random order.
  const qint64 now = static_cast<qint64>(_server->clock()->unix_time());
  for (const QString& id : chosen) {
    if (ProfileEdit p = store.change(id)) {
      p->insert(QStringLiteral("ai_last_used"), now);
      p.commit();
    }
  }
  // Without this the new bots would come before those from the pool.
  _rng.shuffle(chosen);
  return chosen;
}

QString ServerAiFill::_new_bot() {
  ServerStore& store = _server->store();
  const auto taken = [this](const QString& name) { return _profiles().count(QStringLiteral("ai_nick:") + name) > 0; };
  QString name = NAMES[_rng.below(static_cast<int>(NAMES.size()))];
  // Up to six redraws look for a free name. One still taken then gets a number, and a free one
  // gets it too in 45% of cases.
  for (int i = 0; i < 6 && taken(name); ++i) name = NAMES[_rng.below(static_cast<int>(NAMES.size()))];
  if (_rng.chance(0.45) || taken(name)) name += QString::number(_rng.range(1, 99));
  const QJsonObject created = store.create_profile(QStringLiteral("ai-") + _rng.hex(16), name, _rng.below(12),
                                                   COUNTRIES[_rng.below(static_cast<int>(COUNTRIES.size()))]);
  const QString id = created.value(QStringLiteral("player_id")).toString();
  ProfileEdit p = store.change(id);
  p->insert(QStringLiteral("ai_bot"), true);
  p->insert(QStringLiteral("country_confirmed"), true);
  // Committed before _dress, which opens its own edit of the same profile.
  p.commit();
  _dress(id);
  return id;
}

// ---------------------------------------------------------------- dressing and funding

bool ServerAiFill::live(const QString& value, const QString& category) const {
  // An empty slot fails here as well, which is why _dress treats empty and outdated slots alike.
  if (!value.startsWith(REMOTE)) return false;
  const QJsonObject item = _server->content().get_item(value.mid(REMOTE.size()));
  return !item.isEmpty() && item.value(QStringLiteral("category")).toString() == category &&
         item.value(QStringLiteral("status")).toString() == QLatin1String("LIVE") &&
         !json::boolean(item, QStringLiteral("testing"));
}

bool ServerAiFill::needs_dress(const QJsonObject& p) const {
  const QJsonObject skins = p.value(QStringLiteral("skins")).toObject();
  if (skins.value(QStringLiteral("frame")).toString().isEmpty() ||
      skins.value(QStringLiteral("avatar")).toString().isEmpty())
    return true;
  // A filled slot whose item has left the live catalogue counts as well, optional slots included.
  for (const DressSlot& s : DRESS_SLOTS) {
    const QString v = skins.value(QLatin1String(s.slot)).toString();
    if (!v.isEmpty() && !live(v, QLatin1String(s.category))) return true;
  }
  return false;
}

// Live items are kept, so dressing again changes just the empty and outdated slots. An optional
// slot left empty gets a new draw each time.
void ServerAiFill::_dress(const QString& bot_id) {
  ProfileEdit p = _server->store().change(bot_id);
  if (!p) return;
  QJsonObject skins = p->value(QStringLiteral("skins")).toObject();
  // Ids in a fixed order, so a seeded draw picks the same item.
  QStringList ids = _server->content().item_ids();
  ids.sort();
  for (const DressSlot& s : DRESS_SLOTS) {
    const QString slot = QLatin1String(s.slot);
    const QString category = QLatin1String(s.category);
    if (live(skins.value(slot).toString(), category)) continue;
    // Removed before the draw, so an outdated item is gone even if the chance fails or the
    // category has no live item.
    skins.remove(slot);
    if (!_rng.chance(s.chance)) continue;
    QStringList candidates;
    for (const QString& id : ids)
      if (live(REMOTE + id, category)) candidates.append(REMOTE + id);
    if (!candidates.isEmpty()) skins.insert(slot, candidates[_rng.below(static_cast<int>(candidates.size()))]);
  }
  // Also grants the remote items to the bot's inventory. It changes the profile in place, so the
  // commit must follow.
  _fleet->_set_skins(*p, skins);
  p.commit();
}

// Tops the balance up to four times the stake, and just when it is below one stake. With a stake
// of 100 and 30 coins the credit is 4 * 100 - 30 = 370, giving 400; with 100 coins nothing
// happens.
void ServerAiFill::_fund(const QString& bot_id, qint64 entry) {
  ServerStore& store = _server->store();
  const QJsonObject* seen = store.find(bot_id);
  if (!seen) return;
  const qint64 before = json::i64(*seen, QStringLiteral("coins"));
  if (before >= entry) return;
  // An edit whose credit was not DONE is left uncommitted.
  ProfileEdit p = store.change(bot_id);
  if (p.credit(Currency::COINS, 4 * entry - before, QStringLiteral("ai_bot_fund"),
               QStringLiteral("ai_fund:") + _rng.hex(16)) == Money::DONE)
    p.commit();
}

}  // namespace zbk::server
