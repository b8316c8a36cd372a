// The export registry: the scan and its manifest, the path guard, each
// refusal with its exact warning, duplicate names, the warning ring and the
// handle pool, on exports written in a temporary folder.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "export_fixture.h"
#include "runtime/scene_tree.h"
#include "vfx_studio/vfx.h"
#include "vfx_studio/vfx_handle.h"

namespace zbk::testing {
namespace {

// Writes small exports into a temporary folder, loads them through one Vfx and compares names,
// warnings and handles with exact expected values. The usual path is files first, then load_all(),
// then names(), warnings() and asset(); the pool tests go on to spawn() and drive the handles by
// hand with advance() in milliseconds. Each test gets a new folder, scene tree and registry, so
// nothing carries over but the static count behind Vfx::live_handles(). Exports are taken in path
// order, and several expected lists depend on that.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    VfxOptions o;
    // Collects every logged line without a limit, which lets the ring test tell what was logged
    // from what warnings() still holds.
    o.log = [this](const QString& line) { logged << line; };
    o.tree = &tree;
    vfx = std::make_unique<Vfx>(o);
  }
  // Builds the whole warning line, so warning("a.json", "falta o nome") gives "VFX Studio: a.json:
  // falta o nome". The two-argument arg() fills both places in one pass, so a percent sign in a
  // path is not taken for a placeholder.
  QString warning(const QString& path, const QString& message) const {
    return QStringLiteral("VFX Studio: %1: %2").arg(path, message);
  }
  ExportFolder folder;
  // Declared before vfx and so destroyed after it, because the registry is given this tree's
  // address.
  rt::SceneTree tree;
  std::unique_ptr<Vfx> vfx;
  QStringList logged;
};

// Four exports share the name N and are met in path order. a.json takes N, fire/a.json falls back
// to fire/N, fire/b.json finds both taken and adds its kind, and fire/c.json has no free form
// left.
TEST_F(Registry, DuplicateNamesTakeTheFolderThenTheKindThenAreRefused) {
  folder.write_png("sheet.png", 48, 16);
  // Each sheet export looks for its texture beside its own JSON file, so both folders need an
  // image.
  folder.write_png("fire/sheet.png", 48, 16);
  folder.write("a.json", ExportFolder::sheet("N"));
  folder.write("fire/a.json", ExportFolder::sheet("N"));
  folder.write("fire/b.json", ExportFolder::particles("N"));
  // Only this path is kept, since only the fourth export is expected to warn.
  const QString fourth = folder.write("fire/c.json", ExportFolder::particles("N"));
  vfx->load_all(folder.root);
  EXPECT_EQ(vfx->names(), QStringList({"N", "fire/N", "fire/N/particles"}));
  EXPECT_EQ(vfx->warnings(), QStringList({warning(fourth, "nome duplicado: N")}));
  const QJsonArray list = vfx->list();
  ASSERT_EQ(list.size(), 3);
  // The entry carries the registered name, not the N written in the file. Its type is the short
  // kind that also ends the name, while sourceType has a different spelling.
  EXPECT_EQ(list[2].toObject(), QJsonObject({{"name", "fire/N/particles"},
                                             {"type", "particles"},
                                             {"sourceType", "particle_effect"},
                                             {"path", folder.path("fire/b.json")}}));
  // The lookup key and the asset's own name differ here: the prefix belongs to the registry and
  // the asset keeps the exported name.
  EXPECT_EQ(vfx->asset("fire/N")->name, "N");
  // The kind is added only after folder and name clash, so the baked export that got fire/N has no
  // longer form as well.
  EXPECT_TRUE(vfx->has("fire/N") && !vfx->has("fire/N/baked"));
}

// The file in the subfolder sorts first and takes the plain name. The later one lies in the root
// itself, so its prefix is the name of the root folder, vfx_studio.
TEST_F(Registry, ADuplicateInTheRootTakesTheRootFolderName) {
  folder.write("fire/a.json", ExportFolder::particles("N"));
  folder.write("z.json", ExportFolder::particles("N"));
  vfx->load_all(folder.root);
  EXPECT_EQ(vfx->names(), QStringList({"N", "vfx_studio/N"}));
}

