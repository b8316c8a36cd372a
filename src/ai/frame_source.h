#pragma once
// What the computer player's awaitable choice needs of a frame loop: a signal
// once per frame and whether the game is paused. The client's frame loop and
// the tests emit `frame` themselves.
#include <QObject>

namespace zbk {

class FrameSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual bool paused() const { return _paused; }
  void set_paused(bool paused) { _paused = paused; }
  // One frame boundary.
  void step() { emit frame(); }

 signals:
  void frame();

 private:
  bool _paused = false;
};

}  // namespace zbk
