#pragma once
// The home menu's row of five live-ops shortcuts (events, promotions, kits and
// offers, pass, free), and the per-player bookkeeping of which live-ops events
// the player has seen, which every live-ops card and dialog updates.
//
// A button's state, first match wins: rewards of its kind wait in the inbox
// ("claim"); for "FREE", videos are left ("live"), else without an active
// free event "done" when videos exist at all and "none" otherwise; no active
// event of the kind ("none"); an active event still open ("live"); else
// "done". Its count is the waiting inbox entries when claimable, else the
// active events not yet seen. Events are active on the server-corrected clock.
//
// The seen map is the setting "liveops_seen_" + player id: seen key -> true,
// the key being the event's id, start time and revision as whole numbers
// joined by ":", so a rerun or a revision counts as new again.
//
// The row refreshes when shown, on catalogue, inventory, settings and video
// changes, and every 5 s. The host sizes it (height HEIGHT) and decides what a
// tap opens; it adds the row's GlowLayer beneath its own content.
#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <array>

#include "runtime/control.h"
#include "ui/screens/liveops/live_ops_button.h"
#include "ui/screens/liveops/live_ops_glow_layer.h"
#include "ui/screens/liveops/live_ops_services.h"

namespace zbk {

class LiveOpsButtons : public rt::Control {
  Q_OBJECT

 public:
  using Btn = LiveOpsButton;
  using GlowLayer = LiveOpsGlowLayer;

  static constexpr int HEIGHT = 120;  // row and button height
  static constexpr int GAP = 14;      // least gap between buttons
  static constexpr int MIN_WIDTH = 60;
  static constexpr double WIDTH_PER_HEIGHT = 1.08;
  static constexpr double SHAKE_S = LiveOpsButton::SHAKE_S;
  static constexpr double PAUSE_S = LiveOpsButton::PAUSE_S;
  static constexpr double REFRESH_S = 5.0;

  struct Kind {
    const char* kind;
    const char* caption;
    const char* icon;
    QColor color;
  };
  static constexpr std::array<Kind, 5> KINDS{{
      {"EVENT", "EVENTOS", "shortcut_events", QColor(0xe0, 0xa0, 0x20)},
      {"PROMOTION", "PROMOÇÕES", "shortcut_promotions", QColor(0xe0, 0x54, 0x3c)},
      {"BUNDLE", "KITS E OFERTAS", "shortcut_kits", QColor(0x3c, 0x9b, 0xe0)},
      {"PASS", "PASSE", "shortcut_pass", QColor(0x9b, 0x5c, 0xe0)},
      {"FREE", "GRÁTIS", "shortcut_free", QColor(0x38, 0xc9, 0x90)},
  }};

  explicit LiveOpsButtons(const LiveOpsServices& services = {});
  QString kind() const override { return QStringLiteral("LiveOpsButtons"); }
  QSizeF minimum_size() const override { return QSizeF(0, HEIGHT); }

  // Kind -> its button.
  QHash<QString, Btn*> buttons;
  // The buttons in row order.
  QList<Btn*> ordered() const;

  // Sets every button's state and count and redraws it.
  void refresh();

  // Button width and gap for a row width.
  struct Fit {
    double width = 0;
    int gap = GAP;
  };
  static Fit fit(double row_width);

  // State and count of a kind.
  static QString state_of(const QString& kind, const LiveOpsServices& services = {});
  static int count_of(const QString& kind, const QString& state, const LiveOpsServices& services = {});

  // Seen bookkeeping.
  static QString seen_key(const QJsonObject& e);
  static QString seen_setting(const LiveOpsServices& services = {});
  static bool is_seen(const QJsonObject& e, const LiveOpsServices& services = {});
  // Copies the stored map, sets the event's key and stores the map again.
  static void mark_seen(const QJsonObject& e, const LiveOpsServices& services = {});
  // Active events of the kind not yet seen.
  static int unseen_count(const QString& kind, const LiveOpsServices& services = {});

 signals:
  // A tap, with the button's kind.
  void opened(const QString& kind);

 protected:
  void process(double dt) override;

 private:
  void _fit();
  void _on_shown();

  LiveOpsServices _services;
  double _since_refresh = 0;
  bool _shown = false;
};

}  // namespace zbk