// Two sources feed the candidates: a scan of the folder and the files listed in the root manifest.
// Manifest entries that fail the guard are dropped without a warning.
TEST_F(Registry, TheScanSkipsDotFoldersAndManifestsAndTheManifestAddsOnlyGuardedPaths) {
  folder.write("b.json", ExportFolder::particles("b"));
  // The scan passes over this folder, so the file can only get into the result through its
  // manifest entry.
  folder.write(".hidden/c.json", ExportFolder::particles("hidden"));
  folder.write("extra/d.json", ExportFolder::particles("d"));
  // The content is a valid export, so its absence from the names shows that the file name alone
  // excludes it, in subfolders too.
  folder.write("sub/manifest.json", ExportFolder::particles("not a manifest here either"));
  // Outside the folder, absolute, and with a colon: each exists and is a valid export.
  const QString outside = folder.write("../outside.json", ExportFolder::particles("outside"));
  const QString colon = folder.write("c:olon.json", ExportFolder::particles("colon"));
  Json manifest = Json::object();
  // Of the six entries only b.json and .hidden/c.json count. The first three fail the guard and
  // the last is not a JSON file.
  manifest["files"] = Json::array(
      {"../outside.json", outside.toStdString(), "c:olon.json", "b.json", ".hidden/c.json", "extra/not_json.txt"});
  folder.write("manifest.json", manifest);
  const QStringList found = vfx->candidates(folder.root);
  // b.json is found by the scan and listed in the manifest, yet appears once. The order is that of
  // the paths, with the dot before the letters.
  EXPECT_EQ(found,
            QStringList({folder.path(".hidden/c.json"), folder.path("b.json"), colon, folder.path("extra/d.json")}));
  vfx->load_all(folder.root);
  // The colon file is found by the scan itself; the manifest's entry for it is what is ignored.
  EXPECT_EQ(vfx->names(), QStringList({"hidden", "b", "colon", "d"}));
  EXPECT_TRUE(vfx->warnings().isEmpty()) << vfx->warnings().join("\n").toStdString();
}

