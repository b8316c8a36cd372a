// The account half of AppUpdate: sign-in through the phone plugin, the system
// browser or the web build's own page, the e-mail code, the profile photo.
// Every flow ends the same way: the web back end's social ticket goes into the
// connection's next hello, and the server's welcome consumes it.
//
// Nothing logged here carries a token, ticket, poll key, provider token or an
// e-mail address.
#include <qcoro/qcorotask.h>

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include "core/clock.h"
#include "core/json_util.h"
#include "core/text_util.h"
#include "services/app_shell.h"
#include "services/app_update.h"
#include "services/client_metrics.h"
#include "services/client_socket.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/page_bridge.h"
#include "services/player_connection.h"
#include "services/settings.h"
#include "services/url_opener.h"
#include "services/web_backend.h"
#include "services/zbk_login.h"

namespace zbk {

namespace {

const QString BUSY_TEXT = QStringLiteral("Ja existe um pedido de login em curso.");
const QString OFFLINE_TEXT = QStringLiteral("Liga ao servidor e termina a partida antes de entrar na conta.");
const QString EXPIRED_TEXT = QStringLiteral("O pedido de login expirou.");
const QString CANCELLED_TEXT = QStringLiteral("Login cancelado.");
const QString REFUSED_TEXT = QStringLiteral("Login cancelado ou recusado pelo provedor.");
const QString START_FAILED_TEXT = QStringLiteral("Nao foi possivel iniciar o login.");
const QString LINKED_TEXT = QStringLiteral("Conta ligada ao jogo.");
const QString LINK_FAILED_TEXT = QStringLiteral("Nao foi possivel ligar a conta. Tenta novamente.");

// The _MS limits go to single web requests; the _S waits run on the scheduler's frame clock.
constexpr int NATIVE_TIMEOUT_MS = 25000;
constexpr int LOGIN_TIMEOUT_MS = 15000;
constexpr int PROVIDERS_TIMEOUT_MS = 8000;
constexpr int EMAIL_TIMEOUT_MS = 25000;
constexpr int PHOTO_TIMEOUT_MS = 10000;
constexpr double NATIVE_WAIT_S = 300.0;
constexpr double POLL_FOR_S = 180.0;
constexpr double POLL_GAP_S = 2.0;
constexpr double FINISH_WAIT_S = 20.0;
constexpr double PAGE_LEFT_WAIT_S = 6.0;
// 60 tries 0.5 s apart give the connection up to 30 s to come online after a page reload.
constexpr int RESUME_ONLINE_TRIES = 60;
constexpr double RESUME_ONLINE_GAP_S = 0.5;
constexpr int RESUME_ATTEMPTS = 30;

// "google" becomes "Google"; an empty name stays empty, since left() and mid() accept a short
// string.
QString capitalised(const QString& provider) {
  return provider.left(1).toUpper() + provider.mid(1);
}

bool is_loopback_host(const QString& host) {
  return host == QLatin1String("localhost") || host == QLatin1String("::1") || host == QLatin1String("[::1]") ||
         host.startsWith(QLatin1String("127."));
}

// Hands a QCoro reply to a frame-clock task: the task waits on `landed`.
class Landing : public QObject {
  Q_OBJECT

 public:
  // Set before the signal goes out, so a task that looks after the reply has landed knows there is
  // nothing left to wait for.
  bool done = false;
  WebReply reply;

