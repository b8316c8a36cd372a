#pragma once
// The hand-drawn pieces of the free and rewards pages: the hero of the next
// video prize, one tile per video prize of the day, and the summary card of
// a season pass (the whole card is its button).
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "runtime/base_button.h"
#include "runtime/control.h"
#include "ui/screens/liveops/live_ops_services.h"

namespace zbk {

class RemoteContent;

// The prize of the next video, or "VÊ E GANHA" once all are watched. It
// animates every frame while visible and ignores input.
class VideoHero : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 300;

  explicit VideoHero(RemoteContent* content = nullptr);
  QString kind() const override { return QStringLiteral("VideoHero"); }

  QJsonObject reward;  // {"coins", "gems", "item_id"}; empty when all are watched
  int number = 1;      // the video's number, from 1
  bool done_all = false;

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  QPointer<RemoteContent> _content;
  double _clock = 0;
};

// One video prize of the day: "done", "next" or "later". Only the next one
// animates; it ignores input.
class VideoTile : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 150;

  explicit VideoTile(RemoteContent* content = nullptr);
  QString kind() const override { return QStringLiteral("VideoTile"); }

  QJsonObject reward;
  int number = 1;
  QString state = QStringLiteral("later");

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  QPointer<RemoteContent> _content;
  double _clock = 0;
};

// A pass event's card: its title picture (else its name), the progress bar
// to the next tier, the time left and "IR!". More than 0.6 s in view in its
// scrolling list marks the pass seen, once.
class PassCard : public rt::BaseButton {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 210;
  static constexpr double SEEN_AFTER_S = 0.6;

  explicit PassCard(const QJsonObject& event = {}, const LiveOpsServices& services = {});
  QString kind() const override { return QStringLiteral("PassCard"); }

  QJsonObject event;
  double visible_s = 0;
  bool seen_marked = false;

  // Value, next step and target of a pass event's progress record.
  struct Progress {
    qint64 value = 0;
    qint64 next = 1;
    qint64 target = 1;
  };
  static Progress progress_of(const QJsonObject& event, const QJsonObject& record);

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  LiveOpsServices _services;
};

}  // namespace zbk
