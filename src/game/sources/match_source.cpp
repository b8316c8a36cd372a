/*
 * Holds what match sources share: the record of arms in automatic play, the analytics of rule
 * events and the reading of a raw event batch into typed events. A source decodes a batch first
 * and can then pass the typed events on to tracking, which sends them through one helper that does
 * nothing without an analytics service.
 */
#include "game/sources/match_source.h"

#include "core/json_util.h"
#include "protocol/messages.h"

namespace zbk {

MatchSource::MatchSource(MatchSourceServices services) : _services(services) {}

MatchSource::~MatchSource() = default;

void MatchSource::_set_auto_local(int arm, bool on) {
  // The set changes before the notice goes out, so a listener called at once already reads the new
  // value from is_auto.
  if (on)
    auto_arms.insert(arm);
  else
    auto_arms.remove(arm);
  emit notice(QStringLiteral("auto_mode"), QJsonObject{{"arm", arm}, {"on", on}});
}

void MatchSource::_track(const QString& event, const QJsonObject& props) const {
  if (_services.analytics) _services.analytics->track(event, props);
}

void MatchSource::track_events(const RulesEvents& events) {
  if (spectating || !_services.analytics) return;
  for (const RulesEvent& e : events) {
    const QJsonObject base{{"mode", mode}, {"arm", e.arm}, {"mine", e.arm == local_arm}};
    // Works on a copy of base, so a value added for one event does not show up in the next one
    // sent.
    auto with = [&base](const char* key, const QJsonValue& value) {
      QJsonObject p = base;
      p.insert(QLatin1String(key), value);
      return p;
    };
    switch (e.type) {
      case EventType::ROLL_RESULT: {
        QJsonArray values;
        for (const int v : e.list) values.append(v);
        _track(QStringLiteral("roll"), with("values", values));
        if (e.is_double) _track(QStringLiteral("double_roll"), base);
        // One roll can send several events: a double of 6 and 6 sends roll, double_roll and
        // six_roll, the last once although two dice match.
        if (values.contains(6)) _track(QStringLiteral("six_roll"), base);
        break;
      }
      case EventType::MOVE:
        // Entries and releases have their own events.
        if (e.move_kind == MoveType::MOVE) _track(QStringLiteral("piece_moved"), with("value", e.value));
        break;
      case EventType::WORLD_LOOP:
        _track(QStringLiteral("world_loop"), with("laps", e.laps));
        break;
      case EventType::PLACEMENT:
        if (e.rank == 1) _track(QStringLiteral("first_place"), base);
        if (e.rank == 2) _track(QStringLiteral("second_place"), base);
        break;
      case EventType::PIECE_ENTERED:
        _track(QStringLiteral("piece_entered"), base);
        break;
      case EventType::CAPTURE:
        _track(QStringLiteral("capture"), base);
        break;
      case EventType::PRISON:
        _track(QStringLiteral("prison"), base);
        break;
      case EventType::RELEASE:
        _track(QStringLiteral("release"), base);
        break;
      case EventType::BLOCK_CREATED:
        _track(QStringLiteral("block_created"), base);
        break;
      case EventType::BLOCK_CROSSED:
        _track(QStringLiteral("block_crossed"), base);
        break;
      case EventType::HOME_ENTRY:
        _track(QStringLiteral("home_entry"), base);
        break;
      case EventType::FINISH:
        _track(QStringLiteral("piece_finished"), base);
        break;
      default:
        break;
    }
  }
}

RulesEvents MatchSource::decode(const QJsonArray& events) {
  RulesEvents out;
  out.reserve(static_cast<size_t>(events.size()));
  RulesEvent e;
  // Entries that from_json refuses are skipped, so the result can be shorter than the input and
  // positions in the two need not agree.
  for (const QJsonValue& v : events)
    if (RulesEvent::from_json(v.toObject(), &e)) out.push_back(std::move(e));
  return out;
}

}  // namespace zbk
