#pragma once
// The competitive rating leaderboard in three scopes, page by page: a podium
// of the first three on the first page, the list of `ResultRow`s, the
// player's own position below, and "ANTERIOR" / "SEGUINTE" over the opaque
// cursors the server hands out. Both buttons stay disabled while a request
// is out; a stale cursor makes the server answer "reset", which restarts at
// the first page. Replies of another scope are dropped.
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "kit/icon_button.h"
#include "kit/screen.h"
#include "runtime/box_container.h"
#include "runtime/label.h"

namespace zbk {

class PlayerConnection;
class ResultRow;

class RankingScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "RANKING COMPETITIVO";
  static constexpr const char* OFFLINE_TEXT = "Sem ligação ao servidor.";
  static constexpr const char* LOADING_TEXT = "A carregar...";
  static constexpr const char* REFUSED_TEXT = "Não foi possível consultar o ranking.";
  static constexpr const char* COUNT_TEXT = "%1 jogadores classificados";
  static constexpr const char* EMPTY_TEXT = "Ainda não há jogadores classificados neste filtro.";
  static constexpr const char* OWN_BOX = "A TUA POSIÇÃO · %1 · %2 · %3";
  static constexpr double ROW_HEIGHT = 112;
  static const QStringList& SCOPES();

  RankingScreen();
  ~RankingScreen() override;
  QString kind() const override { return QStringLiteral("RankingScreen"); }
  QString screen_key() const override { return QStringLiteral("ranking"); }

  // Where the connection state is read; the connection's own when empty.
  std::function<bool()> online_check;

  const QString& scope() const { return _scope; }
  const QString& cursor() const { return _cursor; }
  const QString& next_cursor() const { return _next_cursor; }
  const QStringList& page_cursors() const { return _page_cursors; }
  // "MUNDO", the "country" setting upper-cased, "AMIGOS".
  QStringList tab_captions() const;
  // The own box's text for a competitive profile.
  static QString own_text(const QJsonObject& my);

  // Actions.
  void select_scope(const QString& scope);
  void previous_page();
  void next_page();
  void request();
  void on_message(const QJsonObject& msg);

  // The parts, for the gallery and tests.
  rt::Label* status() const { return _status; }
  rt::Label* own_box() const { return _own; }
  rt::BoxContainer* list() const { return _list; }
  rt::BoxContainer* podium() const { return _podium; }
  ui::IconButton* previous_button() const { return _prev; }
  ui::IconButton* next_button() const { return _next; }
  QList<ResultRow*> rows() const;
  QList<ResultRow*> podium_rows() const;

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _clear();
  bool _online() const;
  PlayerConnection* _net() const;

  QString _scope = QStringLiteral("global");
  QString _cursor;
  QString _next_cursor;
  QStringList _page_cursors{QString()};
  QPointer<rt::Label> _status;
  QPointer<rt::Label> _own;
  QPointer<rt::BoxContainer> _list;
  QPointer<rt::BoxContainer> _podium;
  QPointer<ui::IconButton> _prev;
  QPointer<ui::IconButton> _next;
  bool _built = false;
};

}  // namespace zbk
