#pragma once
// A grid of item cards for large collections: it makes cards only for the rows
// near the visible part of its scroll container (two above, about five below)
// and stands the other rows in with spacer rows, so the scroll extent stays that
// of the whole collection. Cards scrolled away are kept out of the tree, not
// freed, and reused; at most KEEP of them stay cached. The grid checks its
// window every 0.05 s of frame time while visible, and after every change.
#include <QElapsedTimer>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/grid_container.h"
#include "runtime/scheduler.h"

namespace zbk {
class MetricRecorder;
}

namespace zbk::ui {

class VirtualCollectionGrid : public rt::GridContainer {
  Q_OBJECT

 public:
  using CardFactory = std::function<std::unique_ptr<rt::Control>(const QVariant& record)>;
  using Predicate = std::function<bool(const QVariant& record)>;
  static constexpr int KEEP = 160;
  static constexpr double CHECK_SECONDS = 0.05;
  static constexpr int ROWS_ABOVE = 2;
  static constexpr int ROWS_BELOW = 5;
  // The node mark of the spacers that stand in for rows not made.
  static inline const QString SPACER_MARK = QStringLiteral("virtual_spacer");

  VirtualCollectionGrid();
  ~VirtualCollectionGrid() override;
  QString kind() const override { return QStringLiteral("VirtualCollectionGrid"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("GridContainer")}; }

  // Card height in pixels; the owner sets it (and the columns) before or after configure.
  double card_height = 235.0;

  // Takes the records and the card maker and shows every record; cards made for
  // the previous records are dropped.
  void configure(const QVariantList& records, CardFactory make_card);
  // Shows only the records for which `keep` holds, in order, from the top.
  void filter_records(const Predicate& keep);
  // The rows in view are worked out again (after a change of card height or columns).
  void invalidate_geometry();

  const QVariantList& records() const { return _records; }
  // Indices into records() of the records shown, in order.
  const std::vector<int>& filtered() const { return _filtered; }
  int first_row() const { return _first_row; }
  int last_row() const { return _last_row; }  // one past the last row made
  int cached_count() const { return static_cast<int>(_cache.size()); }

  // Where "catalog_rows_created" samples go (the client metrics); null: nowhere.
  static void set_metrics(MetricRecorder* metrics) { _metrics = metrics; }
  static MetricRecorder* metrics() { return _metrics; }

 protected:
  void enter_tree() override;
  void exit_tree() override;

 private:
  struct Cached {
    QPointer<rt::Control> card;
    std::unique_ptr<rt::Control> held;  // the card while it is out of the tree
  };
  void _schedule_update();
  void _update();
  void _clear_children();
  void _add_spacer_row(double height);
  void _trim_cache(const std::vector<int>& shown);
  void _drop_unshown_cache();
  rt::ScrollContainer* _scroll() const;

  QVariantList _records;
  std::vector<int> _filtered;
  CardFactory _make_card;
  int _first_row = -1;
  int _last_row = -1;
  std::unordered_map<int, Cached> _cache;  // record index to card
  std::vector<int> _cache_order;           // record indices in the order they were cached
  rt::TimerRef _check;
  bool _update_queued = false;
  static inline MetricRecorder* _metrics = nullptr;
};

}  // namespace zbk::ui
