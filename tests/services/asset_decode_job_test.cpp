// The decode job over files the tests make: pixel bounds before decoding,
// scaling, the prepared copy and its reuse, sounds, and the bound on the
// prepared folder.
#include "services/asset_decode_job.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>

#include "services/content_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Default quality of -1 leaves the writer's own setting in place. A failed write is recorded as a
// test failure, but the bytes written so far are still returned, so the caller goes on.
QByteArray encode(const QImage& image, const char* format, int quality = -1) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  QImageWriter w(&b, format);
  if (quality >= 0) w.setQuality(quality);
  EXPECT_TRUE(w.write(image)) << format << w.errorString().toStdString();
  return b.data();
}

// The generator is seeded, so equal arguments give equal pixels, and encoding them again in one
// test gives the same digest and file name. Alpha is forced to 0xff so that each pixel is opaque;
// random colours leave nothing for a lossy encoder to hide behind.
QImage noise(int w, int h, quint32 seed = 7) {
  QImage image(w, h, QImage::Format_ARGB32);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xff000000u | (rng.generate() & 0xffffffu));
  return image;
}

// Overwrites four bytes in place, highest first, as PNG stores its numbers: 5000 is 0x1388 and
// becomes 00 00 13 88. The array must already reach at + 4 bytes.
void put_be32(QByteArray& b, int at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// A baseline JPEG whose frame header announces another size.
QByteArray jpeg_announcing(int w, int h) {
  // A real 16 x 16 file is the base, so the announced size is the one thing out of step with the
  // rest of it.
  QByteArray b = encode(noise(16, 16), "jpeg", 90);
  // The search starts after the two-byte start marker and stops early enough that the write to i +
  // 8 stays inside the array. Markers 0xC0 to 0xCF open a frame, except C4, C8 and CC, which share
  // the range but carry no frame size.
  for (qsizetype i = 2; i + 9 < b.size(); ++i)
    if (static_cast<uchar>(b[i]) == 0xff && (static_cast<uchar>(b[i + 1]) & 0xf0) == 0xc0 &&
        static_cast<uchar>(b[i + 1]) != 0xc4 && static_cast<uchar>(b[i + 1]) != 0xc8 &&
        static_cast<uchar>(b[i + 1]) != 0xcc) {
      // After the two marker bytes come a two-byte length and one precision byte, so the height
      // starts at i + 5 and the width at i + 7, high byte first. For 20000, which is 0x4E20, each
      // side becomes 4E 20.
      b[i + 5] = static_cast<char>(h >> 8);
      b[i + 6] = static_cast<char>(h & 0xff);
      b[i + 7] = static_cast<char>(w >> 8);
      b[i + 8] = static_cast<char>(w & 0xff);
      return b;
    }
  // Reached when no frame marker was found: the test fails here instead of going on quietly with
  // an unaltered image.
  ADD_FAILURE() << "no frame header";
  return b;
}

// A lossless WebP whose bitstream header announces another size (14 bits a side).
QByteArray webp_announcing(int w, int h) {
  QByteArray b = encode(noise(16, 16), "webp", 100);
  // The offsets below hold for a lossless file whose first chunk is VP8L. Quality 100 is what
  // makes the writer choose that form; a lossy file would have its size elsewhere.
  EXPECT_EQ(b.mid(12, 4), QByteArray("VP8L"));
  // Width minus one fills bits 0 to 13, height minus one bits 14 to 27, and bit 28 is the alpha
  // flag, carried over from the file. Storing one less lets 16384 fit: it becomes 16383, all
  // fourteen bits set.
  const quint32 bits = static_cast<quint32>(w - 1) | (static_cast<quint32>(h - 1) << 14) |
                       (static_cast<quint32>(static_cast<uchar>(b[24])) >> 4 & 1u) << 28;
  for (int i = 0; i < 4; ++i) b[21 + i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  b[24] = static_cast<char>((static_cast<uchar>(b[24]) & 0xe0) | ((bits >> 24) & 0x1f));
  return b;
}

// Builds a plain 16-bit PCM file: a 44-byte header, then interleaved samples between -10000 and
// 9999. With 1000 frames, 2 channels and 22050 Hz the data is 4000 bytes, the byte rate 88200 and
// the block size 4.
QByteArray wav16(int frames, int channels, int rate) {
  QByteArray data(frames * channels * 2, '\0');
  for (int i = 0; i < frames * channels; ++i) {
    const qint16 v = static_cast<qint16>((i * 37) % 20000 - 10000);
    std::memcpy(data.data() + i * 2, &v, 2);
  }
  QByteArray b("RIFF");
  const auto le32 = [&b](quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto le16 = [&b](quint16 v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>(v >> 8));
  };
  // The RIFF size leaves out its own first eight bytes: 4 for WAVE, 24 for the format chunk and 8
  // for the data chunk's header make 36, plus the samples.
  le32(static_cast<quint32>(36 + data.size()));
  b.append("WAVEfmt ");
  le32(16);
  le16(1);
  le16(static_cast<quint16>(channels));
  le32(static_cast<quint32>(rate));
  le32(static_cast<quint32>(rate * channels * 2));
  le16(static_cast<quint16>(channels * 2));
  le16(16);
  b.append("data");
  le32(static_cast<quint32>(data.size()));
  b.append(data);
  return b;
}

// Gives each test its own folder with a remote/assets inside. The prepared folder is not created
// here and is not passed to the job, yet the tests look for copies there, so the job has to find
// it beside the assets and create it.
class DecodeJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(assets()));
  }
  QString assets() const { return dir.filePath("remote/assets"); }
  QString prepared() const { return dir.filePath("remote/prepared"); }
  // The cached file of `bytes`, named by their digest; its id.
  QString store(const QByteArray& bytes, const QString& ext) {
    // Name and content agree by construction, so a test that wants a "hash" refusal must alter the
    // file afterwards. The file is closed when f goes out of scope, before the caller can use the
    // id.
    const QString id = sha256(bytes);
    QFile f(assets() + "/" + id + "." + ext);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return id;
  }
  // A new job is made for each call, so anything reused between two runs has come from disk and
  // not from the job's own state.
  AssetDecodeResult run(const QString& id, const QString& ext, int max_dimension) {
    AssetDecodeJob job;
    job.run(assets() + "/" + id + "." + ext, ext, id, max_dimension);
    return job.take_result();
  }
  QJsonObject sidecar(const QString& id) const {
    QFile f(AssetDecodeJob::prepared_path(prepared(), id) + ".json");
    // A missing sidecar gives an empty object, whose values then fail the comparisons in the
    // tests.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }

  QTemporaryDir dir;
};