 signals:
  void landed();
};

// A QCoro task runs at once up to its first suspension, so the reply may land before the caller
// gets control back. The landing is taken by value: this coroutine keeps it alive until the reply
// arrives, even if the waiting task has gone by then.
QCoro::Task<> land(QCoro::Task<WebReply> call, std::shared_ptr<Landing> landing) {
  landing->reply = co_await call;
  landing->done = true;
  emit landing->landed();
}

// Turns a flow with a result into the Task<void> that run() starts, and hands the result to the
// callback. An empty callback is allowed; the flow still runs to its end.
template <class T>
rt::Task<void> keep_result(rt::Task<T> flow, std::function<void(const T&)> then) {
  T value = co_await std::move(flow);
  if (then) then(value);
}

rt::Task<void> after(rt::Task<void> flow, std::function<void()> then) {
  co_await std::move(flow);
  if (then) then();
}

}  // namespace

struct AppUpdate::AccountParts {
  // Sign-in goes on while the game is paused.
  struct FlowAnchor : rt::Anchor {
    bool anchor_active(bool) const override { return true; }
    // Released here, while the object is still a FlowAnchor and its anchor_active() override is in
    // force.
    ~FlowAnchor() override { release_anchor(); }
  };
  FlowAnchor flows;
  // Stays null when the options bring their own back end; _web_backend() fills it on first use.
  std::unique_ptr<WebBackend> web;
};

// Created on first use. The struct is complete only in this file, and make_shared records its
// deleter here, so other code can hold the pointer without knowing the type.
AppUpdate::AccountParts& AppUpdate::_parts() {
  if (!_account_parts) _account_parts = std::make_shared<AccountParts>();
  return *_account_parts;
}

// ---- plumbing ---------------------------------------------------------------

void AppUpdate::run(rt::Task<void> flow, std::function<void()> then) {
  // Without a scheduler nothing can drive the flow: it is dropped and the callback is not called.
  if (!_options.scheduler) return;
  rt::start(*_options.scheduler, _parts().flows, after(std::move(flow), std::move(then)));
}

void AppUpdate::run(rt::Task<QJsonObject> flow, std::function<void(const QJsonObject&)> then) {
  if (!_options.scheduler) return;
  rt::start(*_options.scheduler, _parts().flows, keep_result<QJsonObject>(std::move(flow), std::move(then)));
}

WebBackend* AppUpdate::_web_backend() {
  // An injected back end wins and is not owned here; the fallback lives as long as the account
  // parts.
  if (_options.web) return _options.web;
  AccountParts& p = _parts();
  if (!p.web) p.web = std::make_unique<WebBackend>(_options.clock);
  return p.web.get();
}

SocketFactory* AppUpdate::_socket_factory() {
  if (_options.sockets) return _options.sockets;
  return _options.net ? _options.net->socket_factory() : nullptr;
}

// May be null. social_login() then skips the native way and goes to the browser.
ZbkLogin* AppUpdate::_plugin() const {
  return _options.plugin ? _options.plugin : ZbkLogin::instance();
}

PageBridge* AppUpdate::_page() const {
  return _options.page ? _options.page : PageBridge::instance();
}

// Three clocks serve different needs. This one measures deadlines kept in memory, _unix_s() stamps
// the stored web record that must outlive a page reload, and _frame_s() times the waits inside
// flows.
int64_t AppUpdate::_mono_ms() const {
  return (_options.clock ? _options.clock : SystemClock::instance())->monotonic_ms();
}

double AppUpdate::_unix_s() const {
  return (_options.clock ? _options.clock : SystemClock::instance())->unix_time();
}

double AppUpdate::_frame_s() const {
  return _options.scheduler ? _options.scheduler->clock().now() : 0.0;
}

// Both keys are present even without a connection, as empty strings, so each request body has the
// same shape. The callers add their own fields to it.
QJsonObject AppUpdate::_identity() const {
  if (!_options.net) return {{"player_id", QString()}, {"token", QString()}};
  return {{"player_id", _options.net->account_id()}, {"token", _options.net->session_token()}};
}

QString AppUpdate::_language() const {
  if (_options.language) return _options.language();
  const I18n* i = I18n::instance();
  return i ? i->lang() : QString();
}

// False without a connection object as well, so callers need no null check of their own.
bool AppUpdate::_can_link() const {
  return _options.net && _options.net->is_online() && _options.net->current_match_id().isEmpty();
}

bool AppUpdate::_browser_url_allowed(const QUrl& url) const {
  // The address comes from the network: never hand the system another scheme
  // (file:, javascript:, custom handlers) to launch.
  if (!url.isValid() || url.host().isEmpty()) return false;
  // https passes for any host. http needs both a development build and a loopback host; every
  // other scheme ends as false.
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && _options.build.development_enabled() && is_loopback_host(url.host());
}

void AppUpdate::_account_log(const QString& line) const {
  if (_options.log)
    _options.log(line);
  else
    std::printf("%s\n", qPrintable(line));
}

void AppUpdate::_account_metric(const QString& kind, const QJsonObject& values) {
  ClientMetrics* m = _options.metrics ? _options.metrics : ClientMetrics::instance();
  if (m) m->record(kind, values);
}

void AppUpdate::_report(const StatusSink& sink, const QString& text, bool done, bool ok) {
  // The last report ends the sign-in, whether or not anyone still listens.
  if (done) _login_busy = false;
  sink(text, done, ok);
}

void AppUpdate::_toast(const QString& text, ToastTone tone) {
  // The shell's own toast takes no tone, so the colour is lost on that path.
  if (_options.toast) {
    _options.toast(text, tone);
  } else if (AppShell* shell = _options.net ? _options.net->shell() : nullptr) {
    shell->toast(text);
  }
}

rt::Task<WebReply> AppUpdate::_get(QString url, int timeout_ms) {
  auto landing = std::make_shared<Landing>();
  land(_web_backend()->get_json(url, {}, timeout_ms), landing);
  // If the reply landed inside land(), the signal has already fired and waiting for it now would
  // never end. _post() needs the same check.
  if (!landing->done) co_await rt::signal(landing.get(), &Landing::landed);
  co_return landing->reply;
}

rt::Task<WebReply> AppUpdate::_post(QString url, QJsonObject body, int timeout_ms) {
  // Every POST here carries the player's secret, a poll key or a provider token.
  auto landing = std::make_shared<Landing>();
  land(_web_backend()->post_json(url, body, timeout_ms, WebBackend::Redirects::SAME_ORIGIN), landing);
  if (!landing->done) co_await rt::signal(landing.get(), &Landing::landed);
  co_return landing->reply;
}

// The work happens once, on the first tick, and only in a web build: it picks up a sign-in that
// left the page for the provider.
void AppUpdate::_tick_account(double dt) {
  (void)dt;
  if (_account_started) return;
  _account_started = true;
  if (_options.build.web && _page()) run(resume_web_login());
}

// ---- sign-in ---------------------------------------------------------------

void AppUpdate::cancel_social_login() {
  // Only raises a flag. _poll_login() reads it at the top of its loop, so the cancel takes effect
  // after the current pause and request. With no sign-in running nothing is raised, so no stale
  // cancel is left behind.
  if (_login_busy) _login_cancel = true;
}

void AppUpdate::_reopen_prepared(const StatusSink& on_status) {
  // Taking the record also clears it, so a further tap starts a new request instead of opening the
  // same address again.
  const PreparedWebLogin prepared = std::exchange(_prepared, PreparedWebLogin{});
  _login_busy = false;
  // The stored text is the one from the first tap, with its original "at". The age that
  // resume_web_login() checks therefore counts from the first request, not from this tap.
  if (PageBridge* page = _page()) page->storage_set(QLatin1String(WEB_LOGIN_KEY), prepared.pending);
  _report(on_status, QStringLiteral("A abrir a página do %1…").arg(capitalised(prepared.provider)), false);
  _account_metric(QStringLiteral("web_login_retry_open"), {{"provider", prepared.provider}});
  if (PageBridge* page = _page()) page->navigate(QUrl(prepared.url));
}

rt::Task<void> AppUpdate::social_login(QString provider, StatusSink on_status) {
  // 1. The web build's second tap reopens the page it prepared.
  if (_options.build.web && _prepared.provider == provider && _mono_ms() - _prepared.at_ms <= PREPARED_WEB_FOR_MS) {
    _reopen_prepared(on_status);
    co_return;
  }
  // 2-3. One sign-in at a time, online and outside an online match.
  if (_login_busy) {
    // Reported with done false, because a final report would clear the flag that belongs to the
    // sign-in already running.
    _report(on_status, BUSY_TEXT, false);
    co_return;
  }
  if (!_can_link()) {
    _report(on_status, OFFLINE_TEXT, true);
    co_return;
  }
  // Taken before the first co_await, so a second tap during any later wait finds it set.
  _login_busy = true;
  _login_cancel = false;
  // 4. Natively when the plugin and the provider's native id are there.
  if (_plugin()) {
    // The returned provider list is not needed here; the call matters because it fills
    // _native_config. If it fails, the config stays empty and the flow goes to the browser.
    if (_native_config.isEmpty()) co_await social_providers();
    const QString id_key =
        provider == QLatin1String("google") ? QStringLiteral("google_client_id") : QStringLiteral("facebook_app_id");
    if (!_native_config.value(id_key).toString().isEmpty()) {
      // HANDLED means the native flow has already sent its final report. UNHANDLED leaves the
      // sign-in open and the busy flag set, and the browser flow carries on under it.
      if (co_await _native_login(provider, on_status) == Outcome::HANDLED) co_return;
    }
  }
  // 5. Otherwise, or after a native error, in the browser.
  co_await _browser_login(provider, on_status);
}

// Starts the plugin, then looks once per frame whether its signal has filled the shared answer. An
// "ok" value is a provider token, which the web back end exchanges for the reply that
// _finish_login() uses.
rt::Task<AppUpdate::Outcome> AppUpdate::_native_login(QString provider, StatusSink on_status) {
  ZbkLogin* plugin = _plugin();
  _report(on_status, QStringLiteral("A abrir a conta %1…").arg(capitalised(provider)), false);

  struct Answer {
    bool got = false;
    QString status;
    QString value;
  };
  auto answer = std::make_shared<Answer>();
  // Serves as the connection's context object: destroying it disconnects the lambda. That also
  // happens if the coroutine is destroyed in mid-wait.
  auto listening = std::make_unique<QObject>();
  // Connected before the plugin is started, so an answer given during the start call is not lost.
  QObject::connect(plugin, &ZbkLogin::login_result, listening.get(),
                   [answer, provider](const QString& p, const QString& status, const QString& value) {
                     // Only the first answer for this provider counts; repeats and results for
                     // another provider are ignored.
                     if (answer->got || p != provider) return;
                     answer->got = true;
                     answer->status = status;
                     answer->value = value;
                   });
  const bool facebook = provider == QLatin1String("facebook");
  // True while the window opened by an earlier cancel of the native dialog is still running.
  const bool web_mode = facebook && _facebook_web_until_ms > _mono_ms();
  if (provider == QLatin1String("google")) {
    plugin->google(_native_config.value(QStringLiteral("google_client_id")).toString());
  } else {
    plugin->facebook(_native_config.value(QStringLiteral("facebook_app_id")).toString(),
                     _native_config.value(QStringLiteral("facebook_client_token")).toString(), web_mode);
  }
  const double since = _frame_s();
  while (!answer->got && _frame_s() - since < NATIVE_WAIT_S) co_await rt::next_frame();
  // Stops listening before the outcome is judged, so a late answer can't change it.
  listening.reset();

  if (!answer->got) {
    _report(on_status, EXPIRED_TEXT, true);
    co_return Outcome::HANDLED;
  }
  if (answer->status == QLatin1String("cancel")) {
    _account_metric(QStringLiteral("native_login_cancel"), {{"provider", provider}, {"web", web_mode}});
    // A cancel of the native dialog opens the web window for FACEBOOK_WEB_FOR_MS. A cancel of the
    // web dialog, or of another provider, closes it, so the next Facebook tap is native again.
    if (facebook && !web_mode) {
      // The native dialog sometimes never shows: the next tap uses the web dialog.
      _facebook_web_until_ms = _mono_ms() + FACEBOOK_WEB_FOR_MS;
      _report(on_status,
              QStringLiteral("O Facebook não respondeu? Toca outra vez para entrar pela página do Facebook."), true);
    } else {
      _facebook_web_until_ms = 0;
      _report(on_status, CANCELLED_TEXT, true);
    }
    co_return Outcome::HANDLED;
  }
  // Any answer other than a cancel shows that the dialog did respond, so the window is closed.
  if (facebook) _facebook_web_until_ms = 0;
  if (answer->status != QLatin1String("ok")) {
    // On an error the value is the plugin's error text, never a token.
    _account_log(QStringLiteral("login nativo %1: %2").arg(provider, answer->value));
    _account_metric(QStringLiteral("native_login_error"),
                    {{"provider", provider}, {"error", text::left(answer->value, 160)}});
    // No final report here: social_login() goes on in the browser and that flow reports the end.
    co_return Outcome::UNHANDLED;
  }

  _report(on_status, QStringLiteral("A confirmar a conta…"), false);
  QJsonObject body = _identity();
  body.insert(QStringLiteral("provider"), provider);
  // The back end expects the token under a different key for each provider: an access token for
  // Facebook, an ID token otherwise.
  body.insert(facebook ? QStringLiteral("access_token") : QStringLiteral("id_token"), answer->value);
  const WebReply r =
      co_await _post(_content_base() + QLatin1String(WebBackend::OAUTH_NATIVE_PATH), body, NATIVE_TIMEOUT_MS);
  QJsonObject reply;
  if (r.error == -1) {
    _report(on_status, QStringLiteral("Nao foi possivel confirmar a conta."), true);
  } else if (r.status != 200 || !r.object(&reply) || reply.value(QStringLiteral("status")).toString() != "ok") {
    _report(on_status, QStringLiteral("Nao foi possivel confirmar a conta. Tenta novamente."), true);
  } else {
    co_await _finish_login(reply, on_status);
  }
  // Also reached when the back end refused the token. The player has been told by then, so the
  // browser must not open on top of it.
  co_return Outcome::HANDLED;
}

rt::Task<void> AppUpdate::_browser_login(QString provider, StatusSink on_status) {
  // Decides the whole flow: with a page, this page itself leaves for the provider and
  // resume_web_login() finishes later; without one, the system browser opens and _poll_login()
  // waits here.
  PageBridge* page = _options.build.web ? _page() : nullptr;
  QString return_to;
  if (page) {
    const QUrl a = page->address();
    // Origin and path only: the query and fragment of the current address are left out of the
    // return address.
    return_to = page->origin() + a.path(QUrl::FullyEncoded);
  }
  QJsonObject body = _identity();
  body.insert(QStringLiteral("provider"), provider);
  body.insert(QStringLiteral("return_to"), return_to);
  const WebReply r =
      co_await _post(_content_base() + QLatin1String(WebBackend::OAUTH_LOGIN_PATH), body, LOGIN_TIMEOUT_MS);
  if (r.error == -1) {
    _report(on_status, START_FAILED_TEXT, true);
    co_return;
  }
  QJsonObject reply;
  // A reply without a poll key is useless even with status 200, since the result could never be
  // fetched.
  if (r.status != 200 || !r.object(&reply) || json::to_string(reply.value(QStringLiteral("poll_key"))).isEmpty()) {
    _report(on_status, QStringLiteral("Login ainda nao configurado ou servidor indisponivel."), true);
    co_return;
  }
  const QString state = json::to_string(reply.value(QStringLiteral("state")));
  const QString poll_key = json::to_string(reply.value(QStringLiteral("poll_key")));
  const QString url_text = json::to_string(reply.value(QStringLiteral("url")));
  // StrictMode makes a malformed address invalid instead of repairing it, and the next check then
  // refuses it.
  const QUrl url(url_text, QUrl::StrictMode);
  if (!_browser_url_allowed(url)) {
    _report(on_status, START_FAILED_TEXT, true);
    co_return;
  }

  if (page) {
    // The page itself goes to the provider; the record brings the flow back.
    const QJsonObject pending{{"state", state}, {"poll_key", poll_key}, {"provider", provider}, {"at", _unix_s()}};
    const QString pending_text = QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact));
    // Must come before navigate(): once the page leaves, this coroutine does not run again, and
    // the record is all that the reloaded page has to go on.
    page->storage_set(QLatin1String(WEB_LOGIN_KEY), pending_text);
    _report(on_status, QStringLiteral("A abrir a página do %1…").arg(capitalised(provider)), false);
    // Kept in memory for the case where the page does not leave; social_login() offers it to the
    // next tap for PREPARED_WEB_FOR_MS.
    _prepared = PreparedWebLogin{provider, url_text, pending_text, _mono_ms()};
    page->navigate(url);
    co_await rt::seconds(PAGE_LEFT_WAIT_S);
    // Still visible after 6 s means the navigation did not happen. The final report frees the busy
    // flag and tells the player to tap again.
    if (page->visible()) {
      _account_metric(QStringLiteral("web_login_not_opened"), {{"provider", provider}});
      _report(
          on_status,
          QStringLiteral("A página do %1 não abriu. Toca outra vez no botão para a abrir.").arg(capitalised(provider)),
          true);
    }
    co_return;
  }

  if (UrlOpener* opener = UrlOpener::instance()) opener->open_url(url);
  _report(on_status, QStringLiteral("Confirma a tua conta no navegador e volta ao jogo..."), false);
  co_await _poll_login(provider, state, poll_key, on_status);
}

