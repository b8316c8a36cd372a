/*
 * Checks how chat content is cleaned, validated and looked up. Phrases come from a published set
 * when the table services hold one, and otherwise from a packaged file whose path is process-wide.
 * The tests swap in a fake service object or a temporary file and then ask the catalogue again,
 * which shows what it keeps and what it reads afresh.
 */
#include "core/chat_catalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/text_util.h"
#include "table_services_fake.h"

using zbk::ChatCatalog;

namespace {

QString u(const char* s) {
  return QString::fromUtf8(s);
}

// Keys in extra are inserted last, so they replace id or text when the names coincide.
QJsonObject phrase_item(int id, QJsonObject text, QJsonObject extra = {}) {
  QJsonObject o{{"id", id}, {"text", text}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// Points the packaged phrase file at a fixture for one test.
class PhraseFile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath("chat_messages.json"); }
  // A failed ASSERT in here returns from write only; the calling test carries on.
  void write(const QByteArray& bytes) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Sets the path without creating a file, so a test starts with the phrases missing until it
  // calls write.
  void SetUp() override { ChatCatalog::use_packaged_file(path()); }
  // The path outlives the fixture while the directory does not. Without this reset, later tests
  // would look for phrases in a deleted folder.
  void TearDown() override { ChatCatalog::use_packaged_file(QString::fromLatin1(ChatCatalog::PACKAGED_FILE)); }
};

}  // namespace

TEST(ChatCatalog, CleanTextTable) {
  struct Case {
    QString raw;
    QString want;
  };
  const QString zwj_family = u("👨\u200D👩\u200D👧");
  // Control characters, angle and square brackets and most zero-width characters turn into blanks,
  // then runs of blanks shrink to one and the ends are trimmed. The joiner U+200D stays, because
  // it holds family emoji together. A blocked word is masked letter for letter, in any case, but
  // only as a whole word after the punctuation around it is set aside.
  const Case cases[] = {
      {u("  bom\tjogo  "), u("bom jogo")},
      {u("a\n\r\x01\x7f b"), u("a b")},
      {u("Merda!"), u("*****!")},
      {u("(PUTA)"), u("(****)")},
      {u("¿puta?"), u("¿****?")},
      {u("merdas"), u("merdas")},
      {u("merda¡"), u("merda¡")},  // the inverted marks only lead
      {u("És um CABRÃO, idiota..."), u("És um ******, ******...")},
      {u("Fuck-shit"), u("Fuck-shit")},  // one word, and not a blocked one
      {u("[b]<i>"), u("b i")},
      {u("\x01[ ]<>\t  "), u("")},
      {u(""), u("")},
      {u("olá\u200Bmundo"), u("olá mundo")},
      {u("a\u200Cb\u200Ec\u200Fd\uFEFFe"), u("a b c d e")},
      {u("família ") + zwj_family, u("família ") + zwj_family},
      // Lower-casing İ would lengthen the text; masks must still land on the word.
      {u("İİ (MERDA) İ"), u("İİ (*****) İ")},
      {u("İdiota"), u("İdiota")},
  };
  for (const Case& c : cases) EXPECT_EQ(ChatCatalog::clean_text(c.raw), c.want) << c.raw.toStdString();
}

TEST(ChatCatalog, CleanTextCutsAt120CodePoints) {
  const QString long_text = QString(200, QLatin1Char('x'));
  EXPECT_EQ(ChatCatalog::clean_text(long_text), QString(120, QLatin1Char('x')));

  // A cut that ends on a blank leaves no trailing blank.
  const QString blank_at_cut = QString(119, QLatin1Char('a')) + u(" bbbbbbbbbb");
  EXPECT_EQ(ChatCatalog::clean_text(blank_at_cut), QString(119, QLatin1Char('a')));

  // Emoji are one code point but two UTF-16 units: the cut never halves one.
  QString emoji;
  for (int i = 0; i < 130; ++i) emoji += u("😀");
  const QString cut = ChatCatalog::clean_text(emoji);
  EXPECT_EQ(zbk::text::length(cut), 120);
  // 120 emoji at two units each. Ending on a low surrogate shows that the last pair is whole.
  EXPECT_EQ(cut.size(), 240);
  EXPECT_TRUE(cut.back().isLowSurrogate());

  // Only the first 480 code points are looked at: blanks beyond them cannot
  // shorten the text, and control characters past them are never seen.
  const QString padded = QString(470, QLatin1Char(' ')) + u("abc") + QString(20, QLatin1Char(' ')) + u("zzz");
  EXPECT_EQ(ChatCatalog::clean_text(padded), u("abc"));
}

