/*
 * Builds the setup pages for offline play and starts the match from them. One screen class serves
 * three pages, picked by setup_kind: a choice between two modes, the options against the AI, and
 * the options for friends on one phone. The page is built once, on first entry, from fields that
 * were either handed over or read from the settings. The controls write straight back into those
 * fields, and the play button stores them, reports the mode and calls the app. A player count of
 * 22 stands for two teams of two throughout and becomes 4 plus a team flag only when arms are
 * chosen or a match starts.
 */
#include "ui/screens/ai_setup/ai_setup_screen.h"

#include <QJsonArray>
#include <QSet>

#include "core/text_util.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/event_tracker.h"
#include "services/settings.h"
#include "ui/screens/ai_setup/image_mode_button.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;

// Anything that is not a JSON number, including a numeric string such as "4", gives the fallback.
// Fractions are cut off.
int as_int(const QJsonValue& v, int fallback) {
  return v.isDouble() ? static_cast<int>(v.toDouble()) : fallback;
}

// A coloured dot for a seat's name row.
class SeatDot : public rt::Control {
 public:
  explicit SeatDot(const QColor& c) : _c(c) {
    set_custom_minimum_size(QSizeF(28, 28));
    set_size_flags_vertical(SIZE_SHRINK_CENTER);
    set_mouse_filter(MouseFilter::IGNORE);
  }

 protected:
  // The circle is centred in the fixed 28 × 28 minimum size, with a margin of 3 around its radius
  // of 11.
  void draw(rt::Canvas& canvas) override { canvas.draw_circle(QPointF(14, 14), 11, _c, true, -1, true); }

 private:
  QColor _c;
};

}  // namespace

AISetupScreen::AISetupScreen() {
  set_name(QStringLiteral("AISetupScreen"));
  design_role = QStringLiteral("menu");
}

// Returns the board arms in use, which index both the names and the seat colours. Two players take
// arms 0 and 2, not 0 and 1, and three leave arm 3 free. Any other count takes all four.
std::vector<int> AISetupScreen::friend_arms(int count) {
  if (count == 2) return {0, 2};
  if (count == 3) return {0, 1, 2};
  return {0, 1, 2, 3};
}

// Gives each seat a name that is not empty, not over the limit and unlike the others, keeping the
// order of the input. Earlier seats win: "Ana", "Ana 2", "Ana" becomes "Ana", "Ana 2", "Ana 3",
// because the third finds both "Ana" and "Ana 2" taken.
QStringList AISetupScreen::clean_names(const QStringList& typed) {
  QStringList out;
  QSet<QString> taken;
  for (int i = 0; i < typed.size(); ++i) {
    // Trimming comes first, so leading spaces do not use up the length and a name made of spaces
    // counts as empty. An empty second entry becomes "Jogador 2", the same text its field shows as
    // placeholder.
    QString name = text::left(typed[i].trimmed(), MAX_NAME);
    if (name.isEmpty()) name = QStringLiteral("Jogador %1").arg(i + 1);
    if (taken.contains(name)) {
      // Two characters are given up for the space and one digit, so the numbered name still fits
      // the limit. With at most four seats the number stays in single digits.
      const QString stem = text::left(name, MAX_NAME - 2);
      for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(stem).arg(n);
        if (!taken.contains(candidate)) {
          name = candidate;
          break;
        }
      }
    }
    taken.insert(name);
    out << name;
  }
  return out;
}

// Always sends preserve_setup as true, so a screen that takes these fields keeps them and does not
// load the stored settings over them. Typed names are not part of the set.
QJsonObject AISetupScreen::carried_fields() const {
  return {{"kind", setup_kind},       {"players", players},       {"pieces", pieces},
          {"world_loop", world_loop}, {"difficulty", difficulty}, {"preserve_setup", true}};
}

// Each field falls back to its current value, so an object with only "kind" changes nothing else.
// It has to run before the first enter_tree to shape the page: nothing here rebuilds controls that
// already exist.
void AISetupScreen::take_fields(const QJsonObject& f) {
  setup_kind = f.value("kind").toString(setup_kind);
  players = as_int(f.value("players"), players);
  pieces = as_int(f.value("pieces"), pieces);
  world_loop = f.value("world_loop").toBool(world_loop);
  difficulty = as_int(f.value("difficulty"), difficulty);
  preserve_setup = f.value("preserve_setup").toBool(preserve_setup);
}

