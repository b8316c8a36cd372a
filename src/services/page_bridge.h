#pragma once
// The web page the client runs in, as far as the client reads it: its address,
// the address's query and its origin. Desktop and phone builds have no page
// (no bridge is set); tests and the gallery set one. Messages go to the parent
// page only for the one origin the caller names, never to any origin.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

namespace zbk {

class PageBridge {
 public:
  virtual ~PageBridge() = default;

  // The page's full address.
  virtual QUrl address() const = 0;
  // The query part, without "?", as the address holds it.
  QString query() const { return address().query(QUrl::FullyEncoded); }
  // Scheme, host and port ("https://example.test:8080"); empty without a host.
  QString origin() const {
    const QUrl a = address();
    if (a.host().isEmpty()) return QString();
    return a.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
  }

  // Posts a JSON text to the embedding page, delivered only when that page's
  // origin is `target_origin`. A bridge without a parent page drops it.
  virtual void post_to_parent(const QByteArray& text, const QString& target_origin) {
    (void)text;
    (void)target_origin;
  }

  // Messages posted to the page's window: (sender's origin, data as text).
  // One receiver at a time; null removes it. A bridge without a window ignores it.
  using Listener = std::function<void(const QString& origin, const QByteArray& data)>;
  virtual void listen(Listener receiver) { (void)receiver; }

  // The page's local storage; a bridge without one keeps nothing.
  virtual QString storage_get(const QString& key) const {
    (void)key;
    return QString();
  }
  virtual void storage_set(const QString& key, const QString& value) {
    (void)key;
    (void)value;
  }
  virtual void storage_remove(const QString& key) { (void)key; }
  // Sends the page itself to another address (the page is left).
  virtual void navigate(const QUrl& url) { (void)url; }
  // Whether the page is still shown (false once the browser left it).
  virtual bool visible() const { return true; }

  // The page of a web build; null elsewhere.
  static PageBridge* instance() { return _instance; }
  static void set_instance(PageBridge* bridge) { _instance = bridge; }

 private:
  static inline PageBridge* _instance = nullptr;
};

}  // namespace zbk