TEST_F(DecodeJobTest, RefusalsComeBeforeAnyDecode) {
  // A PNG header of 5000 x 5000 over a 2 x 2 body: decoding it would fail as
  // "decode", so "dimensions" shows the header alone was read.
  QByteArray big_png = encode(noise(2, 2), "png");
  // The width sits at byte 16, after the 8-byte signature, the 4-byte chunk length and the 4-byte
  // chunk name; the height follows at 20.
  put_be32(big_png, 16, 5000);
  put_be32(big_png, 20, 5000);
  QByteArray zero_png = encode(noise(2, 2), "png");
  put_be32(zero_png, 16, 0);
  struct Case {
    const char* name;
    QByteArray bytes;
    QString ext;
    QString stored_ext;  // empty: same as ext
    QString error;
  };
  // The cases separate the stages of the job: an announced size over the bound, a format it does
  // not take, and bytes that no decoder accepts. The empty file is refused as "hash" even though
  // its name is the true digest of no bytes.
  const QList<Case> cases = {
      {"png 5000 x 5000", big_png, "png", "", "dimensions"},
      {"png with a zero side", zero_png, "png", "", "dimensions"},
      {"jpeg 20000 x 20000", jpeg_announcing(20000, 20000), "jpg", "", "dimensions"},
      {"webp 16384 x 16384", webp_announcing(16384, 16384), "webp", "", "dimensions"},
      {"gif", QByteArray("GIF89a not really"), "gif", "", "format"},
      {"garbage named png", QByteArray("plainly not an image"), "png", "", "decode"},
      {"empty file", QByteArray(), "png", "", "hash"},
  };
  for (const Case& c : cases) {
    const QString id = store(c.bytes, c.ext);
    EXPECT_EQ(run(id, c.ext, 2048).error, c.error) << c.name;
  }
  // A file altered after it was named.
  const QString id = store(encode(noise(4, 4), "png"), "png");
  // The name still holds the digest of the shorter content, so one added byte is enough. Closing
  // the file before the run puts that byte on disk.
  QFile f(assets() + "/" + id + ".png");
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("x");
  f.close();
  EXPECT_EQ(run(id, "png", 2048).error, "hash");
  // The same small JPEG and WebP, unaltered, decode: the bound is not a refusal of the format.
  EXPECT_TRUE(run(store(encode(noise(16, 16), "jpeg", 90), "jpg"), "jpg", 2048).ok());
  EXPECT_TRUE(run(store(encode(noise(16, 16), "webp", 100), "webp"), "webp", 2048).ok());
}

