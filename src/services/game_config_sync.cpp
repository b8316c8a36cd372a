// The network side of the configuration: the bootstrap fetch, the problem
// reports, the test device and the live preview's page.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

#include "core/capabilities.h"
#include "core/json_util.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "runtime/app_lifecycle.h"
#include "services/app_version.h"
#include "services/content_sync.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "services/key_order.h"
#include "services/page_bridge.h"
#include "services/remote_content.h"
#include "services/server_link.h"
#include "services/settings.h"
#include "services/web_backend.h"

namespace zbk {

namespace {

const QString& K_TYPE = protocol::field::TYPE;

// The body as an object with its published key order learnt; false when it is not one.
bool parse_ordered(const QByteArray& text, QJsonObject* out) {
  ordered_json::Json doc;
  if (!key_order::parse(text, &doc) || !doc.is_object()) return false;
  *out = ordered_json::to_qt(doc).toObject();
  return true;
}

// A setting as query text: numbers without an exponent.
QString as_text(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == static_cast<double>(static_cast<qint64>(d))) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 17);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

}  // namespace

const Settings* GameConfig::_settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}

QString GameConfig::_setting(const QString& key) const {
  const Settings* s = _settings();
  return s ? as_text(s->get_value(key)) : QString();
}

QString GameConfig::_app_version() const {
  return _options.app_version.isEmpty() ? zbk::app_version() : _options.app_version;
}

QString GameConfig::_platform() const {
  return _options.platform.isEmpty() ? QSysInfo::productType() : _options.platform;
}

bool GameConfig::page_is_preview(const PageBridge* page) {
  if (!page) return false;
  const QUrl address = page->address();
  return address.query(QUrl::FullyEncoded).contains(QLatin1String("preview=1")) &&
         address.path().startsWith(QLatin1String(WebBackend::PREVIEW_PATH_PREFIX));
}

void GameConfig::follow(rt::AppLifecycle* lifecycle) {
  if (!lifecycle) return;
  connect(lifecycle, &rt::AppLifecycle::came_to_foreground, this, [this] { came_to_foreground(); });
}

// ---- the fetch -----------------------------------------------------------------

QString GameConfig::bootstrap_query() const {
  const RemoteContent* content = _content;
  const QList<std::pair<QString, QString>> parts{
      {QStringLiteral("install_id"), _setting(QStringLiteral("install_id"))},
      {QStringLiteral("app_version"), _app_version()},
      {QStringLiteral("schema_version"), QString::number(_schema->schema_version())},
      {QStringLiteral("config_version"), _version},
      {QStringLiteral("catalog_version"), content ? QString::number(content->catalog_version) : QStringLiteral("0")},
      {QStringLiteral("caps"), Capabilities::list().join(QLatin1Char(','))},
      {QStringLiteral("platform"), _platform()},
      {QStringLiteral("country"), _setting(QStringLiteral("country"))},
      {QStringLiteral("first_open"), _setting(QStringLiteral("first_open_unix"))},
  };
  QStringList out;
  for (const auto& [key, value] : parts)
    out << key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
  return out.join(QLatin1Char('&'));
}

QString GameConfig::bootstrap_url() const {
  const QString base = content_url();
  if (base.isEmpty()) return QString();
  return base + QLatin1String(BOOTSTRAP_PATH) + QLatin1Char('?') + bootstrap_query();
}

void GameConfig::start_sync() {
  if (_options.preview) {
    _post_json_to_admin(QJsonObject{{K_TYPE, QStringLiteral("zbk-ready")}});
    return;
  }
  _sync_enabled = true;
  fetch_remote_config();
}

void GameConfig::fetch_remote_config() {
  // 1. Nothing in the preview, without an address, or while one runs.
  if (_options.preview || _fetching) return;
  const QString url = bootstrap_url();
  if (url.isEmpty()) return;
  // 2. The inventory is refreshed with every bootstrap.
  if (_link && _link->is_online()) _link->send(protocol::InventoryRequest{}.to_json());
  // 3.
  _fetching = true;
  _refresh_timer = 0.0;
  _last_fetch_unix = now_unix();
  // 4. One bootstrap request at a time.
  WebBackend::Headers headers{{"Accept", "application/json"}};
  if (!_etag.isEmpty()) headers.append({"If-None-Match", _etag.toUtf8()});
  _bootstrap_request = _web->get(url, headers, REQUEST_TIMEOUT_MS, [this](const WebReply& r) {
    _handle_reply(r.timed_out && r.error == 0 ? -1 : r.error, r.status, r.headers, r.body);
  });
  // 5.
  if (!_bootstrap_request) {
    _fetching = false;
    _last_error = QStringLiteral("pedido falhou");
  }
  // 6.
  _post_reports();
}

