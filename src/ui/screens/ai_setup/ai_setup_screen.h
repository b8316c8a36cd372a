#pragma once
// The set-up of matches played without the server and without stakes: a
// choice between training against computer players and a match of several
// people sharing the device, then the face of the one chosen. It remembers
// the last choices in the settings and starts the match through the shell.
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "kit/screen.h"

namespace zbk {

namespace rt {
class BoxContainer;
}
class App;
class Settings;

class AISetupScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr int MAX_NAME = 14;

  AISetupScreen();
  QString kind() const override { return QStringLiteral("AISetupScreen"); }
  QString screen_key() const override { return QStringLiteral("ai"); }
  QJsonObject carried_fields() const override;
  // The fields an opener hands over: kind, players, pieces, world_loop,
  // difficulty, preserve_setup.
  void take_fields(const QJsonObject& fields);

  QString setup_kind;  // "" (choice), "ai" or "friends"
  int players = 2;     // 22: four players in two teams
  int pieces = 4;
  bool world_loop = true;
  int difficulty = 1;
  bool preserve_setup = false;
  std::array<QString, 4> names;  // typed, by arm

  // The arms of a same-device match of `count` players.
  static std::vector<int> friend_arms(int count);
  // The names to play with: trimmed, cut, empty ones numbered, repeats made unique.
  static QStringList clean_names(const QStringList& typed);

  // "JOGAR" of each face.
  void start_ai();
  void start_friends();

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _build_choice();
  void _build_ai();
  void _build_friends();
  void _rebuild_names();
  void _add_play_button();
  void _remember(const QString& mode, const QJsonObject& kept);
  Settings* _settings() const;
  App* _app() const;
  QPointer<rt::BoxContainer> _names_box;
  bool _built = false;
};

}  // namespace zbk
