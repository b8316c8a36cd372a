// The wire's vocabulary is spelled once, in src/protocol: outside it no
// client or match-host source names a message's "type" key, and no client
// source names the match and move keys, by a literal of its own. Read from
// the source tree, outside comments.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Allowed {
  const char* file;  // path ending
  const char* line;  // a line holding this text; "" for the whole file
};

// Not the game wire: the voice relay, the skin-effect records, the
// developer preview messages ("zbk-…"), the gallery's step verbs and the
// effect registry's listing (an effect's kind).
const Allowed NOT_THE_WIRE[] = {
    {"src/net/table_voice.cpp", ""},
    {"src/game/view/skin_effects.cpp", ""},
    {"", "\"trigger\""},
    {"", "\"zbk-"},
    {"tools/gallery/app_mode.cpp", "verb == QLatin1String(\"type\")"},
    {"tools/gallery/main.cpp", "arg_value(args, \"type\")"},
};

bool allowed(const QString& path, const QString& line) {
  const auto matches = [&](const Allowed& a) {
    return path.endsWith(QLatin1String(a.file)) && (!*a.line || line.contains(QLatin1String(a.line)));
  };
  for (const Allowed& a : NOT_THE_WIRE)
    if (matches(a)) return true;
  return false;
}

// The text with comments blanked out, line by line; string literals stay.
QStringList code_lines(const QString& text) {
  QString out;
  out.reserve(text.size());
  enum { CODE, STRING, CHAR, LINE_COMMENT, BLOCK_COMMENT } at = CODE;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
    switch (at) {
      case CODE:
        if (c == u'/' && next == u'/') {
          at = LINE_COMMENT;
          continue;
        }
        if (c == u'/' && next == u'*') {
          at = BLOCK_COMMENT;
          ++i;
          continue;
        }
        if (c == u'"') at = STRING;
        if (c == u'\'') at = CHAR;
        out.append(c);
        break;
      case STRING:
      case CHAR:
        out.append(c);
        if (c == u'\\') {
          out.append(next);
          ++i;
        } else if ((at == STRING && c == u'"') || (at == CHAR && c == u'\'') || c == u'\n') {
          at = CODE;
        }
        break;
      case LINE_COMMENT:
        if (c == u'\n') {
          at = CODE;
          out.append(c);
        }
        break;
      case BLOCK_COMMENT:
        if (c == u'\n') out.append(c);
        if (c == u'*' && next == u'/') {
          at = CODE;
          ++i;
        }
        break;
    }
  }
  return out.split(u'\n');
}

// "path:line: text" of every line in `folders` holding one of `literals`.
QStringList offenders(const QStringList& folders, const QStringList& literals) {
  QStringList found;
  const QString root = QStringLiteral(ZBK_SOURCE_DIR "/");
  for (const QString& folder : folders) {
    QDirIterator it(root + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        found << path + QStringLiteral(": unreadable");
        continue;
      }
      const QStringList lines = code_lines(QString::fromUtf8(f.readAll()));
      for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        for (const QString& literal : literals) {
          if (!line.contains(literal) || allowed(path, line)) continue;
          found << QStringLiteral("%1:%2: %3").arg(path.mid(root.size())).arg(n + 1).arg(line.trimmed());
          break;
        }
      }
    }
  }
  return found;
}

const QStringList CLIENT = {"src/game",     "src/ui",      "src/kit",    "src/net",      "src/vfx_studio",
                            "src/services", "tools/match", "tools/load", "tools/gallery"};

}  // namespace

TEST(WireVocabulary, NoSourceOutsideTheProtocolSpellsTheTypeKey) {
  QStringList folders = CLIENT;
  folders << QStringLiteral("src/server/match");
  const QStringList found = offenders(folders, {QStringLiteral("\"type\"")});
  EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(WireVocabulary, NoClientSourceSpellsTheMatchAndMoveKeys) {
  const QStringList found = offenders(CLIENT, {QStringLiteral("\"piece_id\""), QStringLiteral("\"die_index\""),
                                               QStringLiteral("\"match_id\""), QStringLiteral("\"friend_ids\"")});
  EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// The reader itself: a literal in a comment is no literal, one in code is.
TEST(WireVocabulary, CommentsAreBlankedAndStringsKept) {
  const QStringList lines =
      code_lines(QStringLiteral("a(\"type\"); // \"type\"\n/* \"type\"\n */ b(\"//\", \"type\")"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].trimmed(), QStringLiteral("a(\"type\");"));
  EXPECT_EQ(lines[1].trimmed(), QString());
  EXPECT_EQ(lines[2].trimmed(), QStringLiteral("b(\"//\", \"type\")"));
}