// Asks for the result every 2 s for up to 180 s, so at most about 90 requests, fewer when the
// requests themselves take time. Failed requests and unknown statuses are simply tried again.
rt::Task<void> AppUpdate::_poll_login(QString provider, QString state, QString poll_key, StatusSink on_status) {
  (void)provider;
  const QString url = _content_base() + QLatin1String(WebBackend::OAUTH_LOGIN_RESULT_PATH);
  QJsonObject body;
  body.insert(QStringLiteral("state"), state);
  body.insert(QStringLiteral("poll_key"), poll_key);
  const double since = _frame_s();
  while (_frame_s() - since < POLL_FOR_S) {
    // A listener that has gone counts as a cancel. The report is still sent, because it is what
    // clears the busy flag.
    if (on_status.gone() || _login_cancel) {
      _login_cancel = false;
      _report(on_status, CANCELLED_TEXT, true);
      co_return;
    }
    // The pause comes before the first request: the player has only just been sent to the browser.
    co_await rt::seconds(POLL_GAP_S);
    const WebReply r = co_await _post(url, body, LOGIN_TIMEOUT_MS);
    if (r.error == -1) continue;
    // The listener may have gone during the request. The reply is then dropped unread, so an "ok"
    // does not sign the player in, and the flag is cleared by hand as no report follows.
    if (on_status.gone()) {
      _login_busy = false;
      co_return;
    }
    QJsonObject reply;
    if (r.status != 200 || !r.object(&reply)) continue;
    const QString status = reply.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("ok")) {
      co_await _finish_login(reply, on_status);
      co_return;
    }
    if (status == QLatin1String("error")) {
      _report(on_status, REFUSED_TEXT, true);
      co_return;
    }
  }
  _report(on_status, EXPIRED_TEXT, true);
}

