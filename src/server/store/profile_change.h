#pragma once
// What one request did to a profile, kept so that a lost save takes back just
// that. The profile stays live while the save is in flight and may gain or
// spend meanwhile (a settlement's coins and ledger rows, another grant), so
// nothing is ever put back from a whole copy:
// - a number the request moved goes back by the same amount (balances, counts,
//   experience), never below zero when it started at zero or more;
// - any other value goes back only while it is still the one the request left;
// - a key the request added leaves while unchanged, and an object it made
//   leaves once nothing else is left in it;
// - a key the request removed comes back unless something took its place.
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <vector>

namespace zbk::server {

class ProfileChange {
 public:
  ProfileChange() = default;
  // From `before` to `after`: the same profile around one synchronous change.
  static ProfileChange between(const QJsonObject& before, const QJsonObject& after);
  bool empty() const { return _edits.empty(); }
  // Takes the change out of `now`, the profile as it is at present.
  void take_back(QJsonObject& now) const;

 private:
  struct Edit {
    QStringList path;   // keys from the profile down to the value
    QJsonValue before;  // undefined: the request added it
    QJsonValue after;   // undefined: the request removed it
    bool made = false;  // the request made this object: it leaves once empty
  };
  static void diff(const QJsonObject& before, const QJsonObject& after, QStringList& path, std::vector<Edit>& out);
  static void undo(QJsonObject& obj, const Edit& e, qsizetype depth);

  std::vector<Edit> _edits;
};

}  // namespace zbk::server
