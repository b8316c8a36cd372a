// Catalogue skins in the running client: a catalogue of the back end with a
// board, a piece and a dice image skin and a sound pack, whose files the back
// end's stand-in serves; once each is
// equipped, the match views of the client composition draw the served
// pictures and the pack's sounds replace the packaged effects.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "game/view/board_view.h"
#include "game/view/die_view.h"
#include "game/view/piece_view.h"
#include "game/view/skin_sources.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/build_info.h"
#include "services/cosmetics_manager.h"
#include "services/game_feel.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "support/fake_backend.h"
#include "ui/shell/client_composition.h"

namespace zbk {
namespace {

// Makes flat-colour PNGs and a short wave file, serves them from a fake back end and starts a
// headless client whose cached catalogue names them. Each test equips items through
// CosmeticsManager and pumps frames until the effect shows in rendered views, in the playing
// voices or in the log. The three colours lie far apart, so share_of() can tell from pixels alone
// whose picture was drawn. SetUp has to write the catalogue and name the back end's address before
// the client starts.
const QColor BOARD(0x2e, 0x8b, 0x57), PIECE(0xff, 0x00, 0xff), FACE(0x00, 0xbf, 0xff);

// Every pixel has the colour `c`, so a view may crop or scale the picture and its inner pixels
// still show that colour.
QByteArray png(const QColor& c, int side = 64) {
  QImage img(side, side, QImage::Format_ARGB32);
  img.fill(c);
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file name from which Qt could derive it.
  img.save(&b, "png");
  return b.data();
}

// A short 16-bit mono wave file.
QByteArray wav() {
  // 4410 samples of two bytes make 8820 bytes, a tenth of a second at 44100 Hz.
  QByteArray samples(4410 * 2, '\0');
  // Only the high byte of each little-endian sample is set. As i is even, it climbs 0, 2, ... 62
  // and starts again every 32 samples, so the sound is not silence.
  for (int i = 0; i < samples.size(); i += 2) samples[i + 1] = static_cast<char>(i % 64);
  QByteArray b("RIFF");
  // Wave files store numbers low byte first; shifting gives that order on any machine. 44100 is
  // 0xAC44 and goes out as 44 AC 00 00.
  const auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto u16 = [&b](uint32_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8 & 0xFF));
  };
  // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of
  // the data header make 36, plus 8820 samples bytes gives 8856.
  u32(static_cast<uint32_t>(36 + samples.size()));
  b.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  // Bytes per second, 88200; it has to agree with the two bytes per sample frame and the 16 bits
  // written next.
  u32(44100 * 2);
  u16(2);
  u16(16);
  b.append("data");
  u32(static_cast<uint32_t>(samples.size()));
  b.append(samples);
  return b;
}

// Registers the bytes with the back end and describes them as a catalogue asset. The id the back
// end hands out also forms the url, so the entry and the served file belong together.
QJsonObject served(test::FakeBackend& backend, const QByteArray& bytes, const QString& ext) {
  const QString id = backend.add_file(bytes);
  return QJsonObject{
      {"id", id}, {"ext", ext}, {"url", "/cdn/" + id + "." + ext}, {"bytes", static_cast<double>(bytes.size())}};
}

// How much of `rect` in `img` is within a small distance of `c`.
double share_of(const QImage& img, const QRect& rect, const QColor& c) {
  int near = 0, all = 0;
  // Clipping keeps pixelColor() inside the image. If nothing overlaps, the loops do not run and
  // the share is 0 instead of a division by zero.
  const QRect r = rect.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      ++all;
      // The three channel differences are summed. BOARD and FACE, the closest pair, are 46 + 52 +
      // 168 = 266 apart, so a limit of 30 cannot confuse them.
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 30) ++near;
    }
  return all ? static_cast<double>(near) / all : 0.0;
}