TEST_F(DecodeJobTest, TheLargestAllowedPngDecodesAndScales) {
  // A single colour compresses to a small file, although the decoded picture is 4096 x 4096 at
  // four bytes a pixel, 64 MiB.
  QImage flat(4096, 4096, QImage::Format_RGB32);
  flat.fill(QColor(20, 120, 200));
  const QString id = store(encode(flat, "png"), "png");
  const AssetDecodeResult full = run(id, "png", 4096);
  ASSERT_TRUE(full.ok()) << full.error.toStdString();
  EXPECT_EQ(full.image.size(), QSize(4096, 4096));
  // The edge limit shrinks the result and does not refuse the source. source_size keeps the size
  // before scaling, while bytes counts the scaled pixels.
  const AssetDecodeResult scaled = run(id, "png", 2048);
  EXPECT_EQ(scaled.image.size(), QSize(2048, 2048));
  EXPECT_EQ(scaled.source_size, QSize(4096, 4096));
  EXPECT_EQ(scaled.bytes, scaled.image.sizeInBytes());
}

TEST_F(DecodeJobTest, ScalingRoundsEachSideAndKeepsAtLeastOnePixel) {
  struct Case {
    QSize source;
    int edge;
    QSize expected;
  };
  // The short side is rounded to the nearest pixel: 200 x 256 / 300 is 170.67 and gives 171, 200 x
  // 128 / 300 is 85.33 and gives 85. 1 x 128 / 1000 would round to 0 and is held at 1. A picture
  // already within the edge is not enlarged.
  for (const Case& c : {Case{{300, 200}, 256, {256, 171}}, Case{{200, 300}, 128, {85, 128}},
                        Case{{1000, 1}, 128, {128, 1}}, Case{{100, 50}, 256, {100, 50}}}) {
    const QImage out = AssetDecodeJob::fit(noise(c.source.width(), c.source.height()), c.edge);
    EXPECT_EQ(out.size(), c.expected) << c.source.width() << "x" << c.source.height() << " at " << c.edge;
  }
}