// The common end of the native, browser, resumed and e-mail flows. It always sends the final
// report, so callers must not send another.
rt::Task<bool> AppUpdate::_finish_login(QJsonObject reply, StatusSink on_status) {
  PlayerConnection* net = _options.net;
  const QString ticket = json::to_string(reply.value(QStringLiteral("ticket")));
  bool ok = false;
  // An empty ticket fails straight away and leaves the connection alone.
  if (net && !ticket.isEmpty()) {
    net->sign_in_with_ticket(ticket);
    const double since = _frame_s();
    while (net->ticket_pending() && _frame_s() - since < FINISH_WAIT_S) co_await rt::next_frame();
    // Both are needed: a ticket that is no longer pending proves nothing if the connection is
    // down.
    ok = net->is_online() && !net->ticket_pending();
    if (!ok) net->drop_ticket();  // the next reconnection signs in as before
  }
  const QString photo = json::to_string(reply.value(QStringLiteral("photo")));
  Settings* s = _options.settings ? _options.settings : Settings::instance();
  // A player who picked an avatar keeps it; the provider's photo is used only when no such choice
  // is stored.
  const bool avatar_chosen = s && s->get_value(QStringLiteral("skin_choice_avatar"), false).toBool();
  if (ok && !photo.isEmpty() && !avatar_chosen && _options.cosmetics)
    _options.cosmetics->select(QStringLiteral("photo"), photo);
  // Set before the report, so a listener that reads it from the callback sees this sign-in's
  // result.
  _last_login_ok = ok;
  if (ok)
    _report(on_status, LINKED_TEXT, true, true);
  else
    _report(on_status, LINK_FAILED_TEXT, true);
  co_return ok;
}

