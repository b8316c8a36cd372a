/*
 * Searches a node tree depth first for a control that answers to a given text, and scrolls the
 * containers around a control until it shows. The search tests a node before its children and
 * takes the first match, so tree order decides between controls with the same text.
 */
#include "ui/shell/control_lookup.h"

#include "runtime/base_button.h"
#include "runtime/button.h"
#include "runtime/scroll_container.h"
#include "runtime/text_input.h"
#include "services/design_subjects.h"

namespace zbk {

namespace {

bool names(const rt::Control* c, const QString& text) {
  if (c->tooltip_text() == text) return true;
  // An icon button keeps room for its icon with leading blanks.
  if (auto* b = qobject_cast<const rt::Button*>(c); b && b->text().trimmed() == text) return true;
  // A field is named by its hint, or by what it holds (a nickname being edited).
  if (auto* t = qobject_cast<const rt::TextInput*>(c); t && (t->placeholder() == text || t->text() == text))
    return true;
  if (auto* cap = dynamic_cast<const CaptionElement*>(c); cap && cap->caption_text() == text) return true;
  return false;
}

// Anything that is not a button counts as enabled.
bool enabled(const rt::Control* c) {
  auto* b = qobject_cast<const rt::BaseButton*>(c);
  return !b || !b->disabled();
}

}  // namespace

rt::Control* find_control_by_text(rt::Node* root, const QString& text) {
  if (!root) return nullptr;
  if (auto* c = qobject_cast<rt::Control*>(root)) {
    // A hidden control ends the search of its whole subtree.
    if (!c->is_visible_in_tree()) return nullptr;
    // A disabled or dying match does not stop the search: its children and later siblings are
    // still tried.
    if (!c->is_queued_for_deletion() && names(c, text) && enabled(c)) return c;
  }
  for (rt::Node* child : root->children()) {
    if (rt::Control* found = find_control_by_text(child, text)) return found;
  }
  return nullptr;
}

void scroll_into_view(rt::Control* c) {
  for (rt::Node* n = c ? c->parent() : nullptr; n; n = n->parent()) {
    auto* scroll = qobject_cast<rt::ScrollContainer*>(n);
    if (!scroll) continue;
    // Both rectangles are read again at each level, since scrolling an inner container may have
    // moved the control.
    const QRectF view = scroll->global_rect();
    const QRectF r = c->global_rect();
    if (r.top() < view.top()) {
      scroll->set_scroll_vertical(scroll->scroll_vertical() - (view.top() - r.top()));
    } else if (r.bottom() > view.bottom()) {
      // The smaller step keeps the top of a tall control in view. With a view of 0 to 100 and a
      // control from 50 to 250, the steps are 150 and 50; 50 puts its top at the view's top.
      scroll->set_scroll_vertical(scroll->scroll_vertical() +
                                  std::min(r.bottom() - view.bottom(), r.top() - view.top()));
    }
  }
}

}  // namespace zbk
