#pragma once
// The voice chat of one table: the players of a private online match, or of a
// private room's lobby, talk over their own connection to the voice relay of
// the web back end. The microphone is cut into 40 ms frames of 640 samples at
// 16 kHz, one byte a sample on a logarithmic curve, sent as base64 in JSON;
// up to three other speakers are played. Screens draw from the public fields
// and redraw on `changed`.
//
// It is a child of its screen and works in its per-frame step: the relay
// connection is polled, the capture drained and the speakers fed there. The
// microphone goes off when the connection is lost, the app goes to the
// background and the object ends.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "net/mic_permission.h"
#include "net/voice_capture.h"
#include "net/voice_transport.h"
#include "runtime/node.h"
#include "services/audio_stream.h"
#include "services/build_info.h"

namespace zbk {

class AudioMixer;
class GameConfig;
class Settings;
namespace rt {
class AppLifecycle;
}

// Null pointers take the process-wide service or the desktop form.
struct TableVoiceOptions {
  const GameConfig* config = nullptr;
  std::function<QString()> content_url;  // the config's content_url() when empty
  Settings* settings = nullptr;
  AudioMixer* mixer = nullptr;                  // the sound pool's
  VoiceTransportFactory* transports = nullptr;  // the process-wide one
  VoiceCapture* capture = nullptr;              // the default input into the mixer
  MicPermission* permission = nullptr;          // none needed
  std::optional<BuildInfo> build;               // BuildInfo::current()
  // An iPhone's iOS major version; 0 on every other platform.
  int ios_major = 0;
  rt::AppLifecycle* lifecycle = nullptr;
};

class TableVoice : public rt::Node {
  Q_OBJECT

 public:
  static constexpr const char* CODEC = "zbk-log8-16k";
  static constexpr int RATE = 16000;
  static constexpr int FRAME = 640;

  static constexpr double READY_TIMEOUT_S = 12.0;
  static constexpr double RETRY_DELAY_S = 2.0;
  static constexpr int TABLE_RETRIES = 2;
  static constexpr int ROOM_RETRIES = 6;
  static constexpr double PING_EVERY_S = 10.0;
  static constexpr double PERMISSION_WAIT_S = 20.0;
  static constexpr double BACKLOG_S = 0.16;
  static constexpr double QUIET_LEVEL = 0.003;
  static constexpr qint64 CONGESTED_BYTES = 4096;
  static constexpr int MAX_SPEAKERS = 3;
  static constexpr double PLAYBACK_S = 0.2;
  static constexpr double MIN_ROOM_S = 0.08;
  static constexpr const char* PLAYBACK_BUS = "Master";
  static constexpr const char* ANDROID_PERMISSION = "android.permission.RECORD_AUDIO";
  static constexpr const char* IOS_PERMISSION = "ios.permission.RECORD_AUDIO";

  using Options = TableVoiceOptions;
  explicit TableVoice(Options options = {});
  ~TableVoice() override;
  QString kind() const override { return QStringLiteral("TableVoice"); }

  // Public state, read by the screens.
  QString match_id;
  bool mic_on = false;
  bool listening = true;
  bool voice_ready = false;
  QString status = QStringLiteral("Voz desligada");
  QJsonArray members;  // the relay's last roster: {"player_id", ...}

  // Joins the channel `id` (a match id or "room:<code>") with a fresh retry count.
  void connect_table(const QString& id);
  void toggle_mic();
  void toggle_listening();

  static uint8_t encode_sample(double x);
  static double decode_sample(uint8_t b);

  // One other player being heard.
  struct Speaker {
    std::shared_ptr<AudioStream> buffer;  // 16 kHz, 0.2 s
    uint64_t voice = 0;                   // the mixer's handle, 0 without a mixer
    int last_seq = -1;
    double gain_db = 0.0;
    int restarts = 0;
  };
  // For tests and tools.
  const QHash<QString, Speaker>& speakers() const { return _speakers; }
  bool has_connection() const { return _conn != nullptr; }
  int retries() const { return _retries; }
  int64_t last_seq_sent() const { return _seq; }
  bool awaiting_permission() const { return _awaiting; }

 signals:
  void changed();

 protected:
  void process(double dt) override;

 private:
  void _set_status(const QString& text);
  void _open(const QString& id);
  void _drop_connection();
  void _connection_lost();
  void _send(const QJsonObject& msg);
  void _handle(const QByteArray& frame);
  void _play(const QJsonObject& msg);
  void _remove_speaker(const QString& id);
  bool _is_member(const QString& id) const;
  void _start_mic();
  void _mic_off();
  void _encode();
  int _retry_limit() const;

  Options _options;
  BuildInfo _build;
  std::unique_ptr<VoiceCapture> _own_capture;
  std::unique_ptr<MicPermission> _own_permission;
  VoiceTransportFactory* _transports;
  VoiceCapture* _capture;
  MicPermission* _permission;

  std::unique_ptr<VoiceTransport> _conn;
  bool _join_sent = false;
  bool _became_ready = false;  // on this connection
  double _attempt_s = 0.0;
  double _ping_s = 0.0;
  int _retries = 0;

  bool _awaiting = false;
  double _wait_s = 0.0;
  QString _permission_name;

  QHash<QString, Speaker> _speakers;

  QByteArray _frame;
  double _phase = 0.0;
  double _sum = 0.0;
  int _count = 0;
  double _level = 0.0;
  int64_t _seq = 0;
  std::vector<float> _scratch;
};

}  // namespace zbk
