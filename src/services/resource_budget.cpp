#include "services/resource_budget.h"

#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "services/system_memory.h"

namespace zbk {

namespace {
ResourceBudget* g_instance = nullptr;
}  // namespace

ResourceBudget* ResourceBudget::instance() {
  return g_instance;
}
void ResourceBudget::set_instance(ResourceBudget* budget) {
  g_instance = budget;
}
bool ResourceBudget::strained() {
  return g_instance && (g_instance->pressure() || g_instance->slow_frames());
}

double ResourceBudget::start_limit_mb(const BuildInfo& build, int64_t physical_bytes) {
  if (!build.android) return DESKTOP_LIMIT_MB;
  // An unknown size counts as a small device.
  return physical_bytes <= SMALL_ANDROID_BYTES ? SMALL_ANDROID_LIMIT_MB : ANDROID_LIMIT_MB;
}

ResourceBudget::ResourceBudget(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _clock = _options.clock ? _options.clock : SystemClock::instance();
  _memory = _options.memory ? _options.memory : SystemMemory::system();
  _normal_limit_mb = start_limit_mb(_options.build, _options.build.android ? _memory->physical_bytes() : -1);
  _limit_mb = _normal_limit_mb;
}

ResourceBudget::~ResourceBudget() {
  if (g_instance == this) g_instance = nullptr;
}

int64_t ResourceBudget::_now() const {
  return _clock->monotonic_ms();
}

void ResourceBudget::track(const QString& key, std::shared_ptr<void> resource, int64_t bytes,
                           std::function<void()> release) {
  if (!resource) return;
  const auto old = _records.find(key);
  if (old != _records.end()) _erase(old);
  Record r;
  r.ref = resource;
  r.id = resource.get();
  r.bytes = std::max<int64_t>(0, bytes);
  r.used = _now();
  r.seq = ++_next_seq;
  r.release = std::move(release);
  if (++_keys_of[r.id] == 2) _shared += 1;
  _records.insert(key, std::move(r));
}

ResourceBudget::Records::iterator ResourceBudget::_erase(Records::iterator it) {
  const auto k = _keys_of.find(it->id);
  if (k != _keys_of.end()) {
    if (*k == 2) _shared -= 1;
    if (--*k <= 0) _keys_of.erase(k);
  }
  return _records.erase(it);
}

void ResourceBudget::touch(const QString& key) {
  const auto it = _records.find(key);
  if (it == _records.end()) return;
  it->used = _now();
  it->seq = ++_next_seq;
}

int64_t ResourceBudget::_sweep(QHash<const void*, int64_t>* counted) {
  int64_t total = 0;
  for (auto it = _records.begin(); it != _records.end();) {
    if (it->ref.expired()) {
      it = _erase(it);
      continue;
    }
    // Two live records with one address name one resource: it counts once.
    if (_shared == 0 || !counted) {
      total += it->bytes;
    } else if (!counted->contains(it->id)) {
      counted->insert(it->id, it->bytes);
      total += it->bytes;
    }
    ++it;
  }
  return total;
}

int64_t ResourceBudget::used_bytes() {
  QHash<const void*, int64_t> counted;
  return _sweep(&counted);
}

bool ResourceBudget::admit(int64_t bytes) {
  bytes = std::max<int64_t>(0, bytes);
  const int64_t limit = limit_bytes();
  trim(std::max<int64_t>(0, limit - bytes));
  return used_bytes() + bytes <= limit;
}

void ResourceBudget::trim(int64_t target_bytes, bool force) {
  // A release action may ask for admission again: that meets this trim.
  if (_trimming) return;
  const int64_t target = target_bytes < 0 ? limit_bytes() : target_bytes;
  QHash<const void*, int64_t> counted;
  int64_t used = _sweep(&counted);
  if (used <= target) return;
  _trimming = true;

  // The candidates, least recently used first. Use order is the order of
  // the sequence numbers, so no comparison of keys or times is needed.
  struct Entry {
    uint64_t seq;
    QString key;
  };
  const int64_t now = _now();
  std::vector<Entry> order;
  for (auto it = _records.begin(); it != _records.end(); ++it) {
    if (!it->release || (!force && now - it->used < RECENT_MS)) continue;
    order.push_back(Entry{it->seq, it.key()});
  }
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.seq < b.seq; });

  // The total is kept up to date as releases let resources go, so the walk
  // costs one pass, not one per release.
  int released = 0;
  for (const Entry& e : order) {
    if (used <= target) break;
    const auto it = _records.find(e.key);
    // Gone, or replaced or used again by a release action since the list was made.
    if (it == _records.end() || it->seq != e.seq || it->ref.expired() || !it->release) continue;
    // Cleared first: the action runs once even if it reaches back into the budget.
    std::function<void()> release = std::exchange(it->release, nullptr);
    const std::weak_ptr<void> ref = it->ref;
    const void* id = it->id;
    const int64_t bytes = it->bytes;
    release();  // may change _records: `it` is not used after this
    released += 1;
    if (!ref.expired()) continue;
    if (counted.isEmpty()) {
      used -= bytes;
    } else if (counted.contains(id)) {
      used -= counted.take(id);
    }
  }
  _trimming = false;
  if (released > 0) _sweep(nullptr);  // drops the records whose resources went
}

void ResourceBudget::observe_fps(double fps) {
  if (fps > 0.0 && fps < 30.0) {
    _slow_count += 1;
    _fast_count = 0;
    if (_slow_count >= SLOW_CHECKS) _set_slow(true);
  } else if (fps >= 50.0) {
    _slow_count = 0;
    _fast_count += 1;
    if (_fast_count >= FAST_CHECKS) _set_slow(false);
  } else {
    _slow_count = 0;
    _fast_count = 0;
  }
}

void ResourceBudget::observe_memory(int64_t available_bytes, double seconds) {
  if (available_bytes > 0 && available_bytes < LOW_MEMORY_BYTES) {
    _enter_pressure(PRESSURE_TRIM_BYTES);
    return;
  }
  if (!_pressure) return;
  if (available_bytes > RECOVERY_MEMORY_BYTES)
    _recovery_s += seconds;
  else
    _recovery_s = 0.0;
  if (_recovery_s >= RECOVERY_S) {
    _recovery_s = 0.0;
    _limit_mb = _normal_limit_mb;
    _set_pressure(false);
  }
}

void ResourceBudget::memory_warning() {
  _enter_pressure(0);
}

void ResourceBudget::_enter_pressure(int64_t trim_to) {
  _recovery_s = 0.0;
  _limit_mb = std::min(_limit_mb, PRESSURE_LIMIT_MB);
  _set_pressure(true);
  trim(trim_to, true);
}

void ResourceBudget::tick(double dt) {
  if (!(dt > 0.0)) dt = 0.0;
  _check_s += dt;
  _check_frames += 1;
  if (_check_s < CHECK_EVERY_S) return;
  const double fps = static_cast<double>(_check_frames) / _check_s;
  _check_s = 0.0;
  _check_frames = 0;
  if (_options.build.android) {
    observe_memory(_memory->available_bytes(), CHECK_EVERY_S);
    observe_fps(fps);
  }
  trim();
}

void ResourceBudget::_set_pressure(bool on) {
  if (_pressure == on) return;
  _pressure = on;
  emit pressure_changed(on);
}

void ResourceBudget::_set_slow(bool on) {
  if (_slow_frames == on) return;
  _slow_frames = on;
  emit slow_frames_changed(on);
}

}  // namespace zbk