rt::Task<void> AppUpdate::resume_web_login() {
  PageBridge* page = _page();
  if (!page) co_return;
  const QString text = page->storage_get(QLatin1String(WEB_LOGIN_KEY));
  if (text.isEmpty()) co_return;
  // Removed before it is even parsed, so each record is tried once. A broken or outdated one does
  // not come back on the next load.
  page->storage_remove(QLatin1String(WEB_LOGIN_KEY));
  QJsonObject pending;
  if (!json::parse_object(text.toUtf8(), &pending)) co_return;
  const double at = pending.value(QStringLiteral("at")).toDouble();
  // A record without "at" reads as 0, which makes its age the whole Unix time, so it counts as
  // expired.
  if (_unix_s() - at > PENDING_WEB_FOR_S) co_return;

  for (int i = 0; i < RESUME_ONLINE_TRIES && !(_options.net && _options.net->is_online()); ++i)
    co_await rt::seconds(RESUME_ONLINE_GAP_S);

  // The page was reloaded: no screen waits for this flow, so it speaks in toasts.
  StatusSink toasts([this](const QString& line, bool done, bool ok) {
    if (ok) {
      if (Settings* s = _options.settings ? _options.settings : Settings::instance())
        s->set_value(QStringLiteral("account_linked"), true);
      _toast(line, ToastTone::GREEN);
    } else {
      _toast(line, done ? ToastTone::RED : ToastTone::GOLD);
    }
  });
  const QString provider = pending.value(QStringLiteral("provider")).toString();
  // Makes a tap on a sign-in button during this flow get the busy text instead of starting a
  // second one.
  _login_busy = true;
  _report(toasts, QStringLiteral("A confirmar a conta %1…").arg(capitalised(provider)), false);
  const QString url = _content_base() + QLatin1String(WebBackend::OAUTH_LOGIN_RESULT_PATH);
  const QJsonObject body{{"state", pending.value(QStringLiteral("state")).toString()},
                         {"poll_key", pending.value(QStringLiteral("poll_key")).toString()}};
  // Unlike _poll_login(), it asks at once, as the player is already back from the provider. The
  // limit is a count, not a time: 30 tries with 2 s gaps take about 60 s, or up to 510 s if every
  // request runs into its 15 s timeout.
  for (int attempt = 0; attempt < RESUME_ATTEMPTS; ++attempt) {
    const WebReply r = co_await _post(url, body, LOGIN_TIMEOUT_MS);
    QJsonObject reply;
    if (r.status == 200 && r.object(&reply)) {
      const QString status = reply.value(QStringLiteral("status")).toString();
      if (status == QLatin1String("ok")) {
        co_await _finish_login(reply, toasts);
        co_return;
      }
      if (status == QLatin1String("error")) {
        _report(toasts, REFUSED_TEXT, true);
        co_return;
      }
    }
    co_await rt::seconds(POLL_GAP_S);
  }
  _report(toasts, QStringLiteral("O pedido de login expirou. Tenta outra vez."), true);
}