void GameConfig::_handle_reply(int error, int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                               const QByteArray& body) {
  _fetching = false;
  if (error != 0 && status == 0) {
    _last_error = QStringLiteral("sem ligação ao Admin (%1)").arg(error);
    return;
  }
  if (status == 304) {
    _last_error.clear();
    apply_safe_overrides();
    return;
  }
  if (status != 200) {
    _last_error = QStringLiteral("HTTP %1").arg(status);
    return;
  }
  QString tag;
  bool has_tag = false;
  for (const auto& [name, value] : headers) {
    if (name.compare("etag", Qt::CaseInsensitive) != 0) continue;
    tag = QString::fromUtf8(value).trimmed();
    if (tag.startsWith(QLatin1String("W/"))) tag = tag.mid(2);
    has_tag = true;
  }
  QJsonObject data;
  if (!parse_ordered(body, &data)) {
    // The tag of a body we could not read would only bring back 304s.
    _etag.clear();
    _last_error = QStringLiteral("resposta corrompida");
    report(QStringLiteral("config_invalid"), QJsonObject{{"reason", "corrupt_response"}});
    return;
  }
  _last_error.clear();
  const bool accepted = _sync ? _sync->receive(data) : ingest_bootstrap(data);
  if (!accepted) {
    _etag.clear();
  } else if (has_tag) {
    _etag = tag;
  }
}

void GameConfig::on_menu() {
  apply_safe_overrides();
  if (_sync_enabled && now_unix() - _last_fetch_unix > MENU_FETCH_GAP_S) fetch_remote_config();
}

void GameConfig::came_to_foreground() {
  if (!_sync_enabled) return;
  if (_content) _content->retry_failed();
  _fetch_next_frame = true;
}

void GameConfig::tick(double dt) {
  if (!_sync_enabled) return;
  if (_fetch_next_frame) {
    _fetch_next_frame = false;
    fetch_remote_config();
  }
  _refresh_timer += dt;
  const double interval =
      _last_error.isEmpty() ? f(QStringLiteral("network.content_refresh_seconds"), ERROR_REFRESH_S) : ERROR_REFRESH_S;
  if (_refresh_timer >= interval) fetch_remote_config();
}

bool GameConfig::ingest_bootstrap(const QJsonObject& data) {
  bool ok = true;
  // 1.
  if (data.contains(QLatin1String("server_time")))
    _server_time_offset = json::to_double(data.value(QLatin1String("server_time"))) - now_unix();
  // 2.
  const QString status = json::str(json::obj(data, QStringLiteral("device")), QStringLiteral("status"));
  if (status != _device_status) {
    _device_status = status;
    emit device_status_changed(status);
  }
  // 3.
  const QJsonObject cfg = json::obj(data, QStringLiteral("config"));
  if (!cfg.isEmpty()) {
    _minimum_supported_version = json::str(cfg, QStringLiteral("minimum_supported_app_version"));
    if (!_minimum_supported_version.isEmpty() &&
        !Capabilities::version_at_least(_app_version(), _minimum_supported_version))
      emit update_required(_minimum_supported_version);
    const QString version = json::str(cfg, QStringLiteral("version"));
    const QString channel = json::str(cfg, QStringLiteral("channel"), QStringLiteral("production"));
    const QString source = json::str(json::obj(data, QStringLiteral("catalog")), QStringLiteral("source"));
    const QString source_now = _content ? _content->catalog_source : QString();
    if (version != _version || channel != _channel || source != source_now) {
      const ConfigValidation check = validate_config(cfg);
      if (check.ok) {
        cache_last_known_good(cfg);
        set_pending(check.values, version, channel);
        apply_safe_overrides();
      } else {
        ok = false;
        _last_error =
            QStringLiteral("config %1 rejeitada: %2")
                .arg(version.isEmpty() ? QStringLiteral("?") : version, check.errors.join(QStringLiteral(", ")));
        qWarning("%s", qUtf8Printable(_last_error));
        report(QStringLiteral("config_invalid"),
               QJsonObject{{"version", version}, {"errors", QJsonArray::fromStringList(check.errors)}});
      }
    }
  }
  // 4.
  emit bootstrap_received(data);
  return ok;
}

// ---- reports -----------------------------------------------------------------

void GameConfig::report(const QString& kind, const QJsonObject& detail) {
  _reports.append(ClientReport{kind, detail, now_unix(), _version, _app_version()});
  while (_reports.size() > REPORT_LIMIT) _reports.removeFirst();
}

void GameConfig::_post_reports() {
  if (_reports.isEmpty() || _report_request) return;
  const QString base = content_url();
  if (base.isEmpty()) return;
  QJsonArray list;
  for (const ClientReport& r : _reports) {
    list.append(QJsonObject{{"kind", r.kind},
                            {"detail", r.detail},
                            {"ts", r.ts},
                            {"config_version", r.config_version},
                            {"app_version", r.app_version}});
  }
  const QJsonObject body{{"install_id", _setting(QStringLiteral("install_id"))}, {"reports", list}};
  _report_request =
      _web->post(base + QLatin1String(WebBackend::REPORT_PATH), body, REQUEST_TIMEOUT_MS, [](const WebReply&) {});
  if (_report_request) _reports.clear();
}

// ---- the test device -------------------------------------------------------------