class ClientSkins : public ::testing::Test {
 protected:
  void SetUp() override {
    board = served(backend, png(BOARD), "png");
    piece = served(backend, png(PIECE), "png");
    face = served(backend, png(FACE), "png");
    sound = served(backend, wav(), "wav");
    QJsonObject dice_assets;
    // All six faces share one file, so making that single id fail takes the picture from every
    // value of the die.
    for (int i = 1; i <= 6; ++i) dice_assets.insert(QString("face_%1").arg(i), face);
    // One wave file under four names: whichever of these effects plays, the same sound is looked
    // for. Effects not listed, such as capture_impact, must stay packaged.
    const QJsonObject pack_sounds{{"dice_throw", sound}, {"dice_shake", sound}, {"ui_tap", sound}, {"ui_click", sound}};
    const QJsonArray items{
        QJsonObject{{"id", "board_green"}, {"category", "BOARD_SKIN"}, {"assets", QJsonObject{{"board_floor", board}}}},
        QJsonObject{{"id", "piece_pink"}, {"category", "PIECE_SKIN"}, {"assets", QJsonObject{{"main", piece}}}},
        QJsonObject{{"id", "dice_blue"}, {"category", "DICE_SKIN"}, {"assets", dice_assets}},
        QJsonObject{{"id", "pack_x"}, {"category", "SOUND_PACK"}, {"assets", QJsonObject{{"sounds", pack_sounds}}}},
    };
    // The catalogue as the client last received it from the back end; its files come from the stand-in.
    QDir().mkpath(dir.filePath("remote"));
    QFile f(dir.filePath("remote/catalog.json"));
    if (f.open(QIODevice::WriteOnly))
      f.write(QJsonDocument(QJsonObject{{"version", 7}, {"policy", "ADMIN_ONLY_V1"}, {"source", "t"}, {"items", items}})
                  .toJson());
    f.close();
    BuildInfo build = BuildInfo::development();
    build.headless = true;
    ClientCompositionOptions o;
    o.data_folder = dir.path();
    o.build = build;
    o.window = false;
    o.sync_content = false;
    o.connect_server = [] {};
    o.log = [this](const QString& line) { lines << line; };
    o.before_start = [this](Settings& s) { s.set_value("content_url", backend.url()); };
    client = std::make_unique<ClientComposition>(o);
    client->start();
  }
  // The client goes first, while the folder, the back end and the line list that its callbacks use
  // still exist.
  void TearDown() override { client.reset(); }

  // Handles waiting Qt events, such as network replies, for about 5 ms at most, then advances the
  // client by a fixed sixtieth of a second, however long the frame really took.
  void frame() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    client->step(1.0 / 60);
  }
  // Tests the condition before each frame, so one that already holds costs nothing. The limit is
  // real time, not client time, and passing it returns false so that the test fails instead of
  // hanging.
  bool pump_until(const std::function<bool()>& done, int real_ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > real_ms) return false;
      frame();
    }
    return true;
  }
  // The pool voice playing `s` now, if any.
  const AudioPlayer* playing(const SoundRef& s) const {
    const AudioManager* audio = AudioManager::instance();
    for (int i = 0; i < AudioManager::VOICES; ++i)
      if (audio->voice(i)->playing() && audio->voice(i)->sound() == s) return audio->voice(i);
    return nullptr;
  }
  // Stops all voices, so that a sound found by playing() afterwards comes from the event just sent
  // and not from an earlier one.
  void silence() {
    for (int i = 0; i < AudioManager::VOICES; ++i) AudioManager::instance()->voice(i)->stop();
  }

  QTemporaryDir dir;
  test::FakeBackend backend;
  QJsonObject board, piece, face, sound;
  QStringList lines;
  std::unique_ptr<ClientComposition> client;
};

