#include "ui/screens/clubs/clubs_screen.h"

#include "core/club_rules.h"
#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/safe_layout.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/competition_requests.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/label.h"
#include "services/audio_manager.h"
#include "ui/screens/clubs/club_home_screen.h"
#include "ui/screens/ranking/weekly_ranking_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

std::unique_ptr<rt::Label> line(const QString& text, int size, const QColor& color, bool plain = false) {
  auto l = UIKit::label(text, size, color);
  l->set_autowrap(true);
  // Peer text (club and player names) is never looked up in the translations.
  if (plain) l->set_auto_translate(false);
  return l;
}

}  // namespace

// --- Pure rules --------------------------------------------------------------------

quint32 ClubsScreen::emblem_hash(const QString& code) {
  quint32 h = 2166136261u;
  for (const char c : code.toUtf8()) {
    h ^= static_cast<quint8>(c);
    h *= 16777619u;
  }
  return h;
}

double ClubsScreen::emblem_hue(const QString& code) {
  return (emblem_hash(code) & 0xffu) / 255.0;
}

QColor ClubsScreen::emblem_color(const QString& code) {
  return QColor::fromHsvF(static_cast<float>(emblem_hue(code)), 0.55f, 0.55f);
}

QString ClubsScreen::initials(const QString& name) {
  const QStringList words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (words.isEmpty()) return QStringLiteral("?");
  QString out;
  for (int i = 0; i < std::min<qsizetype>(2, words.size()); ++i) {
    const QString& w = words[i];
    // One code point, a surrogate pair included.
    out += w.left(w.at(0).isHighSurrogate() && w.size() > 1 ? 2 : 1).toUpper();
  }
  return out;
}

QStringList ClubsScreen::criteria_lines(const QJsonObject& criteria) {
  // The record's own order: coins, level, matches, wins.
  static const QList<QPair<QString, QString>> words{{field::COINS, QStringLiteral("moedas")},
                                                    {field::LEVEL, QStringLiteral("nível")},
                                                    {field::MATCHES, QStringLiteral("partidas")},
                                                    {field::WINS, QStringLiteral("vitórias")}};
  QStringList out;
  QStringList seen;
  for (const auto& [key, word] : words) {
    seen << key;
    const qint64 v = json::i64(criteria, key);
    if (v > 0) out << QStringLiteral("Mínimo: %1 %2").arg(v).arg(word);
  }
  for (auto it = criteria.begin(); it != criteria.end(); ++it) {
    if (seen.contains(it.key())) continue;
    const qint64 v = json::to_i64(it.value());
    if (v > 0) out << QStringLiteral("Mínimo: %1 %2").arg(v).arg(it.key());
  }
  return out;
}

// --- Services ----------------------------------------------------------------------

ClubsScreen::ClubsScreen() {
  set_name(QStringLiteral("ClubsScreen"));
  set_process(true);
}

ClubsScreen::~ClubsScreen() = default;

PlayerConnection* ClubsScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

