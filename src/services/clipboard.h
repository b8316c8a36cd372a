#pragma once
// The system clipboard as the client uses it: write a text, read a text.
// Reading answers through a callback because some platforms (the web build)
// read the clipboard asynchronously; the desktop form answers at once.
#include <QString>
#include <functional>

namespace zbk {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  virtual void write_text(const QString& text) = 0;
  // `done` gets the clipboard's text ("" when it holds none), now or later.
  virtual void read_text(std::function<void(const QString&)> done) = 0;

  // The process-wide one: the one set, else the desktop clipboard.
  static Clipboard& instance();
  static void set_instance(Clipboard* clipboard);
};

// The desktop form over the GUI application's clipboard; without a GUI
// application it keeps the text to itself.
class DesktopClipboard final : public Clipboard {
 public:
  void write_text(const QString& text) override;
  void read_text(std::function<void(const QString&)> done) override;

 private:
  QString _own;
};

}  // namespace zbk
