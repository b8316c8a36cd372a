#pragma once
// The material look: raised "candy" buttons standing on a lip, translucent
// "glass" panels and a dark-and-gold "luxury" variant of both. Each look is a
// nine-patch texture computed pixel by pixel from a signed-distance rounded
// rectangle, once per distinct key, and kept for the process; every call hands
// out a new style box around the shared texture with its own content margins.
// It is a look, not an offer or a paid feature.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>

#include "runtime/style_box_empty.h"
#include "runtime/style_box_texture.h"
#include "kit/design_tokens.h"

namespace zbk::ui {

class Premium {
 public:
  Premium() = delete;

  static constexpr int LIP = 8;          // a raised button's lip, in pixels
  static constexpr int LIP_PRESSED = 2;  // the lip while pressed

  // The look is on: the uniform look is on and "design.system.material" is not "flat".
  static bool enabled();
  // "design.system.material" is "luxury", whether or not the look is on.
  static bool luxury();
  // Text colour on a material fill: a warm white under the luxury look, else `fallback`.
  static QColor ink(const QColor& color, const QColor& fallback);

  // Styles by state ("normal", "hover", "pressed", "disabled"): dark glass for
  // primary colours, raised boxes of `color` for the others.
  static QHash<QString, rt::StyleBoxRef> button_styles(const QColor& color, int radius = DesignTokens::RADIUS_LG,
                                                       const QColor& rim = Qt::transparent, double pad_x = 18);
  // The raised box; `card` keeps a gold colour from the gold face (skin cards).
  static std::shared_ptr<rt::StyleBoxTexture> candy(const QColor& color, int radius = DesignTokens::RADIUS_LG,
                                                    const QColor& rim = Qt::transparent, bool pressed = false,
                                                    double pad_x = 18, bool card = false);
  // The translucent panel.
  static std::shared_ptr<rt::StyleBoxTexture> glass(const QColor& color = DesignTokens::PANEL,
                                                    int radius = DesignTokens::RADIUS_LG,
                                                    const QColor& rim = default_glass_rim(), double pad = 18);
  static std::shared_ptr<rt::StyleBoxTexture> tab_active(const QColor& color = DesignTokens::GOLD);
  static std::shared_ptr<rt::StyleBoxEmpty> empty(double pad_x = 8);
  // The gold ramp, t from 0 (pale) to 1 (deep); beyond 1 the last stop.
  static QColor gold_at(double t);

  // The process cache, by key text ("candy:f6c445ff:18:00000000:false:false").
  static QImage cached(const QString& key) { return _cache().value(key); }
  static QString candy_key(const QColor& color, int radius, const QColor& rim, bool pressed, bool card);
  static QString glass_key(const QColor& color, int radius, const QColor& rim);

  // The images themselves (uncached): candy and luxury share their size.
  static QImage candy_image(const QColor& color, int r, const QColor& rim, bool pressed);
  static QImage luxury_image(const QColor& color, int r, const QColor& rim, bool pressed, bool card);
  static QImage glass_image(const QColor& color, int r, const QColor& rim);

  // White at 0.16.
  static QColor default_glass_rim();

 private:
  static QHash<QString, QImage>& _cache();
};

}  // namespace zbk::ui