bool ClubsScreen::_online() const {
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

bool ClubsScreen::_on_top() const {
  return app && app->top_screen() == this;
}

void ClubsScreen::_toast(const QString& text, bool red) {
  if (auto* a = dynamic_cast<App*>(app)) {
    a->toast(text, red ? UIKit::RED : UIKit::GOLD);
  } else if (app) {
    app->toast(text);
  }
}

// --- Build -------------------------------------------------------------------------

void ClubsScreen::enter_tree() {
  ui::Screen::enter_tree();
  if (_built) return;
  _built = true;
  _build();
}

void ClubsScreen::_build() {
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  // 1. The filter and its clear button.
  auto filter_row = UIKit::hbox(12);
  auto filter = std::make_unique<rt::LineEdit>();
  filter->set_name(QStringLiteral("ClubFilter"));
  filter->set_placeholder(QString::fromUtf8(FILTER_PLACEHOLDER));
  filter->set_max_length(FILTER_MAX);
  filter->set_custom_minimum_size(QSizeF(0, 60));
  filter->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  filter->add_theme_font_size_override(QStringLiteral("font_size"), 22);
  // Every change restarts the countdown: one "list" per burst of typing.
  connect(filter.get(), &rt::TextInput::text_changed, this, [this](const QString&) { _query_t = FILTER_DELAY_S; });
  _filter = filter_row->add_child(std::move(filter));
  auto clear = UIKit::button(QStringLiteral("×"), UIKit::PANEL_LIGHT, 60, 28);
  clear->set_name(QStringLiteral("FilterClear"));
  clear->set_custom_minimum_size(QSizeF(72, 60));
  connect(clear.get(), &rt::BaseButton::pressed, this, [this] {
    if (_filter) _filter->set_text(QString());
  });
  filter_row->add_child(std::move(clear));
  column->add_child(std::move(filter_row));
  // 2. The scrolling body and the navigation.
  _list = ui::SafeLayout::list_box(column, 240, 10);
  _list->set_name(QStringLiteral("ClubList"));
  if (rt::BoxContainer* outer = design_outer()) ui::LobbyStyle::bottom_nav(this, outer, QString());
  // 3. The connection, and the first list.
  if (PlayerConnection* n = _net()) {
    n->listen(this, [this](const QJsonObject& m) { on_message(m); });
    n->listen_status(this, [this](int) { request(); });
  }
  request();
}

void ClubsScreen::process(double dt) {
  if (_query_t < 0) return;
  _query_t -= dt;
  if (_query_t < 0) request();
}

// --- Requests ----------------------------------------------------------------------

void ClubsScreen::request(const QString& action, const std::function<void(protocol::ClubsRequest&)>& fill) {
  if (!_online()) {
    _rows = QJsonArray();
    if (_list) {
      for (rt::Node* c : _list->children()) c->queue_free();
      _list->add_child(line(QString::fromUtf8(OFFLINE_TEXT), 22, UIKit::MUTED));
    }
    return;
  }
  protocol::ClubsRequest r = protocol::ClubsRequest::of(action.isEmpty() ? QStringLiteral("list") : action);
  r.query = _filter ? _filter->text() : QString();
  if (fill) fill(r);
  PlayerConnection* n = _net();
  const bool sent = sender ? sender(r.to_json()) : n && n->send(r.to_json());
  if (sent) ++_pending;
}

// --- Messages ----------------------------------------------------------------------

void ClubsScreen::on_message(const QJsonObject& m) {
  if (m.value(field::TYPE).toString() != msg::CLUBS) return;
  // Replies come in the order of the requests: the first ones owed are this screen's.
  const bool own = _pending > 0;
  if (own) --_pending;
  // 1. What the server said, once, by the screen on top.
  if (_on_top()) {
    if (!json::boolean(m, field::OK)) {
      const QString text = json::str(m, field::MESSAGE);
      _toast(text.isEmpty() ? QString::fromUtf8(REFUSED_DEFAULT) : text, true);
    } else if (const QString notice = json::str(m, field::NOTICE); !notice.isEmpty()) {
      _toast(notice, false);
    }
  }
  // 2. The own club always; the list only from this screen's own requests.
  _mine = json::obj(m, field::MINE);
  if (!own) {
    redraw();
    return;
  }
  _rows = json::arr(m, field::ROWS);
  // 3. The detail dialog.
  const QString action = json::str(m, field::ACTION);
  if (action == QLatin1String("detail") && m.contains(field::DETAIL)) {
    open_detail(json::obj(m, field::DETAIL));
  } else if (action == QLatin1String("request") || action == QLatin1String("join") ||
             action == QLatin1String("cancel_request")) {
    _close_detail();
  }
  // 4. A club just made opens at once.
  if (action == QLatin1String("create") && !_mine.isEmpty()) open_home();
  // 5. The list.
  redraw();
}

// --- Drawing -----------------------------------------------------------------------

void ClubsScreen::redraw() {
  if (!_list) return;
  for (rt::Node* c : _list->children()) c->queue_free();
  if (!_online()) {
    _list->add_child(line(QString::fromUtf8(OFFLINE_TEXT), 22, UIKit::MUTED));
    return;
  }
  // 1. Create or open the own club.
  if (_mine.isEmpty()) {
    auto create = UIKit::button(QString::fromUtf8(CREATE_BUTTON), UIKit::GREEN, 72, 24, QStringLiteral("plus"));
    connect(create.get(), &rt::BaseButton::pressed, this, [this] { open_create(); });
    _list->add_child(std::move(create));
  } else {
    auto open = UIKit::button(QString::fromUtf8(OPEN_BUTTON), UIKit::GREEN, 72, 24, QStringLiteral("people"));
    connect(open.get(), &rt::BaseButton::pressed, this, &ClubsScreen::open_home);
    _list->add_child(std::move(open));
  }
  // 2. The title and the rows.
  _list->add_child(UIKit::label(QString::fromUtf8(LIST_TITLE), 24, UIKit::GOLD, UIKit::bold_font()));
  for (const QJsonValue& v : _rows) {
    const QJsonObject club = v.toObject();
    auto row = std::make_unique<ClubRow>(club);
    connect(row.get(), &rt::BaseButton::pressed, this, [this, club] { press_row(club); });
    _list->add_child(std::move(row));
  }
  // 3. Nothing to list.
  if (_rows.isEmpty()) {
    const bool filtered = _filter && !_filter->text().trimmed().isEmpty();
    _list->add_child(line(QString::fromUtf8(filtered ? NO_MATCH_TEXT : EMPTY_TEXT), 22, UIKit::MUTED));
  }
}

QList<ClubsScreen::ClubRow*> ClubsScreen::club_rows() const {
  QList<ClubRow*> out;
  if (!_list) return out;
  for (rt::Node* c : _list->children())
    if (auto* r = dynamic_cast<ClubRow*>(c); r && !r->is_queued_for_deletion()) out << r;
  return out;
}

void ClubsScreen::press_row(const QJsonObject& club) {
  if (play_click) {
    play_click();
  } else {
    AudioManager::click();
  }
  if (json::boolean(club, field::MINE)) {
    open_home();
    return;
  }
  const QString code = json::str(club, field::CODE);
  request(QStringLiteral("detail"), [code](protocol::ClubsRequest& r) { r.code = code; });
}

void ClubsScreen::open_home() {
  if (!app || _mine.isEmpty()) return;
  auto home = std::make_unique<ClubHomeScreen>();
  home->club = _mine;
  app->open(std::move(home));
}

// --- Dialogs -----------------------------------------------------------------------

rt::Control* ClubsScreen::open_create() {
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("CRIAR CLUBE"), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto name = std::make_unique<rt::LineEdit>();
  name->set_name(QStringLiteral("ClubName"));
  name->set_placeholder(QString::fromUtf8(NAME_PLACEHOLDER));
  name->set_max_length(CLUB_NAME_MAX);
  name->set_custom_minimum_size(QSizeF(520, 68));
  name->add_theme_font_size_override(QStringLiteral("font_size"), 24);
  QPointer<rt::LineEdit> field_ptr = body->add_child(std::move(name));
  auto create = UIKit::button(QStringLiteral("CRIAR"), UIKit::GREEN, 72, 24, QStringLiteral("plus"));
  connect(create.get(), &rt::BaseButton::pressed, this, [this, dim, field_ptr] {
    // Only the server judges the name.
    const QString typed = field_ptr ? field_ptr->text() : QString();
    request(QStringLiteral("create"), [typed](protocol::ClubsRequest& r) { r.name = typed; });
    ui::Dialogs::close(dim);
  });
  body->add_child(std::move(create));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 22);
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(cancel));
  ui::Dialogs::fit(dim);
  return dim;
}

