#pragma once
// Rewarded videos: the flow of one video (a ticket from the game server, the
// video loaded and shown through the phone plugin, the ticket sent back once
// it was watched to the end, upon which the server grants the reward), the
// player's video status, and the per-video reward ladder the free-rewards
// screen shows.
//
// A flow always ends with finished(): also when the connection leaves the
// online state while the flow waits for the server, or a message to it cannot
// be sent, so a lost answer never leaves the flow busy for the rest of the run.
// One process-wide service of the client. Main loop only.
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace zbk {

class Clock;
class EventTracker;
class GameConfig;
class RemoteContent;
class ServerLink;
class ZbkLogin;

struct RewardedAdsOptions {
  const GameConfig* config = nullptr;  // the ad unit and the reward ladder
  ServerLink* link = nullptr;
  EventTracker* analytics = nullptr;
  std::function<QString()> player_id;       // "" before the first welcome
  ZbkLogin* plugin = nullptr;               // the phone plugin; the process-wide one when null
  const Clock* clock = nullptr;             // the status request's spacing; system clock when null
  std::function<void(const QString&)> log;  // one client log line; standard error when null
};

class RewardedAds : public QObject {
  Q_OBJECT

 public:
  using Options = RewardedAdsOptions;

  static constexpr const char* TEST_UNIT = "ca-app-pub-3940256099942544/5224354917";
  static constexpr int64_t STATUS_GAP_MS = 60000;
  static constexpr double RELOAD_AFTER_S = 2.0;

  static constexpr const char* CONSENT_TEXT = "Os vídeos precisam do teu consentimento de privacidade.";
  static constexpr const char* NO_VIDEOS_TEXT = "Não há vídeos disponíveis agora. Tenta mais tarde.";
  static constexpr const char* SHOW_FAILED_TEXT = "Não foi possível mostrar o vídeo. Tenta novamente.";
  static constexpr const char* CLOSED_EARLY_TEXT = "Vê o vídeo até ao fim para receberes a recompensa.";
  static constexpr const char* DAILY_LIMIT_TEXT = "Já viste todos os vídeos de hoje. Volta amanhã!";
  static constexpr const char* COOLDOWN_TEXT = "Espera %1 segundos antes do próximo vídeo.";
  static constexpr const char* DISABLED_TEXT = "Os vídeos estão desligados neste momento.";
  static constexpr const char* UNAVAILABLE_TEXT = "Vídeo indisponível.";
  static constexpr const char* REJECTED_TEXT = "A recompensa deste vídeo não foi aceite.";

  explicit RewardedAds(Options options, QObject* parent = nullptr);
  ~RewardedAds() override;

  static RewardedAds* instance() { return _instance; }
  static void set_instance(RewardedAds* service) { _instance = service; }

  // Readable state.
  QString sdk;  // "", "starting", "ok" or "blocked"
  bool enabled = false;
  int remaining = 0;
  int daily_cap = 0;
  int reward_coins = 0;
  bool busy = false;

  ZbkLogin* plugin() const { return _plugin; }
  QString ticket() const { return _ticket; }
  QString ad_unit() const;
  bool available() const;
  bool has_videos_left() const { return available() && remaining > 0; }

  void refresh();
  void ask_status();
  void watch();
  // The reward of each video of the day: {"coins", "gems", "item_id"}.
  QJsonArray video_rewards() const;
  // "+1 500 moedas e +2 gemas!"; item names from the process-wide catalogue.
  static QString prize_text(const QJsonObject& msg);
  static QString prize_text(const QJsonObject& msg, const RemoteContent* catalogue);

  // Once per frame, with real seconds: the one reload waits on it.
  void tick(double dt);
  // The connection's status (NetworkManager::Status as an integer).
  void connection_status(int status);

 signals:
  void changed();
  void finished(bool ok, const QString& message);

 private:
  enum class Wait { NONE, LIBRARY, TICKET, VIDEO, RESULT };

  void _log(const QString& line) const;
  bool _online() const;
  void _on_event(const QString& kind, const QString& value);
  void _on_message(const QJsonObject& msg);
  void _take_status(const QJsonObject& msg);
  void _start_on_server();
  void _fail(const QString& message);

  Options _options;
  ZbkLogin* _plugin = nullptr;
  QString _ticket;
  bool _rewarded = false;
  bool _reload_used = false;
  double _reload_in = -1.0;  // seconds to the reload; < 0 when none waits
  Wait _wait = Wait::NONE;
  int64_t _last_status_ms = 0;
  bool _status_asked = false;
  int _last_status = -1;

  static inline RewardedAds* _instance = nullptr;
};

}  // namespace zbk
