/*
 * The picker builds a modal dialog holding a search field and one scrolling column of headers and
 * country rows, and wires them through a small PickerList object owned by the dialog. Typing folds
 * the query and shows or hides the existing rows, so none is rebuilt. A row emits picked when a
 * press is released close to where it began; the dialog then closes and the caller's callback
 * runs. CountryButton stands apart and redraws when the language changes.
 */
#include "kit/country_picker.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/countries.h"
#include "runtime/canvas.h"
#include "runtime/country_flags.h"
#include "runtime/input_event.h"
#include "runtime/line_edit.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/i18n.h"
#include "kit/dialogs.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

namespace {

// The two strings are read in parallel by index and must keep the same length and order: ç sits at
// 22 here and c at 22 in PLAIN.
const QString ACCENTED = QStringLiteral("áàâãäéèêëíìîïóòôõöúùûüçñ");
const QString PLAIN = QStringLiteral("aaaaaeeeeiiiiooooouuuucn");

}  // namespace

// ---- folding and filtering ----

QString CountryPicker::fold(const QString& text) {
  QString out = text.toLower();
  for (QChar& ch : out) {
    const qsizetype i = ACCENTED.indexOf(ch);
    // Characters without an entry pass through unchanged, so "São Tomé" becomes "sao tome".
    if (i >= 0) ch = PLAIN.at(i);
  }
  return out;
}

bool CountryPicker::matches(const QString& code, const QString& folded_name, const QString& q) {
  // The query has to be folded already, as the row's name is. A code must match whole: "pt" finds
  // the code "PT", while "p" can find that row through its name.
  return q.isEmpty() || folded_name.contains(q) || code.toLower() == q;
}

double CountryPicker::list_height(const rt::Node* parent) {
  // A parent that is null or outside a tree counts as 1280 high, which gives 742.4; from about
  // 1311 px up the cap of 760 holds.
  const double h = parent && parent->tree() ? parent->tree()->viewport_size().height() : 1280.0;
  return std::min(760.0, 0.58 * h);
}

// ---- rows ----

