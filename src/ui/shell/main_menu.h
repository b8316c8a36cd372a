#pragma once
// The home screen, the root of the shell's stack: profile chip and settings
// button, the live-ops band (logo and shortcut row), the banner strip, four
// links, the online mode cards, the private-table and training cards, the
// connection status, the launch announcement card, the update notice and the
// bottom navigation. Cards open their screens through the shell's registry.
//
// While visible it polls every 0.5 s of frame time: the reward chime, the
// first-run tutorial's spotlight over the 4-player card, then the board and
// social art warm-ups. Launch-card texts and banner titles come from outside
// and are drawn as plain text.
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <functional>

#include "kit/screen.h"
#include "ui/screens/liveops/live_ops_services.h"

namespace zbk {

namespace rt {
class ImageRect;
class Label;
}  // namespace rt
namespace ui {
class IconButton;
class ModeCard;
class RewardBadge;
}  // namespace ui
class AppUpdateView;
class BannerCarousel;
class LaunchManager;
class LiveOpsButtons;
class LiveOpsGlowLayer;
class PlayerConnection;
class RemoteContent;
class Logo;
struct BannerEntry;
class ProfileChip;
class StatusDot;

class MainMenu : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr QColor OFFLINE_RED{0xe5, 0x48, 0x4d};
  static constexpr QColor TWO_COLOR{0xee, 0xa1, 0x29};
  static constexpr QColor FOUR_COLOR{0x92, 0x70, 0xcf};
  static constexpr QColor PRIVATE_COLOR{0x92, 0x64, 0xc0};
  static constexpr QColor TRAINING_COLOR{0x59, 0x8a, 0xcf};
  static constexpr QColor GEAR_COLOR{0x57, 0x21, 0x4e};
  static constexpr QColor LAUNCH_FROM{0x21, 0x1b, 0x3b};
  static constexpr QColor LAUNCH_TO{0x54, 0x3d, 0x6f};
  static constexpr int LAUNCH_IMAGE_W = 640;
  static constexpr int LAUNCH_IMAGE_H = 180;
  static constexpr int BAND_EXTRA = 110;  // band height beyond the shortcut row
  static constexpr double POLL_S = 0.5;
  static constexpr const char* LAST_WEEK = "SEMANA PASSADA";

  MainMenu();
  QString kind() const override { return QStringLiteral("MainMenu"); }
  QString screen_key() const override { return QStringLiteral("menu"); }

  QPointer<ProfileChip> profile_chip;
  QPointer<rt::Label> conn_label;
  QPointer<StatusDot> conn_dot;
  QPointer<rt::Control> update_notice;
  QPointer<ui::IconButton> update_button;
  QPointer<Logo> logo;
  QPointer<ui::ModeCard> _four_card;

  // The live-ops band, its shortcut row and the row's glow layer (the menu's
  // second child, between the backdrop and the content).
  QPointer<rt::Control> liveops_band;
  QPointer<LiveOpsButtons> liveops_row;
  QPointer<LiveOpsGlowLayer> liveops_glow;
  // The banner strip below the band, evening out the gap under the shortcut row.
  QPointer<BannerCarousel> banners;
  // The four links: a link strip under the material look, else a row of buttons.
  QPointer<rt::Control> links;
  QPointer<ui::RewardBadge> rewards_badge;  // on the prizes tab of the strip

  // The launch announcement card.
  QPointer<rt::ImageRect> launch_image;
  QPointer<rt::Label> launch_message;
  QPointer<ui::IconButton> launch_dismiss;
  QPointer<ui::IconButton> launch_action;
  QPointer<ui::IconButton> launch_secondary_action;
  QJsonObject _launch_entry;  // the card shown; empty when none

  double _warm_elapsed = 0;
  QPointer<rt::Control> _spotlight;

  // The launch cards; the process-wide service when null.
  LaunchManager* launch = nullptr;
  // Opens a live-ops event over the menu; the live-ops screens' own opening when empty (tests).
  std::function<void(const QJsonObject& event)> event_opener;
  // The poll's art warm-ups; the board's and then the social art's when empty.
  std::function<void()> warm_up;

  // The connection status the menu shows; the process-wide connection's when empty.
  std::function<int()> connection_status;

  // The status text and colour of a connection status.
  static QString status_text(int status);
  static QColor status_color(int status);
  // What a pressed banner does: "OPEN_KITS" for a kit, "OPEN_PASS_EVENT" for
  // a pass, else its own action; for "NONE" the first listed word of its
  // title and subtitle decides.
  static QString banner_action(const BannerEntry& entry);
  // The toast of a shortcut whose kind has nothing running and nothing waiting.
  static QString nothing_text(const QString& kind);
  // The launch card's picture while its own is not there.
  static QImage launch_fallback();

  void on_resume() override;
  void refresh_status();
  void refresh_update_notice();

  // A live-ops shortcut ("EVENT", "PROMOTION", "BUNDLE", "PASS", "FREE").
  void _open_liveops(const QString& kind);
  // A banner of the strip was pressed.
  void _on_banner(const BannerEntry& entry);
  // The launch card follows the launch service (only while visible).
  void _refresh_launch();
  void _refresh_launch_image();
  void _clear_launch();
  // The 0.5 s poll's steps.
  void _poll();
  void _check_chime();
  void _check_tutorial();
  // The menu is the visible top of the stack, with no launch screen and no sign-in gate.
  bool _unobstructed() const;

 protected:
  void enter_tree() override;
  void process(double dt) override;

 private:
  void _build();
  void _build_band(rt::Control* body);
  void _build_banners(rt::Control* body);
  void _build_links(rt::Control* body);
  void _build_launch_card(rt::Control* body);
  void _place_row();
  void _launch_pressed(bool primary);
  void _open_event(const QJsonObject& event);
  void _open_activity(const QString& activity_kind, const QString& liveops_kind = QString());
  RemoteContent* _content() const;
  LiveOpsServices _liveops_services() const;
  LaunchManager* _launch() const;
  AppUpdateView* _update() const;
  PlayerConnection* _connection() const;
  bool _built = false;
};

}  // namespace zbk
