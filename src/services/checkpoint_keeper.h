#pragma once
// Where an offline match keeps its checkpoint. The source builds the record
// (state, match_id, local_arm, difficulty, hotseat, owner_arm, rng_seed and
// rng_state as decimal text), so the service never needs the source's type.
// The training checkpoint service implements it; tests use a fake.
#include <QJsonObject>

namespace zbk {

class CheckpointKeeper {
 public:
  virtual ~CheckpointKeeper() = default;
  // Writes the record; a record whose state is over deletes the checkpoint instead.
  virtual void save_checkpoint(const QJsonObject& record) = 0;
  virtual void clear_checkpoint() = 0;
};

}  // namespace zbk
