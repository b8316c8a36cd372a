/*
 * Polls the game connection and the web back end on a timer and filters what they return into one
 * card for the home menu. tick drives the requests; the answers arrive later in _on_message and in
 * the web callback, which replace the stored state and emit updated. announcement only chooses a
 * card, so the caller must report a shown card through record_impression for the session limits
 * and per-card caps to advance. Separately, a referral code found at construction or from the
 * plugin waits in invite_code until the connection is online, and a settings flag stops it from
 * being sent again.
 */
#include "services/launch_manager.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <cstdlib>

#include "core/clock.h"
#include "core/json_util.h"
#include "protocol/messages.h"
#include "services/app_shell.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/page_bridge.h"
#include "services/server_link.h"
#include "services/settings.h"
#include "services/web_backend.h"
#include "services/zbk_login.h"

namespace zbk {

namespace {

constexpr int STATUS_ONLINE = 2;  // NetworkManager::ONLINE

// Launch messages on the game connection.
const QString& T_PRESENCE = protocol::msg::PRESENCE;
const QString& T_LAUNCH_INFO = protocol::msg::LAUNCH_INFO;
const QString& T_ACQUISITION_CODE = protocol::msg::ACQUISITION_CODE;

const QString K_CACHE = QStringLiteral("launch_announcements_cache");
const QString K_SEEN = QStringLiteral("launch_announcement_seen");
// Maps a card id to the Unix second until which the card stays hidden, while the "seen" map above
// holds a count and a last time for each id.
const QString K_DISMISSED = QStringLiteral("launch_announcement_dismissed");
const QString K_PENDING = QStringLiteral("invite_code_pending");
const QString K_DONE = QStringLiteral("invite_code_done");

// Comparisons "as text": a number or a flag compares by its written form.
QString as_text(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Whole numbers are written in full: 1234567 gives "1234567", where the general format below
      // would give "1.23457e+06". The bound also keeps the cast within the range of qint64.
      if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d);
    }
    default:
      // Null, missing, array and object values all become empty text, so they compare equal to
      // each other.
      return QString();
  }
}

// "" or "ALL" (any case) lets every value through; otherwise a comma list.
bool list_matches(const QString& configured, const QString& value) {
  const QString text = configured.trimmed();
  if (text.isEmpty() || text.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0) return true;
  // Case and spaces around entries do not matter: " br, PT" matches "pt". "ALL" is a wildcard only
  // when it is the whole text.
  const QString want = value.toUpper();
  for (const QString& entry : text.split(QLatin1Char(',')))
    if (entry.trimmed().toUpper() == want) return true;
  return false;
}

bool blank(const QString& s) {
  return s.trimmed().isEmpty();
}

// A "seen" entry: {"count", "last"}, or an older bare count with "last" 0.
void seen_entry(const QJsonValue& v, int64_t* count, int64_t* last) {
  if (v.isObject()) {
    *count = json::i64(v.toObject(), QStringLiteral("count"));
    *last = json::i64(v.toObject(), QStringLiteral("last"));
  } else {
    *count = json::to_i64(v, 0);
    *last = 0;
  }
}

}  // namespace

LaunchManager::LaunchManager(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  // 1. Start: a dedicated server process does nothing at all.
  if (_options.arguments.contains(QStringLiteral("--server"))) {
    // _web and _plugin stay null after this return, so tick, connection_status and announcement
    // check the flag before doing anything.
    _disabled = true;
    return;
  }
  const QJsonValue cached = _options.settings->get_value(K_CACHE);
  // The saved list lets a card be offered before the first fetch answers, or when it fails.
  if (cached.isArray()) announcements = cached.toArray();
  _web = _options.web;
  if (!_web) {
    _own_web = std::make_unique<WebBackend>(_options.clock);
    _web = _own_web.get();
  }
  _plugin = _options.plugin ? _options.plugin : ZbkLogin::instance();
  if (_options.link) _options.link->listen(this, [this](const QJsonObject& m) { _on_message(m); });
  // Must come after _plugin is set, because the capture on phones goes through it.
  _capture_referral();
}

LaunchManager::~LaunchManager() {
  // Another instance may have been registered since, and its pointer must survive this destructor.
  if (_instance == this) _instance = nullptr;
}

// Whole Unix seconds. Stored times, session gaps and the server time are compared in this unit;
// card start and end times are divided by 1000 first.
int64_t LaunchManager::_now() const {
  const Clock* c = _options.clock ? _options.clock : SystemClock::instance();
  return static_cast<int64_t>(std::floor(c->unix_time()));
}

