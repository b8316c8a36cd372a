#pragma once
// The season pass of one live-ops event of kind "PASS": a ladder of tiers
// with a free and a paid reward each, reached by the event's progress value,
// the grand prize on top, and the button that buys the paid side.
//
// The screen shows what the server says: rewards wait in the inbox until the
// player claims them (RewardClaim), and the paid side opens only when the
// "inventory" after a purchase says so. Tier indices in the progress lists
// are compared by value, so 3 and 3.0 name one tier. The reward row drawing
// (`reward_parts`, `draw_parts`) is shared with the rewards pages.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "kit/screen.h"
#include "kit/touch_scroll.h"
#include "runtime/label.h"
#include "ui/screens/liveops/live_ops_services.h"
#include "ui/screens/pass/pass_parts.h"

namespace zbk {

class PlayStore;
class PlayerConnection;
class RemoteContent;

class PassScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr int TITLE_DROP = 96;
  static constexpr int TITLE_SPACER = 88;
  static constexpr int BAND_H = 92;
  static constexpr int SIDE_MARGIN = 28;
  static constexpr int CARD_GAP = 12;
  static constexpr int TRACK_MIN_H = 260;
  static constexpr QColor FREE_COLOR{0x16, 0x3f, 0x40};
  static constexpr QColor PAID_COLOR{0x3a, 0x27, 0x54};
  static constexpr const char* DIALOG_TITLE = "Desbloquear passe pago";

  PassScreen();
  ~PassScreen() override;
  QString kind() const override { return QStringLiteral("PassScreen"); }
  QString screen_key() const override { return QStringLiteral("pass"); }
  QJsonObject carried_fields() const override { return {{QStringLiteral("event"), event}}; }
  // "event": the event record, or its id (looked up among the live events).
  void take_fields(const QJsonObject& fields);

  QJsonObject event;
  // The store front end; the process-wide one when null.
  PlayStore* store = nullptr;
  // Where the screen reads the connection state; the connection's own when empty.
  std::function<bool()> online_check;

  // ---- reward rows, shared with the rewards pages ----
  // {"kind": "item"|"coin"|"gem", "item", "icon", "text"}: the first four
  // items, then coins and gems when above 0. `icon` has no effect.
  static QJsonArray reward_parts(const QJsonObject& reward, const QJsonObject& icon = {},
                                 RemoteContent* content = nullptr);
  static QJsonArray draw_parts(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonArray& parts, const QRectF& rect,
                               double max_icon = 70, int amount_size = 18, RemoteContent* content = nullptr);
  static void draw_reward(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& tier, QPointF center,
                          double radius, RemoteContent* content = nullptr);
  static void draw_avatar_item(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, QPointF center,
                               double half);
  static bool tap_item(rt::Node* screen, const QJsonArray& hits, QPointF point);

  // ---- pure rules ----
  static bool has_index(const QJsonArray& list, int index);
  // The lowest tier index not in `claimed`; -1 when all are.
  static int next_tier(int tier_count, const QJsonArray& claimed);
  static QString status_text(const QJsonObject& event, double now);
  // "1,5K gemas", "300 moedas".
  static QString price_text(const QJsonObject& price);
  // The toast of a "pass_result".
  static QString result_text(const QJsonObject& msg);
  static QString localised(const QJsonValue& texts);

  // ---- state ----
  QJsonObject progress() const;
  bool purchasable() const;
  void refresh();
  void redraw();
  void on_message(const QJsonObject& msg);
  // The purchase step of the activate button.
  void confirm_buy();

  // Parts, for the gallery and tests.
  QList<TierCard*> tier_cards() const;
  GrandCard* grand_card() const { return _grand; }
  ActivateButton* activate_button() const { return _activate; }
  rt::Label* status_label() const { return _status; }
  ui::TouchScroll* track() const { return _track; }
  rt::Control* confirm_dialog() const { return _dialog; }
  rt::BaseButton* confirm_button() const { return _confirm; }
  RemoteContent* content() const;
  LiveOpsServices live_services() const;

  void process(double dt) override;

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _build_headings(rt::BoxContainer* body);
  void _scroll_to_first();
  bool _online() const;
  PlayerConnection* _net() const;
  PlayStore* _store() const;
  void _update_confirm();

  QPointer<rt::Control> _background;
  QPointer<rt::Label> _status;
  QPointer<GrandCard> _grand;
  QPointer<ActivateButton> _activate;
  QPointer<ui::TouchScroll> _track;
  QPointer<rt::BoxContainer> _cards;
  QPointer<rt::Control> _dialog;
  QPointer<rt::BaseButton> _confirm;
  bool _built = false;
  bool _scrolled = false;
  int _scroll_wait = 0;
};

}  // namespace zbk