// None of these paths exists on disk, so the answers come from the text alone. A relative path is
// joined to the base and normalised, and the result must lie below the base, not be the base
// itself.
TEST_F(Registry, ThePathGuardIsLexicalAndStrictlyInside) {
  const QString base = QStringLiteral("/data/vfx_studio/fire");
  struct Case {
    const char* relative;
    const char* resolved;
  };
  // What counts is where the path ends. "../fire/a.png" leaves the base and comes back, so it
  // passes, while "sub/../../x.png" ends at /data/vfx_studio/x.png and is refused. An absolute
  // path is refused even when it points inside, and so is a colon anywhere in the relative part.
  const Case cases[] = {
      {"a.png", "/data/vfx_studio/fire/a.png"},
      {"./sub/../b.png", "/data/vfx_studio/fire/b.png"},
      {"sub//c.png", "/data/vfx_studio/fire/sub/c.png"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"../fire/a.png", "/data/vfx_studio/fire/a.png"},
      {"../ice/a.png", ""},
      {"sub/../../x.png", ""},
      {"/data/vfx_studio/fire/a.png", ""},
      {"c:/a.png", ""},
      {"a:b.png", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Vfx::relative_file(base, c.relative), c.resolved) << c.relative;
  // The colon rule covers only the relative part: a base in the Qt resource system starts with one
  // and must still work.
  EXPECT_EQ(Vfx::relative_file(":/assets/vfx_studio", "coin/x.png"), ":/assets/vfx_studio/coin/x.png");
}

// Each case breaks one thing in a valid export, so the expected warning can have only one cause.
// The texts are compared whole, which means that rewording a message in the registry needs the
// same change here.
TEST_F(Registry, EachRefusalWarnsItsOwnText) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    const char* message;
  };
  // Replaces the particle export with a three-frame sheet, so that the edit after it reaches the
  // checks for baked exports.
  const auto baked = [](Json& j) { j = ExportFolder::sheet("x"); };
  const std::vector<Case> cases = {
      {"version 2", [](Json& j) { j["formatVersion"] = 2; }, "formatVersion 2 não suportada (aceite: 1)"},
      {"version text", [](Json& j) { j["formatVersion"] = "1"; }, "formatVersion 1 não suportada (aceite: 1)"},
      {"no name", [](Json& j) { j["name"] = "   "; }, "falta o nome"},
      {"no duration", [](Json& j) { j["durationMs"] = 0; }, "durationMs inválida"},
      {"65 emitters",
       [](Json& j) {
         j["emitters"] = Json::array();
         for (int i = 0; i < 65; ++i) j["emitters"].push_back(Json::object());
       },
       "emitters inválidos"},
      {"seed", [](Json& j) { j["seed"] = -1; }, "seed inválido"},
      {"prewarm", [](Json& j) { j["prewarm"] = 61; }, "prewarm superior a 60 segundos"},
      {"canvas", [](Json& j) { j["canvas"] = Json::array({512}); }, "canvas inválido"},
      {"emitter", [](Json& j) { j["emitters"] = Json::array({3}); }, "emissor inválido"},
      {"boolean as number",
       [](Json& j) {
         // The nested braces make an array with one object, [{"speed": true}]. A boolean must not
         // pass as the number 1.
         j["emitters"] = Json::array({{{"speed", true}}});
       },
       "emissor: speed inválido"},
      {"number as boolean",
       [](Json& j) {
         // The reverse of the case above: 1 is not accepted as true.
         j["emitters"] = Json::array({{{"loop", 1}}});
       },
       "emissor: loop inválido"},
      {"max particles",
       [](Json& j) {
         j["emitters"] = Json::array({{{"max_particles", 10001}}});
       },
       "max_particles fora de 1..10000"},
      {"colour",
       [](Json& j) {
         // Three components where RGBA needs four.
         j["emitters"] = Json::array({{{"color_end", Json::array({1, 1, 1})}}});
       },
       "cor RGBA inválida"},
      {"bursts",
       [](Json& j) {
         j["emitters"] = Json::array({{{"bursts", 1}}});
       },
       "bursts inválidos"},
      {"burst",
       [](Json& j) {
         j["emitters"] = Json::array({{{"bursts", Json::array({{{"count", -1}}})}}});
       },
       "burst inválido"},
      {"burst cycles",
       [](Json& j) {
         j["emitters"] = Json::array({{{"bursts", Json::array({{{"cycles", 129}}})}}});
       },
       "burst excede limites de segurança"},
      {"no frames",
       [&](Json& j) {
         baked(j);
         j["frames"] = Json::array();
       },
       "frames em falta ou quantidade inválida"},
      {"no animations",
       [&](Json& j) {
         baked(j);
         j["animations"] = Json::object();
       },
       "animations em falta"},
      {"pivot",
       [&](Json& j) {
         baked(j);
         // Gives x without y, so half a pivot is refused rather than completed with a default.
         j["pivot"] = {{"x", 1}};
       },
       "pivot inválido"},
      {"frame size",
       [&](Json& j) {
         baked(j);
         j["frameSize"] = {{"width", 0}, {"height", 4}};
       },
       "frameSize inválido"},
      {"sheet",
       [&](Json& j) {
         baked(j);
         // The sheet does exist beside the export; it is the step out of the folder that makes
         // this path invalid.
         j["texture"] = "../sheet.png";
       },
       "PNG da sprite sheet em falta ou inválido"},
      {"index",
       [&](Json& j) {
         baked(j);
         // The second frame has position 1 but claims index 2. Playback refers to frames by
         // number, so position and index must agree.
         j["frames"][1]["index"] = 2;
       },
       "os índices de frames devem corresponder à ordem exportada"},
      {"frame duration",
       [&](Json& j) {
         baked(j);
         // Digits in a string are not read as a number. The message names the frame by its
         // zero-based position.
         j["frames"][2]["durationMs"] = "5";
       },
       "frame 2: durationMs inválido"},
      {"frame x",
       [&](Json& j) {
         baked(j);
         j["frames"][0].erase("x");
       },
       "retângulo do frame inválido"},
      {"playback",
       [&](Json& j) {
         baked(j);
         j["animations"]["main"]["playback"] = Json::array();
       },
       "playback inválido: main"},
      {"loop mode",
       [&](Json& j) {
         baked(j);
         j["animations"]["main"]["loopMode"] = "bounce";
       },
       "loopMode inválido"},
      {"playback frame",
       [&](Json& j) {
         baked(j);
         // 1.5 lies between valid frame numbers but is not a whole one, so it is treated as a
         // frame that does not exist.
         j["animations"]["main"]["playback"] = Json::array({0, 1.5});
       },
       "playback referencia frame inexistente"},
      {"events",
       [&](Json& j) {
         baked(j);
         j["events"] = Json::object();
       },
       "events inválido"},
      {"event frame",
       [&](Json& j) {
         baked(j);
         // The sheet has frames 0 to 2, so 3 is the first number past the end.
         j["events"] = Json::array({{{"frame", 3}}});
       },
       "events: frame inválido"},
      {"audio frame",
       [&](Json& j) {
         baked(j);
         j["audio"] = Json::array({{{"frame", -1}}});
       },
       "audio: frame inválido"},
      {"volume",
       [&](Json& j) {
         baked(j);
         // Frame 0 is valid, which leaves the volume as the only fault in this entry.
         j["audio"] = Json::array({{{"frame", 0}, {"volumeDb", "loud"}}});
       },
       "volumeDb inválido"},
  };
  // Written once for all cases: without it the baked ones would stop at the missing sheet before
  // reaching the check they are meant for.
  folder.write_png("sheet.png", 48, 16);
  for (const Case& c : cases) {
    Json j = ExportFolder::particles("x");
    c.edit(j);
    // The same file is overwritten for each case, so the folder holds one export at a time.
    const QString p = folder.write("case.json", j);
    vfx->load_all(folder.root);
    EXPECT_TRUE(vfx->names().isEmpty()) << c.name;
    // Comparing the whole list checks two more things: load_all() drops the warnings of the
    // previous case, and a refusal stops at its first message. fromUtf8 keeps the accented letters
    // intact.
    EXPECT_EQ(vfx->warnings(), QStringList({warning(p, QString::fromUtf8(c.message))})) << c.name;
  }
}