bool LaunchManager::_online() const {
  return _options.link && _options.link->is_online();
}

QString LaunchManager::_lang() const {
  return _options.i18n ? _options.i18n->lang() : QStringLiteral("pt");
}

// --- Poll ---------------------------------------------------------------------

void LaunchManager::tick(double dt) {
  if (_disabled) return;
  if (_options.config && _options.config->is_preview()) return;
  _timer += dt;
  if (_timer < POLL_S) return;
  // Reset to zero rather than reduced by POLL_S, so a long stall causes one poll and not a burst.
  // The timer starts at 14 of 15 seconds, which puts the first poll about one second after start.
  _timer = 0.0;
  _poll();
}

void LaunchManager::_poll() {
  // 2.1 Presence, then the launch information.
  if (_online()) {
    AppShell* shell = _options.shell ? _options.shell() : nullptr;
    const bool local = shell && shell->top_plays_local_source();
    _options.link->send(protocol::msg::make(T_PRESENCE, {{protocol::field::STATE, local ? "AI_MATCH" : "MENU"}}));
    _options.link->send(protocol::msg::make(T_LAUNCH_INFO));
  }
  // 2.2 The card list, one request at a time.
  _fetch();
}

void LaunchManager::_fetch() {
  if (_fetching) return;
  QString base = _options.base_url ? _options.base_url() : (_options.config ? _options.config->content_url() : "");
  if (base.isEmpty()) return;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // The reply can arrive after this object is gone, since the web back end may belong to someone
  // else; the guarded pointer then reads null.
  QPointer<LaunchManager> self(this);
  WebTransfer* t =
      _web->get(base + QLatin1String(WebBackend::LAUNCH_PATH), {}, LIST_TIMEOUT_MS, [self](const WebReply& reply) {
        if (!self) return;
        // Cleared before the reply is examined, so a failed or malformed answer does not block
        // later polls. Such an answer also leaves the current list and its saved copy as they
        // were.
        self->_fetching = false;
        QJsonObject body;
        if (!reply.ok() || !reply.object(&body)) return;
        const QJsonValue list = body.value(QStringLiteral("announcements"));
        if (!list.isArray()) return;
        self->announcements = list.toArray();
        self->_options.settings->set_value(K_CACHE, self->announcements);
        emit self->updated();
      });
  // With no transfer started the flag stays clear and the next poll tries again.
  _fetching = t != nullptr;
}

void LaunchManager::_on_message(const QJsonObject& msg) {
  if (msg.value(protocol::field::TYPE).toString() != T_LAUNCH_INFO) return;
  online = json::integer(msg, protocol::field::ONLINE, -1);
  // Replaced whole, not merged. A message without the launch object leaves {}, whose missing
  // server time makes _fresh_context fail.
  info = msg.value(protocol::field::LAUNCH).toObject();
  emit updated();
}

void LaunchManager::connection_status(int status) {
  if (_disabled) return;
  // Only a change into or out of the online state has an effect; repeated reports of the same
  // status do nothing.
  const bool was = _last_status == STATUS_ONLINE;
  _last_status = status;
  if (was && status != STATUS_ONLINE) {
    online = -1;
    emit updated();
  } else if (!was && status == STATUS_ONLINE) {
    _send_referral();
  }
}

// --- The card to show -----------------------------------------------------------

void LaunchManager::_follow_session() {
  // Without a session callback the id is always empty and equals the initial one, so the counters
  // then last as long as this object.
  const QString sid = _options.session_id ? _options.session_id() : QString();
  if (sid == _session) return;
  _session = sid;
  _session_count = 0;
  _session_last = 0;
  _session_shown.clear();
}

// True when the launch information can be relied on for targeting: online, and stamped within 120
// seconds of the local clock in either direction. With a server time of 1000, a local time of 1120
// passes and 1121 does not. A local clock that is further off therefore hides every card that
// needs player data.
bool LaunchManager::_fresh_context(int64_t now) const {
  if (!_online()) return false;
  const int64_t server_time = json::i64(info, QStringLiteral("server_time"));
  return server_time > 0 && std::llabs(server_time - now) <= FRESH_S;
}

