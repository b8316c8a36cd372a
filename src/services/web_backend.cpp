/*
 * Sends HTTP requests through one QNetworkAccessManager and wraps each in a transfer that reports
 * at most once. The public calls check the URL, build the request and pass the reply to _start(),
 * which sets the deadline, lists the transfer in _transfers and connects the reply's signals. A
 * transfer then ends in the finished handler or in _abort(): both complete the reply data, take
 * the transfer off the list and call _finish(), which runs the callback before it emits
 * finished(). The coroutine forms go through _await() and rely on that order.
 */
#include "services/web_backend.h"

#include <qcoro/qcorosignal.h>

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "core/clock.h"
#include "core/json_util.h"

namespace zbk {

// The first match wins when a header is repeated. An absent header and one with an empty value
// look the same to the caller.
QByteArray WebReply::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

bool WebReply::object(QJsonObject* out) const {
  return json::parse_object(body, out);
}

// The transfer stays in _transfers, and active() still counts it, until tick() meets the zero
// deadline and has _abort() free it.
void WebTransfer::cancel() {
  _on_done = nullptr;
  if (QNetworkReply* r = _net) {
    _net = nullptr;
    QObject::disconnect(r, nullptr, this, nullptr);
    r->abort();
    r->deleteLater();
  }
  // The backend drops it at its next check.
  _deadline_ms = 0;
}

void WebTransfer::_finish() {
  if (_done) return;
  _done = true;
  if (_file) {
    // Closed before the callback runs, so the callback finds the complete file on disk.
    _file->flush();
    _file->close();
  }
  // Moved to a local so that a callback which calls cancel() does not destroy the function it is
  // running in.
  auto done = std::move(_on_done);
  _on_done = nullptr;
  if (done) done(_reply);
  emit finished();
}

WebBackend::WebBackend(const Clock* clock, QObject* parent)
    : QObject(parent),
      _clock(clock ? clock : SystemClock::instance()),
      _net(std::make_unique<QNetworkAccessManager>()) {
  // Replies are freed by their transfer, and nothing is ever cached on disk.
  _net->setAutoDeleteReplies(false);
  _net->setCache(nullptr);
  // Sets how late a time-out can be noticed: if nothing else calls tick(), a 1000 ms limit ends at
  // roughly 1000 to 1250 ms.
  _watch.setInterval(250);
  connect(&_watch, &QTimer::timeout, this, &WebBackend::tick);
}

WebBackend::~WebBackend() {
  // Callbacks may point into owners that are going away: none runs now.
  for (WebTransfer* t : std::as_const(_transfers)) {
    t->cancel();
    delete t;
  }
  _transfers.clear();
}

int64_t WebBackend::_now_ms() const {
  return _clock->monotonic_ms();
}

namespace {

QNetworkRequest request_for(const QString& url, const WebBackend::Headers& headers) {
  QNetworkRequest req{QUrl(url)};
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  for (const auto& [k, v] : headers) req.setRawHeader(k, v);
  return req;
}

bool startable(const QString& url) {
  const QUrl u(url);
  return u.isValid() && !u.host().isEmpty() &&
         (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"));
}

}  // namespace

WebTransfer* WebBackend::get(const QString& url, const Headers& headers, int timeout_ms, Done done) {
  if (!startable(url)) return nullptr;
  return _start(_net->get(request_for(url, headers)), timeout_ms, -1, nullptr, std::move(done));
}

WebTransfer* WebBackend::post(const QString& url, const QJsonObject& body, int timeout_ms, Done done,
                              Redirects redirects) {
  if (!startable(url)) return nullptr;
  QNetworkRequest req = request_for(url, {{"Content-Type", "application/json"}});
  if (redirects == Redirects::SAME_ORIGIN)
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  return _start(_net->post(req, json::compact(body)), timeout_ms, -1, nullptr, std::move(done));
}

WebTransfer* WebBackend::post_text(const QString& url, const QByteArray& json_text, int timeout_ms, Done done) {
  if (!startable(url)) return nullptr;
  QNetworkRequest req = request_for(url, {{"Content-Type", "application/json"}});
  return _start(_net->post(req, json_text), timeout_ms, -1, nullptr, std::move(done));
}

WebTransfer* WebBackend::download(const QString& url, const QString& path, int timeout_ms, qint64 body_limit,
                                  Done done) {
  if (!startable(url)) return nullptr;
  auto file = std::make_unique<QFile>(path);
  // Opening truncates the file, so the URL is checked first: a refused URL leaves an existing file
  // untouched.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
  return _start(_net->get(request_for(url, {})), timeout_ms, body_limit, std::move(file), std::move(done));
}

WebTransfer* WebBackend::_start(QNetworkReply* reply, int timeout_ms, qint64 limit, std::unique_ptr<QFile> file,
                                Done done) {
  auto* t = new WebTransfer(this);
  t->_net = reply;
  t->_file = std::move(file);
  t->_limit = limit;
  t->_on_done = std::move(done);
  // A zero or negative time-out becomes 1 ms. Started at 5000 with 1000, the transfer is due at
  // the first tick() that reads 6000 or more.
  t->_deadline_ms = _now_ms() + std::max(1, timeout_ms);
  _transfers.append(t);
  if (!_watch.isActive()) _watch.start();

  const auto take_body = [t] {
    if (!t->_net) return false;
    const QByteArray chunk = t->_net->readAll();
    t->_reply.received += chunk.size();
    // The chunk is counted before it is stored. With a limit of 100 and 80 bytes in, a chunk of 30
    // makes 110: it is dropped, and received stays at 110.
    if (t->_limit >= 0 && t->_reply.received > t->_limit) return false;
    if (t->_file)
      t->_file->write(chunk);
    else
      t->_reply.body += chunk;
    return true;
  };
  connect(reply, &QNetworkReply::metaDataChanged, t, [this, t] {
    const QVariant length = t->_net ? t->_net->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    // A declared length over the limit ends the transfer without waiting for the body; without a
    // Content-Length the count in take_body decides.
    if (t->_limit >= 0 && length.isValid() && length.toLongLong() > t->_limit) _abort(t, false, true);
  });
  connect(reply, &QNetworkReply::readyRead, t, [this, t, take_body] {
    if (!take_body()) _abort(t, false, true);
  });
  connect(reply, &QNetworkReply::finished, t, [this, t, take_body] {
    QNetworkReply* r = t->_net;
    if (!r) return;
    // Bytes can still be waiting when the reply ends, so the body is drained once more under the
    // same limit.
    if (!take_body()) {
      _abort(t, false, true);
      return;
    }
    t->_reply.error = static_cast<int>(r->error());
    t->_reply.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [k, v] : r->rawHeaderPairs()) t->_reply.headers.append({k, v});
    t->_net = nullptr;
    r->deleteLater();
    // Off the list before the callback runs, so active() no longer counts it there. The deletion
    // is deferred because this code runs inside a handler bound to the transfer.
    _transfers.removeOne(t);
    t->_finish();
    t->deleteLater();
  });
  return t;
}

void WebBackend::_abort(WebTransfer* t, bool timed_out, bool too_large) {
  if (QNetworkReply* r = t->_net) {
    t->_reply.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // abort() emits finished() before it returns. With the handlers off and _net cleared, that
    // cannot re-enter the transfer while it is being ended.
    QObject::disconnect(r, nullptr, t, nullptr);
    t->_net = nullptr;
    r->abort();
    r->deleteLater();
  }
  t->_reply.timed_out = timed_out;
  t->_reply.too_large = too_large;
  t->_reply.error = static_cast<int>(timed_out ? QNetworkReply::TimeoutError : QNetworkReply::OperationCanceledError);
  _transfers.removeOne(t);
  t->_finish();
  t->deleteLater();
}

void WebBackend::tick() {
  const int64_t now = _now_ms();
  // Works on a copy because _abort() changes _transfers and its callbacks may start or end others.
  // The contains() test comes before the pointer is used, since an earlier callback may have
  // removed that transfer.
  const QList<WebTransfer*> all = _transfers;
  for (WebTransfer* t : all)
    if (_transfers.contains(t) && now >= t->_deadline_ms) _abort(t, true, false);
  if (_transfers.isEmpty()) _watch.stop();
}

QCoro::Task<WebReply> WebBackend::_await(std::function<WebTransfer*(Done)> start) {
  // The reply is copied out by the callback: the transfer frees itself after.
  auto result = std::make_shared<WebReply>();
  QPointer<WebTransfer> t = start([result](const WebReply& r) { *result = r; });
  if (!t) {
    result->error = -1;
    co_return *result;
  }
  // A transfer that is already done will not emit finished() again, so waiting for it would never
  // resume.
  if (!t->done()) co_await qCoro(t.data(), &WebTransfer::finished);
  co_return *result;
}

QCoro::Task<WebReply> WebBackend::get_json(QString url, Headers headers, int timeout_ms) {
  // Appended last, so it replaces an Accept header given by the caller: setRawHeader() overwrites
  // an earlier value of the same name.
  headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
  // The lambda may capture by reference because the parameters live in this coroutine's frame,
  // which lasts until the inner await returns.
  co_return co_await _await([&](Done d) { return get(url, headers, timeout_ms, std::move(d)); });
}

QCoro::Task<WebReply> WebBackend::post_json(QString url, QJsonObject body, int timeout_ms, Redirects redirects) {
  co_return co_await _await([&](Done d) { return post(url, body, timeout_ms, std::move(d), redirects); });
}

QCoro::Task<WebReply> WebBackend::download_file(QString url, QString path, int timeout_ms, qint64 body_limit) {
  co_return co_await _await([&](Done d) { return download(url, path, timeout_ms, body_limit, std::move(d)); });
}

}  // namespace zbk