// ---- providers, e-mail code, photo -----------------------------------------

rt::Task<QJsonObject> AppUpdate::social_providers() {
  const QString base = _content_base();
  if (base.isEmpty()) co_return QJsonObject{};
  // No sign-in is being asked about: "none" fills the state parameter, and only the general fields
  // of the reply are read.
  const WebReply r = co_await _get(base + QLatin1String(WebBackend::OAUTH_RESULT_PATH) + QLatin1String("?state=none"),
                                   PROVIDERS_TIMEOUT_MS);
  QJsonObject reply;
  if (r.error == -1 || r.status != 200 || !r.object(&reply)) co_return QJsonObject{};
  const QJsonValue native = reply.value(QStringLiteral("native"));
  // Replaced only by a real object, so a reply without one keeps the ids already known.
  if (native.isObject()) _native_config = native.toObject();
  const QJsonObject providers = reply.value(QStringLiteral("providers")).toObject();
  _email_login_enabled = json::to_bool(providers.value(QStringLiteral("email")));
  co_return providers;
}

bool AppUpdate::valid_email(const QString& email) {
  // Static, so the pattern is compiled once. It wants one "@", none of the listed special
  // characters, and a last label of two or more letters: a domain ending in ".co" passes, one
  // ending in ".c" does not.
  static const QRegularExpression form(
      QStringLiteral("^[^\\s@<>()\\[\\]\\\\,;:\"]+@[^\\s@<>()\\[\\]\\\\,;:\"]+\\.[A-Za-z]{2,}$"));
  // email_start() trims in the same way, so the text checked here is the text sent.
  const QString e = email.trimmed();
  return text::length(e) <= 254 && form.match(e).hasMatch();
}