Settings* AISetupScreen::_settings() const {
  return resolved_services().settings;
}

App* AISetupScreen::_app() const {
  // Null when the host is absent or is not an App, so each caller checks the result before using
  // it.
  return dynamic_cast<App*>(app);
}

void AISetupScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Entering the tree again keeps the existing controls and the choices made in them; a second
  // build would add the page twice.
  if (_built) return;
  _built = true;
  _build();
}

void AISetupScreen::_build() {
  if (setup_kind == QLatin1String("ai")) {
    _build_ai();
  } else if (setup_kind == QLatin1String("friends")) {
    _build_friends();
  } else {
    // An empty or unknown kind also lands on the choice page.
    _build_choice();
  }
}

void AISetupScreen::_build_choice() {
  build_frame(QStringLiteral("TREINO"));
  body->add_child(
      UIKit::label(QStringLiteral("Sem internet e sem apostas · não conta para o ranking"), 22, UIKit::MUTED));
  auto row = UIKit::hbox(18);
  struct Face {
    const char* picture;
    const char* caption;
    const char* tooltip;
    const char* kind;
  };
  for (const Face& f : {Face{":/assets/art/modes/mode_friends.png", "No mesmo telemóvel", "Mesa de Amigos", "friends"},
                        Face{":/assets/art/modes/mode_training_ai.png", "Tu contra a IA", "Modo Treino", "ai"}}) {
    auto column = UIKit::vbox(8);
    column->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    auto card = std::make_unique<ImageModeButton>(QImage(QString::fromLatin1(f.picture)));
    card->set_tooltip_text(QString::fromUtf8(f.tooltip));
    card->set_custom_minimum_size(QSizeF(0, 360));
    card->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    const QString kind_of = QString::fromLatin1(f.kind);
    // The kind is captured by value because the table entry is gone once the loop ends, long
    // before a press.
    connect(card.get(), &rt::BaseButton::pressed, this, [this, kind_of] {
      AudioManager::click();
      if (app) app->open_screen(QStringLiteral("ai"), {{"kind", kind_of}});
    });
    column->add_child(std::move(card));
    column->add_child(UIKit::label(QString::fromUtf8(f.caption), 24, UIKit::TEXT));
    row->add_child(std::move(column));
  }
  body->add_child(std::move(row));
  auto hint = UIKit::label(
      QStringLiteral("Com amigos: escrevem os nomes e passam o telemóvel. Os dados vão para o canto de quem joga."), 22,
      UIKit::MUTED);
  hint->set_autowrap(true);
  body->add_child(std::move(hint));
}

void AISetupScreen::_build_ai() {
  build_frame(QStringLiteral("TREINO COM IA"));
  // Stored choices are loaded only when none were carried over. The argument to each toInt or
  // toBool is the default used when the setting is absent or has another type.
  if (!preserve_setup) {
    if (const Settings* s = _settings()) {
      players = s->get_value(QStringLiteral("last_ai_players")).toInt(2);
      pieces = s->get_value(QStringLiteral("last_pieces")).toInt(4);
      world_loop = s->get_value(QStringLiteral("last_world_loop")).toBool(true);
      difficulty = s->get_value(QStringLiteral("ai_difficulty")).toInt(1);
    }
  }
  // Checked after loading so that it covers stored and carried values alike. A count of 3, valid
  // on the friends page, falls back to 2 here because this page has no such option.
  if (players != 2 && players != 4 && players != 22) players = 2;
  auto panel = UIKit::panel();
  auto note = UIKit::label(
      QStringLiteral("MODO TREINO · contra a IA, sem apostas\nNão conta para o ranking, pontos ou recompensas."), 22);
  note->set_autowrap(true);
  panel->add_child(std::move(note));
  body->add_child(std::move(panel));
  section(QStringLiteral("JOGADORES"));
  // The captions and the values are matched by position, so the two lists must keep the same order
  // and length.
  body->add_child(
      UIKit::segmented({QStringLiteral("2 jogadores"), QStringLiteral("4 jogadores"), QStringLiteral("2 × 2 equipas")},
                       {2, 4, 22}, players, [this](const QVariant& v) { players = v.toInt(); }));
  section(QStringLiteral("PEÇAS"));
  body->add_child(UIKit::segmented({QStringLiteral("4 peças"), QStringLiteral("3 peças")}, {4, 3}, pieces,
                                   [this](const QVariant& v) { pieces = v.toInt(); }));
  section(QStringLiteral("GIRAR O MUNDO"));
  body->add_child(UIKit::segmented({QStringLiteral("ON"), QStringLiteral("OFF")}, {true, false}, world_loop,
                                   [this](const QVariant& v) { world_loop = v.toBool(); }));
  section(QStringLiteral("DIFICULDADE"));
  body->add_child(UIKit::segmented({QStringLiteral("Fácil"), QStringLiteral("Normal"), QStringLiteral("Difícil")},
                                   {0, 1, 2}, difficulty, [this](const QVariant& v) { difficulty = v.toInt(); }));
  auto bots = UIKit::label(QStringLiteral("Os bots são sempre identificados com BOT. Não manipulam os dados."), 20,
                           UIKit::MUTED);
  bots->set_autowrap(true);
  body->add_child(std::move(bots));
  _add_play_button();
}

