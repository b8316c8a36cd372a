#include "game/sources/match_source.h"

#include "core/json_util.h"
#include "protocol/messages.h"

namespace zbk {

MatchSource::MatchSource(MatchSourceServices services) : _services(services) {}

MatchSource::~MatchSource() = default;

void MatchSource::_set_auto_local(int arm, bool on) {
  if (on)
    auto_arms.insert(arm);
  else
    auto_arms.remove(arm);
  emit notice(QStringLiteral("auto_mode"), QJsonObject{{"arm", arm}, {"on", on}});
}

void MatchSource::_track(const QString& event, const QJsonObject& props) const {
  if (_services.analytics) _services.analytics->track(event, props);
}

void MatchSource::track_events(const QJsonArray& events) {
  if (spectating || !_services.analytics) return;
  for (const QJsonValue& v : events) {
    const QJsonObject e = v.toObject();
    const QString type = json::str(e, protocol::field::TYPE);
    const int arm = json::integer(e, "arm", -1);
    const QJsonObject base{{"mode", mode}, {"arm", arm}, {"mine", arm == local_arm}};
    auto with = [&base](const char* key, const QJsonValue& value) {
      QJsonObject p = base;
      p.insert(QLatin1String(key), value);
      return p;
    };
    if (type == QLatin1String("ROLL_RESULT")) {
      const QJsonArray values = json::arr(e, "values");
      _track(QStringLiteral("roll"), with("values", values));
      if (json::boolean(e, "double")) _track(QStringLiteral("double_roll"), base);
      if (values.contains(6)) _track(QStringLiteral("six_roll"), base);
    } else if (type == QLatin1String("MOVE")) {
      // Entries and releases have their own events.
      if (json::str(e, "kind") == QLatin1String("MOVE"))
        _track(QStringLiteral("piece_moved"), with("value", e.value("value")));
    } else if (type == QLatin1String("WORLD_LOOP")) {
      _track(QStringLiteral("world_loop"), with("laps", e.value("laps")));
    } else if (type == QLatin1String("PLACEMENT")) {
      const int rank = json::integer(e, "rank");
      if (rank == 1) _track(QStringLiteral("first_place"), base);
      if (rank == 2) _track(QStringLiteral("second_place"), base);
    } else {
      static const QMap<QString, QString> plain{{"PIECE_ENTERED", "piece_entered"},
                                                {"CAPTURE", "capture"},
                                                {"PRISON", "prison"},
                                                {"RELEASE", "release"},
                                                {"BLOCK_CREATED", "block_created"},
                                                {"BLOCK_CROSSED", "block_crossed"},
                                                {"HOME_ENTRY", "home_entry"},
                                                {"FINISH", "piece_finished"}};
      const auto it = plain.constFind(type);
      if (it != plain.constEnd()) _track(it.value(), base);
    }
  }
}

}  // namespace zbk