// Does not take the busy flag, since nothing is linked yet. The result holds either "ok" true with
// the request id and resend delay, or "ok" false with a text to show.
rt::Task<QJsonObject> AppUpdate::email_start(QString email) {
  if (!_can_link()) co_return QJsonObject{{"ok", false}, {"text", OFFLINE_TEXT}};
  QJsonObject body = _identity();
  body.insert(QStringLiteral("email"), email.trimmed());
  // Every language other than English gets "pt", including the empty string _language() returns
  // when none is known.
  body.insert(QStringLiteral("lang"), _language().startsWith(QLatin1String("en")) ? "en" : "pt");
  const WebReply r =
      co_await _post(_content_base() + QLatin1String(WebBackend::EMAIL_START_PATH), body, EMAIL_TIMEOUT_MS);
  QJsonObject reply;
  if (r.status == 200 && r.object(&reply) && !json::to_string(reply.value(QStringLiteral("request_id"))).isEmpty()) {
    const QJsonValue resend = reply.value(QStringLiteral("resend_in"));
    // A missing or non-numeric delay becomes 60.
    co_return QJsonObject{{"ok", true},
                          {"request_id", json::to_string(reply.value(QStringLiteral("request_id")))},
                          {"resend_in", resend.isDouble() ? resend.toInt() : 60}};
  }
  QString text;
  // 429 is the HTTP status for too many requests; status 0 means no HTTP answer came, so the text
  // speaks of the connection.
  if (r.status == 429)
    text = QStringLiteral("Pediste vários códigos seguidos. Espera um pouco e tenta outra vez.");
  else if (r.status == 0)
    text = QStringLiteral("Sem ligação ao servidor. Tenta novamente.");
  else
    text = QStringLiteral("Não foi possível enviar o código. Confirma o e-mail e tenta novamente.");
  co_return QJsonObject{{"ok", false}, {"text", text}};
}

