#pragma once
// The process-wide ledger of decoded images and sounds held for reuse. Each
// cache registers its entries (key, the resource, its size, a release action)
// and asks admit() before decoding more, which first releases the least
// recently used entries. The budget holds every resource weakly: the
// registrant's std::shared_ptr keeps it alive, and the release action is how
// the budget asks the registrant to drop it.
//
// It also watches the device: on Android, low available memory lowers the
// limit (pressure) and a low frame rate raises slow_frames; a system memory
// warning on any platform releases everything it can. Other parts read both
// flags to choose cheaper work.
#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "services/build_info.h"

namespace zbk {

class Clock;
class SystemMemory;

struct ResourceBudgetOptions {
  BuildInfo build = BuildInfo::current();  // the Android limits and watchers
  const Clock* clock = nullptr;            // system clock when null
  SystemMemory* memory = nullptr;          // this machine's figures when null
};

class ResourceBudget : public QObject {
  Q_OBJECT

 public:
  static constexpr int64_t MIB = 1048576;
  static constexpr double DESKTOP_LIMIT_MB = 96.0;
  static constexpr double SMALL_ANDROID_LIMIT_MB = 48.0;
  static constexpr double ANDROID_LIMIT_MB = 64.0;
  static constexpr int64_t SMALL_ANDROID_BYTES = 4LL * 1073741824LL;  // at most this much physical memory
  static constexpr double PRESSURE_LIMIT_MB = 32.0;
  static constexpr int64_t PRESSURE_TRIM_BYTES = 16 * MIB;
  static constexpr int64_t LOW_MEMORY_BYTES = 192 * MIB;
  static constexpr int64_t RECOVERY_MEMORY_BYTES = 384 * MIB;
  static constexpr double RECOVERY_S = 30.0;
  static constexpr int64_t RECENT_MS = 2000;  // entries used this recently stay unless forced
  static constexpr double CHECK_EVERY_S = 2.0;
  static constexpr int SLOW_CHECKS = 3;
  static constexpr int FAST_CHECKS = 15;

  using Options = ResourceBudgetOptions;

  explicit ResourceBudget(Options options = {}, QObject* parent = nullptr);
  ~ResourceBudget() override;

  // Registers (or replaces) the record of `key`; nothing for a null resource.
  // Records whose resources share an address name one resource.
  void track(const QString& key, std::shared_ptr<void> resource, int64_t bytes, std::function<void()> release);
  void touch(const QString& key);
  // Bytes of the resources still alive, each resource once however many keys
  // it has; records of resources gone are dropped on the way.
  int64_t used_bytes();
  // Makes room for `bytes` more (unforced), then whether they fit the limit.
  bool admit(int64_t bytes);
  // Releases least recently used records until the total is at most the
  // target (the limit when below 0). Unforced, records used in the last 2 s
  // stay. A release action that asks for admission meets a trim already
  // running and returns at once.
  void trim(int64_t target_bytes = -1, bool force = false);

  void observe_fps(double fps);
  void observe_memory(int64_t available_bytes, double seconds);
  // The system says memory is low: pressure, and every record released.
  void memory_warning();
  // The per-frame step, with the frame's real seconds: every 2 s the device
  // check and a trim to the limit.
  void tick(double dt);

  bool pressure() const { return _pressure; }
  bool slow_frames() const { return _slow_frames; }
  double limit_mb() const { return _limit_mb; }
  double normal_limit_mb() const { return _normal_limit_mb; }
  int64_t limit_bytes() const { return static_cast<int64_t>(_limit_mb * static_cast<double>(MIB)); }
  int record_count() const { return static_cast<int>(_records.size()); }
  bool has(const QString& key) const { return _records.contains(key); }

  // The limit a device starts with: 96 MiB, on Android 48 or 64 by its memory.
  static double start_limit_mb(const BuildInfo& build, int64_t physical_bytes);

  // Whether the process-wide budget reports pressure or slow frames (false
  // while there is none): what the automatic effects quality follows.
  static bool strained();
  static ResourceBudget* instance();
  static void set_instance(ResourceBudget* budget);

 signals:
  void pressure_changed(bool on);
  void slow_frames_changed(bool on);

 private:
  struct Record {
    std::weak_ptr<void> ref;
    const void* id = nullptr;  // the resource's address: the same resource under several keys
    int64_t bytes = 0;
    int64_t used = 0;
    uint64_t seq = 0;               // order of the last use, also among uses in one millisecond
    std::function<void()> release;  // cleared before it is called: each record is released once
  };
  using Records = QHash<QString, Record>;

  Records::iterator _erase(Records::iterator it);
  // Drops the records of resources gone; the live total and, while some
  // resource has several keys, what each resource adds to it.
  int64_t _sweep(QHash<const void*, int64_t>* counted);

  void _set_pressure(bool on);
  void _set_slow(bool on);
  void _enter_pressure(int64_t trim_to);
  int64_t _now() const;

  Options _options;
  const Clock* _clock;
  SystemMemory* _memory;
  Records _records;
  QHash<const void*, int> _keys_of;  // records per resource
  int _shared = 0;                   // resources with more than one record
  uint64_t _next_seq = 0;
  double _normal_limit_mb = DESKTOP_LIMIT_MB;
  double _limit_mb = DESKTOP_LIMIT_MB;
  bool _pressure = false;
  bool _slow_frames = false;
  int _slow_count = 0;
  int _fast_count = 0;
  double _recovery_s = 0.0;
  double _check_s = 0.0;
  int _check_frames = 0;
  bool _trimming = false;
};

}  // namespace zbk
