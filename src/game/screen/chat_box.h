#pragma once
// The in-match text chat: a panel over a dimmed screen listing the chat log's
// messages of one channel, with a field to write a new one. It shows only what
// the log holds: a sent text appears once the source's notice has logged it.
// While the field has focus the panel shrinks to its input row and stays above
// the on-screen keyboard.
#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "game/screen/game_screen.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/button_group.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/style_box.h"
#include "runtime/task.h"
#include "runtime/text_edit.h"
#include "kit/closable.h"
#include "kit/icon_button.h"
#include "kit/touch_scroll.h"

namespace zbk {

class ChatBox : public rt::ColorRect, public ui::Closable {
  Q_OBJECT

 public:
  static constexpr int DEPTH = 3600;
  static constexpr double DIM_ALPHA = 0.55;
  static constexpr double COMPACT_DIM_ALPHA = 0.25;
  static constexpr double MAX_WIDTH = 720;
  static constexpr double FIELD_MIN_HEIGHT = 64;
  static inline const QColor SPECTATOR_COLOR = QColor(0x5b, 0x63, 0x78);

  // `log` is the match screen's chat log itself: it outlives the panel.
  ChatBox(QList<ChatLogEntry>* log, const QMap<int, QColor>& colors, bool team, bool spectating = false,
          bool online = true);
  ~ChatBox() override;
  QString kind() const override { return QStringLiteral("ChatBox"); }

  QList<ChatLogEntry>* log_ref = nullptr;
  QMap<int, QColor> colors;
  bool has_team = false;
  bool spectator = false;
  bool online = true;
  QString channel;
  QString draft;  // set before the panel enters the tree
  // How the refusal sound is played; the audio service when empty.
  std::function<void(const QString& name, double pitch, double volume)> play_sound;

  // A newly logged entry; one of another channel is ignored.
  void add_message(const ChatLogEntry& entry);
  void close() override;
  bool closing() const override { return _closing; }

  // The parts, for the screen and tests (null before the panel is built).
  rt::PanelContainer* panel() const { return _panel; }
  rt::TextEdit* field() const { return _field; }
  rt::BaseButton* tab(const QString& ch) const { return _tabs.value(ch); }
  ui::IconButton* send_button() const { return _send_btn; }
  ui::TouchScroll* scroll() const { return _scroll; }
  rt::BoxContainer* rows() const { return _rows; }
  rt::Label* empty_label() const { return _empty; }
  bool compact() const { return _compact; }

  void _set_channel(const QString& ch);
  void _set_compact(bool on);
  void _on_text_changed();
  void _send();
  void _place();

  // What the panel's rectangle is for a viewport of `vs` with `keyboard` viewport
  // units of on-screen keyboard up, a panel of `min_height` and the mode.
  static QRectF placement(QSizeF vs, double keyboard, bool compact, double min_height);
  // The first `limit` code points of `text` and the caret there: its column
  // kept, or the new end when that is shorter. `caret` is in UTF-16 units.
  struct Cut {
    QString text;
    int caret;
  };
  static Cut cut_text(const QString& text, int caret, int limit);

 signals:
  void send_requested(const QString& text, const QString& channel);
  void draft_changed(const QString& text);
  void closed();

 protected:
  void enter_tree() override;
  void process(double dt) override;
  void gui_input(rt::InputEvent& event) override;

 private:
  void _build();
  void _style_tabs();
  void _clear_rows();
  void _show_empty();
  std::unique_ptr<rt::Control> _row(const ChatLogEntry& e) const;
  void _scroll_to_end();
  rt::Task<> _scroll_later(int ticket);
  void _pin_to_end();
  double _keyboard_height() const;

  QPointer<rt::PanelContainer> _panel;
  QPointer<rt::Control> _head;
  QPointer<rt::Control> _tab_row;
  QPointer<rt::Control> _list;  // the scroll area's frame
  QPointer<ui::TouchScroll> _scroll;
  QPointer<rt::BoxContainer> _rows;
  QPointer<rt::Label> _empty;
  QPointer<rt::TextEdit> _field;
  QPointer<ui::IconButton> _send_btn;
  QMap<QString, QPointer<rt::BaseButton>> _tabs;
  rt::ButtonGroup _group;
  rt::StyleBoxRef _full_style;
  rt::StyleBoxRef _compact_style;
  bool _compact = false;
  bool _closing = false;
  bool _built = false;
  bool _cutting = false;
  int _scroll_ticket = 0;
  bool _pinned = false;   // following the list's end
  bool _pinning = false;  // the scroll is this panel's own
};

}  // namespace zbk
