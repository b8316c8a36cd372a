/*
 * Turns the JSON records of live-ops events into the Portuguese texts the player reads, and paints
 * the picture layers of their art. The texts depend only on the record and a time; the overloads
 * that take services just supply the server's time. mission_layer_positions decides which layer
 * decorates which mission, and mission_layers looks up the layers at those positions. Positions
 * count in the order of layers_of, the same numbering draw_layers uses for its skip set when given
 * that array.
 */
#include "ui/screens/liveops/live_ops_ui.h"

#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/wrapped_pen.h"
#include "protocol/keys.h"
#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "services/remote_content.h"

namespace zbk {

namespace {

// A condition record names its kind with the same key as a message.
const QString K_TYPE = protocol::field::TYPE;
const QString K_TARGET = QStringLiteral("target");
const QString K_START = QStringLiteral("start_at");
const QString K_END = QStringLiteral("end_at");
const QString K_PLACE = QStringLiteral("place");
const QString K_ID = QStringLiteral("id");

// Whole seconds, so 1.5 h left never reads as 2 h.
int64_t whole(double seconds) {
  return static_cast<int64_t>(std::floor(seconds));
}

// The event's active missions in order ("active" true when absent).
QList<QString> active_missions(const QJsonObject& event) {
  // Places in this list are not places in the event's array: with A inactive before B and C, B
  // comes first. An entry without an id is dropped as well, since nothing could refer to it.
  QList<QString> out;
  for (const QJsonValue& v : json::arr(event, QStringLiteral("missions"))) {
    const QJsonObject m = v.toObject();
    if (!json::boolean(m, QStringLiteral("active"), true)) continue;
    const QString id = json::str(m, K_ID);
    if (!id.isEmpty()) out.append(id);
  }
  return out;
}

}  // namespace

// condition_text fills the placeholders. Both %d and {target} stand for the target, %d as a plain
// number and {target} formatted as coins are. A text need not use any, as EVENT_POINTS shows.
const QHash<QString, QString> LiveOpsUI::CONDITIONS = {
    {QStringLiteral("PLAY_MATCHES"), QStringLiteral("Jogar %d partidas online")},
    {QStringLiteral("FINISH_MATCHES"), QStringLiteral("Terminar %d partidas")},
    {QStringLiteral("PLACE_MATCHES"), QStringLiteral("Terminar %d partidas na posição {position}")},
    {QStringLiteral("PLAY_DAYS"), QStringLiteral("Jogar em %d dias diferentes")},
    {QStringLiteral("EVENT_POINTS"), QStringLiteral("Concluir os outros objectivos do evento")},
    {QStringLiteral("MISSION_COMPLETED"), QStringLiteral("Completar %d vezes a missão anterior")},
    {QStringLiteral("WIN_MATCHES"), QStringLiteral("Ganhar %d partidas online")},
    {QStringLiteral("CAPTURES"), QStringLiteral("Capturar %d peças em partidas online")},
    {QStringLiteral("PLAY_STAKE_MATCHES"), QStringLiteral("Jogar %d partidas com aposta de pelo menos {stake} moedas")},
    {QStringLiteral("WIN_STAKE_MATCHES"), QStringLiteral("Ganhar %d partidas com aposta de pelo menos {stake} moedas")},
    {QStringLiteral("EARN_COINS"), QStringLiteral("Ganhar {target} moedas de lucro nas apostas")},
    {QStringLiteral("WATCH_ADS"), QStringLiteral("Ver {target} vídeos até ao fim")},
};

// ---------------------------------------------------------------- texts

QString LiveOpsUI::condition_text(const QJsonObject& condition) {
  const QString type = json::str(condition, K_TYPE);
  if (type.isEmpty()) return QString();
  // A type missing from the table still gives a readable line: type X with target 3 becomes "X 3".
  QString text = CONDITIONS.value(type, type + QStringLiteral(" %d"));
  // A target the back end left out counts as 1, as the server counts it.
  const int64_t target = json::i64(condition, K_TARGET, 1);
  text.replace(QStringLiteral("{position}"), QString::number(json::i64(condition, QStringLiteral("position"), 1)));
  text.replace(QStringLiteral("{stake}"),
               EconomyRulesConfig::format_coins(json::i64(condition, QStringLiteral("min_stake"))));
  text.replace(QStringLiteral("{target}"), EconomyRulesConfig::format_coins(target));
  text.replace(QStringLiteral("%d"), QString::number(target));
  return text;
}

// The start second already counts as active and the end second as over. An end of 0 or less means
// the event has no end.
QString LiveOpsUI::event_phase(const QJsonObject& event, double now) {
  const double start = json::real(event, K_START);
  const double end = json::real(event, K_END);
  if (now < start) {
    const int64_t s = whole(start - now);
    // With 3725.9 s to go this shows 01:02:05. Hours are not folded into days, so 100 hours read
    // as 100:00:00. The casts make the arguments match %lld where int64_t is another type.
    return QString::asprintf("Começa em %02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
  }
  if (end > 0 && now >= end) return QStringLiteral("Evento terminou");
  const double multiplier = json::real(event, QStringLiteral("reward_multiplier"), 1.0);
  return QString::asprintf("Evento ativo · %.1f× recompensa", multiplier);
}

QString LiveOpsUI::event_phase(const QJsonObject& event, const LiveOpsServices& services) {
  return event_phase(event, services.server_now());
}

QString LiveOpsUI::ends_in(const QJsonObject& event, double now) {
  const double end = json::real(event, K_END);
  if (end <= 0) return QString();
  const double left = end - now;
  if (left <= 0) return QStringLiteral("Terminado");
  // The limits are strict: exactly 172800 s left reads as 48 h and one second more as 2 days;
  // exactly 3600 s reads as 60 min.
  if (left > 172800) return QStringLiteral("Termina em %1 dias").arg(whole(left / 86400));
  if (left > 3600) return QStringLiteral("Termina em %1 h").arg(whole(left / 3600));
  // The last minute would round down to 0, so it is held at 1 until the event ends.
  return QStringLiteral("Termina em %1 min").arg(std::max<int64_t>(1, whole(left / 60)));
}

QString LiveOpsUI::ends_in(const QJsonObject& event, const LiveOpsServices& services) {
  return ends_in(event, services.server_now());
}

QString LiveOpsUI::eligibility_text(const QJsonObject& event) {
  const QJsonObject e = json::obj(event, QStringLiteral("eligibility"));
  const std::pair<const char*, const char*> parts[] = {
      {"min_level", "Nível mínimo: %1"},
      {"max_level", "Nível máximo: %1"},
      {"min_matches", "Pelo menos %1 partidas concluídas"},
      {"new_days", "Contas com menos de %1 dias"},
  };
  QStringList out;
  for (const auto& [key, text] : parts) {
    const QString k = QLatin1String(key);
    // Only an absent or null limit is left out; a 0 is printed. With min_level 5 and new_days 7
    // the result is "Nível mínimo: 5 · Contas com menos de 7 dias".
    if (!e.contains(k) || e.value(k).isNull()) continue;
    out << QString::fromUtf8(text).arg(json::i64(e, k));
  }
  return out.join(QStringLiteral(" · "));
}

// ---------------------------------------------------------------- layers

QJsonArray LiveOpsUI::layers_of(const QJsonObject& event) {
  return json::arr(json::obj(event, QStringLiteral("visuals")), QStringLiteral("layers"));
}

// Layers are painted in array order, later ones on top. The animations are functions of t alone,
// in seconds, so the caller has to redraw with a growing t for them to move.
void LiveOpsUI::draw_layers(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonArray& layers, const QRectF& area,
                            double t, const QSet<int>& skip, RemoteContent* content) {
  if (!content) content = RemoteContent::instance();
  if (!content || area.isEmpty()) return;
  ui::WrappedPen pen(element, canvas, false);
  const double side = std::min(area.width(), area.height());
  for (int i = 0; i < layers.size(); ++i) {
    if (skip.contains(i)) continue;
    const QJsonObject layer = layers.at(i).toObject();
    const QJsonObject ref = json::obj(layer, QStringLiteral("image"));
    if (json::str(ref, K_ID).isEmpty()) continue;
    // A picture still on its way is left out this frame; it redraws on arrival.
    const rt::Texture texture = content->get_or_fetch(ref, QStringLiteral("UI_IMAGE")).texture;
    // Also keeps the division by the longer side below from meeting a zero.
    if (texture.is_null() || texture.width() <= 0 || texture.height() <= 0) continue;
    const QString animation = json::str(layer, QStringLiteral("animation"), QStringLiteral("NONE"));
    QPointF centre(area.left() + area.width() * json::real(layer, QStringLiteral("x"), 0.5),
                   area.top() + area.height() * json::real(layer, QStringLiteral("y"), 0.5));
    // The scale sets the picture's longer side as a share of the area's shorter one. In a 400 x
    // 200 area 0.35 gives 70, so a 200 x 100 picture is drawn 70 x 35 with its proportions kept.
    double longest = json::real(layer, QStringLiteral("scale"), 0.35) * side;
    double turn = 0;
    if (animation == QLatin1String("FLOAT")) centre.ry() += 10 * std::sin(2 * t);
    if (animation == QLatin1String("PULSE")) longest *= 1 + 0.07 * std::sin(3 * t);
    if (animation == QLatin1String("ROTATE")) turn = 0.4 * t;
    const double k = longest / std::max(texture.width(), texture.height());
    const QSizeF drawn(texture.width() * k, texture.height() * k);
    const QRectF source(QPointF(0, 0), QSizeF(texture.size()));
    // The exact comparison holds because turn is 0 unless ROTATE sets it; at t = 0 a rotating
    // layer takes this simpler path too.
    if (turn == 0) {
      pen.image_region(texture.image(), QRectF(centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), source);
      continue;
    }
    // A turning layer is drawn in its own frame around its centre.
    const QTransform before = canvas.transform();
    QTransform own;
    own.translate(centre.x(), centre.y());
    own.rotateRadians(turn);
    // A point is first turned about the origin, then moved to the centre, then taken through the
    // transform that was in force. That is why the picture is drawn around (0, 0), and why the old
    // transform must come back before the next layer.
    canvas.set_transform_matrix(own * before);
    canvas.draw_texture_rect_region(texture.image(), QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn),
                                    source);
    canvas.set_transform_matrix(before);
  }
}

// Gives each mission at most one layer and uses no layer twice. Take missions A, B, C with layer 0
// placed on C and layers 1 and 2 unplaced: C gets 0, then layer 1 takes B by position, and layer
// 2, finding C taken, goes to A, the first still bare.
QHash<QString, int> LiveOpsUI::mission_layer_positions(const QJsonObject& event) {
  QHash<QString, int> out;
  // 1. Simple events and events without active missions decorate no card.
  if (json::str(event, QStringLiteral("event_type"), QStringLiteral("SIMPLE")) == QLatin1String("SIMPLE")) return out;
  const QList<QString> missions = active_missions(event);
  if (missions.isEmpty()) return out;
  const QJsonArray layers = layers_of(event);
  // 2. Placed layers go to their mission; a later one replaces an earlier one.
  for (int i = 0; i < layers.size(); ++i) {
    const QString place = json::str(layers.at(i).toObject(), K_PLACE);
    if (!place.isEmpty() && missions.contains(place)) out.insert(place, i);
  }
  // 3. Missions still bare, in mission order.
  QList<QString> free;
  for (const QString& id : missions)
    if (!out.contains(id)) free.append(id);
  // 4. Unplaced layers by position: their own mission, else the first bare one.
  for (int i = 0; i < layers.size() && i < missions.size(); ++i) {
    // This also passes over a layer placed on an unknown or inactive mission, which step 2 did not
    // assign; such a layer decorates no card. The loop ends with the missions, so an unplaced
    // layer beyond their number gets none either, even if one is bare.
    if (!json::str(layers.at(i).toObject(), K_PLACE).isEmpty()) continue;
    QString target = missions.at(i);
    if (out.contains(target)) {
      if (free.isEmpty()) continue;  // nowhere left: the layer stays with the event's art
      target = free.first();
    }
    out.insert(target, i);
    // Keeps the list equal to the missions without a layer; otherwise a later fallback could
    // replace the layer just set.
    free.removeAll(target);
  }
  return out;
}

QHash<QString, QJsonObject> LiveOpsUI::mission_layers(const QJsonObject& event) {
  const QJsonArray layers = layers_of(event);
  QHash<QString, QJsonObject> out;
  const QHash<QString, int> positions = mission_layer_positions(event);
  // The positions were taken from this same event's layers, so each index is within the array.
  for (auto it = positions.begin(); it != positions.end(); ++it) out.insert(it.key(), layers.at(it.value()).toObject());
  return out;
}

}  // namespace zbk
