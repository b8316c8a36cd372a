#pragma once
// How every screen shows a live-ops event: the Portuguese texts of its
// conditions, its launch phase, its time left and its requirements, the
// drawing of its visual layers and which layer decorates which mission card.
//
// All static and without state. The texts are pure functions of the event
// record and an explicit time (server-corrected unix seconds), so every text
// can be checked without a clock; the forms without a time read `server_now`
// of the configuration. An "end_at" of 0 or less means the event has no end.
//
// It also lists the home menu's banners (`carousel_entries`) and opens an
// event (`open_event`): the pass screen for a pass, else the event's dialog.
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
class Control;
class Node;
}  // namespace zbk::rt

namespace zbk {

class BannerCarousel;

// One banner of the home menu's strip: a catalogue banner item or an event.
struct BannerEntry {
  QString kind;       // "BANNER", else the event's kind ("EVENT" when it has none)
  QString title;      // in the player's language
  QString subtitle;   // in the player's language; "" for none
  QJsonObject image;  // the asset reference drawn; empty for none
  QString action;     // a banner's "params" "action" ("NONE" when absent), "OPEN_EVENT" for events
  QString event_id;   // "" when it names no event
  QJsonObject event;  // events only
  QJsonObject item;   // banner items only
  bool operator==(const BannerEntry&) const = default;
};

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

  // Banners and events.
  using BannerCarousel = zbk::BannerCarousel;
  // The banner items whose window holds (while "show_banners" is on), then
  // the events to show (launch events before their start, others while they
  // run), cut to "events.max_banners" (5); all on the server clock.
  static QList<BannerEntry> carousel_entries(const LiveOpsServices& services = {});
  // Marks the event seen and records "event_viewed"; a pass opened from a
  // screen opens the pass screen (null is returned), anything else the
  // event's dialog (its dim layer is returned).
  static rt::Control* open_event(rt::Node* parent, const QJsonObject& event, const LiveOpsServices& services = {});
  static constexpr const char* OFFLINE_LINE = "O progresso só conta em partidas online (o servidor valida).";
};

}  // namespace zbk