CountryPickerRow::CountryPickerRow(const QString& c, const QString& n, bool is_current)
    : code(c), name(n), folded_name(CountryPicker::fold(n)), current(is_current) {
  set_custom_minimum_size(QSizeF(0, MIN_HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_mouse_filter(MouseFilter::PASS);
}

void CountryPickerRow::gui_input(rt::InputEvent& ev) {
  // Just the left mouse button and the first finger can pick; further fingers leave the press
  // state alone.
  const bool primary = (ev.kind == rt::InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) ||
                       (ev.kind == rt::InputKind::TOUCH && ev.index == 0);
  if (!primary) return;
  if (ev.pressed) {
    _pressed = true;
    _press_at = ev.position;
    return;
  }
  // A release counts after a press on this row that pointer_cancel has not cleared meanwhile.
  if (!_pressed) return;
  _pressed = false;
  const QPointF d = ev.position - _press_at;
  // The distance is measured in a straight line: a release 10 px across and 9 px down is 13.5 away
  // and picks, 10 and 10 is 14.1 and does not.
  if (!ev.canceled && std::hypot(d.x(), d.y()) <= PICK_SLOP) emit picked(code);
}

void CountryPickerRow::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const double w = size().width();
  // The box leaves 3 px free above and below, so with LIST_SPACING neighbouring rows show an 8 px
  // gap.
  const QRectF box(0, 3, w, size().height() - 6);
  pen.box(*UIKit::box(current ? UIKit::GOLD : UIKit::PANEL_LIGHT, 14), box);
  rt::CountryFlags::draw_flag(canvas, code, QRectF(14, box.top() + 10, 66, box.height() - 20));
  pen.fitted_text(UIKit::bold_font(), QPointF(96, box.center().y() + 9), name, rt::HAlign::LEFT, w - 110, 26,
                  current ? UIKit::INK : UIKit::TEXT);
}

// ---- the button ----

CountryButton::CountryButton(const QString& c) : _code(c) {
  set_custom_minimum_size(QSizeF(0, MIN_HEIGHT));
  const QColor border = UIKit::GOLD;
  add_theme_stylebox_override(QStringLiteral("normal"), UIKit::box(QColor(0xf5, 0xf1, 0xe6), 16, border, 3));
  for (const char* state : {"hover", "pressed", "hover_pressed"})
    add_theme_stylebox_override(QLatin1String(state), UIKit::box(Qt::white, 16, border, 3));
}

void CountryButton::set_code(const QString& c) {
  _code = c;
  queue_redraw();
}

void CountryButton::enter_tree() {
  rt::Button::enter_tree();
  // Dropping the old connection first keeps a button that enters the tree again from redrawing
  // twice per language change.
  disconnect(_language);
  if (I18n* i18n = I18n::instance())
    _language = connect(i18n, &I18n::language_changed, this, [this] { queue_redraw(); });
}

void CountryButton::exit_tree() {
  disconnect(_language);
  rt::Button::exit_tree();
}

void CountryButton::draw(rt::Canvas& canvas) {
  rt::Button::draw(canvas);  // the state's box; there is no caption
  WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  const double cy = h / 2;
  rt::CountryFlags::draw_flag(canvas, _code, QRectF(16, 14, 72, h - 28));
  // The text may run to w - 46, which ends it just before the chevron starts at w - 43.
  pen.fitted_text(UIKit::bold_font(), QPointF(104, cy + 10), Countries::name_of(_code), rt::HAlign::LEFT, w - 150, 28,
                  UIKit::INK);
  const double cx = w - 34;
  canvas.draw_polyline({QPointF(cx - 9, cy - 5), QPointF(cx, cy + 5), QPointF(cx + 9, cy - 5)}, UIKit::INK, 3, true);
}

// ---- the dialog ----

namespace {

// What the dialog's search works on; it lives as long as the dialog.
struct PickerList : QObject {
  // These pointers do not own the nodes; they turn null when a node is destroyed, and filter skips
  // the null ones.
  QPointer<TouchScroll> scroll;
  std::vector<QPointer<rt::Control>> headers;
  std::vector<QPointer<CountryPickerRow>> rows;

  void filter(const QString& text) {
    // Trimming makes a query of spaces alone count as empty, which shows every row and both
    // headers again.
    const QString q = CountryPicker::fold(text).trimmed();
    for (const QPointer<rt::Control>& h : headers) {
      // Headers show just for the full list, since a filtered one may leave a section without
      // rows.
      if (h) h->set_visible(q.isEmpty());
    }
    for (const QPointer<CountryPickerRow>& r : rows) {
      if (r) r->set_visible(CountryPicker::matches(r->code, r->folded_name, q));
    }
    if (scroll) {
      scroll->set_scroll_vertical(0);
      // Speed left from a fling would otherwise carry the new results away from the top.
      scroll->velocity = QPointF();
    }
  }
};

std::unique_ptr<rt::Label> header(const QString& text) {
  auto l = UIKit::label(text, 20, UIKit::MUTED, UIKit::bold_font(), rt::HAlign::LEFT);
  l->set_custom_minimum_size(QSizeF(0, CountryPicker::HEADER_HEIGHT));
  return l;
}

}  // namespace

rt::Control* CountryPicker::open(rt::Node* parent, const QString& current,
                                 std::function<void(const QString&)> on_pick) {
  // 1. The dialog; a tap on the dim closes it.
  rt::Control* dim = Dialogs::modal(parent, QStringLiteral("País"), true);
  rt::BoxContainer* col = Dialogs::body_of(dim);
  auto* list = new PickerList;
  // The dialog owns the list object, so it is freed with the dialog, and its signal connections
  // end with it.
  list->setParent(dim);

  // 2. The search field with its clear button.
  auto search_row = UIKit::hbox(8);
  search_row->set_name(QStringLiteral("country_search_row"));
  auto search_owned = std::make_unique<rt::LineEdit>();
  rt::LineEdit* search = search_owned.get();
  search->set_name(QStringLiteral("country_search"));
  search->set_placeholder(QStringLiteral("Procurar país…"));
  search->set_custom_minimum_size(QSizeF(0, SEARCH_HEIGHT));
  search->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  search_row->add_child(std::move(search_owned));
  auto clear = UIKit::button(QStringLiteral("✕"), UIKit::PANEL_LIGHT, static_cast<int>(SEARCH_HEIGHT), 24);
  clear->set_name(QStringLiteral("country_search_clear"));
  clear->set_custom_minimum_size(QSizeF(SEARCH_HEIGHT, SEARCH_HEIGHT));
  clear->set_tooltip_text(QStringLiteral("Limpar"));
  clear->set_size_flags_vertical(rt::Control::SIZE_SHRINK_CENTER);
  clear->set_visible(false);
  // The raw pointer is taken before ownership moves to the row; the handlers below use it.
  rt::Control* clear_raw = clear.get();
  search_row->add_child(std::move(clear));
  col->add_child(std::move(search_row));

  // 3. The list: headers and rows.
  auto scroll = std::make_unique<TouchScroll>();
  scroll->set_name(QStringLiteral("country_scroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_deadzone(TouchScroll::DEADZONE);
  scroll->set_custom_minimum_size(QSizeF(0, list_height(parent)));
  auto column = UIKit::vbox(LIST_SPACING);
  column->set_name(QStringLiteral("country_list"));
  column->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // The rows compare their code with this exactly, so marking relies on the listed codes being
  // upper case.
  const QString marked = current.toUpper();
  QPointer<CountryPickerRow> first_current;
  QPointer<rt::Control> dialog(dim);
  auto add_row = [&](const Countries::Row& entry) {
    auto row = std::make_unique<CountryPickerRow>(entry.code(), entry.name(), entry.code() == marked);
    // If a code stood in two sections, both rows would be marked and the first one scrolled to.
    if (row->current && !first_current) first_current = row.get();
    // 5. A pick: the click, the dialog closed, then the caller told.
    QObject::connect(row.get(), &CountryPickerRow::picked, dim, [dialog, on_pick](const QString& code) {
      // Closing merely queues the deletion, so a second pick could still arrive; this check keeps
      // on_pick to one call per dialog.
      if (!dialog || dialog->is_queued_for_deletion()) return;
      AudioManager::click();
      Dialogs::close(dialog);
      if (on_pick) on_pick(code);
    });
    list->rows.push_back(column->add_child(std::move(row)));
  };
  list->headers.push_back(column->add_child(header(QStringLiteral("MAIS COMUNS"))));
  for (const Countries::Row& entry : Countries::FIRST) add_row(entry);
  list->headers.push_back(column->add_child(header(QStringLiteral("TODOS OS PAÍSES (A–Z)"))));
  for (const Countries::Row& entry : Countries::OTHERS) add_row(entry);
  add_row(Countries::UNKNOWN);
  scroll->add_child(std::move(column));
  TouchScroll* scroll_raw = col->add_child(std::move(scroll));
  list->scroll = scroll_raw;

  // 6. Every change of the search filters and goes back to the top.
  QObject::connect(search, &rt::LineEdit::text_changed, list, [list, clear_raw](const QString& text) {
    // This looks at the raw text, so a field holding nothing but spaces can still be cleared.
    clear_raw->set_visible(!text.isEmpty());
    list->filter(text);
  });
  QObject::connect(static_cast<rt::BaseButton*>(clear_raw), &rt::BaseButton::pressed, list, [list, search, clear_raw] {
    search->set_text(QString());
    // Hiding the button and filtering are done here directly, so the result does not depend on
    // set_text emitting text_changed.
    clear_raw->set_visible(false);
    list->filter(QString());
  });

  // 8. The current row in view once the list is laid out, at the end of the
  // frame it became ready in.
  auto bring_current = [scroll_raw, first_current] {
    scroll_raw->call_deferred([scroll_raw, first_current] {
      // With no marked row the pointer is null and the list stays at the top.
      if (first_current) scroll_raw->ensure_control_visible(first_current);
    });
  };
  // A list that is already ready may have sent became_ready before this point, so waiting for the
  // signal could miss it.
  if (scroll_raw->is_ready())
    bring_current();
  else
    QObject::connect(scroll_raw, &rt::Node::became_ready, scroll_raw, bring_current);

  // The way out without a pick.
  auto close = UIKit::button(QStringLiteral("Fechar"), UIKit::PANEL_LIGHT, 64, 24);
  close->set_name(QStringLiteral("country_close"));
  QObject::connect(close.get(), &rt::BaseButton::pressed, dim, [dim] { Dialogs::close(dim); });
  col->add_child(std::move(close));
  return dim;
}

}  // namespace zbk::ui