TEST(ChatCatalog, ValidityByKind) {
  FakeTableServices fake;
  // Hidden entries carry their kind as a prefix, and hiding one makes a built-in emoji invalid.
  fake.hidden = {"emoji:cry"};
  fake.items = {QJsonObject{{"id", "wave"}, {"category", "EMOJI"}}, QJsonObject{{"id", "cake"}, {"category", "GIFT"}}};
  ScopedServices installed(&fake);

  EXPECT_TRUE(ChatCatalog::valid("emoji", "laugh"));
  EXPECT_FALSE(ChatCatalog::valid("emoji", "cry"));
  EXPECT_TRUE(ChatCatalog::valid("emoji", "wave"));  // catalogue emoji, owned or not
  // The id is in the catalogue but under another category, which is not enough.
  EXPECT_FALSE(ChatCatalog::valid("emoji", "cake"));
  EXPECT_FALSE(ChatCatalog::valid("emoji", ""));
  EXPECT_FALSE(ChatCatalog::valid("emoji", 3));

  EXPECT_TRUE(ChatCatalog::valid("text", "olá"));
  // Text is judged after cleaning; here nothing is left of it.
  EXPECT_FALSE(ChatCatalog::valid("text", u(" <>[] \t")));
  EXPECT_FALSE(ChatCatalog::valid("text", 5));
  EXPECT_FALSE(ChatCatalog::valid("sticker", "laugh"));
  EXPECT_FALSE(ChatCatalog::valid("", "laugh"));
}

TEST(ChatCatalog, EmojisOnOffer) {
  // Asked before the fake is installed, so this is the full built-in set.
  EXPECT_EQ(ChatCatalog::emoji_ids().size(), 12);
  FakeTableServices fake;
  fake.hidden = {"emoji:beg", "emoji:star"};
  fake.items = {QJsonObject{{"id", "wave"}, {"category", "EMOJI"}}, QJsonObject{{"id", "nope"}, {"category", "EMOJI"}},
                QJsonObject{{"id", "clap"}, {"category", "EMOJI"}}};
  fake.owned = {"clap", "wave"};
  ScopedServices installed(&fake);
  // Ten built-in emoji remain after two are hidden. Owned catalogue emoji follow in catalogue
  // order, wave before clap, not in the order of ownership; nope is not owned and stays out.
  EXPECT_EQ(ChatCatalog::emoji_ids(), (QStringList{"laugh", "cry", "angry", "cool", "shock", "love", "think", "party",
                                                   "wink", "sleep", "wave", "clap"}));
}

TEST(ChatCatalog, PackagedPhrasesCoverWhatBotsSay) {
  // Bots speak phrases 0 to 17 by id, in every language the phrases have.
  const QList<int64_t> ids = ChatCatalog::phrase_ids();
  for (int64_t id = 0; id <= 17; ++id) {
    EXPECT_TRUE(ids.contains(id)) << id;
    for (const char* lang : {"pt", "en", "fr"}) {
      const QString text = ChatCatalog::phrase(id, lang);
      EXPECT_FALSE(text.isEmpty()) << id << lang;
      EXPECT_LE(zbk::text::length(text), ChatCatalog::MAX_TEXT_LEN);
    }
    // A phrase without English text would fall back to Portuguese and so be equal. The difference
    // proves that a translation exists.
    EXPECT_NE(ChatCatalog::phrase(id, "en"), ChatCatalog::phrase(id, "pt")) << id;
  }
}

