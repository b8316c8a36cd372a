#pragma once
// An offline match source as the checkpoint service needs it: what it saves,
// and the leave that abandons the match.
#include <QString>

#include "services/match_source_view.h"

namespace zbk {

class MatchManager;

class OfflineMatchSource : public MatchSourceView {
 public:
  bool is_offline() const override { return true; }

  // Null while the source has no match.
  virtual MatchManager* match_manager() = 0;
  virtual QString match_id() const = 0;
  virtual int local_arm() const = 0;
  virtual int difficulty() const = 0;
  virtual bool hotseat() const = 0;
  // The device owner's arm in a match of several people on one device.
  virtual int owner_arm() const = 0;
  // Leaves the match: clears the checkpoint, closes the source and records the
  // abandon when the match was not over.
  virtual void leave() = 0;
};

}  // namespace zbk
