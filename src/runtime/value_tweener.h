#pragma once
// The tween step that changes a value from where it stands (or a given start) to
// a target, through a setter. A guard object ends the tween once it is gone.
#include <QObject>
#include <QPointer>
#include <functional>

#include "runtime/lerp.h"
#include "runtime/tweener.h"

namespace zbk::rt {

template <class T>
class ValueTweener : public Tweener {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;
  ValueTweener(Getter get, Setter set, T to, double dur, QObject* guard)
      : _get(std::move(get)),
        _set(std::move(set)),
        _to(to),
        _dur(dur < 0 ? 0 : dur),
        _guard(guard),
        _guarded(guard != nullptr) {}
  // Starts from `v` instead of the value read when the step begins.
  ValueTweener& from(const T& v) {
    _from = v;
    _has_from = true;
    return *this;
  }
  // Moves by `to` from the start value instead of to it.
  ValueTweener& as_relative() {
    _relative = true;
    return *this;
  }
  ValueTweener& set_trans(Trans t) {
    Tweener::set_trans(t);
    return *this;
  }
  ValueTweener& set_ease(Ease e) {
    Tweener::set_ease(e);
    return *this;
  }
  ValueTweener& set_delay(double d) {
    Tweener::set_delay(d);
    return *this;
  }

 protected:
  void start() override {
    if (!_has_from && _get) _from = _get();
    _start = _from;
    _end = _relative ? Lerp<T>::add(_start, _to) : _to;
  }
  double duration() const override { return _dur; }
  void apply(double eased) override {
    if (eased >= 1.0 && _elapsed >= _dur + _delay)
      _set(_end);
    else
      _set(Lerp<T>::at(_start, _end, eased));
  }
  bool target_gone() const override { return _guarded && !_guard; }

 private:
  Getter _get;
  Setter _set;
  T _to;
  T _from{};
  T _start{};
  T _end{};
  double _dur;
  QPointer<QObject> _guard;
  bool _guarded;
  bool _has_from = false;
  bool _relative = false;
};

}  // namespace zbk::rt
