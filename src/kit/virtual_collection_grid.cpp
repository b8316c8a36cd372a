#include "kit/virtual_collection_grid.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "services/metric_recorder.h"

namespace zbk::ui {

using rt::Control;
using rt::Node;

VirtualCollectionGrid::VirtualCollectionGrid() = default;

VirtualCollectionGrid::~VirtualCollectionGrid() {
  if (_check) _check->stop();
}

void VirtualCollectionGrid::enter_tree() {
  GridContainer::enter_tree();
  // Owned by the grid: it pauses with it and dies with it.
  _check = create_timer(CHECK_SECONDS, true);
  _check->on_timeout([this]() {
    if (is_visible_in_tree()) _update();
  });
}

void VirtualCollectionGrid::exit_tree() {
  if (_check) _check->stop();
  _check.reset();
  _drop_unshown_cache();
  GridContainer::exit_tree();
}

void VirtualCollectionGrid::configure(const QVariantList& records, CardFactory make_card) {
  // Cards belong to the records they were made for: none survives new records.
  // The shown ones leave with the next update, as cards no longer cached.
  _drop_unshown_cache();
  _cache.clear();
  _cache_order.clear();
  _records = records;
  _make_card = std::move(make_card);
  _filtered.resize(static_cast<size_t>(_records.size()));
  for (size_t i = 0; i < _filtered.size(); ++i) _filtered[i] = static_cast<int>(i);
  invalidate_geometry();
}

void VirtualCollectionGrid::filter_records(const Predicate& keep) {
  _filtered.clear();
  for (int i = 0; i < _records.size(); ++i) {
    if (keep(_records.at(i))) _filtered.push_back(i);
  }
  if (rt::ScrollContainer* scroll = _scroll()) scroll->set_scroll_vertical(0);
  invalidate_geometry();
}

void VirtualCollectionGrid::invalidate_geometry() {
  _first_row = -1;
  _last_row = -1;
  _schedule_update();
}

void VirtualCollectionGrid::_schedule_update() {
  if (_update_queued) return;
  _update_queued = true;
  call_deferred([this]() {
    _update_queued = false;
    _update();
  });
}

rt::ScrollContainer* VirtualCollectionGrid::_scroll() const {
  for (Node* n = parent(); n; n = n->parent()) {
    if (auto* s = qobject_cast<rt::ScrollContainer*>(n)) return s;
  }
  return nullptr;
}

void VirtualCollectionGrid::_update() {
  // 1. Only in the tree, with a card maker and a scroll container above.
  if (!is_inside_tree() || !_make_card) return;
  rt::ScrollContainer* scroll = _scroll();
  if (!scroll) return;
  QElapsedTimer took;
  took.start();
  tree()->update_layout();  // offsets and the view's height as they are now

  // 2-4. The rows near the view.
  const double gap = theme_constant(QStringLiteral("v_separation"), 4);
  const double stride = std::max(1.0, card_height + gap);
  const int cols = std::max(1, columns());
  const int count = static_cast<int>(_filtered.size());
  const int rows = (count + cols - 1) / cols;
  const double offset = scroll->global_rect().top() - global_rect().top();
  const int first = std::clamp(static_cast<int>(std::floor(offset / stride)) - ROWS_ABOVE, 0, std::max(0, rows - 1));
  const int last = std::min(rows, first + static_cast<int>(std::ceil(scroll->size().height() / stride)) + ROWS_BELOW);

  // 5. The same rows: nothing to do.
  if (first == _first_row && last == _last_row) return;
  _first_row = first;
  _last_row = last;

  // 6-7. Out with everything; a spacer row for the rows above.
  _clear_children();
  if (first > 0) _add_spacer_row(first * stride - gap);

  // 8. The cards of the rows made, from the cache where it has them.
  const int from = first * cols;
  const int to = std::min(last * cols, count);
  std::vector<int> shown;
  shown.reserve(static_cast<size_t>(std::max(0, to - from)));
  for (int p = from; p < to; ++p) {
    const int record = _filtered[static_cast<size_t>(p)];
    Control* card = nullptr;
    auto it = _cache.find(record);
    if (it != _cache.end() && it->second.card && it->second.held) {
      card = add_child(std::move(it->second.held));
    } else {
      // Not cached, or its card was freed elsewhere: a new one.
      if (it != _cache.end()) {
        _cache.erase(it);
        std::erase(_cache_order, record);
      }
      std::unique_ptr<Control> made = _make_card(_records.at(record));
      if (!made) continue;
      card = add_child(std::move(made));
      _cache.emplace(record, Cached{card, nullptr});
      _cache_order.push_back(record);
    }
    // Every shown card, cached ones too, takes the current height.
    if (card->custom_minimum_size().height() != card_height)
      card->set_custom_minimum_size(QSizeF(card->custom_minimum_size().width(), card_height));
    card->queue_redraw();
    shown.push_back(record);
  }

  // 9. Keep the cache small.
  _trim_cache(shown);

  // 10. Fill the last row made, then a spacer row for the rows below.
  const int made = to - from;
  if (last < rows) {
    const int rest = made % cols;
    for (int i = 0; rest > 0 && i < cols - rest; ++i) {
      auto filler = std::make_unique<Control>();
      filler->set_mouse_filter(Control::MouseFilter::IGNORE);
      add_child(std::move(filler));
    }
    _add_spacer_row((rows - last) * stride - gap);
  }

  // 11. How long it took, for the client metrics.
  if (_metrics) {
    _metrics->record(
        QStringLiteral("catalog_rows_created"),
        QJsonObject{
            {"local_ms", static_cast<double>(took.nsecsElapsed()) / 1e6}, {"cards", made}, {"known_items", count}});
  }
}

void VirtualCollectionGrid::_clear_children() {
  QHash<const Node*, int> cached;
  for (const auto& [record, entry] : _cache) {
    if (entry.card) cached.insert(entry.card.data(), record);
  }
  while (child_count() > 0) {
    Node* c = child(child_count() - 1);
    std::unique_ptr<Node> owned = remove_child(c);
    auto found = cached.find(c);
    if (found == cached.end()) continue;  // a spacer, a filler or a card no longer cached: freed here
    _cache[found.value()].held.reset(static_cast<Control*>(owned.release()));
  }
}

void VirtualCollectionGrid::_add_spacer_row(double height) {
  for (int i = 0; i < std::max(1, columns()); ++i) {
    auto spacer = std::make_unique<Control>();
    spacer->set_custom_minimum_size(QSizeF(1, std::max(0.0, height)));
    spacer->set_mouse_filter(Control::MouseFilter::IGNORE);
    spacer->set_meta(SPACER_MARK, true);
    add_child(std::move(spacer));
  }
}

void VirtualCollectionGrid::_trim_cache(const std::vector<int>& shown_records) {
  if (_cache.size() <= static_cast<size_t>(KEEP)) return;
  const QSet<int> shown(shown_records.begin(), shown_records.end());
  std::vector<int> kept;
  kept.reserve(_cache_order.size());
  for (int record : _cache_order) {
    if (_cache.size() > static_cast<size_t>(KEEP) && !shown.contains(record)) {
      _cache.erase(record);  // frees the card held out of the tree
      continue;
    }
    kept.push_back(record);
  }
  _cache_order = std::move(kept);
}

void VirtualCollectionGrid::_drop_unshown_cache() {
  std::vector<int> kept;
  kept.reserve(_cache_order.size());
  for (int record : _cache_order) {
    auto it = _cache.find(record);
    if (it == _cache.end()) continue;
    if (!it->second.card || it->second.held) {
      _cache.erase(it);
      continue;
    }
    kept.push_back(record);
  }
  _cache_order = std::move(kept);
}

}  // namespace zbk::ui
