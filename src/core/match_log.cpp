/*
 * Keeps a match as one growing buffer of JSON text, with a small index telling where each line
 * starts and which type it has. New events get their number and times in add(), loaded ones keep
 * theirs, and both pass through _append(), the one place that extends the buffer and its index
 * together. Reading goes the other way: a line is cut out of the buffer by its index and parsed
 * anew. replay() feeds the logged inputs, in log order, to a MatchManager that records nothing and
 * returns the state it reaches.
 */
#include "core/match_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "core/match_manager.h"

namespace zbk {

namespace {
// A number as the compact form writes it: an integral value below 2^53 as an integer, any other
// in its shortest form, and what is not finite as null.
void append_number(QByteArray& out, double d) {
  if (!std::isfinite(d)) {
    out.append("null");
  } else if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
    // The bound keeps the cast exact and in range: 1700000000.0 is written as 1700000000, while
    // 0.25 takes the branch below.
    out.append(QByteArray::number(static_cast<qint64>(d)));
  } else {
    out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
  }
}
}  // namespace

QJsonObject MatchLogEntry::to_json() const {
  return QJsonObject{{"seq", seq}, {"t", static_cast<qint64>(t)}, {"unix", unix_time}, {"type", type}, {"data", data}};
}

// Only a textual "type" is required, and it is checked first, so a refused object leaves `out`
// untouched.
bool MatchLogEntry::from_json(const QJsonObject& o, MatchLogEntry* out) {
  if (!o.value("type").isString()) return false;
  out->seq = json::integer(o, "seq");
  out->t = json::i64(o, "t");
  out->unix_time = json::real(o, "unix");
  out->type = o.value("type").toString();
  out->data = o.value("data").toObject();
  return true;
}

// _start_ms is read through _clock, so _clock has to stay declared before it in the class.
MatchLog::MatchLog(const QString& match_id, const Clock* clock)
    : _match_id(match_id), _clock(clock ? clock : SystemClock::instance()), _start_ms(_clock->monotonic_ms()) {}

MatchLogEntry MatchLog::add(const QString& type, const QJsonObject& data) {
  MatchLogEntry e;
  e.seq = _next_seq++;
  e.t = _clock->monotonic_ms() - _start_ms;
  e.unix_time = _clock->unix_time();
  e.type = type;
  e.data = data;
  _append(e);
  return e;
}

// A type is held once and the line's index entry names it by position, so of_type() and replay()
// pick lines by comparing numbers, without parsing them.
void MatchLog::_append(const MatchLogEntry& e) {
  int type = static_cast<int>(_types.indexOf(e.type));
  if (type < 0) {
    type = static_cast<int>(_types.size());
    _types.append(e.type);
  }
  // The separator goes in before the new start is noted, so a start points at the line's own first
  // byte. After a first line of 40 bytes the newline sits at 40 and the second line starts at 41.
  if (!_text.isEmpty()) _text.append('\n');
  _lines.push_back(Line{static_cast<quint32>(_text.size()), static_cast<quint16>(type)});
  // The entry's compact form written straight into the log, its keys in their sorted order,
  // rather than built as an object and written out: a match writes one for every event.
  _text.append("{\"data\":");
  _text.append(json::compact(e.data));
  _text.append(",\"seq\":");
  _text.append(QByteArray::number(e.seq));
  _text.append(",\"t\":");
  _text.append(QByteArray::number(static_cast<qint64>(e.t)));
  _text.append(",\"type\":");
  json::append_compact_string(_text, e.type);
  _text.append(",\"unix\":");
  append_number(_text, e.unix_time);
  _text.append('}');
}

QJsonObject MatchLog::_object(qsizetype i) const {
  const size_t at = static_cast<size_t>(i);
  const qsizetype start = _lines[at].start;
  // Leaves the separator out again: with the next line at 41 this one ends at 40. The last line
  // has no newline after it and runs to the end of the text.
  const qsizetype end = at + 1 < _lines.size() ? _lines[at + 1].start - 1 : _text.size();
  return QJsonDocument::fromJson(_text.sliced(start, end - start)).object();
}

MatchLogEntry MatchLog::entry(qsizetype i) const {
  MatchLogEntry e;
  MatchLogEntry::from_json(_object(i), &e);
  return e;
}

QList<MatchLogEntry> MatchLog::entries() const {
  QList<MatchLogEntry> out;
  out.reserve(size());
  for (qsizetype i = 0; i < size(); ++i) out.append(entry(i));
  return out;
}

