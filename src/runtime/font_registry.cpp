/*
 * Loads font faces into QFontDatabase and keeps its own list of them, with family, weight and
 * italic read from the font data. Folders go through files and files through raw data, so faces
 * enter the list at one place. Lookups search that list, not the database, and return a QFont that
 * names the chosen face as Qt knows it.
 */
#include "runtime/font_registry.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <algorithm>
#include <cstdlib>

namespace zbk::rt {

namespace {
// Reads a big-endian 16-bit value: bytes 0x02 0xBC give 700. The quint8 casts stop a byte above
// 0x7F from being sign-extended. The caller checks that at + 1 is inside the table.
quint16 be16(const QByteArray& t, int at) {
  return static_cast<quint16>((static_cast<quint8>(t[at]) << 8) | static_cast<quint8>(t[at + 1]));
}
}  // namespace

FontRegistry& FontRegistry::instance() {
  static FontRegistry one = [] {
    FontRegistry r;
    r.load_folder(QLatin1String(PACKAGED_FOLDER));
    return r;
  }();
  return one;
}

int FontRegistry::load_folder(const QString& folder) {
  const QDir dir(folder);
  int n = 0;
  // Name order fixes the order of the faces, which decides ties in font().
  for (const QString& name : dir.entryList({"*.ttf", "*.otf", "*.TTF", "*.OTF"}, QDir::Files, QDir::Name))
    n += load_file(dir.filePath(name)) ? 1 : 0;
  return n;
}

bool FontRegistry::load_file(const QString& path) {
  const QString key = QFileInfo(path).absoluteFilePath();
  if (_files.contains(key)) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  if (!load_data(f.readAll())) return false;
  // Recorded only after success, so a file that failed can be tried again.
  _files.insert(key);
  return true;
}

bool FontRegistry::load_data(const QByteArray& data) {
  const QRawFont raw(data, 16);
  if (!raw.isValid()) return false;
  const int id = QFontDatabase::addApplicationFontFromData(data);
  if (id < 0) return false;
  const QStringList names = QFontDatabase::applicationFontFamilies(id);
  if (names.isEmpty()) return false;
  Face face;
  // The face's own family: the typographic one where the file has it, so a
  // static "Nunito SemiBold" files under "Nunito".
  face.family = raw.familyName();
  face.qt_family = names.contains(face.family) ? face.family : names.first();
  // The weight class and style bits of the OS/2 table: the engine itself only
  // knows bold from not bold.
  const QByteArray os2 = raw.fontTable("OS/2");
  // The weight sits in bytes 4 and 5 and the style bits in 62 and 63; a table too short for either
  // falls back to the engine's answer.
  face.weight = os2.size() >= 6 ? std::clamp<int>(be16(os2, 4), 1, 1000) : raw.weight();
  face.italic = os2.size() >= 64 ? (be16(os2, 62) & 0x0201) != 0 : raw.style() != QFont::StyleNormal;
  _faces.push_back(face);
  return true;
}

QStringList FontRegistry::families() const {
  QStringList out;
  for (const Face& f : _faces)
    if (!out.contains(f.family)) out << f.family;
  out.sort();
  return out;
}

bool FontRegistry::has_family(const QString& family) const {
  return std::any_of(_faces.begin(), _faces.end(),
                     [&](const Face& f) { return f.family == family || f.qt_family == family; });
}

QFont FontRegistry::font(const QString& family, int weight, bool italic) const {
  const Face* best = nullptr;
  // With upright 400 and 700 and italic 600 loaded, asking for upright 600 costs 200, 100 and
  // 10000, so 700 wins: a style mismatch outweighs any weight gap within 1..1000.
  auto cost = [&](const Face& f) { return std::abs(f.weight - weight) + (f.italic != italic ? 10000 : 0); };
  for (const Face& f : _faces) {
    if (f.family != family && f.qt_family != family) continue;
    if (!best || cost(f) < cost(*best)) best = &f;
  }
  QFont out;
  if (!best) {
    out.setFamilies({family});
    out.setWeight(static_cast<QFont::Weight>(weight));
    out.setItalic(italic);
    return out;
  }
  out.setFamilies({best->qt_family});
  out.setWeight(static_cast<QFont::Weight>(best->weight));
  out.setItalic(best->italic);
  return out;
}

}  // namespace zbk::rt
