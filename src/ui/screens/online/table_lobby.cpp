/*
 * Keeps the seats of a waiting table and shows them as one row per seat needed. start seeds the
 * list with the player's own seat; update then replaces it with the server's list, puts the own
 * seat first and returns the names of those who are gone. After an update the rows are rebuilt
 * only if the sequence of ids changed, so a repeated list does not restart the turning rings.
 */
#include "ui/screens/online/table_lobby.h"

#include <QSet>
#include <cmath>

#include "runtime/canvas.h"
#include "runtime/country_flags.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"

namespace zbk {

namespace {

QString id_of(const QJsonObject& seat) {
  return seat.value(QStringLiteral("player_id")).toString();
}

QStringList ids_of(const std::vector<QJsonObject>& seats) {
  QStringList out;
  for (const QJsonObject& s : seats) out << id_of(s);
  return out;
}

}  // namespace

// --- Seat ---------------------------------------------------------------------------

TableLobby::Slot::Slot(const QJsonObject& seat, bool own) : _seat(seat), _own(own) {
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_mouse_filter(MouseFilter::IGNORE);
  // Only an empty seat has something that moves, so a taken one asks for no frame calls.
  set_process(empty());
}

QString TableLobby::Slot::name_text() const {
  const QString name = _seat.value(QStringLiteral("name")).toString();
  return _own ? name + QStringLiteral("  (tu)") : name;
}

void TableLobby::Slot::process(double dt) {
  // Wrapping at a full turn keeps the angle small without a visible jump.
  _turn = std::fmod(_turn + TURN_SPEED * dt, 2 * M_PI);
  queue_redraw();
}

void TableLobby::Slot::draw(rt::Canvas& canvas) {
  const QRectF r(QPointF(0, 0), size());
  const QColor fill = empty() ? QColor(255, 255, 255, 18) : QColor(255, 255, 255, 40);
  const QColor border = _own ? ui::UIKit::GOLD : QColor(255, 255, 255, empty() ? 30 : 60);
  canvas.draw_style_box(*ui::UIKit::box(fill, 22, border, _own ? 3 : 1.5), r);
  const double cy = r.height() / 2;
  const QPointF disc(18 + 38, cy);
  if (empty()) {
    // A ring of dashes, turning.
    for (int k = 0; k < DASHES; ++k) {
      // With 16 dashes each starts 22.5 degrees after the last and spans 11.25, so dash and gap
      // are equally long.
      const double a = _turn + 2 * M_PI * k / DASHES;
      const double b = a + M_PI / DASHES;
      canvas.draw_arc(disc, 32, a, b, 4, QColor(255, 255, 255, 120), 3, true);
    }
    canvas.draw_string(ui::UIKit::body_font(), QPointF(disc.x() + 56, cy + 9), QString::fromUtf8(EMPTY_TEXT),
                       rt::HAlign::LEFT, -1, 24, ui::UIKit::MUTED);
    return;
  }
  ui::Icons::draw_avatar(*this, canvas, _seat.value(QStringLiteral("avatar")).toInt(0), disc, 36);
  double x = disc.x() + 56;
  const QFont bold = ui::UIKit::bold_font();
  // Names come from other players: plain text, never markup.
  const QString name = name_text();
  canvas.draw_string(bold, QPointF(x, cy - 4), name, rt::HAlign::LEFT, -1, 26, ui::UIKit::TEXT);
  const QString country = _seat.value(QStringLiteral("country")).toString();
  double lx = x;
  // A country without a flag leaves the level text at the name's left edge; a flag pushes it 46 to
  // the right, 36 for the flag and 10 for the gap.
  if (!rt::CountryFlags::flag(country).isNull()) {
    rt::CountryFlags::draw_flag(canvas, country, QRectF(x, cy + 8, 36, 24));
    lx += 46;
  }
  const int level = _seat.value(QStringLiteral("level")).toInt(1);
  canvas.draw_string(ui::UIKit::body_font(), QPointF(lx, cy + 28), QStringLiteral("Nível %1").arg(level),
                     rt::HAlign::LEFT, -1, 20, ui::UIKit::MUTED);
  const double right = r.width() - 26;
  if (_seat.value(QStringLiteral("bot")).toBool()) {
    const QRectF tag(right - 52, cy - 18, 56, 36);
    canvas.draw_style_box(*ui::UIKit::box(ui::UIKit::PURPLE, 12), tag);
    canvas.draw_string(bold, QPointF(tag.left(), cy + 8), QStringLiteral("IA"), rt::HAlign::CENTER, tag.width(), 22,
                       ui::UIKit::TEXT);
  } else {
    canvas.draw_circle(QPointF(right - 10, cy), 9, ui::UIKit::GREEN, true, -1, true);
  }
}

// --- Seat list ------------------------------------------------------------------

TableLobby::TableLobby() : rt::BoxContainer(true) {
  set_name(QStringLiteral("TableLobby"));
  set_separation(12);
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
}

// Must run before update, which finds the player's own seat by the id stored here.
void TableLobby::start(int players, const QJsonObject& own) {
  _needed = players;
  _own_id = id_of(own);
  _seats = {own};
  _rebuild();
}

QStringList TableLobby::update(const QJsonArray& list, int players) {
  _needed = players;
  QSet<QString> present;
  for (const QJsonValue& v : list) present.insert(id_of(v.toObject()));
  QStringList left;
  for (const QJsonObject& s : _seats) {
    const QString id = id_of(s);
    // A seat without an id cannot be matched against the new list, so it is never reported as
    // having left; nor is the player's own.
    if (!id.isEmpty() && id != _own_id && !present.contains(id)) left << s.value(QStringLiteral("name")).toString();
  }
  std::vector<QJsonObject> mine, others;
  for (const QJsonValue& v : list) {
    const QJsonObject s = v.toObject();
    (id_of(s) == _own_id ? mine : others).push_back(s);
  }
  // Index 0 is drawn as the player's own row, so the seat must stay in front even when the
  // server's list lacks it. With own seat A, the list B, A, C becomes A, B, C, and the list B
  // alone becomes A, B.
  if (mine.empty() && !_seats.empty()) mine.push_back(_seats.front());
  std::vector<QJsonObject> next = mine;
  next.insert(next.end(), others.begin(), others.end());
  // The ids are compared before the move, while the old seats are still there.
  const bool reorder = ids_of(next) != ids_of(_seats);
  _seats = std::move(next);
  if (reorder) _rebuild();
  return left;
}

std::vector<TableLobby::Slot*> TableLobby::seat_slots() const {
  std::vector<Slot*> out;
  for (rt::Node* c : children()) {
    // Rows freed by a rebuild can still be among the children until they are really deleted, so
    // they are skipped here.
    if (auto* s = dynamic_cast<Slot*>(c); s && !s->is_queued_for_deletion()) out.push_back(s);
  }
  return out;
}

void TableLobby::_rebuild() {
  ++_rebuilds;
  for (rt::Node* c : children()) c->queue_free();
  // Seats still missing get an empty object, which makes a dashed row: 2 people at a table for 4
  // give two taken and two empty rows. Seats beyond the number needed are not shown.
  for (int i = 0; i < _needed; ++i) {
    const QJsonObject seat = i < static_cast<int>(_seats.size()) ? _seats[i] : QJsonObject();
    add_child(std::make_unique<Slot>(seat, i == 0));
  }
}

}  // namespace zbk
