#pragma once
// The player's cosmetics as the drawing code asks about them: which skin each
// slot wears and the textures of photos, catalogue avatars and frames.
//
// This is the lookup face only. With no catalogue behind it every answer is
// "nothing owned, no texture": portraits fall back to the built-in avatars and
// no frame. Textures are held here (and by the content service), never by the
// callers, who ask again on every draw. Main thread only.
//
// The built-in skins (BuiltinSkins) answer the skin records: the classic
// board, the six drawn pawn styles and the classic dice. An id it cannot show
// gives the classic record, as no catalogue item can stand in yet.
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "services/builtin_skins.h"
#include "services/equipped_skins.h"

namespace zbk {

class Settings;

struct CosmeticsManagerOptions {
  Settings* settings = nullptr;  // the process-wide store when null
};

class CosmeticsManager : public QObject, public EquippedSkins {
  Q_OBJECT

 public:
  static constexpr const char* REMOTE_PREFIX = "remote:";
  static constexpr auto PLAYER_COLORS = BuiltinSkins::PLAYER_COLORS;
  static constexpr auto PLAYER_NAMES = BuiltinSkins::PLAYER_NAMES;

  // PLAYER_COLORS at arm mod 4.
  static QColor color_of(int arm) { return BuiltinSkins::color_of(arm); }

  using Options = CosmeticsManagerOptions;

  explicit CosmeticsManager(Options options = {}, QObject* parent = nullptr);
  ~CosmeticsManager() override;

  // Skins.
  // The equipped skin id of every slot, from the settings "skin_<slot>";
  // piece, dice and board wear "classic" when nothing else is set; empty slots
  // are left out, and the map is cleaned by the skin-slot rules.
  QJsonObject my_skins() const override;
  // "remote:" + the first owned catalogue item of the slot tagged as basic;
  // without one, "" for "frame", "sounds" and "avatar", "classic" otherwise.
  virtual QString basic_id(const QString& slot) const;

  // Skin records the views draw: of the equipped id ("skin_board",
  // "skin_dice"; "classic" by default), or of any id.
  virtual QJsonObject board_skin() const;
  virtual QJsonObject board_skin_by_id(const QString& id, bool need_owned = true) const;
  virtual QJsonObject piece_skin_by_id(const QString& id, bool need_owned = true) const;
  virtual QJsonObject dice_skin() const;
  virtual QJsonObject dice_skin_by_id(const QString& id, bool need_owned = true) const;

  // The sound that the equipped sound pack gives for an effect name: a sound
  // file, "" for none. No pack can be equipped yet, so always none.
  virtual QString sound_override(const QString& name) const;

  // Equips an id in a slot. Only the photo slot so far: an account photo
  // (as the web back end gives it, "" for none) becomes the profile picture.
  virtual void select(const QString& slot, const QString& id);
  // Sends the player's profile to the game server after a change the server
  // must know of; nothing until one is set.
  void set_profile_sender(std::function<void()> send) { _send_profile = std::move(send); }

  // Textures; a null image is "none" (not owned, unknown, or still downloading).
  // The texture of a profile photo reference.
  virtual QImage photo_texture(const QString& spec);
  // The main picture of a catalogue avatar ("remote:" + id).
  virtual QImage avatar_texture_of(const QString& id);
  // Whether a catalogue avatar's picture covers the whole frame (512 px or wider).
  virtual bool avatar_full_canvas(const QString& id) const;
  // A built-in frame's picture or a catalogue frame's main picture.
  virtual QImage frame_texture_of(const QString& id);
  // A catalogue frame's drawing scale: its asset width / 512, at least 1; 1
  // for any other id.
  virtual double frame_canvas_scale(const QString& id) const;
  // The packaged picture of a built-in frame that is listed and available.
  virtual QImage native_frame(const QString& id);
  // The built-in frame ids in catalogue order.
  virtual QStringList NATIVE_FRAMES() const;

  // Whether the built-in item `id` of `slot` ("emoji", "gift" or a skin slot)
  // may be shown: not when its "content.native.<slot>.<id>" flag is off, nor
  // under "collections.owned_only" unless it is "classic" or listed in
  // "collections.default_items" as "<slot>:<id>".
  virtual bool native_visible(const QString& slot, const QString& id) const;

  static CosmeticsManager* instance();
  static void set_instance(CosmeticsManager* manager);

 signals:
  // After any change that may alter the resolved skins.
  void skins_changed();

 protected:
  // The equipped id of a slot, "classic" when none.
  QString equipped(const char* slot) const;

  Settings* settings() const;

 private:
  Options _options;
  std::function<void()> _send_profile;
};

}  // namespace zbk
