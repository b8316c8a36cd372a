#pragma once
// A match screen's source as the client services read it: its mode and
// whether it is an offline one. The match sources implement it.
#include <QString>

namespace zbk {

class MatchSourceView {
 public:
  virtual ~MatchSourceView() = default;
  // The match mode ("training", "online", "tutorial", ...).
  virtual QString mode() const = 0;
  // A match played on this device alone; a tutorial source is not one.
  virtual bool is_offline() const = 0;
};

}  // namespace zbk
