#pragma once
// The collections: one page per cosmetic slot with a grid of collection
// cards, filter chips by collection tab, a name search, the item in use, the
// coin balance and "USAR BÁSICO". A tap equips, previews or offers the item;
// coin purchases go to the game server, money purchases to the store.
//
// Changes from outside (catalogue, configuration, inventory, arriving assets)
// are coalesced to the end of the frame: several in one frame give one
// rebuild, and no rebuild runs inside a card's own tap handler, which would
// free the pressed card under its caller. Balances and owned items change
// only through the server's "inventory" and "profile".
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "kit/icon_button.h"
#include "kit/screen.h"
#include "kit/tab_strip.h"
#include "kit/touch_scroll.h"
#include "runtime/grid_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"

namespace zbk {

namespace ui {
class VirtualCollectionGrid;
}  // namespace ui
class App;
class CosmeticsManager;
class GameConfig;
class PlayerConnection;
class PlayStore;
class RemoteContent;
class Settings;

class CollectionsScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "COLEÇÕES";
  static constexpr const char* NAV_NAME = "Coleções";
  static constexpr const char* EMPTY_TEXT = "Ainda não há itens nesta coleção.";
  static constexpr const char* NOTICE_TEXT = "A aguardar o catálogo publicado. Os teus dados estão guardados.";
  static constexpr const char* OFFLINE_NOTE = "É preciso estar online: o servidor valida a compra.";
  static constexpr const char* ALL = "TODOS";
  // A grid with more records than this is virtual.
  static constexpr int PLAIN_GRID_MAX = 72;
  static constexpr double CARD_MIN_W = 180;
  static constexpr double CARD_MIN_H = 235;

  // The slots in page and tab order, with their tab labels.
  static const QStringList& SLOTS();
  static QString tab_label(const QString& slot);
  // "TODOS" and the four tab labels.
  static const QStringList& FILTER_LABELS();
  static QStringList default_tabs(const QString& slot);
  // The tab label of a tab code ("" for none).
  static QString label_of_code(const QString& code);

  // Pure rules, for the screen and its tests.
  // The filter labels a slot offers for its catalogue list, in order.
  static QStringList allowed_filters(const QString& slot, const QJsonArray& catalogue);
  // Whether a card record shows under the filter and the (trimmed, lower-case) query.
  static bool record_matches(const QString& slot, const QJsonObject& record, const QString& filter,
                             const QString& query, const QString& basic_id);
  // "google_play" -> "Google Play".
  static QString provider_title(const QString& provider);
  // The toast of a "purchase_result".
  static QString purchase_toast(bool ok, const QString& code);
  struct Fit {
    bool fits = false;  // false: the scroll area is too low to fit anything
    int rows = 1;
    double card_height = 0;
    QSizeF min_size;
  };
  // The card size for a scroll area; `role_height` <= 0 when the design sets none.
  static Fit fit_cards(QSizeF scroll, int columns, double gap_x, double role_height, bool dice);

  CollectionsScreen();
  ~CollectionsScreen() override;
  QString kind() const override { return QStringLiteral("CustomizeScreen"); }
  QString screen_key() const override { return QStringLiteral("customize"); }
  QJsonObject carried_fields() const override;
  QString active_category() const override { return _category; }
  // Takes "active_category", "active_filter" and "initial_search".
  void take_fields(const QJsonObject& fields);

  QString active_filter() const { return _filter; }
  QString initial_search;
  // Asks for a fresh configuration (GameConfig's fetch when empty); the
  // gallery, which has no network, sets one that does nothing.
  std::function<void()> fetch_config;

  void on_resume() override;

  // The records of a slot, in order: {"id", "title", "item"}.
  QJsonArray records_of(const QString& slot) const;
  // The slot's catalogue items, in order.
  QJsonArray catalogue_list(const QString& slot) const;

