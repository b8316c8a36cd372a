// Translation: the language chosen by country, the two roads (control texts and
// drawn texts) and the catalogue lookups, on small tables written per test.
#include "services/i18n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "runtime/label.h"
#include "runtime/node_2d.h"
#include "runtime/scene_tree.h"
#include "services/page_bridge.h"
#include "services/pattern_translation.h"
#include "services/text_template.h"

using namespace zbk;

namespace {

class Page : public PageBridge {
 public:
  explicit Page(const QString& address) : _address(address) {}
  QUrl address() const override { return _address; }

 private:
  QUrl _address;
};

class I18nTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Tables are written as raw JSON text so their key order is the test's.
  void write(const QString& name, const QByteArray& json) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
  }
  std::unique_ptr<I18n> make(const QByteArray& en, const QByteArray& fr, const PageBridge* page = nullptr) {
    write("en.json", en);
    write("fr.json", fr);
    I18nOptions o;
    o.en_path = dir.filePath("en.json");
    o.fr_path = dir.filePath("fr.json");
    o.page = page;
    return std::make_unique<I18n>(o);
  }

  QTemporaryDir dir;
};

const QByteArray EN = R"({
  "Fechar": "Close",
  "Sair": "Leave",
  "Deixar": "Leave",
  "%d moedas": "%d coins",
  "Presente para %s": "Gift for %s",
  "Jogador": "Player",
  "Saldo: ": "Balance:",
  "Só em inglês": "English only"
})";
const QByteArray FR = R"({
  "Fechar": "Fermer",
  "%d moedas": "%s pièces",
  "Presente para %s": "Cadeau pour %s",
  "Jogador": "Joueur"
})";

}  // namespace

TEST(I18nCountries, LanguageForACountry) {
  const std::pair<const char*, const char*> cases[] = {
      {"br", "pt"}, {"AO", "pt"}, {"mo", "pt"}, {"SN", "fr"}, {"ca", "fr"},
      {"PM", "fr"}, {"US", "en"}, {"", "en"},   {"XX", "en"}, {"de", "en"},
  };
  for (const auto& [country, lang] : cases) EXPECT_EQ(I18n::lang_for(country), lang) << country;
  EXPECT_EQ(I18n::PT_COUNTRIES.size(), 10);
  EXPECT_EQ(I18n::FR_COUNTRIES.size(), 44);
}

TEST_F(I18nTest, ApplyingALanguageSignalsOnlyAChange) {
  auto i18n = make(EN, FR);
  EXPECT_EQ(i18n->lang(), "pt");  // no settings: country "AO"
  QStringList seen;
  QObject::connect(i18n.get(), &I18n::language_changed, [&](const QString& l) { seen << l; });
  i18n->apply_language("de");
  EXPECT_EQ(i18n->lang(), "en");
  EXPECT_TRUE(i18n->is_en());
  EXPECT_EQ(QLocale().name().left(2), "en");
  i18n->apply_language("en");
  i18n->apply_country("US");
  i18n->apply_country("fr");
  i18n->apply_language("fr");
  EXPECT_EQ(seen, QStringList({"en", "fr"}));
  EXPECT_EQ(QLocale().name().left(2), "fr");
}

TEST_F(I18nTest, DrawnTextsTranslateInEveryForm) {
  auto i18n = make(EN, FR);
  i18n->apply_language("en");
  const std::pair<QString, QString> cases[] = {
      {"", ""},
      {"Fechar", "Close"},
      // A filled template finds its template; the template itself is exact.
      {"5 moedas", "5 coins"},
      {"-12 moedas", "-12 coins"},
      {"%d moedas", "%d coins"},
      {"cinco moedas", "cinco moedas"},  // "%d" takes digits only
      // A captured value that is itself a key is translated inside the result.
      {"Presente para Jogador", "Gift for Player"},
      {"Presente para Ana", "Gift for Ana"},
      // Surrounding white space is kept around the translation.
      {"  Fechar  ", "  Close  "},
      // Each line by itself; lines no key covers stay.
      {"Fechar\nnada disto", "Close\nnada disto"},
      {"Fechar\n\nSair", "Close\n\nLeave"},
      // A fragment whose translation lost its trailing space gets one back.
      {"Saldo: 30", "Balance: 30"},
      {"Saldo: Jogador", "Balance: Player"},
      {"Saldo: ", "Balance:"},
  };
  for (const auto& [src, want] : cases) EXPECT_EQ(i18n->t(src), want) << src.toStdString();
}

