/*
 * Supplies the chat's phrases and emojis, checks chat messages by kind, and cleans text. Phrases
 * come from the published set or, when that is empty, from a packaged file cached behind a mutex;
 * both pass through one filter that drops disabled and deleted entries. Free text and phrase texts
 * share the same cleaning: unwanted characters become spaces, the length is cut, then blocked
 * words are masked word by word.
 */
#include "core/chat_catalog.h"

#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/json_util.h"
#include "core/table_services.h"
#include "core/text_util.h"

namespace zbk {

namespace {

using CodePoints = QList<char32_t>;

// The mutex guards the other three fields; packaged_set and use_packaged_file both hold it while
// touching them.
struct PackagedPhrases {
  QMutex mutex;
  QString path = QString::fromLatin1(ChatCatalog::PACKAGED_FILE);
  bool loaded = false;
  QJsonObject set;
};

PackagedPhrases& packaged() {
  static PackagedPhrases p;
  return p;
}

// A file that is missing or not an object is read again on the next call.
QJsonObject packaged_set() {
  PackagedPhrases& p = packaged();
  QMutexLocker lock(&p.mutex);
  if (!p.loaded) {
    QFile f(p.path);
    QJsonObject parsed;
    if (f.open(QIODevice::ReadOnly) && json::parse_object(f.readAll(), &parsed)) {
      p.set = parsed;
      p.loaded = true;
    }
  }
  return p.set;
}

// A JSON number with a whole value that fits in 64 bits.
bool whole_number(const QJsonValue& v, int64_t* out) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  // Up to 9.0e15 a double still represents each whole number exactly, so no id is rounded on its
  // way to an integer.
  if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15) return false;
  *out = static_cast<int64_t>(d);
  return true;
}

// Phrase objects in use, in file order, each with its whole-number id.
template <typename Fn>
void for_each_phrase(const QJsonObject& set, Fn&& fn) {
  for (const QJsonValue& v : json::arr(set, "items")) {
    const QJsonObject item = v.toObject();
    int64_t id = 0;
    if (item.isEmpty() || !whole_number(item.value("id"), &id)) continue;
    if (!json::boolean(item, "enabled", true) || json::boolean(item, "deleted", false)) continue;
    // The callback returns false to stop the walk early.
    if (!fn(id, item)) return;
  }
}

QString base_language(const QString& lang) {
  // "pt-BR" becomes "pt_br" and then "pt".
  return lang.toLower().replace(QLatin1Char('-'), QLatin1Char('_')).section(QLatin1Char('_'), 0, 0);
}

bool is_phrase_language(const QString& lang) {
  for (const ChatCatalog::Entry& l : ChatCatalog::PHRASE_LANGUAGES) {
    if (lang == QLatin1String(l.id)) return true;
  }
  return false;
}

bool is_blank_replaced(char32_t c) {
  // Control characters, zero-width and direction marks, and square or angle brackets become spaces
  // rather than vanish, so the words around them don't run together.
  if (c < 32 || c == 127) return true;
  if (c >= 0x200B && c <= 0x200F && c != 0x200D) return true;  // the joiner holds emoji sequences together
  return c == 0xFEFF || c == U'[' || c == U']' || c == U'<' || c == U'>';
}

// Punctuation that may surround a word; the inverted marks only lead.
constexpr std::u32string_view TRAILING_PUNCT = U".,;:!?\"'()-";
constexpr std::u32string_view LEADING_PUNCT = U"¡¿.,;:!?\"'()-";

bool is_trailing_punct(char32_t c) {
  return TRAILING_PUNCT.find(c) != std::u32string_view::npos;
}
bool is_leading_punct(char32_t c) {
  return LEADING_PUNCT.find(c) != std::u32string_view::npos;
}

void trim(CodePoints& cps) {
  qsizetype b = 0;
  qsizetype e = cps.size();
  while (b < e && cps[b] == U' ') ++b;
  while (e > b && cps[e - 1] == U' ') --e;
  cps = cps.mid(b, e - b);
}

const QList<CodePoints>& blocked_words() {
  static const QList<CodePoints> words = [] {
    QList<CodePoints> out;
    for (const char* w : ChatCatalog::BLOCKED_WORDS) out.append(text::to_code_points(QString::fromUtf8(w)));
    return out;
  }();
  return words;
}

qsizetype find(const CodePoints& hay, const CodePoints& needle, qsizetype from = 0) {
  const qsizetype n = needle.size();
  // The n > 0 test makes an empty needle report -1 instead of matching everywhere.
  for (qsizetype i = from; n > 0 && i + n <= hay.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + i)) return i;
  }
  return -1;
}

// Masks the word when its core (lower-cased, surrounding punctuation removed)
// is a blocked word. Lower-casing keeps one code point per code point, so a
// position found in the lowered word is the same position in the word.
void mask_word(CodePoints& word) {
  const CodePoints lower = text::lower_code_points(word);
  qsizetype b = 0;
  qsizetype e = lower.size();
  while (b < e && is_leading_punct(lower[b])) ++b;
  while (e > b && is_trailing_punct(lower[e - 1])) --e;
  const CodePoints core = lower.mid(b, e - b);
  // The whole core must match, so a blocked word inside a longer word is left alone.
  if (core.isEmpty() || !blocked_words().contains(core)) return;
  const qsizetype at = find(lower, core);
  // Taken from the original spelling, because the search below runs on the word with its capitals.
  // The surrounding punctuation stays: a blocked three-letter word in parentheses becomes "(***)".
  const CodePoints piece = word.mid(at, core.size());
  for (qsizetype i = find(word, piece); i >= 0; i = find(word, piece, i + piece.size())) {
    std::fill(word.begin() + i, word.begin() + i + piece.size(), U'*');
  }
}

}  // namespace

