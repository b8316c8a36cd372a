/*
 * Sends addresses to a replaceable opener held by bare pointer; passing null to set_instance
 * brings the built-in desktop one back.
 */
#include "services/url_opener.h"

#include <QDesktopServices>

namespace zbk {

namespace {
UrlOpener* g_opener = nullptr;
}

UrlOpener* UrlOpener::instance() {
  static DesktopUrlOpener desktop;
  return g_opener ? g_opener : &desktop;
}

void UrlOpener::set_instance(UrlOpener* opener) {
  g_opener = opener;
}

bool DesktopUrlOpener::open_url(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

}  // namespace zbk
