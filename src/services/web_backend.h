#pragma once
// The client's one HTTP layer to the web back end: JSON requests and
// downloads straight to a file, each with a whole-request time-out of its own
// (the transfer time-out of Qt only notices silence) and, for downloads, a
// body limit that ends the transfer as soon as it is passed. No disk cache;
// TLS is verified as Qt does by default, and nothing here relaxes it.
//
// A transfer reports once, through its callback or by co_await. Time-outs run
// on the injected clock and are checked by tick() (and by a coarse timer, so
// awaiting code needs no frame loop).
#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace zbk {

class Clock;

struct WebReply {
  int error = 0;   // QNetworkReply::NetworkError; 0 when the transfer worked
  int status = 0;  // HTTP status, 0 when none arrived
  bool timed_out = false;
  bool too_large = false;  // the body limit was passed
  QByteArray body;         // empty for downloads to a file
  QList<QPair<QByteArray, QByteArray>> headers;
  qint64 received = 0;  // body bytes received

  bool ok() const { return error == 0 && status == 200; }
  // The value of a header, any case of its name.
  QByteArray header(const QByteArray& name) const;
  // The body as a JSON object; false when it is not one.
  bool object(QJsonObject* out) const;
};

class WebTransfer : public QObject {
  Q_OBJECT

 public:
  const WebReply& reply() const { return _reply; }
  bool done() const { return _done; }
  // Ends the transfer without a report: the callback is dropped.
  void cancel();

 signals:
  void finished();

 private:
  friend class WebBackend;
  using QObject::QObject;
  void _finish();

  QPointer<QNetworkReply> _net;
  std::unique_ptr<QFile> _file;
  std::function<void(const WebReply&)> _on_done;
  WebReply _reply;
  int64_t _deadline_ms = 0;
  qint64 _limit = -1;
  bool _done = false;
};

class WebBackend : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* BOOTSTRAP_PATH = "/api/client/bootstrap";
  static constexpr const char* REPORT_PATH = "/api/client/report";
  static constexpr const char* TEST_DEVICE_PATH = "/api/client/test-device";
  static constexpr const char* CDN_PATH = "/cdn/";
  static constexpr const char* APP_PATH = "/api/client/app";
  static constexpr const char* APP_APK_PATH = "/api/client/app/apk";
  static constexpr const char* OAUTH_NATIVE_PATH = "/api/client/oauth/native";
  static constexpr const char* OAUTH_LOGIN_PATH = "/api/client/oauth/login";
  static constexpr const char* OAUTH_LOGIN_RESULT_PATH = "/api/client/oauth/login-result";
  static constexpr const char* OAUTH_PATH = "/api/client/oauth/";  // + provider + "/start?state="
  static constexpr const char* OAUTH_RESULT_PATH = "/api/client/oauth/result";
  static constexpr const char* EMAIL_START_PATH = "/api/client/email/start";
  static constexpr const char* EMAIL_VERIFY_PATH = "/api/client/email/verify";
  static constexpr const char* DIAG_PATH = "/api/client/diag";
  static constexpr const char* LAUNCH_PATH = "/api/client/launch";
  static constexpr const char* STORE_PRODUCTS_PATH = "/api/client/store/products";
  static constexpr const char* PREVIEW_PATH_PREFIX = "/play/";
  static constexpr int DEFAULT_TIMEOUT_MS = 10000;

  using Headers = QList<QPair<QByteArray, QByteArray>>;
  using Done = std::function<void(const WebReply&)>;
  // SAME_ORIGIN for bodies that carry credentials: Qt's default would send
  // them again to another https host on a 307 or 308.
  enum class Redirects { DEFAULT, SAME_ORIGIN };

  explicit WebBackend(const Clock* clock = nullptr, QObject* parent = nullptr);
  ~WebBackend() override;

  // Each returns the transfer (owned by this object, freed after it reports),
  // or null when the request could not be started (a bad URL); `done` then
  // never runs.
  WebTransfer* get(const QString& url, const Headers& headers, int timeout_ms, Done done);
  WebTransfer* post(const QString& url, const QJsonObject& body, int timeout_ms, Done done,
                    Redirects redirects = Redirects::DEFAULT);
  // The same with a JSON text made by the caller (whose key order matters).
  WebTransfer* post_text(const QString& url, const QByteArray& json_text, int timeout_ms, Done done);
  // Streams the body into `path` (created or truncated). The transfer ends
  // with too_large as soon as Content-Length or the bytes received pass
  // `body_limit` (< 0: none). The file stays for the caller to judge.
  WebTransfer* download(const QString& url, const QString& path, int timeout_ms, qint64 body_limit, Done done);

  // Awaitable forms; an unstartable request gives error -1.
  QCoro::Task<WebReply> get_json(QString url, Headers headers = {}, int timeout_ms = DEFAULT_TIMEOUT_MS);
  QCoro::Task<WebReply> post_json(QString url, QJsonObject body, int timeout_ms = DEFAULT_TIMEOUT_MS,
                                  Redirects redirects = Redirects::DEFAULT);
  QCoro::Task<WebReply> download_file(QString url, QString path, int timeout_ms, qint64 body_limit);

  // Ends every transfer whose time is up.
  void tick();
  int active() const { return static_cast<int>(_transfers.size()); }

 private:
  WebTransfer* _start(QNetworkReply* reply, int timeout_ms, qint64 limit, std::unique_ptr<QFile> file, Done done);
  void _abort(WebTransfer* t, bool timed_out, bool too_large);
  int64_t _now_ms() const;
  static QCoro::Task<WebReply> _await(std::function<WebTransfer*(Done)> start);

  const Clock* _clock;
  std::unique_ptr<QNetworkAccessManager> _net;
  QList<WebTransfer*> _transfers;
  QTimer _watch;
};

}  // namespace zbk
