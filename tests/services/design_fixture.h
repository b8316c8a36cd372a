/*
 * Gives design tests small elements to hang in a tree and a real GameConfig to read overrides
 * from. The fake elements answer the design interfaces with values the test passes in or assigns,
 * so no real screen or view has to be built. Sketch hands its draw pass to a function from the
 * test, and DesignConfig puts the override text and the uniform switch into its configuration.
 */
#pragma once
// Small element trees for the design layer: stand-ins for the screens and views
// that implement the design interfaces, and a configuration holding a store.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "runtime/button.h"
#include "runtime/control.h"
#include "runtime/node_2d.h"
#include "runtime/scene_tree.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/visual_editor.h"

namespace zbk::testing {

class FakeScreen : public rt::Control, public ScreenElement {
 public:
  explicit FakeScreen(QString kind, Family family = Family::SCREEN) : _kind(std::move(kind)), _family(family) {}
  QString kind() const override { return _kind; }
  Family screen_family() const override { return _family; }
  QString active_category() const override { return category; }
  QString activity_kind() const override { return activity; }
  int match_players() const override { return players; }
  bool shows_loading() const override { return loading; }

  // Plain public fields, read afresh on each query, so a test can change the state of a screen
  // already in a tree.
  QString category;
  QString activity;
  int players = 0;
  bool loading = false;

 private:
  QString _kind;
  Family _family;
};

class FakePieceView : public rt::Node2D, public PieceElement {
 public:
  explicit FakePieceView(int id) : _id(id) {}
  QString kind() const override { return QStringLiteral("PieceView"); }
  int piece_id() const override { return _id; }

 private:
  int _id;
};

class FakePlayerCard : public rt::Control, public SeatElement {
 public:
  explicit FakePlayerCard(int arm) : _arm(arm) {}
  QString kind() const override { return QStringLiteral("PlayerCard"); }
  int seat_arm() const override { return _arm; }

 private:
  int _arm;
};

class FakeIconButton : public rt::Button {
 public:
  QString kind() const override { return QStringLiteral("IconButton"); }
};

// A custom-drawn element whose draw pass the test supplies.
class Sketch : public rt::Node2D {
 public:
  QString kind() const override { return QStringLiteral("Sketch"); }
  std::function<void(Sketch&, rt::Canvas&)> paint;

 protected:
  void draw(rt::Canvas& c) override {
    // An unset paint draws nothing; calling an empty std::function would throw.
    if (paint) paint(*this, c);
  }
};

// A configuration in a temporary folder, with the override store and the
// uniform switch set as a test asks.
class DesignConfig {
 public:
  explicit DesignConfig(bool preview = false) {
    GameConfigOptions o;
    o.folder = _dir.path();
    o.design_path = _dir.filePath("none.json");
    o.preview = preview;
    // Built in the body because _dir is declared after config and so is not ready in the
    // initialiser list when config is.
    config = std::make_unique<GameConfig>(o);
  }
  void set(const QJsonValue& overrides, bool uniform = false) {
    // A string goes through unchanged, so a test can store malformed text; an array or object is
    // serialised, and any other kind, null included, becomes an empty object.
    const QString text =
        overrides.isString()
            ? overrides.toString()
            : QString::fromUtf8(overrides.isArray()
                                    ? QJsonDocument(overrides.toArray()).toJson(QJsonDocument::Compact)
                                    : QJsonDocument(overrides.toObject()).toJson(QJsonDocument::Compact));
    // Both keys are written each time, so set() without the second argument turns uniform off
    // again.
    config->apply_override_set({{"design.elements.overrides", text}, {"design.system.uniform", uniform}}, "t", "t",
                               "test");
  }

  std::unique_ptr<GameConfig> config;

 private:
  QTemporaryDir _dir;
};

}  // namespace zbk::testing
