#pragma once
// The shop's pressable pieces: an item tile (name, preview, price well) and a
// kit card (art, contents, badge, price and footer). Both carry the name they
// draw, so the inspector and the shell's control lookup find them by it.
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "runtime/base_button.h"
#include "services/design_subjects.h"

namespace zbk {
class RemoteContent;
}

namespace zbk::ui {

class ShopTile : public rt::BaseButton, public CaptionElement {
  Q_OBJECT

 public:
  static constexpr double MIN_WIDTH = 180;
  static constexpr double MIN_HEIGHT = 242;
  static constexpr int NAME_SIZE = 22;
  static constexpr int NAME_MIN_SIZE = 12;

  ShopTile(const QJsonObject& item, RemoteContent* content);
  QString kind() const override { return QStringLiteral("ShopTile"); }
  QString caption_text() const override { return name_text(); }

  QJsonObject item;
  QString price_line;  // what the price well reads
  QPointer<RemoteContent> content;

  QString name_text() const;
  // The name's font size: 22, one less while wider than `width` less 20, never below 12.
  static int name_size(const QString& text, double width);

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  QMetaObject::Connection _ready;
  QMetaObject::Connection _inventory;
};

class BundleCard : public rt::BaseButton, public CaptionElement {
  Q_OBJECT

 public:
  static constexpr double FULL_HEIGHT = 250;
  static constexpr double COMPACT_HEIGHT = 230;
  static constexpr double SEEN_AFTER_S = 0.6;
  static constexpr int MAX_LINES = 4;

  BundleCard(const QJsonObject& event, bool compact, RemoteContent* content);
  QString kind() const override { return QStringLiteral("BundleCard"); }
  QString caption_text() const override { return name_text(); }

  QJsonObject event;
  bool compact = false;
  QString price_line;   // the price of a full card
  QString footer_line;  // the time left and the limit of a full card
  QPointer<RemoteContent> content;
  // Called once the card has been seen long enough.
  std::function<void(const QJsonObject&)> on_seen;
  double visible_s = 0;
  bool seen_marked = false;

  QString name_text() const;
  // The content lines ("• name", "• %s moedas", "• %s gemas"), at most four.
  static QStringList lines_of(const QJsonObject& event);

  void process(double dt) override;

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  bool _visible_in_scroll() const;
  QMetaObject::Connection _ready;
  double _clock = 0;
};

}  // namespace zbk::ui