TEST_F(I18nTest, TemplatesRoundTripAndFillByPosition) {
  auto i18n = make(EN, FR);
  i18n->apply_language("en");
  EXPECT_EQ(TextTemplate::format(i18n->t("%d moedas"), 5), "5 coins");
  // Portuguese: an English text comes back in its Portuguese form.
  i18n->apply_language("pt");
  EXPECT_EQ(i18n->t("5 coins"), "5 moedas");
  EXPECT_EQ(i18n->t("5 moedas"), "5 moedas");
  // The French template has "%s" where the source had "%d": still plain text.
  i18n->apply_language("fr");
  EXPECT_EQ(i18n->t("7 moedas"), "7 pièces");
  EXPECT_EQ(TextTemplate::format(i18n->t("%d moedas"), 7), "7 pièces");
  EXPECT_EQ(TextTemplate::format(i18n->t("Presente para %s"), "Ana"), "Cadeau pour Ana");
}

TEST(TextTemplateFill, ValuesArePlainTextByPosition) {
  const std::tuple<QString, QStringList, QString> cases[] = {
      {"%d moedas", {"5"}, "5 moedas"},
      {"%s pièces", {"5"}, "5 pièces"},
      {"%05.2f%%", {"3"}, "3%"},  // flags, width and precision are not applied
      {"100%% de %s", {"Ana"}, "100% de Ana"},
      {"%s e %s", {"Ana"}, "Ana e %s"},  // surplus placeholders stay as written
      {"%s", {"%d %s %%"}, "%d %s %%"},  // a value is never read as a template
      {"50% off", {"x"}, "50% off"},     // a lone "%" is no placeholder
      {"%+-#0 8i|%i", {"1", "2"}, "1|2"},
  };
  for (const auto& [text, values, want] : cases)
    EXPECT_EQ(TextTemplate::fill(text, values), want) << text.toStdString();
  EXPECT_EQ(TextTemplate::format("%d de %s (%f)", 3, QStringLiteral("Ana"), 2.5), "3 de Ana (2.5)");
  EXPECT_EQ(TextTemplate::value_count("%d%%%s"), 2);
}

TEST_F(I18nTest, FrenchFallsBackToEnglishForDrawnTextsOnly) {
  auto i18n = make(EN, FR);
  i18n->apply_language("fr");
  EXPECT_EQ(i18n->t("Fechar"), "Fermer");
  EXPECT_EQ(i18n->t("Sair"), "Leave");  // the French table lacks it
  // An English-authored text also finds its French form.
  EXPECT_EQ(i18n->t("Close"), "Fermer");
  rt::Label label("Sair");
  EXPECT_EQ(label.shown_text(label.text()), "Sair");
  rt::Label closing("Fechar");
  EXPECT_EQ(closing.shown_text(closing.text()), "Fermer");
  closing.set_auto_translate(false);
  EXPECT_EQ(closing.shown_text(closing.text()), "Fechar");
  // Portuguese shows control texts as written.
  i18n->apply_language("pt");
  EXPECT_EQ(label.shown_text("Close"), "Close");
}

TEST_F(I18nTest, FirstPortugueseSourceOfAnEnglishTextWins) {
  auto i18n = make(EN, FR);
  EXPECT_EQ(i18n->t("Leave"), "Sair");
  EXPECT_EQ(i18n->t("English only"), "Só em inglês");
}