// Valid JSON that is not an export, be it an object with another format or a plain array, is
// passed over, since the folder may hold other files. Only text that cannot be parsed is reported.
TEST_F(Registry, FilesOfOtherFormatsPassSilentlyAndBrokenOnesWarn) {
  folder.write_text("plain.json", "{\"format\": \"other\"}");
  folder.write_text("list.json", "[1, 2]");
  const QString broken = folder.write_text("broken.json", "{\"format\": ");
  vfx->load_all(folder.root);
  EXPECT_EQ(vfx->warnings(), QStringList({warning(broken, "JSON inválido")}));
  const QString missing = folder.path("missing.json");
  // register_file() called directly reports a missing file itself and returns false. The earlier
  // warning stays, hence last() below.
  EXPECT_FALSE(vfx->register_file(missing));
  EXPECT_EQ(vfx->warnings().last(), warning(missing, "ficheiro JSON em falta"));
}

TEST_F(Registry, AFrameRectangleMayEndAtTheSheetEdgeButNotAPixelPast) {
  folder.write_png("sheet.png", 48, 16);
  Json j = ExportFolder::sheet("edge");  // three 16-pixel frames: the last ends at x 48
  folder.write("edge.json", j);
  // A new name, so that the refusal cannot come from a duplicate.
  j["name"] = "past";
  // 33 + 16 = 49, one pixel more than the sheet's 48; the untouched export ends at 32 + 16 = 48.
  j["frames"][2]["x"] = 33;
  const QString past = folder.write("past.json", j);
  vfx->load_all(folder.root);
  EXPECT_EQ(vfx->names(), QStringList({"edge"}));
  EXPECT_EQ(vfx->warnings(), QStringList({warning(past, "retângulo do frame fora da imagem")}));
  EXPECT_EQ(vfx->asset("edge")->rects[2], QRectF(32, 0, 16, 16));
}

