/*
 * Compares an asset file with its expected SHA-256, then decodes it as a sound or an image
 * according to its extension. An image reaches the result by one of two routes: a checked
 * 256-pixel copy on disk, or a full decode that is scaled and, when 256 is the size asked for,
 * saved as the copy for later. The copies are an optional cache, so a failure to read or write one
 * falls back on the original file. Failures of the asset itself end as a short error word in the
 * result.
 */
#include "services/asset_decode_job.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/json_util.h"

namespace zbk {

namespace {

QString sha256_hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The product is taken in 64 bits because two int sides can overflow 32. An empty or invalid size
// counts as too many, while 4096 x 4096 = 16777216 equals the limit and passes.
bool too_many_pixels(QSize s) {
  return s.width() <= 0 || s.height() <= 0 ||
         static_cast<int64_t>(s.width()) * static_cast<int64_t>(s.height()) > AssetDecodeJob::MAX_PIXELS;
}

}  // namespace

// Goes from the file's folder to its sibling: /data/remote/assets/x.png gives
// /data/remote/prepared. cleanPath() resolves the ".." in the text alone, so the folder need not
// exist yet.
QString AssetDecodeJob::prepared_folder(const QString& asset_path) {
  return QDir::cleanPath(QFileInfo(asset_path).absolutePath() + QStringLiteral("/../prepared"));
}

// An id "ab" gives "ab_256.webp" in the folder; its sidecar is that whole name with ".json" added.
QString AssetDecodeJob::prepared_path(const QString& folder, const QString& id) {
  return QDir(folder).filePath(id + QLatin1String(PREPARED_SUFFIX));
}

QSize AssetDecodeJob::png_header_size(const QByteArray& bytes) {
  if (bytes.size() < 24) return {};
  const auto be32 = [&bytes](int at) {
    // Read as unsigned, since a plain char may be signed and a byte of 0x80 would then widen to
    // 0xffffff80 and spoil the bits above it.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
  };
  // Sides beyond int range are as refused as a zero one.
  const uint32_t w = be32(16);
  const uint32_t h = be32(20);
  // Held at 2147483647, such a side is over MAX_PIXELS even beside a side of 1, so the pixel test
  // refuses it; a plain cast could turn it negative.
  const auto clamp = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, 0x7fffffffu)); };
  return QSize(clamp(w), clamp(h));
}

