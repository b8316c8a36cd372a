#pragma once
// The faces the app ships, loaded into QFontDatabase once: every .ttf and .otf
// of the packaged folder (":/assets/fonts", embedded from assets/fonts), or of
// any folder or file. A family may come as static weight instances, one file
// per weight, some naming a family of their own ("Nunito SemiBold"): each face
// is filed under the family it belongs to with its weight and style, and
// font(family, weight) gives the loaded instance nearest to the weight asked.
#include <QByteArray>
#include <QFont>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace zbk::rt {

class FontRegistry {
 public:
  static constexpr const char* PACKAGED_FOLDER = ":/assets/fonts";

  // The process-wide registry, with the packaged faces loaded on first use.
  static FontRegistry& instance();

  // How many faces were newly loaded (a file already loaded counts no more).
  int load_folder(const QString& folder);
  bool load_file(const QString& path);
  bool load_data(const QByteArray& data);

  // Families of the loaded faces, sorted.
  QStringList families() const;
  bool has_family(const QString& family) const;
  // The loaded face of `family` nearest to `weight` (the italic one when asked
  // and present); a plain font of that family when none is loaded.
  QFont font(const QString& family, int weight = QFont::Normal, bool italic = false) const;

 private:
  struct Face {
    QString family;     // the family it belongs to
    QString qt_family;  // the name QFontDatabase knows it by
    int weight = QFont::Normal;
    bool italic = false;
  };
  std::vector<Face> _faces;
  QSet<QString> _files;
};

}  // namespace zbk::rt
