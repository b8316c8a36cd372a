#pragma once
// A popup that closes itself in its own way (a fade, a slide) rather than
// being freed at once. Whoever closes popups asks it to close and, until it
// is gone, treats it as closing.
namespace zbk::ui {

class Closable {
 public:
  virtual ~Closable() = default;
  virtual void close() = 0;
  virtual bool closing() const = 0;
};

}  // namespace zbk::ui