void AISetupScreen::_build_friends() {
  build_frame(QStringLiteral("JOGAR COM AMIGOS"));
  const Settings* s = _settings();
  if (!preserve_setup && s) {
    players = s->get_value(QStringLiteral("last_friend_players")).toInt(2);
    pieces = s->get_value(QStringLiteral("last_pieces")).toInt(4);
    world_loop = s->get_value(QStringLiteral("last_world_loop")).toBool(true);
  }
  // Three players are allowed here, unlike on the AI page.
  if (players != 2 && players != 3 && players != 4 && players != 22) players = 2;
  // Typed names survive a rebuild; otherwise the stored ones, the nickname first.
  const bool typed = std::any_of(names.begin(), names.end(), [](const QString& n) { return !n.isEmpty(); });
  // Runs even when preserve_setup is on, because the carried fields hold no names.
  if (!typed && s) {
    const QJsonArray stored = s->get_value(QStringLiteral("last_friend_names")).toArray();
    for (int i = 0; i < 4; ++i) {
      // The nickname fills arm 0 only if the stored list has no entry there, as on a first visit;
      // a stored blank stays blank. The other arms start empty.
      QString n = i < stored.size() ? stored[i].toString()
                  : i == 0          ? s->get_value(QStringLiteral("nickname")).toString().trimmed()
                                    : QString();
      names[i] = text::left(n, MAX_NAME);
    }
  }
  auto panel = UIKit::panel();
  auto note = UIKit::label(
      QStringLiteral("No mesmo telemóvel, sem internet · sem apostas\nOs dados vão para o canto de quem joga."), 22);
  note->set_autowrap(true);
  panel->add_child(std::move(note));
  body->add_child(std::move(panel));
  section(QStringLiteral("JOGADORES"));
  body->add_child(
      UIKit::segmented({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("2 × 2 equipas")},
                       {2, 3, 4, 22}, players, [this](const QVariant& v) {
                         // The count must be written before the rows are rebuilt, since the
                         // rebuild reads it to decide which arms to show.
                         players = v.toInt();
                         _rebuild_names();
                       }));
  section(QStringLiteral("NOMES"));
  // The box has to exist before the call below, which returns at once without it.
  _names_box = body->add_child(UIKit::vbox(10));
  _rebuild_names();
  section(QStringLiteral("PEÇAS"));
  body->add_child(UIKit::segmented({QStringLiteral("4 peças"), QStringLiteral("3 peças")}, {4, 3}, pieces,
                                   [this](const QVariant& v) { pieces = v.toInt(); }));
  section(QStringLiteral("GIRAR O MUNDO"));
  body->add_child(UIKit::segmented({QStringLiteral("ON"), QStringLiteral("OFF")}, {true, false}, world_loop,
                                   [this](const QVariant& v) { world_loop = v.toBool(); }));
  _add_play_button();
}