void ClubsScreen::_close_detail() {
  if (_detail_dlg) ui::Dialogs::close(_detail_dlg);
  _detail_dlg = nullptr;
}

rt::Control* ClubsScreen::open_detail(const QJsonObject& d) {
  _close_detail();
  rt::Control* dim = ui::Dialogs::modal(this, json::str(d, field::NAME), true);
  _detail_dlg = dim;
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  if (auto* title = qobject_cast<rt::Label*>(body->child(0))) title->set_auto_translate(false);
  const QString code = json::str(d, field::CODE);
  const int count = json::integer(d, field::COUNT, 0);
  // 1. Rank, members and the week's earnings.
  body->add_child(line(QStringLiteral("%1.º no ranking dos clubes · %2/%3 membros")
                           .arg(json::integer(d, field::RANK, 0))
                           .arg(count)
                           .arg(ClubRules::MAX_MEMBERS),
                       22, UIKit::GOLD));
  body->add_child(line(
      QStringLiteral("Ganhos da semana: %1 moedas").arg(EconomyRulesConfig::format_coins(json::i64(d, field::WEEKLY))),
      22, UIKit::TEXT));
  // 2. Joining: a private club already asked shows the cancel; a full one no join.
  const bool is_public = json::boolean(d, field::PUBLIC);
  if (!json::boolean(d, field::IS_MEMBER)) {
    if (json::boolean(d, field::REQUESTED) && !is_public) {
      body->add_child(line(QString::fromUtf8(WAITING_NOTE), 22, UIKit::MUTED));
      auto cancel = UIKit::button(QStringLiteral("CANCELAR O PEDIDO"), UIKit::RED, 68, 22);
      connect(cancel.get(), &rt::BaseButton::pressed, this, [this, code] {
        request(QStringLiteral("cancel_request"), [code](protocol::ClubsRequest& r) { r.code = code; });
      });
      body->add_child(std::move(cancel));
    } else if (count < ClubRules::MAX_MEMBERS) {
      auto enter = UIKit::button(QStringLiteral("ENTRAR"), UIKit::GREEN, 68, 24, QStringLiteral("plus"));
      connect(enter.get(), &rt::BaseButton::pressed, this, [this, d] { join(d); });
      body->add_child(std::move(enter));
    }
  }
  // 3.-4. Access and criteria.
  body->add_child(line(is_public ? QStringLiteral("Clube público · entrada direta")
                                 : QStringLiteral("Clube privado · aprovação do dono"),
                       22, UIKit::TEXT));
  for (const QString& c : criteria_lines(json::obj(d, field::CRITERIA))) body->add_child(line(c, 22, UIKit::MUTED));
  // 5. The members, in a scrolling area half the social dialog's height.
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_custom_minimum_size(QSizeF(560, ui::Dialogs::social_height(this) / 2));
  auto members = UIKit::vbox(8);
  members->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  int position = 1;
  for (const QJsonValue& v : json::arr(d, field::MEMBERS))
    members->add_child(ClubHomeScreen::member_row(v.toObject(), position++, _net()));
  scroll->add_child(std::move(members));
  body->add_child(std::move(scroll));
  auto close = UIKit::button(QStringLiteral("FECHAR"), UIKit::PANEL_LIGHT, 64, 22);
  connect(close.get(), &rt::BaseButton::pressed, this, [this] { _close_detail(); });
  body->add_child(std::move(close));
  ui::Dialogs::fit(dim);
  return dim;
}

