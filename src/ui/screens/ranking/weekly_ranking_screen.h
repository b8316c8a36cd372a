#pragma once
// The weekly earnings ranking: the coins won in staked online and private
// matches this week, in four scopes, under a bar that counts down to the
// week's end (on the server-corrected clock) with last week's earnings and
// the gem prizes of the first places. A copy of the player's own row stays
// at the bottom while the real one is scrolled away or was not sent.
//
// The screen asks on build, on every change of the connection and on every
// tab press, the current tab too; a reply counts only for the scope shown
// now, so a quick tab change never shows an older board. Amounts are read
// whole (64 bits) and names are drawn as the players wrote them.
//
// `RankRow` draws one player of a weekly board; the clubs screens draw their
// member rows with it too.
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "kit/screen.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/scroll_container.h"

namespace zbk {

namespace rt {
class Canvas;
}  // namespace rt
class PlayerConnection;

// One row of a weekly board ("position", "player_id", "nickname", "avatar",
// "skins", "country", "earnings", "level"); nothing is drawn for an empty row.
class RankRow : public rt::BaseButton {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 112;
  static constexpr const char* ART_SLOT = "rank_%1_art";
  static constexpr int SMALLER_FROM = 1000;
  static constexpr int COMPACT_FROM = 100000;

  explicit RankRow(QJsonObject row = {}, bool highlight = false);
  QString kind() const override { return QStringLiteral("RankRow"); }

  const QJsonObject& row() const { return _row; }
  void set_row(const QJsonObject& row);
  bool highlight() const { return _highlight; }
  void set_highlight(bool on);

  // The position as drawn: "" for 0 (and below), the number, and from 100000
  // on the compact amount ("123,45K"); smaller from 1000 on.
  static QString position_text(qint64 position);
  static int position_font_size(qint64 position);
  // The earnings in the compact amount format, read whole.
  QString earnings_text() const;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  QJsonObject _row;
  bool _highlight = false;
};

// The bar above the weekly list: the scope's title, the countdown to the
// week's end, last week's earnings and the gem prizes.
class InfoBar : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 150;
  static constexpr const char* COUNTDOWN = "Termina dentro de: %1d %2h %3m %4s";
  static constexpr const char* LAST_WEEK = "Semana passada: %1 ganhos";
  static constexpr const char* PRIZES_TITLE = "Bónus de prémio:";
  static inline const QColor LIGHT_BLUE = QColor(0x8f, 0xd8, 0xff);

  InfoBar();
  QString kind() const override { return QStringLiteral("InfoBar"); }

  QString scope = QStringLiteral("global");
  QJsonObject data;  // the last accepted weekly board
  // Unix seconds on the server-corrected clock.
  std::function<double()> now;

  // Pure parts of the drawing.
  static QString countdown_text(qint64 seconds_left);
  static QString title_of(const QString& scope, const QJsonObject& data);
  qint64 seconds_left() const;
  // "Semana passada: …" when the board has a last week, else "".
  static QString last_week_text(const QJsonObject& data);
  // Per prize slot, "" for a zero prize (its line is kept empty), else "%d.".
  static QStringList prize_lines(const QJsonObject& data);

 protected:
  void draw(rt::Canvas& canvas) override;
};

class WeeklyRankingScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "RANKING SEMANAL";
  static constexpr const char* OFFLINE_TEXT = "Liga-te à internet para veres o ranking.";
  static constexpr const char* LOADING_TEXT = "A carregar…";
  static constexpr const char* REFUSED_TEXT = "Não foi possível consultar o ranking.";
  static constexpr const char* EMPTY_FRIENDS = "Ainda não tens amigos com ganhos esta semana.";
  static constexpr const char* EMPTY_LEAGUE = "Ninguém da tua liga tem ganhos esta semana.";
  static constexpr const char* EMPTY_OTHER =
      "Ainda ninguém tem ganhos esta semana. Joga online com aposta para entrares!";
  static constexpr const char* RULES_TITLE = "COMO FUNCIONA";
  static constexpr double STICKY_TOLERANCE = 4;
  static const QStringList& SCOPES();
  static const QStringList& RULES_LINES();

  WeeklyRankingScreen();
  ~WeeklyRankingScreen() override;
  QString kind() const override { return QStringLiteral("WeeklyRankingScreen"); }
  QString screen_key() const override { return QStringLiteral("weekly_ranking"); }

  // Where the connection state is read; the connection's own when empty.
  std::function<bool()> online_check;
  // Unix seconds on the server-corrected clock; the configuration's when empty.
  std::function<double()> now;

  const QString& scope() const { return _scope; }
  // The tab captions: "MUNDIAL", the "country" setting upper-cased, "AMIGOS", "LIGA".
  QStringList tab_captions() const;

  // Actions.
  void select_scope(const QString& scope);
  void request();
  void on_message(const QJsonObject& msg);
  rt::Control* open_rules();
  void open_row(const QJsonObject& row);

  // The parts, for the gallery and tests.
  InfoBar* info_bar() const { return _info_bar; }
  RankRow* sticky() const { return _sticky; }
  rt::Label* status() const { return _status; }
  rt::BoxContainer* list() const { return _list; }
  rt::ScrollContainer* scroll() const { return _scroll; }
  RankRow* own_row() const { return _own_row; }
  const QJsonObject& data() const { return _data; }
  // The rows in the list now (not the sticky row).
  QList<RankRow*> rows() const;
  // The sticky row's rule, worked out now.
  bool sticky_wanted() const;

  void process(double dt) override;

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _clear_rows();
  void _set_status(const QString& text);
  bool _online() const;
  PlayerConnection* _net() const;
  double _now() const;

  QString _scope = QStringLiteral("global");
  QJsonObject _data;
  QPointer<InfoBar> _info_bar;
  QPointer<RankRow> _sticky;
  QPointer<rt::Label> _status;
  QPointer<rt::BoxContainer> _list;
  QPointer<rt::ScrollContainer> _scroll;
  QPointer<RankRow> _own_row;
  bool _built = false;
};

}  // namespace zbk