TEST_F(DecodeJobTest, APreparedCopyIsWrittenReusedAndRewrittenWhenAltered) {
  const QString id = store(encode(noise(300, 200), "png"), "png");
  const AssetDecodeResult first = run(id, "png", 256);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.image.size(), QSize(256, 171));
  EXPECT_EQ(first.source_size, QSize(300, 200));
  EXPECT_FALSE(first.prepared_reused);
  const QJsonObject side = sidecar(id);
  EXPECT_EQ(side.value("format").toInt(), 1);
  EXPECT_EQ(side.value("source").toString(), id);
  EXPECT_EQ(side.value("source_size").toArray(), (QJsonArray{300, 200}));
  const QString copy = AssetDecodeJob::prepared_path(prepared(), id);
  QFile cf(copy);
  ASSERT_TRUE(cf.open(QIODevice::ReadOnly));
  // This digest is of the copy's bytes as stored, unlike the id, which is the digest of the source
  // file.
  EXPECT_EQ(side.value("hash").toString(), sha256(cf.readAll()));
  // The same QFile is opened again below in another mode, which fails while it is still open.
  cf.close();

  const AssetDecodeResult again = run(id, "png", 256);
  EXPECT_TRUE(again.prepared_reused);
  // The copy measures 256 x 171, so the original size cannot be read from it; the sidecar records
  // it.
  EXPECT_EQ(again.source_size, QSize(300, 200));
  EXPECT_EQ(again.image.size(), QSize(256, 171));
  // Other edges never take the shortcut.
  EXPECT_FALSE(run(id, "png", 512).prepared_reused);

  // One byte changed on disk: the full file is decoded and the copy written again.
  ASSERT_TRUE(cf.open(QIODevice::ReadWrite));
  QByteArray bytes = cf.readAll();
  // XOR with a non-zero value always changes the byte, and the file keeps its length, so a check
  // of size alone would miss this.
  bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x55);
  // Reading left the position at the end; without the seek the bytes would be appended instead of
  // overwriting.
  cf.seek(0);
  cf.write(bytes);
  cf.close();
  const AssetDecodeResult after = run(id, "png", 256);
  EXPECT_FALSE(after.prepared_reused);
  EXPECT_EQ(after.image.size(), QSize(256, 171));
  ASSERT_TRUE(cf.open(QIODevice::ReadOnly));
  EXPECT_EQ(sidecar(id).value("hash").toString(), sha256(cf.readAll()));
  EXPECT_TRUE(run(id, "png", 256).prepared_reused);
}

TEST_F(DecodeJobTest, APreparedCopyFailingAnyCheckIsIgnored) {
  const QString id = store(encode(noise(300, 200), "png"), "png");
  ASSERT_TRUE(run(id, "png", 256).ok());
  const QString side_path = AssetDecodeJob::prepared_path(prepared(), id) + ".json";
  const QJsonObject good = sidecar(id);
  // Copies the good sidecar and replaces one key, so each case fails for that one reason.
  const auto with = [&good](const QString& k, const QJsonValue& v) {
    QJsonObject o = good;
    o.insert(k, v);
    return o;
  };
  // Each pass truncates the sidecar and writes it anew from the good one, so faults do not add up,
  // even if a run has rewritten the file in between. The picture itself is left alone by the test.
  for (const QJsonObject& bad : {with("source", QString(64, 'a')), with("format", 2),
                                 with("source_size", QJsonArray{300}), with("hash", QString(64, 'b'))}) {
    QFile f(side_path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(bad).toJson());
    f.close();
    EXPECT_FALSE(run(id, "png", 256).prepared_reused) << QJsonDocument(bad).toJson().toStdString();
  }
}

