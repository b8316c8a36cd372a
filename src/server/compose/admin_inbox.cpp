// The inbox folder and its result files. Every entry whose name ends ".json"
// is taken in name order; whatever happens to its result, the entry goes, so a
// command never runs twice.
#include "server/compose/admin_inbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/compose/game_server.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {

QJsonObject refused(const QString& code) {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
}

// Longest result name, in bytes: a file name takes 255, and the atomic write's temporary name
// adds 13 to it ("." before, ".tmp" and up to 8 hexadecimal digits after).
constexpr qsizetype NAME_BYTES = 255 - 13;

// The file's content when it is a regular file of this user within the size limit, and its only
// name: a hard link would let whoever can write the other name change a command after it was
// dropped, as a symbolic link would. Opened without following a link and checked on the open
// descriptor, so an entry swapped after the folder was listed is still refused.
bool read_own_file(const QString& path, QByteArray* out) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
            st.st_size <= AdminInbox::MAX_FILE_BYTES;
  QByteArray data;
  while (ok) {
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) ok = false;
    if (n <= 0) break;
    data.append(buf, n);
    if (data.size() > AdminInbox::MAX_FILE_BYTES) ok = false;  // grew after the check
  }
  ::close(fd);
  if (ok) *out = data;
  return ok;
}

// A folder is never removed with what it holds: it leaves the inbox for a folder of its own, once.
bool is_folder(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString move_aside(const QString& path, const QString& folder, const QString& name) {
  ensure_folder(folder, 0700);
  QString target = folder + QLatin1Char('/') + name;
  for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
    target = folder + QLatin1Char('/') + QString::number(n) + QLatin1Char('-') + name;
  return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0 ? target : QString();
}

}  // namespace

QString AdminInbox::result_name(const QString& name) {
  const QString base = name.chopped(5);
  static const QString SUFFIX = QStringLiteral(".result.json");
  if (QFile::encodeName(base + SUFFIX).size() <= NAME_BYTES) return base + SUFFIX;
  const QString tag =
      QLatin1Char('-') +
      QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)) +
      SUFFIX;
  QString kept = base;
  while (!kept.isEmpty() && QFile::encodeName(kept + tag).size() > NAME_BYTES) {
    kept.chop(1);
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
  }
  return kept + tag;
}

bool AdminInbox::has_duplicate_keys(const QByteArray& text) {
  struct Level {
    bool object = false;
    bool key_next = false;
    QSet<QString> keys;
  };
  std::vector<Level> levels;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '"') {
      qsizetype j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (!levels.empty() && levels.back().object && levels.back().key_next) {
        // Read as the parser reads it, escapes and all.
        const QString key = QJsonDocument::fromJson('[' + text.mid(i, j - i + 1) + ']').array().first().toString();
        if (levels.back().keys.contains(key)) return true;
        levels.back().keys.insert(key);
        levels.back().key_next = false;
      }
      i = j;
    } else if (ch == '{' || ch == '[') {
      levels.push_back(Level{ch == '{', ch == '{', {}});
    } else if ((ch == '}' || ch == ']') && !levels.empty()) {
      levels.pop_back();
    } else if (ch == ',' && !levels.empty() && levels.back().object) {
      levels.back().key_next = true;
    }
  }
  return false;
}

QByteArray AdminInbox::result_text(const QJsonValue& command, const QJsonObject& result, const QString& file) {
  QJsonObject doc{{QStringLiteral("command"), command}, {QStringLiteral("result"), result}};
  if (!file.isEmpty()) doc.insert(QStringLiteral("file"), file);
  // Qt indents by four; JSON text holds no raw line feed inside a string, so each line's
  // leading spaces are indentation alone and can be halved.
  const QList<QByteArray> lines = QJsonDocument(doc).toJson(QJsonDocument::Indented).split('\n');
  QByteArray out;
  for (const QByteArray& line : lines) {
    qsizetype lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    out += line.mid(lead / 2);
    out += '\n';
  }
  out.chop(1);
  return out;
}

