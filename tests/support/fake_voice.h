/*
 * Each successful open() on the factory makes one line record, shared between the factory's
 * `lines` and the transport it returns. The test changes the record and the voice code sees it
 * through the transport; what the transport sends or does lands in the same record. The capture
 * stands apart: feed() appends samples to a buffer that read() drains from the front. The
 * permission only looks names up in a list and notes what was requested.
 */
#pragma once
// Scripted stand-ins for the table voice's seams: a relay line the test opens,
// feeds and closes; a microphone that hands over whatever the test puts in
// (or refuses to start); a permission the test grants when it likes.
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "net/mic_permission.h"
#include "net/voice_capture.h"
#include "net/voice_transport.h"

namespace zbk::test {

struct FakeVoiceLine {
  QUrl url;
  VoiceTransport::State state = VoiceTransport::State::CONNECTING;
  QList<QByteArray> incoming;
  QList<QJsonObject> sent;
  qint64 queued = 0;  // what bytes_to_write() answers
  int pings = 0;
  bool alive = true;  // false once the voice dropped it

  void open() { state = VoiceTransport::State::OPEN; }
  void push(const QJsonObject& msg) { incoming.append(QJsonDocument(msg).toJson(QJsonDocument::Compact)); }
  void push_raw(const QByteArray& frame) { incoming.append(frame); }
  void close() { state = VoiceTransport::State::CLOSED; }
  QList<QJsonObject> of_type(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& m : sent)
      if (m.value(QStringLiteral("type")).toString() == type) out << m;
    return out;
  }
};

class FakeVoiceTransport final : public VoiceTransport {
 public:
  explicit FakeVoiceTransport(std::shared_ptr<FakeVoiceLine> line) : _line(std::move(line)) {}
  // The factory's list still holds the record, so a test can read `alive` and `sent` after the
  // transport is gone.
  ~FakeVoiceTransport() override { _line->alive = false; }
  State state() const override { return _line->state; }
  // On a line that isn't OPEN nothing is recorded; text that isn't a JSON object is kept as an
  // empty one.
  bool send_text(const QByteArray& utf8) override {
    if (_line->state != State::OPEN) return false;
    _line->sent.append(QJsonDocument::fromJson(utf8).object());
    return true;
  }
  // The swap empties the queue, so a frame is handed over once, whatever the line's state.
  QList<QByteArray> take_frames() override {
    QList<QByteArray> out;
    out.swap(_line->incoming);
    return out;
  }
  qint64 bytes_to_write() const override { return _line->queued; }
  void ping() override { _line->pings += 1; }
  void close() override { _line->state = State::CLOSED; }

 private:
  std::shared_ptr<FakeVoiceLine> _line;
};

class FakeVoiceFactory final : public VoiceTransportFactory {
 public:
  std::unique_ptr<VoiceTransport> open(const QUrl& url) override {
    if (refuse) return nullptr;
    auto line = std::make_shared<FakeVoiceLine>();
    line->url = url;
    if (open_at_once) line->open();
    lines.push_back(line);
    return std::make_unique<FakeVoiceTransport>(line);
  }
  // Needs an earlier successful open(): a refused one adds no line.
  FakeVoiceLine& last() { return *lines.back(); }
  bool refuse = false;
  bool open_at_once = true;
  std::vector<std::shared_ptr<FakeVoiceLine>> lines;
};

class FakeVoiceCapture final : public VoiceCapture {
 public:
  explicit FakeVoiceCapture(int sample_rate = 48000) : _rate(sample_rate) {}
  bool start() override {
    // Failed starts count too. Samples fed before the start stay readable.
    starts += 1;
    running = !fail;
    return running;
  }
  void stop() override {
    running = false;
    _buf.clear();
  }
  int rate() const override { return _rate; }
  // In frames of two floats: 960 floats are 480 frames.
  int available() const override { return static_cast<int>(_buf.size() / 2); }
  // `out` needs room for two floats per frame returned.
  int read(float* out, int max_frames) override {
    const int n = std::min(max_frames, available());
    std::copy(_buf.begin(), _buf.begin() + 2 * n, out);
    _buf.erase(_buf.begin(), _buf.begin() + 2 * n);
    return n;
  }
  void clear() override { _buf.clear(); }

  // `seconds` of a sine of `amplitude` at `hz` (0: silence), both channels, continuing its phase.
  void feed(double seconds, double amplitude, double hz = 440.0) {
    // At 48000 Hz, 0.02 seconds give 960 frames, so 1920 floats.
    const int n = static_cast<int>(std::lround(seconds * _rate));
    for (int i = 0; i < n; ++i, ++_t) {
      const auto v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * _t / _rate));
      _buf.push_back(v);
      _buf.push_back(v);
    }
  }

  bool fail = false;
  bool running = false;
  int starts = 0;

 private:
  int _rate;
  // Frames generated so far; stop() and clear() leave it, so the next feed at the same `hz` joins
  // without a jump.
  int64_t _t = 0;
  std::vector<float> _buf;
};

class FakeMicPermission final : public MicPermission {
 public:
  bool granted(const QString& name) const override { return grants.contains(name); }
  // Grants nothing by itself: granted() changes only when the test edits `grants`.
  void request(const QString& name) override { requests << name; }
  QStringList grants;
  QStringList requests;
};

}  // namespace zbk::test
