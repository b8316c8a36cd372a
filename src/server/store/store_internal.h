#pragma once
// What the files of the store share: the keys and limits of its data, and the
// helpers of its file formats. Included by the store's own files only.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zbk::server::store_detail {

inline const QString K_COINS = QStringLiteral("coins");
inline const QString K_TOKEN = QStringLiteral("token");
// Digests of secrets handed to further devices of the same account, newest last.
inline const QString K_DEVICE_TOKENS = QStringLiteral("device_tokens");
inline constexpr int DEVICE_TOKENS_MAX = 7;  // with the primary one, 8 valid secrets per account
// The providers of `social_accounts` in the order they were linked.
inline const QString K_SOCIAL_ORDER = QStringLiteral("social_order");
inline const QString K_STATS = QStringLiteral("stats");
inline const QString K_LEDGER = QStringLiteral("economy_transactions");
inline const QString K_PLAYER_ID = QStringLiteral("player_id");
inline const QString K_CHECKPOINT = QStringLiteral("_competitive_checkpoint_sequence");
inline const QString K_PUBLIC_ID = QStringLiteral("public_id");
inline const QString DIGEST_PREFIX = QStringLiteral("sha256:");
inline constexpr double LEDGER_KEEP_S = 2592000.0;  // 30 days
inline constexpr double ANALYTICS_KEEP_S = 172800.0;
inline constexpr int FILE_MODE = 0600;
// Journals written now carry the state keys their commit changed and the outcomes it recorded;
// 3 carried the outcomes as one state key, 1 and 2 the whole state.
inline constexpr int JOURNAL_VERSION = 4;
// A journal that also carries, for a state key holding many entries, only the entries its commit
// changed: a server with thousands of matches running wrote the whole list with each start and
// each settlement. Written only where a key is that large, so smaller states keep version 4.
inline constexpr int JOURNAL_VERSION_ENTRIES = 5;
inline constexpr int ENTRIES_APART_FROM = 64;
inline const QString K_OUTCOMES = QStringLiteral("economic_outcomes");
inline constexpr int FOLDER_MODE = 0700;

// The JSON text of the id with its colon, as a key of profiles.json.
QByteArray quoted_key(const QString& id);
QByteArray serialise(const QJsonObject& o);
bool parse_file_object(const QString& path, QJsonObject* out, bool* exists = nullptr);
QString safe_file_name(const QString& s);
// The object made anew from its own text, as a restart reads it.
QJsonObject from_own_text(const QJsonObject& o);
QString sha256_hex(const QString& s);
// Objects and arrays that share their data are equal without a walk through them.
bool same_value(const QJsonValue& a, const QJsonValue& b);
bool constant_time_equal(const QByteArray& a, const QByteArray& b);

// The key where `hint` says it last was, or a search for it (which moves the hint): a look and a
// comparison of one key cost about a third of a search among a profile's keys.
template <typename Hint>
QJsonObject::iterator find_hinted(QJsonObject& o, const QString& key, Hint& hint) {
  if (hint.at >= 0 && hint.at < o.size()) {
    const auto at = o.begin() + hint.at;
    if (at.key() == key) return at;
  }
  const auto at = o.find(key);
  if (at != o.end()) hint.at = at - o.begin();
  return at;
}

template <typename Hint>
QJsonObject::const_iterator find_hinted(const QJsonObject& o, const QString& key, Hint& hint) {
  if (hint.at >= 0 && hint.at < o.size()) {
    const auto at = o.constBegin() + hint.at;
    if (at.key() == key) return at;
  }
  const auto at = o.constFind(key);
  if (at != o.constEnd()) hint.at = at - o.constBegin();
  return at;
}

}  // namespace zbk::server::store_detail