// The busy flag is looked at twice and held only for the last part: checking a code must not block
// other sign-ins, and a wrong code must leave the flag alone.
rt::Task<QJsonObject> AppUpdate::email_verify(QString request_id, QString code, StatusSink on_status) {
  if (_login_busy) co_return QJsonObject{{"status", "error"}};
  QJsonObject body = _identity();
  body.insert(QStringLiteral("request_id"), request_id);
  body.insert(QStringLiteral("code"), code);
  const WebReply r =
      co_await _post(_content_base() + QLatin1String(WebBackend::EMAIL_VERIFY_PATH), body, EMAIL_TIMEOUT_MS);
  QJsonObject reply;
  QString status = QStringLiteral("error");
  if (r.status == 200 && r.object(&reply)) status = json::to_string(reply.value(QStringLiteral("status")));
  if (status != QLatin1String("ok")) {
    const QJsonValue left = reply.value(QStringLiteral("attempts_left"));
    // The server's own status is passed on. Without a numeric "attempts_left" the caller gets 0.
    co_return QJsonObject{{"status", status}, {"attempts_left", left.isDouble() ? left.toInt() : 0}};
  }
  // A sign-in may have started while the code was checked.
  if (_login_busy) co_return QJsonObject{{"status", "error"}};
  // From here _finish_login() owns the release of the flag through its final report.
  _login_busy = true;
  _report(on_status, QStringLiteral("A ligar a conta…"), false);
  const bool ok = co_await _finish_login(reply, on_status);
  co_return QJsonObject{{"status", ok ? "ok" : "error"}};
}

rt::Task<void> AppUpdate::social_photo(QString provider, StatusSink on_status) {
  // Not a sign-in: the busy flag stays as it is, so no report goes through _report().
  const QString base = _content_base();
  if (base.isEmpty()) {
    on_status(QStringLiteral("Sem ligação ao servidor."), true, false);
    co_return;
  }
  // Two 64-bit random numbers as 16 hex digits each, 32 in all. The padding keeps the length
  // fixed: 0x1f becomes 000000000000001f. The same state goes into the start page and the polling
  // address, which is how the result is found again.
  const QString state =
      QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
                          QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0'));
  const QUrl page(base + QLatin1String(WebBackend::OAUTH_PATH) + provider + QLatin1String("/start?state=") + state);
  if (UrlOpener* opener = UrlOpener::instance()) opener->open_url(page);
  on_status(QStringLiteral("Entra na tua conta no browser e volta ao jogo…"), false, false);
  const QString result_url = base + QLatin1String(WebBackend::OAUTH_RESULT_PATH) + QLatin1String("?state=") + state;
  const double since = _frame_s();
  // Same rhythm as _poll_login(): a 2 s pause, then a request, for up to 180 s, with failed
  // requests tried again.
  while (_frame_s() - since < POLL_FOR_S) {
    co_await rt::seconds(POLL_GAP_S);
    const WebReply r = co_await _get(result_url, PHOTO_TIMEOUT_MS);
    QJsonObject reply;
    if (r.error == -1 || r.status != 200 || !r.object(&reply)) continue;
    const QString status = reply.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("ok")) {
      const QString photo = json::to_string(reply.value(QStringLiteral("photo")));
      // Stored and selected whatever avatar was chosen before, unlike in _finish_login(): here the
      // player asked for the photo.
      if (Settings* s = _options.settings ? _options.settings : Settings::instance())
        s->set_value(QStringLiteral("skin_photo"), photo);
      if (_options.cosmetics) _options.cosmetics->select(QStringLiteral("photo"), photo);
      on_status(QStringLiteral("Foto de perfil atualizada!"), true, true);
      co_return;
    }
    if (status == QLatin1String("error")) {
      on_status(QStringLiteral("Não foi possível: %1").arg(json::to_string(reply.value(QStringLiteral("error")))), true,
                false);
      co_return;
    }
  }
  on_status(QStringLiteral("Tempo esgotado. Tenta outra vez."), true, false);
}

}  // namespace zbk

#include "app_update_account.moc"