int AdminInbox::poll() {
  const QString base = _server->data_dir();
  if (base.isEmpty()) return 0;
  const QString inbox = base + QStringLiteral("/admin_inbox");
  const QString done = base + QStringLiteral("/admin_done");
  QDir dir(inbox);
  if (!dir.exists() || !dir.isReadable()) return 0;
  const QStringList names =
      dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  int taken = 0;
  for (const QString& name : names) {
    if (!name.endsWith(QLatin1String(".json")) || name.size() <= 5) continue;
    const QString path = inbox + QLatin1Char('/') + name;
    // Taken already: the writer has not yet removed it.
    if (_removing.contains(path)) continue;
    QJsonValue command = QJsonValue::Null;
    QJsonObject refusal;
    QByteArray text;
    if (!read_own_file(path, &text)) {
      refusal = refused(QStringLiteral("invalid_file"));
      QString line = QStringLiteral("admin %1 -> %2").arg(name, QString::fromUtf8(json::compact(refusal)));
      // Listed again every poll otherwise: a folder cannot be removed with what it holds.
      if (is_folder(path)) {
        const QString moved = move_aside(path, base + QLatin1Char('/') + REJECTED_FOLDER, name);
        line += moved.isEmpty() ? QStringLiteral(" (pasta não movida)")
                                : QStringLiteral(" (pasta movida para ") + REJECTED_FOLDER + QLatin1Char(')');
      }
      _server->_log(line);
    } else {
      QJsonParseError pe{};
      const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
      if (pe.error == QJsonParseError::NoError && has_duplicate_keys(text)) {
        refusal = refused(QStringLiteral("invalid_command"));
        _server->_log(QStringLiteral("admin %1 -> %2").arg(name, QString::fromUtf8(json::compact(refusal))));
      } else if (pe.error == QJsonParseError::NoError) {
        if (doc.isObject())
          command = doc.object();
        else if (doc.isArray())
          command = doc.array();
      }
    }
    // Taken now, so the next poll does not list it again while it waits or its save is in flight.
    _removing.insert(path);
    _take(path, name, command, refusal);
    ++taken;
  }
  return taken;
}

void AdminInbox::_take(const QString& path, const QString& name, const QJsonValue& command,
                       const QJsonObject& refusal) {
  if (_saving) {
    _held.push_back([this, path, name, command, refusal] { _take(path, name, command, refusal); });
    return;
  }
  const QString done = _server->data_dir() + QStringLiteral("/admin_done");
  const auto answer = [this, path, name, done, command](const QJsonObject& result) {
    // Queued behind what the command changed; the writer removes the entry itself, never what
    // a link points to. Should it fail, the entry is listed and run again, as it always was.
    ServerStore& store = _server->store();
    store.remove_paths({path}, [this, path](bool) { _removing.remove(path); });
    const QString file = result_name(name);
    const bool shortened = file != name.chopped(5) + QStringLiteral(".result.json");
    store.write_bytes(
        done + QLatin1Char('/') + file, result_text(command, result, shortened ? name : QString()), true,
        [this, name, file](bool written) {
          if (!written)
            _server->_log(QStringLiteral("ERRO: resultado de admin %1 não gravado em admin_done/%2").arg(name, file));
        });
  };
  if (!refusal.isEmpty()) {
    answer(refusal);
    return;
  }
  // Anything but an object runs as an empty command.
  _saving = true;
  auto inside = std::make_shared<bool>(true);
  run_admin(command.toObject(), [this, answer, inside](const QJsonObject& result) {
    answer(result);
    _saving = false;
    if (*inside) return;
    // Heard at a later frame: the commands held meanwhile run now, until one saves again.
    while (!_saving && !_held.empty()) {
      std::function<void()> next = std::move(_held.front());
      _held.pop_front();
      next();
    }
  });
  *inside = false;
}

}  // namespace zbk::server