TEST_F(I18nTest, MissingOrBrokenTablesPassTextsThrough) {
  auto i18n = make("", "[1, 2");
  i18n->apply_language("fr");
  EXPECT_EQ(i18n->t("Fechar"), "Fechar");
  auto english_only = make(EN, "not json");
  english_only->apply_language("fr");
  EXPECT_EQ(english_only->t("Fechar"), "Close");
}

TEST_F(I18nTest, AWebVisitLanguageHoldsUntilTheNextCountry) {
  Page page("https://play.example.test/index.html?x=1&lang=fr");
  auto i18n = make(EN, FR, &page);
  EXPECT_EQ(i18n->lang(), "fr");
  i18n->apply_country("AO");  // the next "welcome"
  EXPECT_EQ(i18n->lang(), "pt");
  Page english("https://play.example.test/?lang=en&lang=fr");
  EXPECT_EQ(make(EN, FR, &english)->lang(), "en");
  EXPECT_EQ(english.origin(), "https://play.example.test");
}

TEST_F(I18nTest, AChangeRedrawsDrawnElementsAndRemeasuresLabels) {
  auto i18n = make(EN, FR);
  rt::SceneTree tree;
  i18n->attach_tree(&tree);
  auto* sketch = tree.root()->add_child(std::make_unique<rt::Node2D>());
  auto* label = tree.root()->add_child(std::make_unique<rt::Label>("Presente para Jogador"));
  tree.step(0);
  const QSizeF before = label->combined_minimum_size();
  EXPECT_FALSE(sketch->redraw_pending());
  i18n->apply_language("fr");
  EXPECT_TRUE(sketch->redraw_pending());
  EXPECT_TRUE(label->redraw_pending());
  EXPECT_NE(label->combined_minimum_size(), before);  // "Cadeau pour Joueur"
  tree.step(0);
  i18n->apply_language("fr");
  EXPECT_FALSE(sketch->redraw_pending());
}

TEST(PatternTranslationTable, AKeyWhoseExpressionFailsStillWorksExactly) {
  // A lone surrogate makes the expression invalid.
  const QString broken = QString(QChar(0xD800)) + QStringLiteral(" %d pontos");
  PatternTranslation table;
  table.load_table({{broken, "broken"}, {"%d pontos", "%d points"}});
  EXPECT_EQ(table.pattern_count(), 1);
  EXPECT_EQ(table.translate_text(broken), "broken");
  EXPECT_EQ(table.translate_text("4 pontos"), "4 points");
}

TEST(PatternTranslationTable, LongerPatternsAndFragmentsWin) {
  PatternTranslation table;
  table.load_table({{"%s de %s", "%s of %s"},
                    {"%d de %d", "%d out of %d"},
                    {"Nível ", "Level"},
                    {"Nível máximo ", "Top level "},
                    {"100%%", "every"},  // no value placeholder: exact only
                    {" ab", "x"}});
  EXPECT_EQ(table.translate_text("3 de 4"), "3 out of 4");
  EXPECT_EQ(table.translate_text("a de b"), "a of b");
  EXPECT_EQ(table.translate_text("Nível máximo 9"), "Top level 9");
  EXPECT_EQ(table.translate_text("Nível 9"), "Level 9");
  EXPECT_EQ(table.translate_text("Nível "), "Level");
  EXPECT_EQ(table.translate_text("100%%"), "every");
  EXPECT_EQ(table.translate_text("100%"), "100%");
  EXPECT_EQ(table.pattern_count(), 2);
  EXPECT_EQ(table.fragment_count(), 3);
}

TEST(PatternTranslationTable, TheControlMemoStaysBounded) {
  PatternTranslation table;
  table.load_table({{"Fechar", "Close"}});
  for (int i = 0; i < PatternTranslation::MEMO_LIMIT + 10; ++i) table.translate_memo(QString::number(i));
  EXPECT_LE(table.memo_size(), PatternTranslation::MEMO_LIMIT);
  EXPECT_EQ(table.translate_memo("Fechar"), "Close");
  EXPECT_EQ(table.translate_memo(""), "");
}