TEST_F(Registry, FramesOfTheirOwnImagesAndTheAtlasSampling) {
  Json j = ExportFolder::sheet("own", 2);
  // Without a common sheet each frame must name its own image.
  j.erase("texture");
  j["frames"][0]["file"] = "f0.png";
  j["frames"][1]["file"] = "f1.png";
  folder.write_png("f0.png", 16, 16, Qt::red);
  folder.write_png("f1.png", 16, 16, Qt::blue);
  folder.write("own.json", j);
  // The settings are found by the export's base name: own.atlas.json goes with own.json, and its
  // pixelArt flag becomes the asset's nearest flag.
  folder.write("own.atlas.json", Json{{"vfx", {{"pixelArt", true}}}});
  j["name"] = "short";
  // f1.png exists, but this path leaves the folder. Frame 0 remains valid, so the warning must
  // name frame 1.
  j["frames"][1]["file"] = "../f1.png";
  const QString escaping = folder.write("short.json", j);
  vfx->load_all(folder.root);
  EXPECT_EQ(vfx->names(), QStringList({"own"}));
  // The atlas file itself is a candidate without a format id: silent.
  EXPECT_EQ(vfx->warnings(), QStringList({warning(escaping, "PNG do frame 1 em falta")}));
  const auto own = vfx->asset("own");
  EXPECT_TRUE(own->nearest);
  EXPECT_EQ(own->textures[1].pixelColor(0, 0), QColor(Qt::blue));
}

// The limit holds for each side and not for the area: 8193 by 1 is refused although it has fewer
// pixels than the accepted 8192 by 2.
TEST_F(Registry, ImagesOverTheSideLimitAreRefusedAndLoadsAreShared) {
  const QString wide = folder.write_png("wide.png", 8193, 1);
  const QString edge = folder.write_png("edge.png", 8192, 2);
  EXPECT_TRUE(vfx->texture(wide).isNull());
  const QImage a = vfx->texture(edge);
  EXPECT_EQ(a.size(), QSize(8192, 2));
  // QImage copies that share their pixels have the same cacheKey, so equal keys show that the
  // second call did not decode the file again.
  EXPECT_EQ(vfx->texture(edge).cacheKey(), a.cacheKey());
  EXPECT_TRUE(vfx->texture("").isNull());
}

// A missing sound or particle texture costs the effect that part only; the export still registers,
// unlike one whose sheet is missing.
TEST_F(Registry, MissingSoundsAndParticleTexturesOnlyWarn) {
  folder.write_png("sheet.png", 48, 16);
  folder.write_wav("tick.wav");
  Json j = ExportFolder::sheet("sheet");
  j["audio"] = Json::array({{{"frame", 0}, {"file", "tick.wav"}}, {{"frame", 1}, {"file", "gone.wav"}}});
  const QString sheet = folder.write("sheet.json", j);
  const QString dots = folder.write(
      "dots.json",
      ExportFolder::particles("dots", Json::array({{{"texture", "gone.png"}}, {{"texture", "sheet.png"}}})));
  vfx->load_all(folder.root);
  EXPECT_EQ(vfx->names(), QStringList({"dots", "sheet"}));
  EXPECT_EQ(vfx->warnings(),
            QStringList({warning(dots, "textura de partículas em falta; o runtime usa o fallback geométrico: gone.png"),
                         warning(sheet, "som em falta: gone.wav")}));
  const auto s = vfx->asset("sheet");
  ASSERT_EQ(s->sounds.size(), 2u);
  // The missing sound leaves an empty entry instead of being removed, so positions in sounds still
  // match those in the audio list.
  EXPECT_TRUE(s->sounds[0] && !s->sounds[1]);
  const Json& emitters = vfx->asset("dots")->data["emitters"];
  // The key of the missing texture is taken out of the loaded data, while the one that was found
  // stays as written.
  EXPECT_FALSE(emitters[0].contains("texture"));
  EXPECT_EQ(emitters[1]["texture"], "sheet.png");
}

// With nothing to emit, only the duration of 400 ms can end the effect: it still plays at 399 and
// is complete at 400.
TEST_F(Registry, AnExportWithoutEmittersRegisters) {
  folder.write("none.json", ExportFolder::particles("none", Json::array(), 400));
  vfx->load_all(folder.root);
  ASSERT_TRUE(vfx->has("none"));
  VfxHandle* h = vfx->spawn("none", QPointF(), {});
  h->advance(399);
  EXPECT_TRUE(h->is_playing());
  h->advance(1);
  EXPECT_TRUE(h->complete());
}