  // Actions.
  void select_slot(const QString& slot);
  void set_filter(const QString& label);
  void set_search(const QString& text);
  void toggle_search();
  void use_basic();
  void equip(const QString& slot, const QJsonObject& record);
  void card_action(const QString& slot, const QJsonObject& record, rt::Control* card);
  rt::Control* open_item_dialog(const QString& slot, const QJsonObject& record);
  rt::Control* open_offer(const QJsonObject& item);
  void on_message(const QJsonObject& msg);
  // Drops and remakes every page; the slot, filter and search text stay.
  void build_contents();
  // The coin line, the in-use name and every card drawn again.
  void redraw();
  void schedule_rebuild();
  void schedule_redraw();
  void fit_cards_now();

  // What tests and the gallery read.
  rt::Control* page(const QString& slot) const;
  rt::GridContainer* grid(const QString& slot) const;
  ui::VirtualCollectionGrid* virtual_grid(const QString& slot) const;
  // The cards of the slot's grid that are shown.
  std::vector<rt::Control*> shown_cards(const QString& slot) const;
  rt::Label* empty_label(const QString& slot) const;
  QStringList visible_filters() const;
  ui::IconButton* filter_button(const QString& label) const { return _filters.value(label); }
  ui::IconButton* basic_button() const { return _basic; }
  ui::IconButton* search_button() const { return _search_toggle; }
  rt::LineEdit* search_field() const { return _search; }
  rt::Label* coin_label() const { return _coins; }
  rt::Label* in_use_label() const { return _in_use; }
  rt::Label* notice_label() const { return _notice; }
  ui::TouchScroll* scroll() const { return _scroll; }
  int rebuilds() const { return _rebuilds; }
  int redraws() const { return _redraws; }
  int scheduled_redraws() const { return _scheduled_redraws; }
  // The in-use name of a slot.
  QString in_use_name(const QString& slot) const;

 protected:
  void enter_tree() override;

 private:
  struct Page {
    QPointer<rt::Control> page;
    QPointer<rt::GridContainer> grid;
    QPointer<rt::Label> empty;
    QJsonArray records;
  };
  void _build();
  void _build_tabs(rt::BoxContainer* outer, bool material);
  void _build_in_use(rt::BoxContainer* outer);
  void _build_filters(rt::BoxContainer* outer, bool material);
  void _subscribe();
  void _build_grid(const QString& slot);
  std::unique_ptr<rt::Control> _make_card(const QString& slot, const QJsonObject& record);
  void _apply_filters();
  void _refresh_tabs();
  void _changed_from_outside();
  void _fetch_config();
  void _toast(const QString& text, bool red);
  QString _card_role(const QString& slot) const;
  double _design(const QString& slot, const QString& property, double fallback) const;
  QString _query() const;
  bool _owned(const QJsonObject& record) const;
  bool _online() const;
  App* _app() const;
  Settings* _settings() const;
  PlayerConnection* _net() const;
  RemoteContent* _content() const;
  CosmeticsManager* _cosmetics() const;
  GameConfig* _config() const;

  QString _category = QStringLiteral("dice");
  QString _filter = QString::fromUtf8(ALL);
  QString _shown_slot;
  std::map<QString, Page> _pages;
  QPointer<rt::BoxContainer> _pages_box;
  QPointer<ui::TouchScroll> _scroll;
  QPointer<ui::TabStrip> _tab_strip;
  QHash<QString, QPointer<ui::IconButton>> _tabs;
  QHash<QString, QPointer<ui::IconButton>> _filters;
  QPointer<ui::IconButton> _basic;
  QPointer<ui::IconButton> _search_toggle;
  QPointer<rt::LineEdit> _search;
  QPointer<rt::Label> _coins;
  QPointer<rt::Label> _in_use;
  QPointer<rt::Label> _notice;
  bool _material = true;
  bool _built = false;
  bool _rebuild_pending = false;
  bool _redraw_pending = false;
  int _rebuilds = 0;
  int _redraws = 0;
  int _scheduled_redraws = 0;
};

}  // namespace zbk
