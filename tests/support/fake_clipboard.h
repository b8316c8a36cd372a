#pragma once
// A clipboard the test owns: what was written, and whether reads answer at
// once or wait until the test lets them through (as the web build's do).
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "services/clipboard.h"

namespace zbk::testing {

class FakeClipboard : public Clipboard {
 public:
  FakeClipboard() { set_instance(this); }
  ~FakeClipboard() override { set_instance(nullptr); }

  void write_text(const QString& t) override {
    text = t;
    writes << t;
  }
  void read_text(std::function<void(const QString&)> done) override {
    if (!done) return;
    if (deferred)
      pending.push_back(std::move(done));
    else
      done(text);
  }
  // Answers every read waiting so far.
  void answer() {
    auto waiting = std::move(pending);
    pending.clear();
    for (auto& done : waiting) done(text);
  }

  QString text;
  QStringList writes;
  bool deferred = false;
  std::vector<std::function<void(const QString&)>> pending;
};

}  // namespace zbk::testing