TEST_F(PhraseFile, LanguageChoiceAndFallbacks) {
  const QJsonArray items{
      phrase_item(7, {{"pt", "Boa!"}, {"en", "Nice!"}, {"fr", "Bien !"}}),
      phrase_item(8, {{"pt", "Só pt"}, {"en", "Only en"}}),
      phrase_item(9, {{"pt", "Só português"}}),
      phrase_item(10, {{"pt", "Desligada"}}, {{"enabled", false}}),
      phrase_item(11, {{"pt", "Apagada"}}, {{"deleted", true}}),
      phrase_item(12, {{"pt", "  <b>Limpa</b>  "}}),
      phrase_item(7, {{"pt", "Segunda sete"}}),
      QJsonObject{{"id", 13.5}, {"text", QJsonObject{{"pt", "meia"}}}},
      QJsonObject{{"id", "14"}, {"text", QJsonObject{{"pt", "texto"}}}},
  };
  write(QJsonDocument(QJsonObject{{"items", items}}).toJson());

  // Disabled and deleted phrases drop out, as do ids that are fractional or text. A repeated id is
  // listed twice, but the lookups below return the first entry.
  EXPECT_EQ(ChatCatalog::phrase_ids(), (QList<int64_t>{7, 8, 9, 12, 7}));
  EXPECT_EQ(ChatCatalog::phrase(7, "fr-CA"), u("Bien !"));
  // Region and case are ignored, so fr_CA means fr. A phrase without French falls back to English,
  // and without English to Portuguese.
  EXPECT_EQ(ChatCatalog::phrase(8, "fr_CA"), u("Only en"));
  EXPECT_EQ(ChatCatalog::phrase(9, "FR"), u("Só português"));
  EXPECT_EQ(ChatCatalog::phrase(7, "pt-BR"), u("Boa!"));
  EXPECT_EQ(ChatCatalog::phrase(12), u("b Limpa /b"));
  EXPECT_EQ(ChatCatalog::phrase(10, "pt"), QString());
  EXPECT_EQ(ChatCatalog::phrase(11, "pt"), QString());
  EXPECT_EQ(ChatCatalog::phrase(99, "pt"), QString());

  // Outside the phrase languages: the interface language, then Portuguese.
  EXPECT_EQ(ChatCatalog::phrase(7, "de"), u("Boa!"));
  FakeTableServices fake;
  ScopedServices installed(&fake);
  fake.language = "en";
  EXPECT_EQ(ChatCatalog::phrase(7, "de"), u("Nice!"));
  // An empty language is treated like an unknown one. A known language, as in the next line, wins
  // over that of the interface.
  EXPECT_EQ(ChatCatalog::phrase(7, ""), u("Nice!"));
  EXPECT_EQ(ChatCatalog::phrase(7, "fr"), u("Bien !"));
  fake.language = "es";
  EXPECT_EQ(ChatCatalog::phrase(7, "de"), u("Boa!"));

  EXPECT_TRUE(ChatCatalog::valid("phrase", 7));
  // JSON has one number type, so 7.0 is the same id as 7. The text "7" is not converted, and the
  // disabled phrase 10 is refused although it is in the file.
  EXPECT_TRUE(ChatCatalog::valid("phrase", 7.0));
  EXPECT_FALSE(ChatCatalog::valid("phrase", 7.5));
  EXPECT_FALSE(ChatCatalog::valid("phrase", "7"));
  EXPECT_FALSE(ChatCatalog::valid("phrase", 10));
  EXPECT_FALSE(ChatCatalog::valid("phrase", 13.5));
  EXPECT_FALSE(ChatCatalog::valid("phrase", QJsonValue()));
}

TEST_F(PhraseFile, PublishedSetWinsWhenNotEmpty) {
  write(QJsonDocument(QJsonObject{{"items", QJsonArray{phrase_item(1, {{"pt", "Do ficheiro"}})}}}).toJson());
  FakeTableServices fake;
  ScopedServices installed(&fake);
  EXPECT_EQ(ChatCatalog::phrase(1, "pt"), u("Do ficheiro"));
  fake.phrases = QJsonObject{{"items", QJsonArray{phrase_item(2, {{"pt", "Publicada"}})}}};
  // The published set replaces the file's phrases and is not merged with them: id 1 is gone until
  // the published set is empty again.
  EXPECT_EQ(ChatCatalog::phrase_ids(), (QList<int64_t>{2}));
  EXPECT_EQ(ChatCatalog::phrase(2, "pt"), u("Publicada"));
  EXPECT_EQ(ChatCatalog::messages(), fake.phrases);
  fake.phrases = {};
  EXPECT_EQ(ChatCatalog::phrase_ids(), (QList<int64_t>{1}));
}

TEST_F(PhraseFile, UnreadableFileIsReadAgainUntilItServes) {
  // A failed read must not be remembered as an empty set, or the valid file written later would
  // not be noticed.
  EXPECT_TRUE(ChatCatalog::phrase_ids().isEmpty());  // missing
  write("[1, 2, 3]");
  EXPECT_TRUE(ChatCatalog::phrase_ids().isEmpty());  // not an object
  write(QJsonDocument(QJsonObject{{"items", QJsonArray{phrase_item(4, {{"pt", "Enfim"}})}}}).toJson());
  EXPECT_EQ(ChatCatalog::phrase_ids(), (QList<int64_t>{4}));
  // Once read, the set is kept.
  write("{}");
  EXPECT_EQ(ChatCatalog::phrase_ids(), (QList<int64_t>{4}));
}
