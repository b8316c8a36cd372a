#pragma once
// Themes: style boxes, colours, constants, fonts and font sizes by element kind
// and name. Controls look them up in their own overrides, then in the themes of
// their parents, then in the runtime's default theme.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

#include "runtime/style_box.h"

namespace zbk::rt {

class Theme {
 public:
  void set_stylebox(const QString& kind, const QString& name, StyleBoxRef box) { _boxes[key(kind, name)] = box; }
  StyleBoxRef stylebox(const QString& kind, const QString& name) const { return _boxes.value(key(kind, name)); }
  bool has_stylebox(const QString& kind, const QString& name) const { return _boxes.contains(key(kind, name)); }

  void set_color(const QString& kind, const QString& name, const QColor& c) { _colors[key(kind, name)] = c; }
  std::optional<QColor> color(const QString& kind, const QString& name) const;

  void set_constant(const QString& kind, const QString& name, int v) { _constants[key(kind, name)] = v; }
  std::optional<int> constant(const QString& kind, const QString& name) const;

  void set_font_size(const QString& kind, const QString& name, int v) { _font_sizes[key(kind, name)] = v; }
  std::optional<int> font_size(const QString& kind, const QString& name) const;

  void set_font(const QString& kind, const QString& name, const QFont& f) { _fonts[key(kind, name)] = f; }
  std::optional<QFont> font(const QString& kind, const QString& name) const;

  void set_icon(const QString& kind, const QString& name, const QImage& img) { _icons[key(kind, name)] = img; }
  std::optional<QImage> icon(const QString& kind, const QString& name) const;

  // Used for every kind that names no font or size of its own.
  std::optional<QFont> default_font;
  std::optional<int> default_font_size;

 private:
  static QString key(const QString& kind, const QString& name) { return kind + u'/' + name; }
  QHash<QString, StyleBoxRef> _boxes;
  QHash<QString, QColor> _colors;
  QHash<QString, int> _constants;
  QHash<QString, int> _font_sizes;
  QHash<QString, QFont> _fonts;
  QHash<QString, QImage> _icons;
};
using ThemeRef = std::shared_ptr<Theme>;

// The runtime's fallback theme: plain, readable, everything present.
const Theme& default_theme();

// Colour emoji come from this family when the text face lacks a glyph.
inline constexpr const char* EMOJI_FAMILY = "Noto Color Emoji";
// The font with the emoji family appended to its fallbacks.
QFont with_emoji_fallback(const QFont& font);

StyleBoxRef flat_box(const QColor& bg, double radius = 0, double margin_h = 8, double margin_v = 4);

}  // namespace zbk::rt
