// The packaged fonts: the three families load from the build's assets, every
// character the client shows has a glyph in the body face or the emoji face,
// and a build without the emoji file fetches it (web builds) and takes only a
// full answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFontInfo>
#include <QRawFont>
#include <QTimer>

#include "runtime/font_registry.h"
#include "runtime/theme.h"
#include "services/page_bridge.h"
#include "support/http_stand_in.h"
#include "kit/emoji_font.h"
#include "kit/ui_kit.h"

namespace zbk::ui {
namespace {

QString font_file(const char* name) {
  return UIKit::fonts_folder() + "/" + name;
}

quint16 weight_class(const QRawFont& raw) {
  const QByteArray os2 = raw.fontTable("OS/2");
  return os2.size() >= 6 ? static_cast<quint16>((static_cast<quint8>(os2[4]) << 8) | static_cast<quint8>(os2[5])) : 0;
}

TEST(Fonts, TheThreeFamiliesLoadFromTheBuildsAssets) {
  struct Case {
    const char* name;
    QFont font;
    const char* family;
    int weight;
  };
  const Case cases[] = {{"title", UIKit::title_font(), UIKit::TITLE_FAMILY, 400},
                        {"body", UIKit::body_font(), UIKit::BODY_FAMILY, UIKit::BODY_WEIGHT},
                        {"bold", UIKit::bold_font(), UIKit::BODY_FAMILY, UIKit::BOLD_WEIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QFontInfo(c.font).family(), c.family) << "resolved to the packaged face, not a system one";
    // The emoji face is the fallback right after the face itself.
    EXPECT_EQ(c.font.families().value(1), QString(rt::EMOJI_FAMILY));
    const QRawFont raw = QRawFont::fromFont(rt::Canvas::sized(c.font, 26));
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), c.family);
    EXPECT_EQ(weight_class(raw), c.weight);
  }
  EXPECT_TRUE(rt::FontRegistry::instance().has_family(UIKit::TITLE_FAMILY));
  // The licences travel with the faces.
  for (const char* f : {"LilitaOne-Regular.LICENSE.txt", "Baloo2.LICENSE.txt"})
    EXPECT_TRUE(QFile::exists(font_file(f))) << f;
  EXPECT_EQ(QFontInfo(UIKit::emoji_font()).family(), QString(rt::EMOJI_FAMILY));
}

TEST(Fonts, EveryShownCharacterHasAGlyph) {
  const QRawFont body(font_file("Baloo2-560.ttf"), 26);
  const QRawFont bold(font_file("Baloo2-800.ttf"), 26);
  const QRawFont emoji(font_file("NotoColorEmoji.ttf"), 26);
  ASSERT_TRUE(body.isValid());
  ASSERT_TRUE(emoji.isValid());
  QString texts;
  QDirIterator it(QStringLiteral(ZBK_SOURCE_DIR "/config/i18n"), {"*.json"}, QDir::Files);
  int files = 0;
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    texts += QString::fromUtf8(f.readAll());
    ++files;
  }
  EXPECT_GE(files, 2);
  // The kit's own: close glyphs it recognises and draws, the cut mark, the counter's digits.
  texts += QStringLiteral("×xX… 0123456789");
  QSet<char32_t> missing;
  for (char32_t cp : texts.toUcs4()) {
    if (cp < 0x20) continue;  // line breaks of the files
    const bool in_body = body.supportsCharacter(cp) && bold.supportsCharacter(cp);
    if (!in_body && !emoji.supportsCharacter(cp)) missing.insert(cp);
  }
  QStringList names;
  for (char32_t cp : missing) names << QString("U+%1").arg(static_cast<uint>(cp), 4, 16, QChar('0'));
  EXPECT_TRUE(missing.isEmpty()) << names.join(' ').toStdString();
}

class Page : public PageBridge {
 public:
  explicit Page(QUrl url) : _url(std::move(url)) {}
  QUrl address() const override { return _url; }

 private:
  QUrl _url;
};

// Runs one fetch and reports whether the face was taken.
bool fetch_answer(EmojiFont& font) {
  QEventLoop loop;
  bool taken = false;
  QObject::connect(&font, &EmojiFont::finished, &loop, [&](bool ok) {
    taken = ok;
    loop.quit();
  });
  QTimer guard;  // a broken fetch fails the test instead of hanging it
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(20000);
  font.fetch();
  loop.exec();
  return taken;
}

QStringList g_warnings;
void keep_warnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) g_warnings << text;
}

TEST(Fonts, EmojiStandInTakesOnlyAFullAnswer) {
  testing::HttpStandIn server;
  const Page page(QUrl(QString::fromLatin1(server.base()) + "/jogo/index.html?lang=pt"));
  EmojiFont::Options o;
  o.packaged_path = QDir::temp().filePath("no-such-emoji-font.ttf");
  o.page = &page;
  {
    EmojiFont font(o);
    EXPECT_EQ(font.fetch_url().toString(), QString::fromLatin1(server.base()) + "/jogo/NotoColorEmoji.ttf");
    // One byte short: kept blank, one warning with the request result and the status.
    server.body = QByteArray(EmojiFont::MIN_BYTES - 1, 'x');
    g_warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(keep_warnings);
    EXPECT_FALSE(fetch_answer(font));
    server.status = 404;
    server.body = QByteArray(EmojiFont::MIN_BYTES, 'x');
    EXPECT_FALSE(fetch_answer(font));
    qInstallMessageHandler(old);
    EXPECT_EQ(g_warnings,
              QStringList({"Letra dos emojis não chegou (0/200)", "Letra dos emojis não chegou (203/404)"}));
    EXPECT_FALSE(font.loaded());
  }
  {
    // Exactly the least size is taken: a real face padded to 100000 bytes loads.
    QFile f(font_file("LilitaOne-Regular.ttf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray body = f.readAll();
    ASSERT_LT(body.size(), EmojiFont::MIN_BYTES);
    body.append(QByteArray(EmojiFont::MIN_BYTES - body.size(), '\0'));
    server.status = 200;
    server.body = body;
    EmojiFont font(o);
    EXPECT_TRUE(fetch_answer(font));
    EXPECT_TRUE(font.loaded());
    EXPECT_EQ(font.data_size(), EmojiFont::MIN_BYTES);
  }
  ASSERT_EQ(server.requests.size(), 3);
  EXPECT_EQ(server.requests[0].line, "GET /jogo/NotoColorEmoji.ttf HTTP/1.1");
  EXPECT_FALSE(server.requests[0].header("Accept-Encoding").contains("gzip"));
}

TEST(Fonts, WithoutAPageTheStandInFetchesNothing) {
  EmojiFont::Options o;
  o.packaged_path = QDir::temp().filePath("no-such-emoji-font.ttf");
  EmojiFont font(o);
  font.start();
  EXPECT_FALSE(font.loaded());
  EXPECT_TRUE(font.fetch_url().isEmpty());
  // The packaged file, when there, is simply loaded.
  EmojiFont::Options packaged;
  packaged.packaged_path = font_file("NotoColorEmoji.ttf");
  EmojiFont real(packaged);
  real.start();
  EXPECT_TRUE(real.loaded());
}

}  // namespace
}  // namespace zbk::ui