TEST_F(ClientSkins, EquippedImageSkinsDrawTheServedPicturesInTheViews) {
  ASSERT_NE(SkinSources::instance(), nullptr) << "the composition installs the skin sources";

  // All four items come from the same catalogue file, so the presence of pack_x stands for the
  // others too.
  ASSERT_TRUE(pump_until([&] { return !client->content().get_item("pack_x").isEmpty(); }))
      << "the catalogue is published";
  CosmeticsManager* cm = CosmeticsManager::instance();
  cm->select("board", "remote:board_green");
  cm->select("piece", "remote:piece_pink");
  cm->select("dice", "remote:dice_blue");

  rt::Node* root = client->tree().root();
  // The tree takes ownership of the view; the plain pointer kept here is valid while the node
  // stays in it.
  auto* b = root->add_child(std::make_unique<BoardView>());
  b->set_size(QSizeF(480, 480));
  auto* p = root->add_child(std::make_unique<PieceView>());
  p->set_radius(40);
  p->set_rest(QPointF(600, 200), false);
  auto* d = root->add_child(std::make_unique<DieView>());
  d->size_px = 90;
  d->value = 3;
  d->set_position(QPointF(600, 400));
  const auto drawn = [&] {
    const QImage board_img = client->tree().render_image(b);
    const QImage piece_img = client->tree().render_image(p);
    const QImage die_img = client->tree().render_image(d);
    // Five per cent is enough because borders, shading and background take part of each area. For
    // the die's 80 x 80 area that means more than 320 of 6400 pixels.
    return share_of(board_img, b->board_rect().toRect(), BOARD) > 0.05 &&
           share_of(piece_img, QRect(540, 100, 120, 140), PIECE) > 0.05 &&
           share_of(die_img, QRect(560, 360, 80, 80), FACE) > 0.05;
  };
  // The pictures download and decode meanwhile; the views draw their fallback looks until then.
  ASSERT_TRUE(pump_until(drawn)) << "the served pictures show in the views";
  // Pixels show that the colour arrived; this confirms that the die got it by drawing an image
  // face.
  EXPECT_EQ(d->look(), DieView::Look::IMAGE_FACE);
  EXPECT_TRUE(p->_skin().is_remote());
}

TEST_F(ClientSkins, TheEquippedSoundPackReplacesTheSoundsItHasAndNoMore) {
  ASSERT_TRUE(pump_until([&] { return !client->content().get_item("pack_x").isEmpty(); }));
  CosmeticsManager* cm = CosmeticsManager::instance();
  AudioManager* audio = AudioManager::instance();
  // Shows that a packaged sound exists under this name, so the pack really has something to
  // replace.
  const SoundRef packaged = audio->stream("dice_throw");
  ASSERT_NE(packaged, nullptr);
  cm->select("sounds", "remote:pack_x");
  // The first asks start the downloads; until they are loaded the packaged sounds play.
  ASSERT_TRUE(pump_until([&] { return !cm->sound_override("dice_throw").isEmpty(); }));
  const SoundRef pack = client->content().load_asset(QJsonObject{{"id", sound.value("id")}}).sound;
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(audio->has_sound("ui_tap"));
  for (const char* event : {"DICE_THROWN", "UI_TAP"}) {
    SCOPED_TRACE(event);
    silence();
    GameFeel::instance()->event(event, {});
    EXPECT_NE(playing(pack), nullptr) << "the pack's sound plays";
  }
  // An effect the pack lacks keeps its packaged sound.
  silence();
  // Must not be null: if nothing played at all, the next check would pass without proving
  // anything.
  ASSERT_NE(audio->play("capture_impact"), nullptr);
  EXPECT_EQ(playing(pack), nullptr);
  // Unequipped, the next sound is the packaged one again.
  cm->select("sounds", "");
  silence();
  GameFeel::instance()->event("DICE_THROWN", {});
  EXPECT_EQ(playing(pack), nullptr);
}

TEST_F(ClientSkins, AMissingPictureKeepsTheFallbackAndIsLoggedOnce) {
  // Set before the skin is equipped, so that the request made for it meets the failure.
  backend.set_mode(face.value("id").toString(), test::FakeBackend::CdnMode::NOT_FOUND);
  ASSERT_TRUE(pump_until([&] { return !client->content().get_item("dice_blue").isEmpty(); }));
  CosmeticsManager::instance()->select("dice", "remote:dice_blue");
  auto* d = client->tree().root()->add_child(std::make_unique<DieView>());
  d->value = 2;
  const auto logged = [&] { return lines.filter("ZBK_SKIN asset " + face.value("id").toString()).size(); };
  ASSERT_TRUE(pump_until([&] {
    client->tree().render_image(d);
    return logged() > 0;
  }));
  // Half a second of client time with the die drawn in each frame; a failure logged on every draw
  // would push the count past 1.
  for (int i = 0; i < 30; ++i) {
    client->tree().render_image(d);
    frame();
  }
  EXPECT_EQ(logged(), 1);
  EXPECT_EQ(d->look(), DieView::Look::DRAWN);
}

}  // namespace
}  // namespace zbk
