#pragma once
// Opens web addresses in the system's browser. Every address the client opens
// goes through the process-wide opener, so tests replace it with one that
// records and no test ever starts a browser.
#include <QString>
#include <QUrl>

namespace zbk {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // True when the system took the address.
  virtual bool open_url(const QUrl& url) = 0;

  // The process-wide opener; the desktop one unless replaced.
  static UrlOpener* instance();
  static void set_instance(UrlOpener* opener);
};

// The system's own opener (QDesktopServices).
class DesktopUrlOpener : public UrlOpener {
 public:
  bool open_url(const QUrl& url) override;
};

}  // namespace zbk
