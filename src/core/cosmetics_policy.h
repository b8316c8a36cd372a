#pragma once
// Whether a built-in cosmetic (a piece, dice, board, frame, avatar, emoji or
// gift that ships with the program) may be listed and used, and which owned
// catalogue item stands in for it. The same rules run in the client and in the
// game server; each reads its own configuration and catalogue through Source,
// so nothing here is cached and every answer reflects the state of the moment.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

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
  // The policy word under which a built-in id needs a native control to be available.
  static constexpr const char* ADMIN_ONLY_POLICY = "ADMIN_ONLY_V1";

  explicit CosmeticsPolicy(const Source& source) : _source(source) {}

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

 private:
  const Source& _source;
};

}  // namespace zbk
