/*
 * Checks the country table's codes, order, names and flags against the system's ISO list, the
 * packaged French names and the flag images on disk. Name lookups follow the interface language of
 * the installed services, so tests put a fake in place for their own scope. The path of the French
 * names file is shared state as well and is set back after use. read_json returns an empty object
 * on failure, which the callers notice through their content and size checks.
 */
#include "core/countries.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include "table_services_fake.h"

using zbk::Countries;

namespace {

QString u(const char* s) {
  return QString::fromUtf8(s);
}

// Accents and case ignored, the way the picker's list is ordered.
QString sort_key(const QString& name) {
  QString out;
  // Decomposition splits an accented letter into its base letter and combining marks, so dropping
  // the marks turns "Áustria" into "austria".
  for (QChar c : name.normalized(QString::NormalizationForm_D)) {
    if (!c.isMark()) out += c.toLower();
  }
  return out;
}

QJsonObject read_json(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

TEST(Countries, CodesAreIsoAlpha2PlusKosovo) {
  const QJsonObject iso = read_json("/usr/share/iso-codes/json/iso_3166-1.json");
  ASSERT_FALSE(iso.isEmpty()) << "the iso-codes package is needed (scripts/setup.sh)";
  // XK is a user-assigned code that the ISO list does not carry, so it is added by hand before the
  // sets are compared.
  QSet<QString> want{"XK"};
  for (const QJsonValue& v : iso.value("3166-1").toArray()) want.insert(v.toObject().value("alpha_2").toString());

  QSet<QString> got;
  for (const Countries::Row& r : Countries::all()) got.insert(r.code());
  EXPECT_EQ(Countries::all().size(), 250);
  EXPECT_EQ(got.size(), 250);  // no code twice
  EXPECT_EQ(got, want);
  EXPECT_FALSE(got.contains(Countries::UNKNOWN.code()));
  EXPECT_EQ(Countries::all().first().code(), QStringLiteral("AO"));
  // The rows of FIRST lead the combined list, so index FIRST.size() is the first row of OTHERS.
  EXPECT_EQ(Countries::all().at(Countries::FIRST.size()).code(), QStringLiteral("AF"));
}

TEST(Countries, OthersAreInPortugueseAlphabeticalOrder) {
  QStringList names;
  for (const Countries::Row& r : Countries::OTHERS) names.append(r.name());
  QStringList sorted = names;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return sort_key(a) < sort_key(b); });
  EXPECT_EQ(names, sorted);
  // A stable sort leaves equal keys where they were, so the comparison above cannot reveal two
  // names with the same key; comparing neighbours does.
  for (int i = 1; i < names.size(); ++i)
    EXPECT_NE(sort_key(names[i - 1]), sort_key(names[i])) << names[i].toStdString();
}

TEST(Countries, Membership) {
  struct Case {
    const char* code;
    bool want;
  };
  const Case cases[] = {{"pt", true},  {"PT", true}, {"xk", true},  {"Br", true},   {"XX", false},
                        {"xx", false}, {"", false},  {"ZZ", false}, {"PRT", false}, {"P", false}};
  for (const Case& c : cases) EXPECT_EQ(Countries::has(c.code), c.want) << c.code;
}

TEST(Countries, NamesInPortuguese) {
  struct Case {
    const char* code;
    const char* want;
  };
  const Case cases[] = {{"pt", "Portugal"}, {"IR", "Irã"}, {"ke", "Quénia"}, {"XK", "Kosovo"},
                        {"XX", "Outro"},    {"", "Outro"}, {"zz", "ZZ"},     {"ABC", "ABC"}};
  // Without an interface language, and with Portuguese: the table's names, never the platform's.
  for (const Case& c : cases) EXPECT_EQ(Countries::name_of(c.code), u(c.want)) << c.code;
  FakeTableServices fake;
  fake.language = "pt";
  ScopedServices installed(&fake);
  for (const Case& c : cases) EXPECT_EQ(Countries::name_of(c.code), u(c.want)) << c.code;
}

TEST(Countries, NamesInOtherLanguages) {
  FakeTableServices fake;
  ScopedServices installed(&fake);
  fake.language = "fr";
  EXPECT_EQ(Countries::name_of("de"), u("Allemagne"));
  EXPECT_EQ(Countries::name_of("XK"), u("Kosovo"));
  EXPECT_EQ(Countries::name_of("XX"), u("Outro"));
  EXPECT_EQ(Countries::name_of("ZZ"), u("ZZ"));
  // The fake stays installed, so the lookups below must follow the language set now and not reuse
  // a French name.
  fake.language = "en";
  EXPECT_EQ(Countries::name_of("DE"), u("Germany"));
  EXPECT_EQ(Countries::name_of("GB"), u("United Kingdom"));
  EXPECT_EQ(Countries::name_of("XX"), u("Outro"));
}

TEST(Countries, FrenchFallsBackToThePlatformThenToPortuguese) {
  QTemporaryDir dir;
  const QString path = dir.filePath("countries_fr.json");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The key is lower case while the lookup below asks for "DE", so the file's keys need not share
  // the code's case.
  f.write(QJsonDocument(QJsonObject{{"de", "Allemagne (fichier)"}}).toJson());
  f.close();
  Countries::use_french_names_file(path);

  FakeTableServices fake;
  fake.language = "fr";
  ScopedServices installed(&fake);
  EXPECT_EQ(Countries::name_of("DE"), u("Allemagne (fichier)"));
  const QString platform = Countries::platform_name("CA", "fr");
  ASSERT_FALSE(platform.isEmpty());
  EXPECT_EQ(Countries::name_of("CA"), platform);
  // With no entry in the file and no French name from the platform, the Portuguese table is the
  // last source left.
  ASSERT_TRUE(Countries::platform_name("BR", "fr").isEmpty());
  EXPECT_EQ(Countries::name_of("BR"), u("Brasil"));

  // The configured path outlives this test but the temporary directory does not, so later tests
  // need the packaged file again.
  Countries::use_french_names_file(QString::fromLatin1(Countries::FRENCH_NAMES_FILE));
}

TEST(Countries, PackagedFrenchNamesCoverEveryCode) {
  const QJsonObject fr = read_json(QString::fromLatin1(Countries::FRENCH_NAMES_FILE));
  for (const Countries::Row& r : Countries::all()) {
    EXPECT_FALSE(fr.value(r.code()).toString().trimmed().isEmpty()) << r.code_text;
  }
  // Each table code was found above, so a count of 250 also rules out extra keys.
  EXPECT_EQ(fr.size(), 250);
}

TEST(Countries, EveryCodeHasAPackagedFlag) {
  for (const Countries::Row& r : Countries::all()) {
    EXPECT_TRUE(QFile::exists(QStringLiteral(ZBK_SOURCE_DIR "/assets/flags/%1.png").arg(r.code().toLower())))
        << r.code_text;
  }
}
