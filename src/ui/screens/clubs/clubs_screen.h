#pragma once
// The game's clubs: a name filter, the list (the own club first), creating a
// club, a club's detail with its join request, and the confirmation of a
// switch from the own club. Every request is a "clubs" message carrying the
// filter as typed; the filter asks 0.35 s after the last change of a burst,
// on the frame clock.
//
// The screen stays alive, hidden, under the club home and hears its replies
// too. Those carry no filter, so the list is drawn only from replies to this
// screen's own requests (counted, since replies carry no request id), while
// the own club ("mine") is always taken; refusals are toasted only while
// this screen is on top, so the home screen's are not toasted twice.
// Club names come from players and are drawn as plain text.
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "kit/screen.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/line_edit.h"

namespace zbk {

namespace rt {
class Canvas;
}
namespace protocol {
struct ClubsRequest;
}
class PlayerConnection;

class ClubsScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "CLUBES";
  static constexpr const char* FILTER_PLACEHOLDER = "Filtrar clubes pelo nome";
  static constexpr int FILTER_MAX = 32;
  static constexpr int CLUB_NAME_MAX = 32;
  static constexpr double FILTER_DELAY_S = 0.35;
  static constexpr int SWITCH_DEPTH = 3950;
  static constexpr const char* OFFLINE_TEXT = "Liga-te à internet para veres os clubes.";
  static constexpr const char* NO_MATCH_TEXT = "Nenhum clube com esse nome.";
  static constexpr const char* EMPTY_TEXT = "Ainda não há clubes. Cria o primeiro!";
  static constexpr const char* CREATE_BUTTON = "CRIAR O MEU CLUBE";
  static constexpr const char* OPEN_BUTTON = "ABRIR O MEU CLUBE";
  static constexpr const char* LIST_TITLE = "CLUBES DO JOGO";
  static constexpr const char* NAME_PLACEHOLDER = "Nome do clube (3 a 32 letras)";
  static constexpr const char* REFUSED_DEFAULT = "Pedido recusado.";
  static constexpr const char* WAITING_NOTE = "Pedido enviado: à espera do dono do clube.";
  static constexpr const char* SWITCH_TEXT = "Continuar implica deixar o clube %1. Queres continuar?";

  // One club of the list, drawn by hand: the rank, the emblem with its
  // initials, the name, the member count and the week's earnings.
  class ClubRow : public rt::BaseButton {
   public:
    static constexpr double HEIGHT = 104;
    static constexpr double EMBLEM_R = 34;
    explicit ClubRow(QJsonObject club);
    QString kind() const override { return QStringLiteral("ClubRow"); }
    QJsonObject club;
    // "%d/%d membros" and " · pedido enviado" when requested.
    QString members_text() const;

   protected:
    void draw(rt::Canvas& canvas) override;
  };

  // Pure rules.
  // FNV-1a (32 bits) over the code's UTF-8: the same in every process.
  static quint32 emblem_hash(const QString& code);
  // The low 8 bits of the hash over 255.
  static double emblem_hue(const QString& code);
  static QColor emblem_color(const QString& code);
  // The upper-cased first letters of the first two words; "?" for no name.
  static QString initials(const QString& name);
  // "Mínimo: %d %s" per criterion above 0, in the record's order.
  static QStringList criteria_lines(const QJsonObject& criteria);

  ClubsScreen();
  ~ClubsScreen() override;
  QString kind() const override { return QStringLiteral("ClubsScreen"); }
  QString screen_key() const override { return QStringLiteral("clubs"); }

  // Where the connection state is read; the connection's own when empty.
  std::function<bool()> online_check;
  // Where requests go; the connection's send when empty. True when sent.
  std::function<bool(const QJsonObject&)> sender;
  // The click of a row; the audio manager's when empty.
  std::function<void()> play_click;

  // Actions.
  void request(const QString& action = QString(), const std::function<void(protocol::ClubsRequest&)>& fill = {});
  void on_message(const QJsonObject& msg);
  void redraw();
  rt::Control* open_create();
  rt::Control* open_detail(const QJsonObject& detail);
  rt::Control* open_switch(const QString& code);
  void join(const QJsonObject& detail);
  void open_home();
  void press_row(const QJsonObject& club);

  // State, for the gallery and tests.
  const QJsonArray& rows() const { return _rows; }
  const QJsonObject& mine() const { return _mine; }
  double query_timer() const { return _query_t; }
  int pending_replies() const { return _pending; }
  rt::LineEdit* filter_field() const { return _filter; }
  rt::BoxContainer* list() const { return _list; }
  rt::Control* detail_dialog() const { return _detail_dlg; }
  rt::Control* switch_dialog() const { return _switch_dlg; }
  QList<ClubRow*> club_rows() const;

  void process(double dt) override;

 protected:
  void enter_tree() override;

 private:
  void _build();
  bool _online() const;
  bool _on_top() const;
  PlayerConnection* _net() const;
  void _toast(const QString& text, bool red);
  void _close_detail();

  QPointer<rt::LineEdit> _filter;
  QPointer<rt::BoxContainer> _list;
  QJsonArray _rows;
  QJsonObject _mine;
  double _query_t = -1;
  // Replies still owed to this screen's own requests.
  int _pending = 0;
  QPointer<rt::Control> _detail_dlg;
  QPointer<rt::Control> _switch_dlg;
  bool _built = false;
};

}  // namespace zbk
