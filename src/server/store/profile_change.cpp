/*
 * Turns two states of a profile into a list of edits and later reverses those edits on a live
 * copy. `between` has `diff` walk both objects and record one path per changed value, and
 * `take_back` sends each edit down its path through `undo`. Edits are undone in the order they
 * were recorded, which `diff` relies on for objects the request made.
 */
#include "server/store/profile_change.h"

#include <cmath>
#include <limits>

namespace zbk::server {

namespace {

// A whole number as an exact integer: balances go past what a double holds exactly.
bool whole(const QJsonValue& v, qint64* out) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  if (!std::isfinite(d) || std::trunc(d) != d) return false;
  *out = v.toInteger(static_cast<qint64>(d));
  return true;
}

QJsonValue moved_back(const QJsonValue& now, const QJsonValue& before, const QJsonValue& after) {
  qint64 n = 0, b = 0, a = 0;
  if (whole(now, &n) && whole(before, &b) && whole(after, &a)) {
    // Before 100, after 70 and now 90 gives 90 - (70 - 100) = 120. Before 0, after 50 and now 20
    // would give -30, so the balance stops at 0.
    qint64 back = n - (a - b);
    if (b >= 0 && back < 0) back = 0;
    return back;
  }
  double back = now.toDouble() - (after.toDouble() - before.toDouble());
  if (before.toDouble() >= 0.0 && back < 0.0) back = 0.0;
  return back;
}

}  // namespace

ProfileChange ProfileChange::between(const QJsonObject& before, const QJsonObject& after) {
  ProfileChange change;
  QStringList path;
  diff(before, after, path, change._edits);
  return change;
}

void ProfileChange::diff(const QJsonObject& before, const QJsonObject& after, QStringList& path,
                         std::vector<Edit>& out) {
  for (auto it = after.begin(); it != after.end(); ++it) {
    const QJsonValue had = before.value(it.key());
    const QJsonValue now = it.value();
    if (had == now) continue;
    path.append(it.key());
    if (now.isObject() && (had.isObject() || had.isUndefined())) {
      // Into the object, so that whatever else it gains meanwhile stays.
      diff(had.toObject(), now.toObject(), path, out);
      // Recorded after the edits inside the object: undoing runs in the same order, so its own
      // keys have left by the time the emptiness test looks at it.
      if (had.isUndefined()) out.push_back(Edit{path, had, now, true});
    } else {
      out.push_back(Edit{path, had, now});
    }
    path.removeLast();
  }
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (after.contains(it.key())) continue;
    path.append(it.key());
    out.push_back(Edit{path, it.value(), QJsonValue(QJsonValue::Undefined)});
    path.removeLast();
  }
}

void ProfileChange::take_back(QJsonObject& now) const {
  for (const Edit& e : _edits) undo(now, e, 0);
}

void ProfileChange::undo(QJsonObject& obj, const Edit& e, qsizetype depth) {
  const QString& key = e.path[depth];
  const QJsonValue cur = obj.value(key);
  if (depth + 1 < e.path.size()) {
    // Gone or replaced meanwhile: nothing of ours is left below it.
    if (!cur.isObject()) return;
    // Qt hands out objects by value, so each level is taken out, changed and inserted again on the
    // way back up.
    QJsonObject inner = cur.toObject();
    // Let go of here while it changes, so the change does not copy it.
    obj.insert(key, QJsonValue());
    undo(inner, e, depth + 1);
    obj.insert(key, inner);
    return;
  }
  if (e.made) {
    if (cur.isObject() && cur.toObject().isEmpty()) obj.remove(key);
    return;
  }
  if (e.after.isUndefined()) {
    if (cur.isUndefined()) obj.insert(key, e.before);
    return;
  }
  if (e.before.isDouble() && e.after.isDouble() && cur.isDouble()) {
    obj.insert(key, moved_back(cur, e.before, e.after));
    return;
  }
  if (cur != e.after) return;
  if (e.before.isUndefined())
    obj.remove(key);
  else
    obj.insert(key, e.before);
}

}  // namespace zbk::server
