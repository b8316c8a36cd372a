/*
 * Checks the Portuguese texts and the mission-to-layer assignment that LiveOpsUI derives from
 * event JSON, through static calls that need no screen or server. Time goes in as an argument
 * measured from one fixed NOW, so results don't depend on the clock. Apart from the eligibility
 * checks, the tests walk tables of input and expected result, and print the failing case's JSON,
 * time or description. Expected texts are UTF-8 literals decoded with QString::fromUtf8 because
 * they hold accents and symbols.
 */
#include "ui/screens/liveops/live_ops_ui.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace zbk::test {
namespace {

// Epoch seconds as a double. The half-second offsets used below are still exact at this size, so
// the boundary cases don't suffer from rounding.
constexpr double NOW = 1700000000.0;

// The event started 100 s before NOW, so a negative argument down to -100 still gives an end after
// the start.
QJsonObject ending_in(double seconds) {
  return QJsonObject{{"id", "e"}, {"start_at", NOW - 100}, {"end_at", NOW + seconds}};
}

TEST(LiveOpsTexts, TimeLeftPicksDaysHoursOrMinutes) {
  struct Case {
    QJsonObject event;
    const char* text;
  };
  // Pins both sides of each unit change. Exactly 48 h still reads as hours and one second more
  // turns to days; 3601 s is "1 h" while 3600 s is "60 min". Days round down (5 days and 1 hour
  // gives 5), and any time left under a minute shows as 1 min rather than 0. An end that is
  // absent, zero or negative means no end, so the text is empty instead of "Terminado".
  const Case cases[] = {
      {ending_in(48 * 3600), "Termina em 48 h"},
      {ending_in(48 * 3600 + 1), "Termina em 2 dias"},
      {ending_in(5 * 86400 + 3600), "Termina em 5 dias"},
      {ending_in(3600 + 1), "Termina em 1 h"},
      {ending_in(3600), "Termina em 60 min"},
      {ending_in(30), "Termina em 1 min"},
      {ending_in(0.5), "Termina em 1 min"},
      {ending_in(0), "Terminado"},
      {ending_in(-10), "Terminado"},
      {QJsonObject{{"id", "e"}, {"start_at", NOW - 100}}, ""},
      {QJsonObject{{"id", "e"}, {"end_at", 0}}, ""},
      {QJsonObject{{"id", "e"}, {"end_at", -5}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LiveOpsUI::ends_in(c.event, NOW), QString::fromUtf8(c.text)) << QJsonDocument(c.event).toJson().data();
}

TEST(LiveOpsTexts, LaunchPhaseCountsDownThenRunsThenEnds) {
  // The launch runs for one day from NOW, so the cases can be written as offsets from its start
  // and end.
  const QJsonObject launch{
      {"id", "l"}, {"launch_event", true}, {"start_at", NOW}, {"end_at", NOW + 86400}, {"reward_multiplier", 1.5}};
  struct Case {
    double now;
    const char* text;
  };
  // Hours in the countdown don't roll over into days: 3 * 86400 s gives 72:00:00. Fractions of a
  // second are cut off, so half a second before the start reads 00:00:00. The start instant
  // already counts as active and the end instant as finished, so the active period is start <= now
  // < end.
  const Case cases[] = {
      {NOW - 3 * 86400, "Começa em 72:00:00"},
      {NOW - (2 * 3600 + 3 * 60 + 4), "Começa em 02:03:04"},
      {NOW - 0.5, "Começa em 00:00:00"},
      {NOW, "Evento ativo · 1.5× recompensa"},
      {NOW + 86399, "Evento ativo · 1.5× recompensa"},
      {NOW + 86400, "Evento terminou"},
      {NOW + 90000, "Evento terminou"},
  };
  for (const Case& c : cases) EXPECT_EQ(LiveOpsUI::event_phase(launch, c.now), QString::fromUtf8(c.text)) << c.now;

  // Without a multiplier the reward is plain; without an end a started event stays active.
  const QJsonObject plain{{"id", "p"}, {"start_at", NOW - 10}, {"end_at", NOW + 10}};
  // The multiplier is written with one decimal and a point even when it is whole, unlike the coin
  // amounts in the condition texts, which use a comma.
  EXPECT_EQ(LiveOpsUI::event_phase(plain, NOW), QString::fromUtf8("Evento ativo · 1.0× recompensa"));
  const QJsonObject endless{{"id", "n"}, {"start_at", NOW - 10}, {"reward_multiplier", 2}};
  // A million seconds is over eleven days after the start, well past the length of the launch
  // above, and the event still runs.
  EXPECT_EQ(LiveOpsUI::event_phase(endless, NOW + 1e6), QString::fromUtf8("Evento ativo · 2.0× recompensa"));
  // An end_at of 0 is treated like a missing one; read as a real timestamp it would make the event
  // long finished.
  EXPECT_EQ(LiveOpsUI::event_phase(QJsonObject{{"start_at", NOW - 10}, {"end_at", 0}}, NOW),
            QString::fromUtf8("Evento ativo · 1.0× recompensa"));
}

TEST(LiveOpsTexts, EveryConditionTypeWithItsPlaceholders) {
  struct Case {
    QJsonObject condition;
    const char* text;
  };
  // Covers defaults and fallbacks beside the plain texts. A missing position means 1, and
  // EVENT_POINTS ignores its target. Coin amounts are shortened from 1000 up with a decimal comma:
  // 2500 gives 2,5K and 1500000 gives 1,5M, while 999 stays as it is. An unknown type such as
  // KILLS shows its raw name and target, and a condition without a type gives an empty text.
  const Case cases[] = {
      {{{"type", "PLAY_MATCHES"}, {"target", 5}}, "Jogar 5 partidas online"},
      {{{"type", "FINISH_MATCHES"}, {"target", 3}}, "Terminar 3 partidas"},
      {{{"type", "PLACE_MATCHES"}, {"target", 2}, {"position", 2}}, "Terminar 2 partidas na posição 2"},
      {{{"type", "PLACE_MATCHES"}, {"target", 4}}, "Terminar 4 partidas na posição 1"},
      {{{"type", "PLAY_DAYS"}, {"target", 7}}, "Jogar em 7 dias diferentes"},
      {{{"type", "EVENT_POINTS"}, {"target", 9}}, "Concluir os outros objectivos do evento"},
      {{{"type", "MISSION_COMPLETED"}, {"target", 2}}, "Completar 2 vezes a missão anterior"},
      {{{"type", "WIN_MATCHES"}, {"target", 10}}, "Ganhar 10 partidas online"},
      {{{"type", "CAPTURES"}, {"target", 25}}, "Capturar 25 peças em partidas online"},
      {{{"type", "PLAY_STAKE_MATCHES"}, {"target", 3}, {"min_stake", 1000}},
       "Jogar 3 partidas com aposta de pelo menos 1K moedas"},
      {{{"type", "WIN_STAKE_MATCHES"}, {"target", 2}, {"min_stake", 2500}},
       "Ganhar 2 partidas com aposta de pelo menos 2,5K moedas"},
      {{{"type", "EARN_COINS"}, {"target", 1500000}}, "Ganhar 1,5M moedas de lucro nas apostas"},
      {{{"type", "EARN_COINS"}, {"target", 999}}, "Ganhar 999 moedas de lucro nas apostas"},
      {{{"type", "WATCH_ADS"}, {"target", 3}}, "Ver 3 vídeos até ao fim"},
      // A target left out counts once, as the server counts it.
      {{{"type", "WIN_MATCHES"}}, "Ganhar 1 partidas online"},
      {{{"type", "KILLS"}, {"target", 5}}, "KILLS 5"},
      {{{"target", 5}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LiveOpsUI::condition_text(c.condition), QString::fromUtf8(c.text))
        << QJsonDocument(c.condition).toJson().data();
  // The table above uses twelve known types, KILLS not being one of them. A type added to
  // CONDITIONS fails here until this count is raised, a reminder to add its text case too.
  EXPECT_EQ(LiveOpsUI::CONDITIONS.size(), 12);
}

TEST(LiveOpsTexts, EligibilityListsThePartsPresentInOrder) {
  // The parts are given in another order than the expected text. Key order in the JSON object must
  // not decide the output: sorted by name, max_level would come before min_level.
  const QJsonObject all{
      {"eligibility", QJsonObject{{"new_days", 14}, {"min_matches", 20}, {"max_level", 30}, {"min_level", 5}}}};
  EXPECT_EQ(LiveOpsUI::eligibility_text(all),
            QString::fromUtf8("Nível mínimo: 5 · Nível máximo: 30 · Pelo menos 20 partidas concluídas · "
                              "Contas com menos de 14 dias"));
  EXPECT_EQ(LiveOpsUI::eligibility_text(QJsonObject{{"eligibility", QJsonObject{{"min_matches", 3}}}}),
            QString::fromUtf8("Pelo menos 3 partidas concluídas"));
  // An empty eligibility object and an absent one both give an empty text, with no stray
  // separator.
  EXPECT_EQ(LiveOpsUI::eligibility_text(QJsonObject{{"eligibility", QJsonObject{}}}), "");
  EXPECT_EQ(LiveOpsUI::eligibility_text(QJsonObject{}), "");
}

// An event of `type` with missions "a", "b", "c" (those in `inactive` switched
// off) and layers given as their places ("-" for none).
QJsonObject with_layers(const QStringList& places, const QString& type = "CAMPAIGN", const QStringList& inactive = {}) {
  // The missions are always a, b, c in this order, which fixes what a layer's position refers to.
  QJsonArray missions;
  for (const char* id : {"a", "b", "c"}) {
    QJsonObject m{{"id", id}};
    if (inactive.contains(id)) m.insert("active", false);
    missions.append(m);
  }
  QJsonArray layers;
  for (int i = 0; i < places.size(); ++i) {
    // The image id carries the layer's index, so a test can tell from the returned object which
    // layer a mission received.
    QJsonObject layer{{"image", QJsonObject{{"id", QString("img%1").arg(i)}}}};
    if (places[i] != "-") layer.insert("place", places[i]);
    layers.append(layer);
  }
  QJsonObject e{{"id", "ev"}, {"missions", missions}, {"visuals", QJsonObject{{"layers", layers}}}};
  // An empty type leaves the key out altogether, which is how the absent-type case is built.
  if (!type.isEmpty()) e.insert("event_type", type);
  return e;
}

TEST(LiveOpsLayers, MissionLayersFollowPlacesThenPositionsThenTheFreeList) {
  using Map = QHash<QString, int>;
  struct Case {
    const char* what;
    QJsonObject event;
    Map expected;  // mission -> layer position
  };
  // Valid places are settled before unplaced layers are dealt out. In {"-", "a", "-"} layer 1
  // claims a first; layer 0 would take a by position, finds it taken and gets b, the first free
  // mission; layer 2 gets c. Positions count active missions only: with b inactive the list is a,
  // c, so layer 1 goes to c. A layer whose place names no active mission is not dealt out again.
  const Case cases[] = {
      {"unplaced layers go by position", with_layers({"-", "-", "-"}), Map{{"a", 0}, {"b", 1}, {"c", 2}}},
      {"a place wins over the position", with_layers({"c", "-"}), Map{{"c", 0}, {"b", 1}}},
      {"a later place replaces an earlier one", with_layers({"b", "b"}), Map{{"b", 1}}},
      {"a taken mission sends the layer to the first free one", with_layers({"-", "a", "-"}),
       Map{{"a", 1}, {"b", 0}, {"c", 2}}},
      {"dropped when the free list is empty", with_layers({"a", "-", "b", "c"}), Map{{"a", 0}, {"b", 2}, {"c", 3}}},
      {"positions beyond the missions stay with the art", with_layers({"a", "b", "c", "-", "-"}),
       Map{{"a", 0}, {"b", 1}, {"c", 2}}},
      {"taken by position, then moved on", with_layers({"b", "-", "-"}), Map{{"b", 0}, {"a", 1}, {"c", 2}}},
      {"a place naming no active mission belongs to none", with_layers({"zz", "-"}), Map{{"b", 1}}},
      {"inactive missions take no layer", with_layers({"b", "-"}, "CAMPAIGN", {"b"}), Map{{"c", 1}}},
      {"SIMPLE events have none", with_layers({"a", "-"}, "SIMPLE"), Map{}},
      {"an absent type is SIMPLE", with_layers({"a", "-"}, ""), Map{}},
      {"no active mission, none", with_layers({"a", "-"}, "CAMPAIGN", {"a", "b", "c"}), Map{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LiveOpsUI::mission_layer_positions(c.event), c.expected) << c.what;
    // mission_layers must agree with the positions checked above. The size comparison catches
    // extra missions, which the loop would miss because it visits only the expected ones.
    const QHash<QString, QJsonObject> layers = LiveOpsUI::mission_layers(c.event);
    EXPECT_EQ(layers.size(), c.expected.size()) << c.what;
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
      EXPECT_EQ(layers.value(it.key()).value("image").toObject().value("id").toString(),
                QString("img%1").arg(it.value()))
          << c.what << " " << it.key().toStdString();
  }
}

}  // namespace
}  // namespace zbk::test
