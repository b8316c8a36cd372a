#pragma once
// One cached asset file turned into a decoded image or sound off the main
// loop. The loader makes a job on the main loop, one worker task fills it,
// and the loader reads it only after the task is reported finished; the job
// touches nothing but its own file and its asset's prepared copy.
//
// The file is checked against its name before it is trusted, images are
// bounded in pixels before any pixel is allocated (the PNG header itself;
// WebP and JPEG through the reader's announced size and an allocation limit),
// and every 256-pixel decode leaves a lossless WebP copy with a sidecar in
// remote/prepared, so a thumbnail at the next start needs no full decode.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

#include "services/audio_sound.h"

namespace zbk {

struct AssetDecodeResult {
  QImage image;
  SoundRef audio;
  qint64 bytes = 0;   // the image's data size; a wave file's sample data, else the file size
  QSize source_size;  // the full image's size; invalid for sounds and failures
  bool prepared_reused = false;
  QString error;  // "hash", "dimensions", "decode" or "format"; empty on success
  bool ok() const { return error.isEmpty(); }
};

class AssetDecodeJob {
 public:
  static constexpr int64_t MAX_PIXELS = 16777216;        // every image format, as its header announces it
  static constexpr int ALLOCATION_LIMIT_MB = 80;         // the reader's own ceiling: 4096 x 4096 x 4 and some slack
  static constexpr qint64 PREPARED_MAX_BYTES = 1048576;  // a prepared copy larger than this is not trusted
  static constexpr int PREPARED_EDGE = 256;
  static constexpr qint64 PREPARED_FOLDER_BYTES = 32 * 1048576;
  static constexpr int PREPARED_FOLDER_COPIES = 512;
  static constexpr const char* PREPARED_SUFFIX = "_256.webp";

  // path: the cached file; ext: its extension; hash: the asset id (its
  // SHA-256); max_dimension: the longest side wanted in pixels.
  void run(const QString& path, const QString& ext, const QString& hash, int max_dimension);
  const AssetDecodeResult& result() const { return _result; }
  AssetDecodeResult take_result() { return std::move(_result); }

  // remote/prepared beside the folder of `asset_path`.
  static QString prepared_folder(const QString& asset_path);
  static QString prepared_path(const QString& folder, const QString& id);
  // The prepared copy of `id` in `folder` when it passes every check: its
  // sidecar names the asset, format 1 and a source size; the copy is at most
  // 1 MiB, matches the sidecar's digest and decodes to at most 256 px.
  static QImage read_prepared(const QString& folder, const QString& id, QSize* source_size = nullptr);
  // Scaled so its longest side is at most `max_dimension` (bilinear, each side
  // rounded, at least 1); unchanged when it already fits.
  static QImage fit(const QImage& image, int max_dimension);
  // Width and height from the PNG header (big-endian at offsets 16 and 20);
  // invalid when the bytes are shorter than 24.
  static QSize png_header_size(const QByteArray& bytes);

 private:
  void _image(const QByteArray& bytes, const QString& path, const QString& ext, const QString& hash, int max_dimension);
  void _write_prepared(const QString& folder, const QString& hash, const QImage& image, QSize source);

  AssetDecodeResult _result;
};

}  // namespace zbk