TEST_F(Registry, TheWarningRingKeepsTheLast200) {
  QStringList signalled;
  QObject::connect(vfx.get(), &Vfx::asset_warning, [&](const QString& path, const QString&) { signalled << path; });
  for (int i = 0; i < 250; ++i) vfx->warn(QString::number(i), "m");
  ASSERT_EQ(vfx->warnings().size(), 200);
  // 250 warnings with 200 kept drop numbers 0 to 49, so the oldest left is 50. The signal and the
  // log still get all 250.
  EXPECT_EQ(vfx->warnings().first(), "VFX Studio: 50: m");
  EXPECT_EQ(vfx->warnings().last(), "VFX Studio: 249: m");
  EXPECT_EQ(signalled.size(), 250);
  EXPECT_EQ(logged.size(), 250);
}

TEST_F(Registry, TheHandlePoolKeeps32AndFreesTheRest) {
  folder.write("p.json", ExportFolder::particles("p"));
  vfx->load_all(folder.root);
  // The count is static and may include handles from elsewhere, so the test compares differences
  // from this value.
  const int before = Vfx::live_handles();
  std::vector<VfxHandle*> handles;
  for (int i = 0; i < 40; ++i) handles.push_back(vfx->spawn("p", QPointF(), {}));
  EXPECT_EQ(vfx->active_count(), 40);
  EXPECT_EQ(Vfx::live_handles(), before + 40);
  // The first 32 handles go to the pool and the last eight are freed at once, so the pointers from
  // handles[32] on must not be used after this loop.
  for (VfxHandle* h : handles) h->destroy();
  EXPECT_EQ(vfx->pool_size(), 32);
  EXPECT_EQ(vfx->active_count(), 0);
  EXPECT_EQ(Vfx::live_handles(), before + 32);
  // Spawning again takes the most recently pooled handle.
  VfxHandle* last_pooled = handles[31];
  EXPECT_EQ(vfx->spawn("p", QPointF(), {}), last_pooled);
  EXPECT_EQ(vfx->pool_size(), 31);
}

// spawn() gives a usable handle even for an unknown name, so callers need no null check: play()
// and advance() do nothing, and the frame stays at -1.
TEST_F(Registry, AnUnknownNameGivesASafeEmptyHandleAndAReloadDestroysHandles) {
  VfxHandle* h = vfx->spawn("nothing", QPointF(3, 4), {});
  EXPECT_EQ(vfx->warnings(), QStringList({"VFX Studio: nothing: asset inexistente; handle vazio seguro"}));
  EXPECT_FALSE(h->definition());
  EXPECT_EQ(h->parent(), tree.root());
  h->play();
  h->advance(1000);
  EXPECT_FALSE(h->is_playing());
  EXPECT_EQ(h->current_frame(), -1);
  vfx->load_all(folder.root);
  // h may still be read because the reload put it in the pool instead of deleting it.
  EXPECT_TRUE(h->released());
  EXPECT_EQ(vfx->pool_size(), 1);
}

// A handle is a child of its parent node and dies with it. The registry must forget it at that
// moment and must not pool it, as its memory is gone.
TEST_F(Registry, AHandleFreedWithItsParentLeavesTheRegistry) {
  folder.write("p.json", ExportFolder::particles("p"));
  vfx->load_all(folder.root);
  auto owner = std::make_unique<rt::Node>();
  VfxSpawnOptions o;
  o.parent = owner.get();
  vfx->spawn("p", QPointF(), o);
  EXPECT_EQ(vfx->active_count(), 1);
  owner.reset();
  EXPECT_EQ(vfx->active_count(), 0);
  EXPECT_EQ(vfx->pool_size(), 0);
}

// Loads the samples from the resource system. Each must still be playing after 300 ms, so a new
// sample has to loop or last longer than that.
TEST_F(Registry, ThePackagedSamplesLoadWithoutWarnings) {
  vfx->load_all(QStringLiteral(":/assets/vfx_studio"));
  EXPECT_GE(vfx->names().size(), 3);
  EXPECT_TRUE(vfx->warnings().isEmpty()) << vfx->warnings().join("\n").toStdString();
  for (const QString& name : vfx->names()) {
    VfxHandle* h = vfx->spawn(name, QPointF(), {});
    h->advance(300);
    EXPECT_TRUE(h->is_playing()) << name.toStdString();
  }
}

}  // namespace
}  // namespace zbk::testing