// One ratio scales both sides, so the proportions hold up to rounding: 1000 x 300 with a limit of
// 256 has the ratio 0.256 and becomes 256 x 77. A strip of 4000 x 2 would round to a height of 0,
// which is raised to 1. A limit of zero or less means no scaling.
QImage AssetDecodeJob::fit(const QImage& image, int max_dimension) {
  const int longest = std::max(image.width(), image.height());
  if (image.isNull() || max_dimension <= 0 || longest <= max_dimension) return image;
  const double ratio = static_cast<double>(max_dimension) / longest;
  const int w = std::max(1, static_cast<int>(std::lround(image.width() * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(image.height() * ratio)));
  return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A null image stands for any failed check, and the job then decodes the original. The caller's
// source_size is written only on success.
QImage AssetDecodeJob::read_prepared(const QString& folder, const QString& id, QSize* source_size) {
  const QString copy = prepared_path(folder, id);
  QByteArray side_bytes;
  QJsonObject side;
  if (!read_file(copy + QStringLiteral(".json"), &side_bytes) || !json::parse_object(side_bytes, &side)) return {};
  const QJsonArray size = side.value(QStringLiteral("source_size")).toArray();
  if (json::to_string(side.value(QStringLiteral("source"))) != id || !side.value(QStringLiteral("format")).isDouble() ||
      side.value(QStringLiteral("format")).toDouble() != 1.0 || size.size() != 2)
    return {};
  QFile f(copy);
  // The size is tested before readAll(), so an oversized file is not loaded into memory.
  if (!f.open(QIODevice::ReadOnly) || f.size() > PREPARED_MAX_BYTES) return {};
  const QByteArray bytes = f.readAll();
  if (sha256_hex(bytes) != json::to_string(side.value(QStringLiteral("hash")))) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, "webp");
  const QSize announced = reader.size();
  // The announced size is tested before read() decodes any pixels. A reader may announce none, so
  // the decoded image is measured again below.
  if (announced.isValid() && std::max(announced.width(), announced.height()) > PREPARED_EDGE) return {};
  const QImage image = reader.read();
  if (image.isNull() || std::max(image.width(), image.height()) > PREPARED_EDGE) return {};
  if (source_size) *source_size = QSize(json::to_int(size.at(0)), json::to_int(size.at(1)));
  return image;
}

// The bytes that were hashed are the same ones passed to the decoders, so a change to the file
// after the check has no effect on this run.
void AssetDecodeJob::run(const QString& path, const QString& ext, const QString& hash, int max_dimension) {
  _result = {};
  QByteArray bytes;
  // 1. Only a file that still matches its name is trusted.
  if (!read_file(path, &bytes) || bytes.isEmpty() || sha256_hex(bytes) != hash) {
    _result.error = QStringLiteral("hash");
    return;
  }
  if (ext == QLatin1String("png") || ext == QLatin1String("webp") || ext == QLatin1String("jpg")) {
    _image(bytes, path, ext, hash, max_dimension);
    return;
  }
  // 3. Sounds.
  if (ext == QLatin1String("wav") || ext == QLatin1String("ogg")) {
    const bool wav = ext == QLatin1String("wav");
    _result.audio = wav ? AudioSound::from_wav(bytes) : AudioSound::from_ogg(bytes);
    if (!_result.audio) {
      _result.error = QStringLiteral("decode");
      return;
    }
    _result.bytes = wav ? _result.audio->data().size() : bytes.size();
    return;
  }
  _result.error = QStringLiteral("format");
}

// The prepared copy is read and written only when max_dimension is exactly 256, because it holds
// that one size. A request for 128 or for 0 goes straight to the full decode.
void AssetDecodeJob::_image(const QByteArray& bytes, const QString& path, const QString& ext, const QString& hash,
                            int max_dimension) {
  const QString folder = prepared_folder(path);
  // 2.2 A thumbnail already prepared.
  if (max_dimension == PREPARED_EDGE) {
    QSize source;
    const QImage prepared = read_prepared(folder, hash, &source);
    if (!prepared.isNull()) {
      _result.image = prepared;
      _result.bytes = prepared.sizeInBytes();
      // Taken from the sidecar, so a reused thumbnail reports the original's size just as a fresh
      // decode does.
      _result.source_size = source;
      _result.prepared_reused = true;
      return;
    }
  }
  // 2.3 The PNG header, before anything is decoded.
  if (ext == QLatin1String("png") && bytes.size() >= 24 && too_many_pixels(png_header_size(bytes))) {
    _result.error = QStringLiteral("dimensions");
    return;
  }
  // 2.4 The decoder named by the extension, never guessed from the content.
  QBuffer buffer;
  buffer.setData(bytes);
  const QByteArray format = ext == QLatin1String("png") ? "png" : ext == QLatin1String("webp") ? "webp" : "jpeg";
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  // An image that needs more memory than this makes read() return null, which ends as the "decode"
  // error. It also bounds files whose size is not announced. The setting is static in
  // QImageReader, so it holds for the whole process.
  reader.setAllocationLimit(ALLOCATION_LIMIT_MB);
  if (ext != QLatin1String("png")) {
    // The same pixel bound for the formats whose header is not read here.
    const QSize announced = reader.size();
    if (announced.isValid() && too_many_pixels(announced)) {
      _result.error = QStringLiteral("dimensions");
      return;
    }
  }
  const QImage decoded = reader.read();
  if (decoded.isNull()) {
    _result.error = QStringLiteral("decode");
    return;
  }
  // 2.5 Scaled to the edge asked for.
  const QSize source = decoded.size();
  // The original size was noted first because the scaled image no longer carries it.
  const QImage image = fit(decoded, max_dimension);
  // 2.6 The shortcut for the next start.
  if (max_dimension == PREPARED_EDGE) _write_prepared(folder, hash, image, source);
  _result.image = image;
  _result.bytes = image.sizeInBytes();
  _result.source_size = source;
}

// The copy is written first and the sidecar last, so an interrupted write leaves a copy that
// read_prepared() refuses, either for want of a sidecar or because an older one holds another
// digest.
void AssetDecodeJob::_write_prepared(const QString& folder, const QString& hash, const QImage& image, QSize source) {
  if (!QDir().mkpath(folder)) return;
  const QString copy = prepared_path(folder, hash);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  QImageWriter writer(&out, "webp");
  writer.setQuality(100);  // lossless in the WebP plugin
  if (!writer.write(image)) return;
  AtomicWriteOptions opts;
  opts.sync_folder = false;
  if (!write_file_atomic(copy, out.data(), opts)) return;
  // read_prepared() checks these keys and the format number, so both methods must change together.
  // "source" is the digest of the original file, while "hash" is that of the encoded copy.
  const QJsonObject side{{QStringLiteral("format"), 1},
                         {QStringLiteral("source"), hash},
                         {QStringLiteral("source_size"), QJsonArray{source.width(), source.height()}},
                         {QStringLiteral("hash"), sha256_hex(out.data())}};
  // A failed write only loses the shortcut.
  write_file_atomic(copy + QStringLiteral(".json"), QJsonDocument(side).toJson(QJsonDocument::Compact), opts);
}

}  // namespace zbk
