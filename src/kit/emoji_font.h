#pragma once
// The colour emoji face, the last fallback of every text face. A build that
// packages it loads the file; one without starts with an empty face, and in a
// web build (a page is there) fetches the file from beside the page half a
// second later. A short or failed answer leaves the face empty with one
// warning; a good one is loaded and every element lays out and draws again.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace zbk {
class PageBridge;
namespace rt {
class SceneTree;
}

namespace ui {

class EmojiFont : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* FILE_NAME = "NotoColorEmoji.ttf";
  static constexpr qsizetype MIN_BYTES = 100000;  // anything shorter is an error page, not the font
  static constexpr int FETCH_DELAY_MS = 500;

  struct Options {
    QString packaged_path;             // the packaged file; missing: the empty stand-in
    const PageBridge* page = nullptr;  // web builds: the page the file sits beside
    rt::SceneTree* tree = nullptr;     // laid out and drawn again when the face arrives
  };

  explicit EmojiFont(Options options, QObject* parent = nullptr);
  ~EmojiFont() override;

  // Loads the packaged face, or stands in and (with a page) schedules the fetch.
  void start();
  // A face is in place, packaged or fetched.
  bool loaded() const { return _loaded; }
  qsizetype data_size() const { return _data_size; }
  // The page's origin and path cut after its last "/", then the file name.
  QUrl fetch_url() const;
  // Fetches now (start() does it after FETCH_DELAY_MS).
  void fetch();
  void attach_tree(rt::SceneTree* tree) { _options.tree = tree; }

  // The process-wide face of the kit.
  static EmojiFont& instance();

 signals:
  void finished(bool taken);

 private:
  void _take(const QByteArray& data);

  Options _options;
  std::unique_ptr<QNetworkAccessManager> _net;
  bool _loaded = false;
  qsizetype _data_size = 0;
};

}  // namespace ui
}  // namespace zbk
