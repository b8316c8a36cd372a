#pragma once
// The two kinds of square in the profile's avatar grid, both drawn by hand:
// a linked account's photo and an owned catalogue avatar. Each reads whether
// it is the chosen one from the settings when it draws, so one redraw of the
// grid shows a new choice; pressing one is the screen's business.
#include <QJsonObject>
#include <QMetaObject>
#include <QString>

#include "runtime/base_button.h"

namespace zbk {

class CosmeticsManager;
class Settings;

class AccountPhotoButton : public rt::BaseButton {
  Q_OBJECT

 public:
  static constexpr double SIDE = 96;

  // The photo is drawn from `cosmetics`; none while it is null.
  AccountPhotoButton(const QString& provider, const QString& spec, Settings* settings, CosmeticsManager* cosmetics);
  QString kind() const override { return QStringLiteral("AccountPhotoButton"); }

  QString provider;
  QString spec;
  // The photo is not "" and is the selected "skin_photo".
  bool selected() const;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  Settings* _settings;
  CosmeticsManager* _cosmetics;
};

class PublishedAvatarButton : public rt::BaseButton {
  Q_OBJECT

 public:
  static constexpr double SIDE = 96;

  PublishedAvatarButton(const QJsonObject& item, Settings* settings);
  QString kind() const override { return QStringLiteral("PublishedAvatarButton"); }

  QJsonObject item;
  QString item_id() const { return item.value(QStringLiteral("id")).toString(); }
  // "skin_avatar" is "remote:" and this item's id.
  bool selected() const;

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  Settings* _settings;
  QMetaObject::Connection _ready;
};

}  // namespace zbk
