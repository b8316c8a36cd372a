#pragma once
// The widget factories, fonts and colours every screen builds with. All
// members are static; nothing is made but the widgets they return, which
// belong to whoever adds them to a tree. The look switches
// ("design.system.uniform", "design.system.material") are read when a widget
// is built: a change reaches existing widgets only when their screen is built
// again or the design layer restyles them.
//
// Tap feedback: `button` on every press, `toggle` on every change, `segmented`
// and `link_bar` on every press; labels, titles, panels, containers and
// TabStrip::add_tab play nothing.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/box_container.h"
#include "runtime/canvas.h"
#include "runtime/check_button.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/style_box_flat.h"
#include "runtime/theme.h"
#include "kit/design_tokens.h"
#include "kit/icon_button.h"
#include "kit/tab_strip.h"

namespace zbk::ui {

class UIKit {
 public:
  UIKit() = delete;

  static constexpr QColor GOLD = DesignTokens::GOLD;
  static constexpr QColor GOLD_DARK = DesignTokens::GOLD_DARK;
  static constexpr QColor INK = DesignTokens::INK;
  static constexpr QColor PANEL = DesignTokens::PANEL;
  static constexpr QColor PANEL_LIGHT = DesignTokens::PANEL_LIGHT;
  static constexpr QColor TEXT = DesignTokens::TEXT;
  static constexpr QColor MUTED = DesignTokens::MUTED;
  static constexpr QColor RED = DesignTokens::RED;
  static constexpr QColor GREEN = DesignTokens::GREEN;
  static constexpr QColor BLUE = DesignTokens::BLUE;
  static constexpr QColor PURPLE = DesignTokens::PURPLE;
  static constexpr QColor TEAL = DesignTokens::TEAL;

  // Families of the packaged faces.
  static constexpr const char* TITLE_FAMILY = "Lilita One";
  static constexpr const char* BODY_FAMILY = "Baloo 2";
  static constexpr int BODY_WEIGHT = 560;
  static constexpr int BOLD_WEIGHT = 800;

  // Fonts, built on first use; the emoji face is the last fallback of each.
  static QFont title_font();
  static QFont body_font();
  static QFont bold_font();
  static QFont emoji_font();
  // Where the packaged fonts are: beside the binary, else the build tree's.
  static QString fonts_folder();

  // The root theme, built once; the shell installs it on its root.
  static rt::ThemeRef theme();

  // A new flat box: fill, four corners of `radius`, anti-aliased; `border_w`
  // gives a border all round, `shadow` a darker lip of that height underneath.
  // Content margins 18 across, 10 down.
  static std::shared_ptr<rt::StyleBoxFlat> box(const QColor& bg, double radius = 18,
                                               const QColor& border = Qt::transparent, double border_w = 0,
                                               double shadow = 0);

  static std::unique_ptr<rt::Label> label(const QString& text, int size = 26, const QColor& color = TEXT,
                                          const std::optional<QFont>& font = std::nullopt,
                                          rt::HAlign align = rt::HAlign::CENTER);
  static std::unique_ptr<rt::Label> title(const QString& text, int size = 48, const QColor& color = GOLD);
  static std::unique_ptr<IconButton> button(const QString& text, const QColor& color = GOLD, int height = 92,
                                            int font_size = 32, const QString& icon = QString());
  static std::unique_ptr<rt::PanelContainer> panel(const QColor& color = PANEL, int radius = 24, int pad = 22);
  static std::unique_ptr<rt::BoxContainer> vbox(int sep = 16);
  static std::unique_ptr<rt::BoxContainer> hbox(int sep = 16);
  static std::unique_ptr<rt::Control> spacer(double h = 0, bool expand = true);
  static std::unique_ptr<rt::CheckButton> toggle(const QString& text, bool on);
  // A one-of-n choice; `on_pick` gets the value of every press, also of the
  // option already chosen. A TabStrip under the material look, else a row of
  // toggle buttons.
  static std::unique_ptr<rt::BoxContainer> segmented(const QStringList& options, const QVariantList& values,
                                                     const QVariant& current,
                                                     std::function<void(const QVariant&)> on_pick, int height = 76);
  struct LinkEntry {
    QString caption;
    QString icon;
    std::function<void()> action;
  };
  static std::unique_ptr<TabStrip> link_bar(const std::vector<LinkEntry>& entries, int height = 68);
  // The loading spinner on the process clock; the caller redraws every frame.
  static void draw_loading(rt::Canvas& canvas, QPointF center, double r);

  // The shared check images of toggles (44 by 44).
  static const QImage& check_image(bool ticked);
  // An anti-aliased disc of side n (the slider's grabber).
  static QImage disc_icon(int n, const QColor& color);
  // The text of a close glyph ("×", "✕", "x", "X", spaces around allowed).
  static bool is_close_text(const QString& text);

 private:
  static rt::ThemeRef _toggle_theme();
};

}  // namespace zbk::ui
