#pragma once
// Whether a built-in cosmetic (a piece, dice, board, frame, avatar, emoji or
// gift that ships with the program) may be listed and used, and which owned
// catalogue item stands in for it. The same rules run in the client and in the
// game server; each reads its own configuration and catalogue through Source,
// so nothing here is cached and every answer reflects the state of the moment.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

namespace zbk {

class CosmeticsPolicy {
 public:
  // What the policy reads. The client reads its remote configuration and content
  // catalogue; the server its settings and the synchronised catalogue.
  class Source {
   public:
    virtual ~Source() = default;
    // Nothing built-in is available until a trusted catalogue has been applied.
    virtual bool catalog_trusted() const = 0;
    virtual QString catalog_policy() const = 0;
    // "<category>:<id>" -> control record; its "state" may be "VISIBLE", "HIDDEN" or "DELETED".
    virtual QJsonObject native_controls() const = 0;
    // The configuration keys "collections.owned_only", "collections.default_items",
    // "content.native.<slot>.<id>" and "flags.show_remote_content".
    virtual bool config_flag(const QString& key, bool def) const = 0;
    virtual QString config_text(const QString& key, const QString& def) const = 0;
    // Catalogue items of the category, in catalogue order.
    virtual QJsonArray items_of(const QString& category) const = 0;
    virtual bool is_owned(const QString& item_id) const = 0;
  };

  static constexpr const char* REMOTE_PREFIX = "remote:";
  static constexpr const char* CLASSIC = "classic";
  // Slot -> catalogue category. "emoji" and "gift" are not listed: only availability knows them.
  static constexpr std::array<std::pair<const char*, const char*>, 6> SLOT_CATEGORY{{{"piece", "PIECE_SKIN"},
                                                                                     {"dice", "DICE_SKIN"},
                                                                                     {"board", "BOARD_SKIN"},
                                                                                     {"avatar", "AVATAR"},
                                                                                     {"frame", "PROFILE_FRAME"},
                                                                                     {"sounds", "SOUND_PACK"}}};
  // The slots whose built-in items a catalogue item may replace.
  static constexpr std::array<std::pair<const char*, const char*>, 4> NATIVE_SLOTS{
      {{"piece", "PIECE_SKIN"}, {"dice", "DICE_SKIN"}, {"board", "BOARD_SKIN"}, {"sounds", "SOUND_PACK"}}};
  // The policy word under which a built-in id needs a native control to be available.
  static constexpr const char* ADMIN_ONLY_POLICY = "ADMIN_ONLY_V1";

  explicit CosmeticsPolicy(const Source& source) : _source(source) {}

  // The built-in ids of a slot in table order ("classic" first for piece, dice and board).
  void set_native_ids(const QString& slot, const QStringList& ids) { _native_ids[slot] = ids; }
  QStringList native_ids(const QString& slot) const { return _native_ids.value(slot); }

  // The catalogue category of a slot ("dice" -> "DICE_SKIN"); "" for a slot without one.
  // "emoji" and "gift" are not listed here: only availability knows their categories.
  static QString slot_category(const QString& slot);
  // The slots whose built-in items a catalogue item may replace (piece, dice, board, sounds).
  static bool native_slot(const QString& slot);

  // The built-in item may be listed and used.
  bool native_visible(const QString& slot, const QString& id) const;
  // Allowed by the catalogue and the configuration (ownership rules and replacements aside).
  bool native_available(const QString& slot, const QString& id) const;
  // The trimmed, non-empty entries of "collections.default_items".
  QStringList default_items() const;
  // The owned catalogue item that replaces the built-in id in this slot, {} when none.
  QJsonObject native_replacement(const QString& slot, const QString& id) const;
  // "remote:" + the first owned item of the slot's category tagged "collection:BASIC";
  // without one "" for frame, sounds and avatar, "classic" otherwise.
  QString basic_id(const QString& slot) const;
  // What an unusable equipped piece, dice or board id becomes.
  QString fallback_id(const QString& slot) const;
  // The id a built-in id is actually shown as.
  QString _native_redirect(const QString& slot, const QString& id) const;

 private:
  // The first owned item of the slot's category that passes `accept`, {} when none.
  template <typename Accept>
  QJsonObject _first_owned(const QString& slot, Accept accept) const;
  QString _first_available_native(const QString& slot, bool visible) const;

  const Source& _source;
  QHash<QString, QStringList> _native_ids;
};

}  // namespace zbk