bool GameConfig::_test_device_reply(int error, int status, const QByteArray& body, QString* text) {
  QJsonObject o;
  if (error == 0 && status == 200 && json::parse_object(body, &o)) {
    _device_status = json::str(o, QStringLiteral("status"), QStringLiteral("pending"));
    emit device_status_changed(_device_status);
    *text = _device_status;
    return true;
  }
  *text = QStringLiteral("Falhou (%1/%2)").arg(error).arg(status);
  return false;
}

QJsonObject GameConfig::_test_device_body(const QString& device_name) const {
  return QJsonObject{
      {"install_id", _setting(QStringLiteral("install_id"))},
      {"name", device_name},
      {"model", _options.device_model.isEmpty() ? QSysInfo::prettyProductName() : _options.device_model},
      {"platform", _platform()},
      {"app_version", _app_version()},
  };
}

void GameConfig::request_test_device(const QString& device_name, std::function<void(bool, const QString&)> on_done) {
  const QString base = content_url();
  if (base.isEmpty()) {
    if (on_done) on_done(false, QStringLiteral("Sem servidor configurado"));
    return;
  }
  const QJsonObject body = _test_device_body(device_name);
  QPointer<GameConfig> self = this;
  WebTransfer* t = _web->post(base + QLatin1String(WebBackend::TEST_DEVICE_PATH), body, REQUEST_TIMEOUT_MS,
                              [self, on_done](const WebReply& r) {
                                if (!self) return;
                                QString text;
                                const bool ok = self->_test_device_reply(r.error, r.status, r.body, &text);
                                if (on_done) on_done(ok, text);
                              });
  if (!t && on_done) on_done(false, QStringLiteral("Falhou (%1/%2)").arg(-1).arg(0));
}

QCoro::Task<QString> GameConfig::request_test_device_await(QString device_name) {
  const QString base = content_url();
  if (base.isEmpty()) co_return QStringLiteral("error:Sem servidor configurado");
  const QJsonObject body = _test_device_body(device_name);
  QPointer<GameConfig> self = this;
  WebBackend* web = _web;
  const WebReply r =
      co_await web->post_json(base + QLatin1String(WebBackend::TEST_DEVICE_PATH), body, REQUEST_TIMEOUT_MS);
  if (!self) co_return QStringLiteral("error:cancelado");
  QString text;
  if (self->_test_device_reply(r.error, r.status, r.body, &text)) co_return text;
  co_return QStringLiteral("error:") + text;
}

QString GameConfig::short_device_code() const {
  const QString id = _setting(QStringLiteral("install_id"));
  if (id.size() < 8) return id.toUpper();
  return (id.left(4) + QLatin1Char('-') + id.mid(4, 4)).toUpper();
}

// ---- the live preview's page -------------------------------------------------------

void GameConfig::_post_json_to_admin(const QJsonObject& msg) const {
  _post_to_admin(QJsonDocument(msg).toJson(QJsonDocument::Compact));
}

void GameConfig::receive_page_message(const QString& origin, const QByteArray& data) {
  if (!_options.preview) return;
  const QString expected = preview_origin();
  if (expected.isEmpty() || origin != expected) return;
  QJsonObject message;
  if (!parse_ordered(data, &message)) return;
  const QString type = json::str(message, K_TYPE);
  if (type == QLatin1String("zbk-preview")) {
    if (message.contains(QLatin1String("design_assets"))) {
      if (InterfaceDesign* design = InterfaceDesign::instance())
        design->ingest_assets(message.value(QLatin1String("design_assets")));
    }
    if (message.contains(QLatin1String("values"))) apply_preview_values(message.value(QLatin1String("values")));
    if (message.contains(QLatin1String("catalog"))) {
      RemoteContent* content = _content ? _content : RemoteContent::instance();
      if (content) {
        const QJsonValue liveops = message.value(QLatin1String("liveops"));
        content->preview_set_catalog(message.value(QLatin1String("catalog")),
                                     liveops.isUndefined() ? QJsonValue(QJsonObject()) : liveops,
                                     json::obj(message, QStringLiteral("quick_messages")));
      }
    }
  } else if (type == QLatin1String("zbk-cmd")) {
    emit preview_command(json::str(message, QStringLiteral("cmd")), message);
  }
}

bool GameConfig::apply_preview_values(const QJsonValue& values) {
  if (!values.isObject()) return false;
  const ConfigValidation check = _schema->validate(values, true);
  if (!check.ok) {
    _last_error = QStringLiteral("preview: ") + check.errors.join(QStringLiteral(", "));
    _post_json_to_admin(
        QJsonObject{{K_TYPE, QStringLiteral("zbk-error")}, {"errors", QJsonArray::fromStringList(check.errors)}});
    return false;
  }
  const QString p = QStringLiteral("preview");
  apply_override_set(check.values, p, p, p);
  _post_json_to_admin(QJsonObject{{K_TYPE, QStringLiteral("zbk-applied")}, {"count", check.values.size()}});
  return true;
}

}  // namespace zbk