void ClubsScreen::join(const QJsonObject& d) {
  const QString code = json::str(d, field::CODE);
  if (_mine.isEmpty()) {
    request(QStringLiteral("request"), [code](protocol::ClubsRequest& r) { r.code = code; });
    return;
  }
  open_switch(code);
}

rt::Control* ClubsScreen::open_switch(const QString& code) {
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("MUDAR DE CLUBE"), true);
  // Above the detail dialog it answers.
  dim->set_z_index(SWITCH_DEPTH);
  _switch_dlg = dim;
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  const QString own = json::str(_mine, field::NAME, QStringLiteral("atual"));
  body->add_child(
      line(QString::fromUtf8(SWITCH_TEXT).arg(own.isEmpty() ? QStringLiteral("atual") : own), 22, UIKit::TEXT, true));
  auto go = UIKit::button(QStringLiteral("CONTINUAR"), UIKit::GREEN, 68, 24);
  connect(go.get(), &rt::BaseButton::pressed, this, [this, dim, code] {
    request(QStringLiteral("request"), [code](protocol::ClubsRequest& r) {
      r.code = code;
      r.confirm_switch = true;
    });
    ui::Dialogs::close(dim);
  });
  body->add_child(std::move(go));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 22);
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(cancel));
  ui::Dialogs::fit(dim);
  return dim;
}

}  // namespace zbk
