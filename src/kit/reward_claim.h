#pragma once
// Claiming entries of the reward inbox, for every screen: the pulsing claim
// button, the claim request with its 12 s time-out and its failure toasts,
// the held coin and gem balance while the won coins and gems fly into the
// balance fields, the item box, the inbox list with its cards and expiry
// texts, a count badge for a button, a sparkle frame for cards, and the gold
// look all reward controls share.
//
// Process-wide statics over one state (`busy`, the held balance). The server
// decides: the client asks for a claim by entry id and shows the answer. The
// held balance is written back into the settings at the connection's profile
// step (`keep_shown_balance`), so no balance display jumps before the coins land.
#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QRandomGenerator>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "kit/icon_button.h"
#include "runtime/style_box_flat.h"

namespace zbk {
class AudioManager;
class AppShell;
class Clock;
class CosmeticsManager;
class PlayerConnection;
class RemoteContent;
class Settings;
class ShownBalance;
}  // namespace zbk

namespace zbk::rt {
class BoxContainer;
class Control;
class Node;
class PanelContainer;
}  // namespace zbk::rt

namespace zbk::ui {

class RewardBadge;
class RewardFlyLayer;
class RewardItemBox;
class RewardItemStage;
class RewardSparkles;

// What the claims run on. Every null service is taken from the process-wide
// one; the connection stays null (offline, no app root) unless given.
struct RewardClaimServices {
  PlayerConnection* connection = nullptr;  // the server, and through it the app shell
  Settings* settings = nullptr;            // "coins", "gems", the effects quality
  RemoteContent* content = nullptr;        // the inbox and the catalogue
  AudioManager* audio = nullptr;           // sounds
  CosmeticsManager* cosmetics = nullptr;   // "USAR" equips through it
  const Clock* clock = nullptr;            // the device clock of the expiry texts; the system's when null
  // The flying bits' random offsets: seeded, so a scene or test replays a flight.
  std::shared_ptr<QRandomGenerator> random;
};

class RewardClaim {
 public:
  RewardClaim() = delete;

  static constexpr QColor GOLD{0xf5, 0xc2, 0x42};
  static constexpr QColor GEM{0x7f, 0xe3, 0xff};
  static constexpr QColor GOLD_INK{0x2a, 0x16, 0x00};
  static constexpr QColor USE_GREEN{0x2f, 0xae, 0x5f};
  static constexpr QColor XP_GREEN{0x9c, 0xf5, 0x8a};
  static constexpr double TIMEOUT_S = 12.0;
  static constexpr int FLY_DEPTH = 4090;
  static constexpr int ITEM_DEPTH = 3900;

  static constexpr const char* OFFLINE = "Liga-te à internet para recolher o prémio.";
  static constexpr const char* ALREADY = "Este prémio já foi recolhido.";
  static constexpr const char* FAILED = "Não foi possível recolher agora. Tenta outra vez.";
  static constexpr const char* NO_ANSWER = "Sem resposta do servidor. Tenta outra vez.";
  static constexpr const char* ALL_DONE = "Já recolheste tudo! ✓";
  static constexpr const char* LIST_HINT = "Toca em RECOLHER em cada prémio. Ficam guardados até à data indicada.";

  // Catalogue category -> the cosmetic slot that wears it.
  static const QHash<QString, QString>& SLOTS();

  using Filter = std::function<bool(const QJsonObject& entry)>;
  using Types = QList<QString>;

  // ---- services ----
  static void install(RewardClaimServices services);
  static const RewardClaimServices& services();
  // The object the connection calls at its profile step.
  static ShownBalance* shown_balance();

  // ---- state ----
  // Reward ids whose claim is in flight.
  static bool is_busy(const QString& id);
  static QStringList busy_ids();
  // The held display balance {"coins", "gems"}; empty when none is held.
  static QJsonObject held_balance();
  // Forgets every claim and the hold (tests, a rebuilt app).
  static void reset();

  // ---- the gold look ----
  // Gold fill at 22 %, a 3 px gold border, a gold glow at 45 % of 10 px.
  static std::shared_ptr<rt::StyleBoxFlat> gold_box(double radius = 18);
  // A kit button tagged "reward_button": radius 18, a border of the colour
  // lightened by 60 %, a 4 px raised bottom edge (1 px pressed), a glow of
  // the colour at 45 %, text and icon in the ink.
  static std::unique_ptr<IconButton> gold_button(const QString& text, int height = 58, int font_size = 24,
                                                 const QString& icon = QStringLiteral("star"),
                                                 const QColor& color = GOLD, const QColor& ink = GOLD_INK);
  // The pulsing claim button of one entry; hides itself once the entry
  // leaves the inbox.
  static std::unique_ptr<IconButton> button(const QJsonObject& entry, const QString& text = QStringLiteral("RECOLHER"));
  // Lays a sparkle layer over the whole card.
  static RewardSparkles* sparkle(rt::Control* card);

  // ---- the claim ----
  static AppShell* app_root();
  // Begins a claim; `pressed` (optional) is where the coins fly from.
  static void start(const QJsonObject& entry, rt::Control* pressed = nullptr);
  // Coins and gems of a claim answer fly from `origin` (app root coordinates).
  static void fly(const QJsonObject& answer, QPointF origin);
  // Where that currency ("coin" or "gem") lands, in app root coordinates.
  static QPointF target(const QString& kind);
  // Re-applies the held balance to the settings data, without a signal.
  static void keep_shown_balance();

  // ---- the inbox ----
  static rt::Control* open_list(rt::Node* parent, const QString& title, Filter filter = {});
  static std::unique_ptr<rt::PanelContainer> entry_card(const QJsonObject& entry);
  static QString expires_text(const QJsonObject& entry);
  // Pure form of the expiry text: `left` seconds to the deadline.
  static QString expires_text_for(double left);
  static QJsonArray entries_for(const QString& group);
  static QJsonObject entry_by_id(const QString& id);

  using Badge = RewardBadge;
  using FlyLayer = RewardFlyLayer;
  using Sparkles = RewardSparkles;
  using ItemBox = RewardItemBox;
  using Stage = RewardItemStage;

  // ---- inner steps (the item box and tests reach them) ----
  using Success = std::function<void(const QJsonObject& answer)>;
  using Failure = std::function<void()>;
  static void _send(const QJsonObject& entry, Success success, Failure failure = {});
  static void _finish_balance();
  // Writes the held values into the settings and emits the change.
  static void _land(const QString& kind, qint64 amount);
  static void _toast(const QString& text, const QColor& color);
  static void _sound(const QString& name, double pitch = 1.0, double volume = 1.0);
  static double _random(double lo, double hi);
  static double _now_unix();
};

}  // namespace zbk::ui