QList<MatchLogEntry> MatchLog::of_type(const QString& type) const {
  QList<MatchLogEntry> out;
  const qsizetype wanted = _types.indexOf(type);
  if (wanted < 0) return out;
  for (qsizetype i = 0; i < size(); ++i)
    if (_lines[static_cast<size_t>(i)].type == wanted) out.append(entry(i));
  return out;
}

QJsonArray MatchLog::objects_since(qsizetype from) const {
  QJsonArray out;
  // A negative `from` counts as 0, and one at or past the end gives an empty array.
  for (qsizetype i = std::max<qsizetype>(0, from); i < size(); ++i) out.append(_object(i));
  return out;
}

// Kept lines are written again by _append() rather than copied, so skipped ones leave no gap in
// the text or the index. Going round add() is what preserves seq, t and unix.
MatchLog MatchLog::from_jsonl(const QByteArray& text, const Clock* clock) {
  MatchLog log(QString(), clock);
  for (const QByteArray& line : text.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) continue;
    MatchLogEntry e;
    if (!MatchLogEntry::from_json(doc.object(), &e)) continue;
    // The first creation entry that carries an id names the log; later ones leave it alone.
    if (log._match_id.isEmpty() && e.type == QLatin1String("MATCH_CREATED"))
      log._match_id = e.data.value("match_id").toString();
    log._append(e);
  }
  return log;
}

bool MatchLog::save(const QString& path, QString* error) const {
  return write_file_atomic(path, to_jsonl(), AtomicWriteOptions{}, error);
}

// Compares with the ASCII ranges only, so accented letters, dots and slashes are refused. The
// length counts UTF-16 units.
bool MatchLog::is_valid_match_id(const QString& id) {
  if (id.isEmpty() || id.size() > MAX_ID_LENGTH) return false;
  for (const QChar ch : id) {
    const char16_t c = ch.unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'))
      return false;
  }
  return true;
}

QString MatchLog::file_path(const QString& folder, const QString& match_id) {
  if (!is_valid_match_id(match_id)) return QString();
  return folder + QLatin1Char('/') + match_id + QStringLiteral(".jsonl");
}

std::optional<GameState> MatchLog::replay(const MatchLog& log) {
  const qsizetype created_type = log._types.indexOf(QStringLiteral("MATCH_CREATED"));
  if (created_type < 0) return std::nullopt;
  // The search needs no bounds check: _append() adds a type only together with a line of that
  // type, so there is one to find.
  qsizetype first = 0;
  while (log._lines[static_cast<size_t>(first)].type != created_type) ++first;
  const MatchLogEntry created = log.entry(first);
  MatchManager m;
  m.mode = created.data.value("mode").toString();
  m.set_recording(false);  // the replay needs the state only
  m.setup(RulesConfig::from_dict(created.data.value("config").toObject()), created.data.value("players").toArray(),
          std::make_unique<DiceManager>(1, true), created.data.value("match_id").toString());
  for (qsizetype i = 0; i < log.size(); ++i) {
    // Looks at the type before parsing. Entries that merely follow from the inputs are passed
    // over, since the engine brings about their effects again.
    const QString& type = log._types[log._lines[static_cast<size_t>(i)].type];
    if (type != QLatin1String("ROLL_RESULT") && type != QLatin1String("MOVE_ACCEPTED") &&
        type != QLatin1String("INPUT_TIMEOUT") && type != QLatin1String("INPUT_ABANDON"))
      continue;
    const MatchLogEntry e = log.entry(i);
    const int arm = json::integer(e.data, "arm", -1);
    if (e.type == QLatin1String("ROLL_RESULT")) {
      std::vector<int> values;
      for (const QJsonValue& v : e.data.value("values").toArray()) values.push_back(json::to_int(v));
      // The logged values replace whatever the replay's own dice would give.
      m.dice().force(values);
      m.roll(arm);
    } else if (e.type == QLatin1String("MOVE_ACCEPTED")) {
      MoveSpec spec;
      if (MoveSpec::from_json(e.data.value("spec").toObject(), &spec)) m.move(arm, spec);
    } else if (e.type == QLatin1String("INPUT_TIMEOUT")) {
      // Takes no arm: the turn skipped is that of the current arm in the replayed state, so the
      // inputs before it must have been applied already.
      m.timeout_current();
    } else if (e.type == QLatin1String("INPUT_ABANDON")) {
      m.abandon(arm, e.data.value("reason").toString());
    }
  }
  return m.state;
}

}  // namespace zbk