bool LaunchManager::_audience_matches(const QString& audience, int64_t now) const {
  const QString a = audience.trimmed().toUpper();
  if (a.isEmpty() || a == QLatin1String("ALL")) return true;
  // Every audience other than "ALL" depends on the player's record, so stale data refuses the
  // card. An unknown audience name is refused at the end as well.
  if (!_fresh_context(now)) return false;
  const bool pending = json::str(info, QStringLiteral("tutorial")) == QLatin1String("pending");
  if (a == QLatin1String("NEW") || a == QLatin1String("NEW_PLAYERS")) return pending;
  // A player past the tutorial but without a match belongs neither to the new nor to the returning
  // group.
  if (a == QLatin1String("RETURNING") || a == QLatin1String("RETURNING_PLAYERS"))
    return !pending && json::i64(info, QStringLiteral("matches")) > 0;
  if (a == QLatin1String("QUALIFIED")) return json::boolean(info, QStringLiteral("qualified"));
  return false;
}

bool LaunchManager::_eligible(const QString& text, int64_t now) const {
  if (blank(text)) return true;
  if (!_fresh_context(now)) return false;
  QJsonObject rules;
  // The rules are a JSON object held in a text field. Text that does not parse hides the card
  // instead of showing it to everyone.
  if (!json::parse_object(text.toUtf8(), &rules)) return false;
  const double matches = json::real(info, QStringLiteral("matches"));
  // Both match limits are inclusive: a minimum of 5 and a maximum of 10 admit 5 and 10.
  if (rules.contains(QStringLiteral("min_matches")) && !(matches >= json::real(rules, QStringLiteral("min_matches"))))
    return false;
  if (rules.contains(QStringLiteral("max_matches")) && !(matches <= json::real(rules, QStringLiteral("max_matches"))))
    return false;
  // The rule is compared, not just tested, so "qualified": false admits only players who are not
  // qualified.
  if (rules.contains(QStringLiteral("qualified")) &&
      json::boolean(rules, QStringLiteral("qualified")) != json::boolean(info, QStringLiteral("qualified")))
    return false;
  // An absent rule passes. The default stands in only when the launch information lacks the key,
  // so a "country" rule of "XX" matches a player whose country was not reported.
  const auto same_text = [&](const char* key, const QString& def) {
    const QString k = QString::fromLatin1(key);
    if (!rules.contains(k)) return true;
    return as_text(rules.value(k)) == (info.contains(k) ? as_text(info.value(k)) : def);
  };
  return same_text("tutorial", QString()) && same_text("source", QStringLiteral("unknown")) &&
         same_text("country", QStringLiteral("XX"));
}

