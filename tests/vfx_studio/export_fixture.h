#pragma once
// Effect exports written in a temporary `vfx_studio` folder for the studio's
// tests: JSON files, PNG images by QImage::save and WAV sounds by a small
// writer, plus the smallest valid export of each format to start from.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "services/audio_sound.h"
#include "services/ordered_json.h"

namespace zbk::testing {

using Json = ordered_json::Json;

class ExportFolder {
  QTemporaryDir _dir;  // first: the root lies in it

 public:
  ExportFolder() : root(_dir.filePath(QStringLiteral("vfx_studio"))) { QDir().mkpath(root); }

  QString path(const QString& relative) const { return QDir::cleanPath(root + QLatin1Char('/') + relative); }

  QString write_text(const QString& relative, const QByteArray& text) const {
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return p;
  }
  QString write(const QString& relative, const Json& j) const {
    return write_text(relative, QByteArray::fromStdString(j.dump(2)));
  }
  QString write_png(const QString& relative, int w, int h, const QColor& color = Qt::white) const {
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).path());
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    img.save(p, "PNG");
    return p;
  }
  // A second of a quiet 440 Hz tone, 16-bit mono.
  QString write_wav(const QString& relative, double seconds = 1.0) const {
    std::vector<float> samples(static_cast<size_t>(22050 * seconds));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * static_cast<float>(std::sin(i * 0.125));
    return write_text(relative, wav_bytes_16(samples, 1, 22050));
  }

  // A sheet of `frames` frames of w × h side by side, with one animation "main".
  static Json sheet(const QString& name, int frames = 3, double duration_ms = 100, int w = 16, int h = 16) {
    Json j = Json::object();
    j["format"] = "vfxstudio.spritesheet";
    j["formatVersion"] = 1;
    j["name"] = name.toStdString();
    j["texture"] = "sheet.png";
    j["frameSize"] = {{"width", w}, {"height", h}};
    j["pivot"] = {{"x", w / 2}, {"y", h / 2}};
    Json list = Json::array();
    Json playback = Json::array();
    for (int i = 0; i < frames; ++i) {
      list.push_back({{"index", i}, {"x", i * w}, {"y", 0}, {"width", w}, {"height", h}, {"durationMs", duration_ms}});
      playback.push_back(i);
    }
    j["frames"] = list;
    j["animations"] = Json::object();
    j["animations"]["main"] = {{"playback", playback}, {"loopMode", "once"}};
    return j;
  }
  // Particles with the given emitters.
  static Json particles(const QString& name, Json emitters = Json::array(), double duration_ms = 1000) {
    Json j = Json::object();
    j["format"] = "vfxstudio.particles";
    j["formatVersion"] = 1;
    j["name"] = name.toStdString();
    j["durationMs"] = duration_ms;
    j["canvas"] = Json::array({512, 512});
    j["emitters"] = std::move(emitters);
    return j;
  }

  QString root;
};

}  // namespace zbk::testing