QJsonObject ChatCatalog::messages() {
  const QJsonObject published = TableServices::current().quick_messages();
  // A published set replaces the packaged one entirely; the two aren't merged.
  if (!published.isEmpty()) return published;
  return packaged_set();
}

QList<int64_t> ChatCatalog::phrase_ids() {
  QList<int64_t> ids;
  for_each_phrase(messages(), [&](int64_t id, const QJsonObject&) {
    ids.append(id);
    return true;
  });
  return ids;
}

QString ChatCatalog::phrase(int64_t id, const QString& language) {
  QString lang = base_language(language);
  if (!is_phrase_language(lang)) {
    // An unsupported language falls back to the interface language, and then to Portuguese.
    lang = base_language(TableServices::current().interface_language());
    if (!is_phrase_language(lang)) lang = QStringLiteral("pt");
  }
  QString out;
  for_each_phrase(messages(), [&](int64_t item_id, const QJsonObject& item) {
    // The first enabled item with this id decides, even if its text turns out empty; an unknown id
    // gives an empty string.
    if (item_id != id) return true;
    const QJsonObject texts = json::obj(item, "text");
    // Tries the chosen language, then English, then Portuguese, and takes the first text that is
    // still non-empty after cleaning.
    for (const QString& l : {lang, QStringLiteral("en"), QStringLiteral("pt")}) {
      out = clean_text(json::str(texts, l));
      if (!out.isEmpty()) break;
    }
    return false;
  });
  return out;
}

bool ChatCatalog::valid(const QString& kind, const QJsonValue& id) {
  if (kind == QLatin1String("phrase")) {
    int64_t n = 0;
    // The id must be a JSON number; the string "3" is refused. Disabled phrases fail too, since
    // phrase_ids leaves them out.
    return whole_number(id, &n) && phrase_ids().contains(n);
  }
  if (kind == QLatin1String("emoji")) {
    if (!id.isString()) return false;
    const QString emoji = id.toString();
    if (emoji.isEmpty()) return false;
    const TableServices& s = TableServices::current();
    for (const char* e : EMOJIS) {
      // A built-in emoji that isn't visible doesn't fail at once; the catalogue lookup after the
      // loop can still accept it.
      if (emoji == QLatin1String(e) && s.native_visible(QStringLiteral("emoji"), emoji)) return true;
    }
    return !s.catalog_item(emoji, QStringLiteral("EMOJI")).isEmpty();
  }
  // Accepts text that has something left after cleaning, but doesn't return the cleaned form; that
  // takes a separate clean_text call.
  if (kind == QLatin1String("text")) return id.isString() && !clean_text(id.toString()).isEmpty();
  return false;
}

QStringList ChatCatalog::emoji_ids() {
  // Visible built-in emojis come first in their declared order, followed by owned items that have
  // an id.
  const TableServices& s = TableServices::current();
  QStringList out;
  for (const char* e : EMOJIS) {
    const QString id = QString::fromLatin1(e);
    if (s.native_visible(QStringLiteral("emoji"), id)) out.append(id);
  }
  for (const QJsonObject& item : s.owned_items(QStringLiteral("EMOJI"))) {
    const QString id = json::str(item, "id");
    if (!id.isEmpty()) out.append(id);
  }
  return out;
}

QString ChatCatalog::clean_text(const QString& raw) {
  // Limits the work on huge input, yet reads four times the final length because collapsing spaces
  // can shorten the text.
  const CodePoints head = text::to_code_points(text::left(raw, 4 * MAX_TEXT_LEN));
  CodePoints cps;
  cps.reserve(head.size());
  for (char32_t c : head) {
    if (is_blank_replaced(c)) c = U' ';
    // Collapses runs of spaces, including those just made from replaced characters.
    if (c == U' ' && !cps.isEmpty() && cps.last() == U' ') continue;
    cps.append(c);
  }
  trim(cps);
  if (cps.size() > MAX_TEXT_LEN) cps.resize(MAX_TEXT_LEN);
  // The cut can fall right after a word and leave a space at the end, so trimming is repeated.
  trim(cps);
  if (cps.isEmpty()) return {};

  CodePoints out;
  out.reserve(cps.size());
  qsizetype start = 0;
  // Words are now separated by single spaces with none at the ends. After the last word start
  // becomes size + 1, which ends the loop.
  while (start <= cps.size()) {
    qsizetype end = start;
    while (end < cps.size() && cps[end] != U' ') ++end;
    CodePoints word = cps.mid(start, end - start);
    // Masking keeps the word's length, so the result stays within MAX_TEXT_LEN.
    mask_word(word);
    if (!out.isEmpty()) out.append(U' ');
    out.append(word);
    start = end + 1;
  }
  return text::from_code_points(out);
}

void ChatCatalog::use_packaged_file(const QString& path) {
  PackagedPhrases& p = packaged();
  QMutexLocker lock(&p.mutex);
  p.path = path;
  // Forces the next packaged_set call to read the new path; clearing the set keeps old phrases
  // from being returned if that read fails.
  p.loaded = false;
  p.set = {};
}

}  // namespace zbk