QJsonObject LaunchManager::announcement() {
  if (_disabled) return {};
  // 3.1 The session counters follow the analytics session.
  const int64_t now = _now();
  // Has to run before the limits below, or a new session would inherit the count and the gap of
  // the previous one.
  _follow_session();
  // 3.2 Nothing while the session had its cards, during the tutorial, or off the home menu.
  if (_session_count >= SESSION_CARDS) return {};
  // A first card shown at second 1000 holds back the second until 1300.
  if (_session_count >= 1 && now - _session_last < SESSION_GAP_S) return {};
  const QJsonObject profile = _options.profile ? _options.profile() : QJsonObject();
  if (json::str(profile, QStringLiteral("tutorial")) == QLatin1String("pending")) return {};
  AppShell* shell = _options.shell ? _options.shell() : nullptr;
  if (!shell || !shell->top_is_home_menu()) return {};
  // 3.3 Where and in which language.
  QString country = json::str(info, QStringLiteral("country"));
  if (country.isEmpty()) country = json::to_string(_options.settings->get_value(QStringLiteral("country")));
  if (country.isEmpty()) country = QStringLiteral("XX");
  const QString locale = _options.system_locale ? _options.system_locale() : QLocale::system().name();
  // "en_GB" gives "en". This system language is matched against the card's "languages", while the
  // card's texts follow the language chosen in i18n; the two can differ.
  const QString language = locale.left(2).toLower();
  const QJsonObject seen = _options.settings->get_value(K_SEEN).toObject();
  const QJsonObject dismissed = _options.settings->get_value(K_DISMISSED).toObject();
  // 3.4 The first card that passes every test.
  for (const QJsonValue& v : announcements) {
    if (!v.isObject()) continue;
    const QJsonObject card = v.toObject();
    const int64_t start_at = json::i64(card, QStringLiteral("start_at"));
    const int64_t end_at = json::i64(card, QStringLiteral("end_at"));
    // Zero or missing times set no limit. The start is inclusive and the end exclusive: an end_at
    // of 5000 hides the card once now reaches 5.
    if (start_at > 0 && start_at / 1000 > now) continue;
    if (end_at > 0 && end_at / 1000 <= now) continue;
    const QString target = json::str(card, QStringLiteral("target"), QStringLiteral("ALL"));
    // Unlike the lists below, the target is compared exactly, including case.
    if (target != QLatin1String("ALL") && target != country) continue;
    if (!list_matches(json::str(card, QStringLiteral("countries")), country)) continue;
    if (!list_matches(json::str(card, QStringLiteral("languages")), language)) continue;
    if (!_audience_matches(json::str(card, QStringLiteral("audience"), QStringLiteral("ALL")), now)) continue;
    if (!_eligible(json::str(card, QStringLiteral("eligibility")), now)) continue;
    // A card that has no title or no body in the current language is passed over, so the next one
    // gets its chance.
    if (localized_text(card, QStringLiteral("title")).isEmpty() ||
        localized_text(card, QStringLiteral("body")).isEmpty())
      continue;
    const QString id = json::str(card, QStringLiteral("id"));
    // Without an id, impressions and dismissals could not be recorded and no cap would ever take
    // hold.
    if (id.isEmpty()) continue;
    if (json::i64(dismissed, id) > now) continue;
    // Caps: the smaller of the two when both are set.
    int64_t cap = json::i64(card, QStringLiteral("max_impressions"));
    const int64_t per_player = json::i64(card, QStringLiteral("max_per_player"));
    // Zero means no cap: 0 and 3 give 3, 5 and 3 give 3, 2 and 3 give 2.
    if (per_player > 0 && (cap == 0 || per_player < cap)) cap = per_player;
    int64_t count = 0, last = 0;
    if (seen.contains(id)) seen_entry(seen.value(id), &count, &last);
    const int64_t hours = json::i64(card, QStringLiteral("frequency_hours"));
    // A card never seen, or one stored as a bare count, has a last time of 0 and so passes.
    if (hours > 0 && now - last < hours * 3600) continue;
    if (json::boolean(card, QStringLiteral("once_per_session"), true) && _session_shown.contains(id)) continue;
    // True unless the card says otherwise, so by default one recorded impression retires the card
    // for good. The frequency and the caps only matter for cards that set this to false.
    if (json::boolean(card, QStringLiteral("once_per_user"), true) && seen.contains(id)) continue;
    if (cap > 0 && count >= cap) continue;
    // The order of the list is the priority; later cards are not considered.
    return card;
  }
  return {};
}

// --- Texts and images -----------------------------------------------------------

QString LaunchManager::localized_text(const QJsonObject& card, const QString& field) const {
  const QString lang = _lang();
  // For "title" in English this reads "title_en" first. The field without a suffix holds the
  // Portuguese text, which is also the key for the translation lookup.
  QString text = json::str(card, field + QLatin1Char('_') + lang);
  if (!blank(text)) return text;
  const QString base = json::str(card, field);
  if (lang == QLatin1String("pt")) return base;
  if (blank(base) || !_options.i18n) return QString();
  // Only a real translation: a text that comes back as itself has none.
  const QString translated = _options.i18n->t(base);
  return translated == base ? QString() : translated;
}

QJsonObject LaunchManager::image_for(const QJsonObject& card) const {
  const QString lang = _lang();
  const QJsonValue images = card.value(QStringLiteral("images"));
  // When "images" is an object it decides alone: if it has neither the language nor "neutral", the
  // result is {} and the single image fields are not tried.
  if (images.isObject()) {
    const QJsonObject by_lang = images.toObject();
    const QJsonObject own = by_lang.value(lang).toObject();
    if (!own.isEmpty()) return own;
    return by_lang.value(QStringLiteral("neutral")).toObject();
  }
  if (lang != QLatin1String("pt")) return {};
  const QJsonObject pt = card.value(QStringLiteral("image_pt")).toObject();
  if (!pt.isEmpty()) return pt;
  return card.value(QStringLiteral("image")).toObject();
}

// --- Recording ------------------------------------------------------------------

void LaunchManager::_track(const QString& event, const QJsonObject& card) {
  if (!_options.analytics) return;
  _options.analytics->track(event, {{QStringLiteral("card_id"), json::str(card, QStringLiteral("id"))},
                                    {QStringLiteral("campaign_id"), json::str(card, QStringLiteral("campaign_id"))}});
}

