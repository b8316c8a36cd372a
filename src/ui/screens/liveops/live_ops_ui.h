#pragma once
// How every screen shows a live-ops event: the Portuguese texts of its
// conditions, its launch phase, its time left and its requirements, the
// drawing of its visual layers and which layer decorates which mission card.
//
// All static and without state. The texts are pure functions of the event
// record and an explicit time (server-corrected unix seconds), so every text
// can be checked without a clock; the forms without a time read `server_now`
// of the configuration. An "end_at" of 0 or less means the event has no end.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRectF>
#include <QSet>
#include <QString>

#include "ui/screens/liveops/live_ops_services.h"

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk {

class LiveOpsUI {
 public:
  LiveOpsUI() = delete;

  // Simple condition type -> its text. "%d" takes the condition's "target",
  // "{position}" its "position" (1 when absent), "{stake}" its "min_stake" and
  // "{target}" its "target", those two in the short coin form.
  static const QHash<QString, QString> CONDITIONS;

  // Texts.
  // "" without a kind; a kind outside the table reads as the kind and " %d".
  static QString condition_text(const QJsonObject& condition);
  // The countdown before a launch event starts, "Evento terminou" once its end
  // has passed, else the active line with its reward multiplier. A started
  // event without an end is active: the banner list shows it as running.
  static QString event_phase(const QJsonObject& event, double now);
  static QString event_phase(const QJsonObject& event, const LiveOpsServices& services = {});
  // "" without an end, "Terminado" once over, else days, hours or minutes left.
  static QString ends_in(const QJsonObject& event, double now);
  static QString ends_in(const QJsonObject& event, const LiveOpsServices& services = {});
  // The parts of "eligibility" present, joined by " · "; "" with none.
  static QString eligibility_text(const QJsonObject& event);

  // Visual layers.
  // Draws each layer of `layers` whose image is ready (asked for in the
  // background otherwise) and whose position in the list is not in `skip`:
  // centred at the area's origin plus its size times ("x", "y"), its longer
  // side "scale" times the area's smaller side, animated on `t` seconds.
  static void draw_layers(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonArray& layers, const QRectF& area,
                          double t, const QSet<int>& skip = {}, RemoteContent* content = nullptr);
  // Mission id -> the layer shown on that mission's card.
  static QHash<QString, QJsonObject> mission_layers(const QJsonObject& event);
  // The same assignment as positions in the event's layer list.
  static QHash<QString, int> mission_layer_positions(const QJsonObject& event);
  // The event's visual layers ("visuals" -> "layers").
  static QJsonArray layers_of(const QJsonObject& event);
};

}  // namespace zbk