// Replaces all name rows after a change of player count. Typed text is not lost with the old
// fields, because each edit has already been copied into names.
void AISetupScreen::_rebuild_names() {
  if (!_names_box) return;
  for (rt::Node* c : _names_box->children()) c->queue_free();
  const bool teams = players == 22;
  const std::vector<int> arms = friend_arms(teams ? 4 : players);
  int row_number = 0;
  for (int arm : arms) {
    ++row_number;
    auto row = UIKit::hbox(12);
    row->add_child(std::make_unique<SeatDot>(CosmeticsManager::color_of(arm)));
    auto field = std::make_unique<rt::LineEdit>();
    field->set_max_length(MAX_NAME);
    field->set_placeholder(QStringLiteral("Jogador %1").arg(row_number));
    field->set_text(names[arm]);
    field->set_custom_minimum_size(QSizeF(0, 64));
    field->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // Text is kept by arm, not by row. With two players the second row edits names[2]; after a
    // switch to three players the same text appears in the third row, and it is hidden but kept
    // whenever its arm is not in use.
    connect(field.get(), &rt::TextInput::text_changed, this, [this, arm](const QString& t) { names[arm] = t; });
    row->add_child(std::move(field));
    // Arms 0 and 2 form team 1, arms 1 and 3 team 2, so partners are never neighbours in the list.
    if (teams) row->add_child(UIKit::label(QStringLiteral("Equipa %1").arg(1 + arm % 2), 22, UIKit::MUTED));
    _names_box->add_child(std::move(row));
  }
}

void AISetupScreen::_add_play_button() {
  auto play = UIKit::button(QStringLiteral("JOGAR"), UIKit::GOLD, 92, 32, QStringLiteral("play"));
  connect(play.get(), &rt::BaseButton::pressed, this, [this] {
    // The kind is read at the moment of the press, not when the button is built.
    if (setup_kind == QLatin1String("friends")) {
      start_friends();
    } else {
      start_ai();
    }
  });
  body->add_child(std::move(play));
}

// The choices are kept for the next visit, and analytics hears which mode was picked.
void AISetupScreen::_remember(const QString& mode, const QJsonObject& kept) {
  if (Settings* s = _settings()) {
    // The caller passes the keys that belong to its mode, while pieces and world loop are shared,
    // so a choice made on one page shows up on the other. Saving comes last to include them all.
    // Analytics is reported even when there are no settings.
    for (auto it = kept.begin(); it != kept.end(); ++it) s->set_value(it.key(), it.value());
    s->set_value(QStringLiteral("last_pieces"), pieces);
    s->set_value(QStringLiteral("last_world_loop"), world_loop);
    s->save_settings();
  }
  App* a = _app();
  if (a && a->analytics()) {
    a->analytics()->track(QStringLiteral("mode_selected"),
                          {{"mode", mode}, {"players", players}, {"pieces", pieces}, {"world_loop", world_loop}});
  }
}

void AISetupScreen::start_ai() {
  // Stores the raw count, so 22 brings the team option back on the next visit, while the app
  // receives 4 and the team flag.
  _remember(QStringLiteral("ai"), {{"last_ai_players", players}, {"ai_difficulty", difficulty}});
  const bool teams = players == 22;
  if (App* a = _app()) a->start_training(teams ? 4 : players, pieces, world_loop, difficulty, true, teams);
}

void AISetupScreen::start_friends() {
  const bool teams = players == 22;
  QStringList typed;
  // Collects the names in arm order, which is also the order of the rows, so the default numbers
  // match the placeholders.
  for (int arm : friend_arms(teams ? 4 : players)) typed << names[arm];
  const QStringList cleaned = clean_names(typed);
  QJsonArray all;
  // All four arms are stored, trimmed but without default names or numbering, so blanks stay blank
  // and unused arms keep their text. With "Ana" on arm 0, "Rui" on the unused arm 1 and arm 2
  // empty, the settings get "Ana", "Rui" and two blanks, and a two-player match gets "Ana" and
  // "Jogador 2".
  for (const QString& n : names) all.append(n.trimmed());
  _remember(QStringLiteral("friends"), {{"last_friend_players", players}, {"last_friend_names", all}});
  App* a = _app();
  if (a) a->start_friends(cleaned, pieces, world_loop, teams);
}

}  // namespace zbk