void LaunchManager::record_impression(const QJsonObject& card) {
  const QString id = json::str(card, QStringLiteral("id"));
  if (id.isEmpty()) return;
  const int64_t now = _now();
  // The session may have changed since announcement was called; the impression must count towards
  // the current one.
  _follow_session();
  QJsonObject seen = _options.settings->get_value(K_SEEN).toObject();
  int64_t count = 0, last = 0;
  if (seen.contains(id)) seen_entry(seen.value(id), &count, &last);
  // An entry stored as a bare count is upgraded here: 4 becomes a count of 5 with the present
  // time.
  seen.insert(id, QJsonObject{{QStringLiteral("count"), qint64(count + 1)}, {QStringLiteral("last"), qint64(now)}});
  _options.settings->set_value(K_SEEN, seen);
  _session_shown.insert(id);
  _session_count += 1;
  _session_last = now;
  _track(QStringLiteral("promo_card_impression"), card);
}

void LaunchManager::record_click(const QJsonObject& card) {
  _track(QStringLiteral("promo_card_clicked"), card);
}

void LaunchManager::record_dismissal(const QJsonObject& card) {
  const QString id = json::str(card, QStringLiteral("id"));
  if (id.isEmpty()) return;
  QJsonObject dismissed = _options.settings->get_value(K_DISMISSED).toObject();
  // Dismissed at second 1000, the card stays hidden until 87400, one day later.
  dismissed.insert(id, qint64(_now() + DISMISS_S));
  _options.settings->set_value(K_DISMISSED, dismissed);
  _track(QStringLiteral("promo_card_dismissed"), card);
}

// --- Referral codes -------------------------------------------------------------

QString LaunchManager::parse_invite(const QString& text) {
  // "ref" must start the text or follow ?, & or #, so "a=1&ref=ab12" gives "AB12" while
  // "xref=ab12" gives nothing.
  static const QRegularExpression pattern(QStringLiteral("(?:^|[?&#])ref=([A-Za-z0-9]{4,20})"));
  const QRegularExpressionMatch m = pattern.match(text);
  return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

void LaunchManager::_capture_referral() {
  Settings& s = *_options.settings;
  if (json::to_bool(s.get_value(K_DONE))) return;
  if (_options.build.web) {
    const PageBridge* page = _options.page ? _options.page : PageBridge::instance();
    if (page) {
      const QUrl address = page->address();
      // The query and the fragment are joined with # so that one pattern finds the code in either;
      // the query is searched first.
      invite_code =
          parse_invite(address.query(QUrl::FullyEncoded) + QLatin1Char('#') + address.fragment(QUrl::FullyEncoded));
    }
    // A code in the address wins over one kept from an earlier visit. Whichever is used is saved,
    // so it survives a page reload until it is sent.
    if (invite_code.isEmpty()) invite_code = json::to_string(s.get_value(K_PENDING));
    if (!invite_code.isEmpty()) s.set_value(K_PENDING, invite_code);
    return;
  }
  if (!_plugin || !_plugin->offers(QStringLiteral("install_referrer"))) return;
  // Connected before the request, so an answer given at once is not missed.
  connect(_plugin, qOverload<const QString&>(&ZbkLogin::install_referrer), this,
          [this](const QString& value) { _on_referrer(value); });
  _plugin->install_referrer();
}

void LaunchManager::_on_referrer(const QString& value) {
  if (json::to_bool(_options.settings->get_value(K_DONE))) return;
  // The referrer arrives percent-encoded: "ref%3Dab12" has to become "ref=ab12" before the pattern
  // can match.
  invite_code = parse_invite(QUrl::fromPercentEncoding(value.toUtf8()));
  if (invite_code.isEmpty()) {
    // No referral for this install: nothing is ever captured again.
    _options.settings->set_value(K_DONE, true);
    return;
  }
  // If this cannot send yet, the code stays in memory and goes out when the connection comes
  // online. It is not saved, but the done flag is still unset, so the next run asks the plugin
  // again.
  _send_referral();
}

void LaunchManager::_send_referral() {
  if (invite_code.isEmpty() || !_online()) return;
  Settings& s = *_options.settings;
  if (json::to_bool(s.get_value(K_DONE))) return;
  // The done flag is written only after the link accepts the message; a refused send keeps the
  // code for the next time the connection comes online.
  if (!_options.link->send(protocol::msg::make(T_ACQUISITION_CODE, {{protocol::field::CODE, invite_code}}))) return;
  if (_options.analytics)
    _options.analytics->track(QStringLiteral("invite_opened"), {{QStringLiteral("source"), "player_referral"}});
  s.set_value(K_DONE, true);
  s.set_value(K_PENDING, QString());
}

}  // namespace zbk