TEST_F(DecodeJobTest, ThePreparedCopyIsLossless) {
  // At 200 x 120 the picture is under the 256 edge and is not scaled, which allows a comparison
  // pixel by pixel.
  const QImage source = noise(200, 120, 99);
  const QString id = store(encode(source, "png"), "png");
  ASSERT_TRUE(run(id, "png", 256).ok());
  const QImage copy(AssetDecodeJob::prepared_path(prepared(), id), "webp");
  ASSERT_EQ(copy.size(), source.size());
  // Images of different formats compare as unequal even when their colours match, so both sides
  // are converted first.
  EXPECT_EQ(copy.convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(DecodeJobTest, SoundsDecodeToClips) {
  const QByteArray wav = wav16(1000, 2, 22050);
  const AssetDecodeResult w = run(store(wav, "wav"), "wav", 2048);
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w.audio);
  // The count is the sample data without the header: 1000 frames of 2 channels at 2 bytes, 4000 in
  // all.
  EXPECT_EQ(w.bytes, 1000 * 2 * 2);
  EXPECT_EQ(w.audio->channels(), 2);
  EXPECT_EQ(w.audio->sample_rate(), 22050);
  EXPECT_EQ(w.audio->frames(), 1000);

  // The fixture is read from the build folder, so it has to exist there before the test runs.
  QFile ogg_file(QStringLiteral(ZBK_BINARY_DIR "/test_fixtures/tone.ogg"));
  ASSERT_TRUE(ogg_file.open(QIODevice::ReadOnly));
  const QByteArray ogg = ogg_file.readAll();
  const AssetDecodeResult o = run(store(ogg, "ogg"), "ogg", 2048);
  ASSERT_TRUE(o.ok()) << o.error.toStdString();
  ASSERT_TRUE(o.audio);
  // An Ogg sound is counted at its file size, not at the size of its decoded samples.
  EXPECT_EQ(o.bytes, ogg.size());
  EXPECT_GT(o.audio->frames(), 0);

  EXPECT_EQ(run(store("RIFF but no wave", "wav"), "wav", 2048).error, "decode");
}

// The prepared folder's bound, through the content service that owns it.
class PreparedFolderTest : public ContentFixture {
 protected:
  // `n` copies of `bytes_each`, the i-th last used at i; index entries for all.
  void fill(int n, qint64 bytes_each) {
    // Both tests call this before make, so that the index and copies are already on disk when the
    // service starts.
    QJsonObject idx;
    QDir().mkpath(dir.filePath("remote/prepared"));
    for (int i = 0; i < n; ++i) {
      // Digests of "0", "1" and so on give names of the same shape as real asset ids; the list
      // lets present and side_present find them by number.
      const QString id = sha256(QByteArray::number(i));
      ids << id;
      const QString path = AssetDecodeJob::prepared_path(dir.filePath("remote/prepared"), id);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(bytes_each, 'p'));
      QFile side(path + ".json");
      ASSERT_TRUE(side.open(QIODevice::WriteOnly));
      side.write("{}");
      // The asset file itself, so the index keeps the entry.
      write(QString(RemoteContent::ASSET_FOLDER) + "/" + id + ".png", QByteArray("x"));
      // The files are all written at nearly the same moment, so the order of use has to come from
      // last_used, where a higher i is more recent.
      idx.insert(id, QJsonObject{{"ext", "png"}, {"bytes", 1}, {"last_used", 1000.0 + i}});
    }
    write(RemoteContent::INDEX_FILE, idx);
    // A file of another shape is never touched.
    write("remote/prepared/notes_256.webp", QByteArray(10, 'n'));
  }
  bool present(int i) const { return QFile::exists(dir.filePath("remote/prepared/" + ids[i] + "_256.webp")); }
  bool side_present(int i) const { return QFile::exists(dir.filePath("remote/prepared/" + ids[i] + "_256.webp.json")); }
  QStringList ids;
};

TEST_F(PreparedFolderTest, TooManyCopiesAreCutToTheMostRecentlyUsed) {
  // 600 small copies pass the bound on number long before the bound on bytes. The oldest 88 go and
  // 512 stay, and each sidecar must go with its copy.
  fill(600, 16);
  make();
  content->clean_prepared();
  for (int i = 0; i < 600; ++i) {
    EXPECT_EQ(present(i), i >= 88) << i;
    EXPECT_EQ(side_present(i), i >= 88) << i;
  }
  EXPECT_TRUE(QFile::exists(dir.filePath("remote/prepared/notes_256.webp")));
}

TEST_F(PreparedFolderTest, TooManyBytesAreCutOldestFirst) {
  // 40 copies of 1 MiB are few in number but too large together: the oldest 8 go and 32 MiB stay.
  fill(40, 1048576);
  make();
  content->clean_prepared();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(present(i), i >= 8) << i;
}

TEST_F(PreparedFolderTest, AMissingFolderIsNoError) {
  // Without fill there is no prepared folder, and cleaning must not create one as a side effect.
  make();
  content->clean_prepared();
  EXPECT_FALSE(QDir(dir.filePath("remote/prepared")).exists());
}

}  // namespace
