/*
 * Supplies the emoji font, from the packaged file when it opens and otherwise by a delayed
 * download from the page's own folder. start() makes that choice; fetch() checks the answer and
 * hands good bytes to _take(), which registers the face and refreshes what is on screen. The
 * finished signal is emitted on the download route only.
 */
#include "kit/emoji_font.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtGlobal>

#include "runtime/control.h"
#include "runtime/font_registry.h"
#include "runtime/scene_tree.h"
#include "services/page_bridge.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

namespace {
void redraw_subtree(rt::Node* n) {
  if (auto* item = qobject_cast<rt::CanvasItem*>(n)) item->queue_redraw();
  for (rt::Node* child : n->children()) redraw_subtree(child);
}
}  // namespace

EmojiFont::EmojiFont(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {}

EmojiFont::~EmojiFont() = default;

EmojiFont& EmojiFont::instance() {
  // Built and started on first use, and not deleted here, so the reference stays valid.
  static EmojiFont* one = [] {
    auto* f = new EmojiFont(
        {UIKit::fonts_folder() + QLatin1Char('/') + QLatin1String(FILE_NAME), PageBridge::instance(), nullptr});
    f->start();
    return f;
  }();
  return *one;
}

void EmojiFont::start() {
  QFile f(_options.packaged_path);
  if (!_options.packaged_path.isEmpty() && f.open(QIODevice::ReadOnly)) {
    _data_size = f.size();
    _loaded = rt::FontRegistry::instance().load_file(_options.packaged_path) ||
              rt::FontRegistry::instance().has_family(QLatin1String(rt::EMOJI_FAMILY));
    return;
  }
  // The empty stand-in; only a page has somewhere to fetch the file from.
  if (_options.page) QTimer::singleShot(FETCH_DELAY_MS, this, &EmojiFont::fetch);
}

QUrl EmojiFont::fetch_url() const {
  if (!_options.page) return QUrl();
  const QString path = _options.page->address().path(QUrl::FullyEncoded);
  // Keeps the path up to its last slash: "/play/index.html" gives "/play/". With no slash,
  // lastIndexOf() returns -1, the folder is empty and "/" is used.
  const QString dir = path.left(path.lastIndexOf(u'/') + 1);
  return QUrl(_options.page->origin() + (dir.isEmpty() ? QStringLiteral("/") : dir) + QLatin1String(FILE_NAME));
}

void EmojiFont::fetch() {
  const QUrl url = fetch_url();
  if (!url.isValid() || url.isEmpty()) return;
  if (!_net) _net = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  // The font is already compressed; a gzip answer would only cost a decode.
  request.setRawHeader("Accept-Encoding", "identity");
  QNetworkReply* reply = _net->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();  // the request is discarded on completion
    const int result = static_cast<int>(reply->error());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // A short body fails even with status 200, so _take() receives at least MIN_BYTES.
    if (result != QNetworkReply::NoError || status != 200 || body.size() < MIN_BYTES) {
      qWarning("Letra dos emojis não chegou (%d/%d)", result, status);
      emit finished(false);
      return;
    }
    _take(body);
    emit finished(true);
  });
}

void EmojiFont::_take(const QByteArray& data) {
  _data_size = data.size();
  _loaded = true;
  // Registration comes before the invalidation, since texts measured again without the face would
  // keep their old sizes.
  rt::FontRegistry::instance().load_data(data);
  // Texts laid out before the face arrived measure and draw their emoji now.
  rt::Control::invalidate_all_minimum_sizes();
  if (_options.tree) {
    // Redrawing alone would keep the old positions, so a layout is queued as well.
    redraw_subtree(_options.tree->root());
    _options.tree->queue_layout();
  }
}

}  // namespace zbk::ui
