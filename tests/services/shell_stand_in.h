#pragma once
// A shell with a stack of stand-in screens: a menu, or match screens whose
// sources are offline (a real match manager) or not (online, tutorial). It
// restores checkpoints the way the offline source does, into a new manager.
#include <QJsonObject>
#include <memory>
#include <vector>

#include "core/match_manager.h"
#include "services/app_shell.h"
#include "services/offline_match_source.h"
#include "services/training_recovery.h"

namespace zbk::test {

// A source that is not offline: an online match or the tutorial.
struct OtherSource : MatchSourceView {
  explicit OtherSource(QString m) : match_mode(std::move(m)) {}
  QString mode() const override { return match_mode; }
  bool is_offline() const override { return false; }
  QString match_mode;
};

struct OfflineSource : OfflineMatchSource {
  QString mode() const override { return QStringLiteral("training"); }
  MatchManager* match_manager() override { return manager.get(); }
  QString match_id() const override { return manager ? manager->match_id : QString(); }
  int local_arm() const override { return arm; }
  int difficulty() const override { return level; }
  bool hotseat() const override { return several; }
  int owner_arm() const override { return owner; }
  void leave() override {
    left += 1;
    if (recovery) recovery->clear();
  }

  std::unique_ptr<MatchManager> manager;
  int arm = 0;
  int level = 1;
  bool several = false;
  int owner = 0;
  int left = 0;
  TrainingRecovery* recovery = nullptr;
};

struct ShellStandIn : AppShell {
  void home() override {
    homes += 1;
    stack.clear();
  }
  void toast(const QString& text) override { toasts << text; }
  MatchSourceView* top_match_source() const override { return stack.empty() ? nullptr : stack.back(); }
  OfflineMatchSource* open_offline_match() const override {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if ((*it)->is_offline()) return static_cast<OfflineMatchSource*>(*it);
    return nullptr;
  }
  bool start_restored_match(const QJsonObject& checkpoint) override {
    auto source = std::make_unique<OfflineSource>();
    source->manager = std::make_unique<MatchManager>(nullptr, clock);
    if (!TrainingRecovery::restore_match(checkpoint, *source->manager, clock, &restore_error)) return false;
    source->arm = checkpoint.value("local_arm").toInt();
    source->level = checkpoint.value("difficulty").toInt();
    source->several = checkpoint.value("hotseat").toBool();
    source->owner = checkpoint.value("owner_arm").toInt(source->arm);
    stack.push_back(source.get());
    restored.push_back(std::move(source));
    return true;
  }

  // The screens, bottom first; the menu is the empty stack.
  std::vector<MatchSourceView*> stack;
  std::vector<std::unique_ptr<OfflineSource>> restored;
  const Clock* clock = nullptr;
  QString restore_error;
  int homes = 0;
  QStringList toasts;
};

}  // namespace zbk::test
