/*
 * Turns export files into registered assets and lends out handles that play them. load_all gathers
 * candidate paths and passes them to register_file, which parses, checks and names each one; a
 * file enters _assets and _order only after passing every step. The validators also fill the
 * record with images and sounds, taken from caches keyed by path, so playback can index frames and
 * markers without checking them again. spawn takes a handle from the pool or makes one, gives it
 * an owner in the node tree or in _loose, then configures it; recycle takes that ownership back.
 */
#include "vfx_studio/vfx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>
#include <cstdio>
#include <optional>

#include "protocol/keys.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/settings.h"
#include "vfx_studio/vfx_handle.h"
#include "vfx_studio/vfx_particle_runtime.h"

namespace zbk {

namespace {

using Json = ordered_json::Json;

// Set only through set_instance: a registry does not install itself, but its destructor clears the
// pointer when it is the one installed.
Vfx* g_instance = nullptr;

// An integer or a finite real; booleans are not numbers.
bool is_num(const Json& v) {
  return v.is_number() && std::isfinite(v.get<double>());
}
// A missing key counts as false, so a required field needs no separate presence test.
bool positive(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && is_num(*it) && it->get<double>() > 0;
}
bool has_num(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && is_num(*it);
}
// A whole number from 0 to count - 1.
bool frame_index(const Json& v, size_t count) {
  if (!is_num(v)) return false;
  const double d = v.get<double>();
  // With 4 frames, 3 and 3.0 pass while 4, -1 and 2.5 fail. Playback later casts these values to
  // int and indexes with them directly.
  return d == std::floor(d) && d >= 0 && d < static_cast<double>(count);
}
// Gives an empty string for anything but a text, so callers treat a wrong type like a missing
// value.
QString qs(const Json& v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}
// A value as a warning shows it: texts bare, everything else as JSON.
QString value_text(const Json& v) {
  if (v.is_string()) return qs(v);
  return QString::fromUtf8(ordered_json::dump(v));
}

// Keeps two failures apart: *absent is true when the file cannot be opened, and false with an
// empty result when its content is not valid JSON.
std::optional<Json> read_json(const QString& path, bool* absent) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (absent) *absent = true;
    return std::nullopt;
  }
  if (absent) *absent = false;
  // The last argument turns parse exceptions off; a bad text comes back as a discarded value
  // instead.
  Json j = Json::parse(f.readAll().toStdString(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

void walk(const QString& dir, QStringList& out) {
  const QFileInfoList entries =
      QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QFileInfo& e : entries) {
    const QString name = e.fileName();
    if (e.isDir()) {
      if (!name.startsWith(QLatin1Char('.'))) walk(QDir::cleanPath(dir + QLatin1Char('/') + name), out);
    } else if (name.endsWith(QLatin1String(".json")) && name != QLatin1String("manifest.json")) {
      out << QDir::cleanPath(dir + QLatin1Char('/') + name);
    }
  }
}

}  // namespace

Vfx::Vfx(VfxOptions options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  // A full 8192-pixel sheet needs 256 MiB decoded, above Qt's default limit.
  // The limit is process-wide: raise it, never lower it.
  const int limit = QImageReader::allocationLimit();
  // Qt counts this limit in MiB and reads 0 as no limit, so 0 is left alone.
  if (limit > 0 && limit < 288) QImageReader::setAllocationLimit(288);
}

Vfx::~Vfx() {
  if (g_instance == this) g_instance = nullptr;
  // Handles still out belong to their parents; they free themselves from now on.
  for (const QPointer<VfxHandle>& h : _active) {
    // With a null manager, destroy() falls back to queue_free() or deleteLater(), and the handle's
    // destructor no longer calls _forget() on a registry that is gone.
    if (h) h->_manager = nullptr;
  }
  _active.clear();
  _loose.clear();
  _pool.clear();
}

Vfx* Vfx::instance() {
  return g_instance;
}

void Vfx::set_instance(Vfx* vfx) {
  g_instance = vfx;
}

QString Vfx::default_folder() {
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vfx_studio"));
  if (QFileInfo(beside).isDir()) return beside;
  return QStringLiteral(":/assets/vfx_studio");
}

Settings* Vfx::settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}

// Null when no mixer was given and no audio manager exists; the handles then play no sound.
AudioMixer* Vfx::mixer() const {
  if (_options.mixer) return _options.mixer;
  AudioManager* audio = AudioManager::instance();
  return audio ? audio->mixer() : nullptr;
}

void Vfx::_verbose(const QString& line) const {
  if (_options.verbose) _options.verbose(line);
}

// The kept list holds the newest 200 lines, while the signal and the log get every warning.
void Vfx::warn(const QString& path, const QString& message) {
  const QString text = QStringLiteral("VFX Studio: %1: %2").arg(path, message);
  _warnings << text;
  while (_warnings.size() > MAX_WARNINGS) _warnings.removeFirst();
  emit asset_warning(path, message);
  if (_options.log) {
    _options.log(text);
  } else {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  }
}

// --- Paths, images and sounds -------------------------------------------------

QString Vfx::relative_file(const QString& base, const QString& relative) {
  // Refusing any colon rules out drive letters and Qt resource paths such as :/x.
  if (relative.isEmpty() || relative.contains(QLatin1Char(':')) || QDir::isAbsolutePath(relative)) return QString();
  // Lexical: "." and ".." are resolved on the text, never by following links.
  const QString root = QDir::cleanPath(base);
  const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
  // The closing slash keeps sibling folders out: with base /a/b, the path ../bc/x.png cleans to
  // /a/bc/x.png, which starts with /a/b but not with /a/b/.
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  if (!joined.startsWith(prefix) || joined.size() <= prefix.size()) return QString();
  return joined;
}

// A null image means refused or unreadable. Failures are not cached, so a later call tries the
// file again.
QImage Vfx::texture(const QString& path) {
  if (path.isEmpty()) return QImage();
  const auto cached = _textures.constFind(path);
  if (cached != _textures.constEnd()) return cached.value();
  QImageReader reader(path);
  // The size first: a huge sheet is refused before a byte of it is decoded.
  const QSize size = reader.size();
  // Some formats cannot tell their size before decoding; the size is then invalid, and the same
  // limit is applied to the decoded image below.
  if (size.isValid() && (size.width() > MAX_IMAGE_SIDE || size.height() > MAX_IMAGE_SIDE)) return QImage();
  const QImage img = reader.read();
  if (img.isNull() || img.width() > MAX_IMAGE_SIDE || img.height() > MAX_IMAGE_SIDE) return QImage();
  _textures.insert(path, img);
  return img;
}

// The ending picks the decoder, in any letter case, and any other ending gives null. As with
// images, only successes are cached.
SoundRef Vfx::sound(const QString& path) {
  if (path.isEmpty()) return nullptr;
  const auto cached = _sounds.constFind(path);
  if (cached != _sounds.constEnd()) return cached.value();
  QFile f(path);
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) return nullptr;
  const QString lower = path.toLower();
  SoundRef s;
  if (lower.endsWith(QLatin1String(".wav"))) {
    s = AudioSound::from_wav(f.readAll());
  } else if (lower.endsWith(QLatin1String(".ogg"))) {
    s = AudioSound::from_ogg(f.readAll());
  }
  if (s) _sounds.insert(path, s);
  return s;
}

// --- Loading ----------------------------------------------------------------

QStringList Vfx::candidates(const QString& folder) {
  const QString root = QDir::cleanPath(folder);
  QStringList out;
  walk(root, out);
  out.sort();
  const QString manifest = root + QStringLiteral("/manifest.json");
  if (QFileInfo::exists(manifest)) {
    // A manifest that does not parse, or has no "files" array, adds nothing and raises no warning.
    const std::optional<Json> m = read_json(manifest, nullptr);
    if (m && m->is_object()) {
      const auto files = m->find("files");
      if (files != m->end() && files->is_array()) {
        for (const Json& entry : *files) {
          const QString p = relative_file(root, qs(entry));
          // Entries that are not texts arrive here as empty paths and drop out. The contains test
          // matters because a file both found on disk and listed in the manifest would otherwise
          // register twice, the second time under a longer name.
          if (p.isEmpty() || !p.endsWith(QLatin1String(".json")) || out.contains(p)) continue;
          out << p;
        }
      }
    }
    // Sorted again so the result does not depend on the manifest's own order. The order has an
    // effect: of two exports with the same name, the first one registered keeps the short form.
    out.sort();
  }
  return out;
}

void Vfx::load_all(const QString& folder) {
  // Iterates over a copy, because destroy() calls recycle(), which erases entries from _active
  // during the loop.
  const std::vector<QPointer<VfxHandle>> active = _active;
  for (const QPointer<VfxHandle>& h : active) {
    if (h && !h->released()) h->destroy();
  }
  _assets.clear();
  _order.clear();
  _warnings.clear();
  // Emptying both caches makes the next load read images and sounds from disk again.
  _textures.clear();
  _sounds.clear();
  // Must be set before the first register_file call, since _unique_name derives the longer names
  // from it.
  _folder = QDir::cleanPath(folder.isEmpty() ? default_folder() : folder);
  for (const QString& path : candidates(_folder)) register_file(path);
}

// Returns true only when the asset is stored. The record is built locally and inserted last, so a
// refused file leaves no asset behind, though images and sounds it loaded stay in the caches.
bool Vfx::register_file(const QString& path) {
  // 1. Read and parse; files of other formats pass silently.
  bool absent = false;
  const std::optional<Json> parsed = read_json(path, &absent);
  if (absent) {
    warn(path, QStringLiteral("ficheiro JSON em falta"));
    return false;
  }
  if (!parsed) {
    warn(path, QStringLiteral("JSON inválido"));
    return false;
  }
  const Json& data = *parsed;
  if (!data.is_object()) return false;
  const QString format = data.contains("format") ? qs(data["format"]) : QString();
  if (format != QLatin1String("vfxstudio.spritesheet") && format != QLatin1String("vfxstudio.particles")) return false;
  // 2. The version.
  const Json version = data.contains("formatVersion") ? data["formatVersion"] : Json();
  // A missing version is a null value here: it fails is_num and the warning shows it as null. Both
  // 1 and 1.0 pass.
  if (!is_num(version) || version.get<double>() != 1.0) {
    warn(path, QStringLiteral("formatVersion %1 não suportada (aceite: 1)").arg(value_text(version)));
    return false;
  }
  // 3. The name.
  const QString name = data.contains("name") ? qs(data["name"]).trimmed() : QString();
  if (name.isEmpty()) {
    warn(path, QStringLiteral("falta o nome"));
    return false;
  }
  // 4. The record, with the sibling atlas file's sampling.
  auto a = std::make_shared<VfxAsset>();
  a->name = name;
  a->path = path;
  a->base = QFileInfo(path).path();
  a->data = data;
  a->kind = format == QLatin1String("vfxstudio.particles") ? QStringLiteral("particles") : QStringLiteral("baked");
  if (data.contains("sourceType") && data["sourceType"].is_string()) a->source_type = qs(data["sourceType"]);
  QString atlas = path;
  // Cuts the five characters of ".json", so fire.json leads to fire.atlas.json. The path is
  // expected to have that ending, as those from candidates() do.
  atlas.chop(5);
  atlas += QStringLiteral(".atlas.json");
  if (QFileInfo::exists(atlas)) {
    const std::optional<Json> at = read_json(atlas, nullptr);
    if (at && at->is_object() && at->contains("vfx") && (*at)["vfx"].is_object()) {
      const Json& v = (*at)["vfx"];
      // This is only the asset's default; a boolean "nearest" among the spawn options overrides
      // it.
      if (v.contains("pixelArt") && v["pixelArt"].is_boolean()) a->nearest = v["pixelArt"].get<bool>();
    }
  }
  // 5. The format's own checks.
  const QString fault = a->is_particles() ? _validate_particles(*a) : _validate_baked(*a);
  if (!fault.isEmpty()) {
    warn(path, fault);
    return false;
  }
  // 6. A free name.
  bool refused = false;
  const QString id = _unique_name(*a, &refused);
  if (refused) {
    warn(path, QStringLiteral("nome duplicado: ") + name);
    return false;
  }
  if (id != name) _verbose(QStringLiteral("VFX Studio: %1: registado como %2").arg(path, id));
  // 7. Stored.
  a->id = id;
  // The map and the order list gain the id together. list() looks up each id of _order and
  // dereferences the result without a null test, so the two must stay in step.
  _assets.insert(id, a);
  _order << id;
  return true;
}

// Tries the plain name, then folder/name, then folder/name/kind. If "Fire" is taken, a baked one
// in magic/big under the loaded folder becomes "magic/big/Fire", and the next baked one there
// "magic/big/Fire/baked". When that is taken too, *refused is set and the result is empty.
QString Vfx::_unique_name(const VfxAsset& a, bool* refused) const {
  *refused = false;
  if (!_assets.contains(a.name)) return a.name;
  const QFileInfo file(a.path);
  QString folder;
  if (!_folder.isEmpty()) {
    // The relative path is used only for files below the loaded folder. For a file directly in it,
    // or outside it, the name of the file's own folder stands in.
    const QString rel = QDir(_folder).relativeFilePath(file.path());
    if (rel != QLatin1String(".") && !rel.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(rel)) folder = rel;
  }
  if (folder.isEmpty()) folder = QFileInfo(file.path()).fileName();
  const QString longer = folder + QLatin1Char('/') + a.name;
  if (!_assets.contains(longer)) return longer;
  const QString longest = longer + QLatin1Char('/') + a.kind;
  if (!_assets.contains(longest)) return longest;
  *refused = true;
  return QString();
}

// Returns an empty string on success, else the fault text for the warning. Playback relies on what
// is proven here: it reads durations, pivot, playback entries and marker frames without testing
// them again.
QString Vfx::_validate_baked(VfxAsset& a) {
  const Json& d = a.data;
  // 1. Frames.
  const auto frames = d.find("frames");
  if (frames == d.end() || !frames->is_array() || frames->empty() || frames->size() > MAX_FRAMES)
    return QStringLiteral("frames em falta ou quantidade inválida");
  const size_t count = frames->size();
  // 2. Animations.
  const auto animations = d.find("animations");
  if (animations == d.end() || !animations->is_object() || animations->empty())
    return QStringLiteral("animations em falta");
  // 3. Frame size and pivot.
  const auto frame_size = d.find("frameSize");
  const auto pivot = d.find("pivot");
  if (frame_size == d.end() || pivot == d.end() || !frame_size->is_object() || !pivot->is_object())
    return QStringLiteral("frameSize/pivot inválidos");
  if (!has_num(*pivot, "x") || !has_num(*pivot, "y")) return QStringLiteral("pivot inválido");
  if (!positive(*frame_size, "width") || !positive(*frame_size, "height")) return QStringLiteral("frameSize inválido");
  // 4. The sheet, when one is named.
  const auto tex = d.find("texture");
  // An absent, null or empty "texture" means one image per frame. Any other value selects the
  // sheet, even one that is not a text; that becomes an empty path and fails to load.
  const bool with_sheet = tex != d.end() && !tex->is_null() && !(tex->is_string() && tex->get<std::string>().empty());
  if (with_sheet) {
    // A path the guard rejects comes back empty, which gives a null image, so it is reported just
    // like a missing file.
    a.sheet = texture(relative_file(a.base, qs(*tex)));
    if (a.sheet.isNull()) return QStringLiteral("PNG da sprite sheet em falta ou inválido");
  }
  // 5. Each frame and its rectangle.
  a.textures.clear();
  a.rects.clear();
  for (size_t i = 0; i < count; ++i) {
    const Json& f = (*frames)[i];
    const int n = static_cast<int>(i);
    if (!f.is_object()) return QStringLiteral("frame %1 inválido").arg(n);
    // The field is optional, but when present it must equal the position, because playback and
    // markers address frames by position.
    if (f.contains("index") && !(is_num(f["index"]) && f["index"].get<double>() == static_cast<double>(i)))
      return QStringLiteral("os índices de frames devem corresponder à ordem exportada");
    for (const char* key : {"durationMs", "width", "height"}) {
      if (!positive(f, key)) return QStringLiteral("frame %1: %2 inválido").arg(n).arg(QLatin1String(key));
    }
    const double w = f["width"].get<double>();
    const double h = f["height"].get<double>();
    QImage image;
    QRectF rect;
    if (with_sheet) {
      if (!has_num(f, "x") || !has_num(f, "y")) return QStringLiteral("retângulo do frame inválido");
      image = a.sheet;
      rect = QRectF(f["x"].get<double>(), f["y"].get<double>(), w, h);
    } else {
      image = texture(relative_file(a.base, f.contains("file") ? qs(f["file"]) : QString()));
      if (image.isNull()) return QStringLiteral("PNG do frame %1 em falta").arg(n);
      rect = QRectF(0, 0, w, h);
    }
    // Touching the border is allowed: on a sheet 256 pixels wide, x 192 with width 64 ends at 256
    // and passes, while x 193 fails.
    if (rect.left() < 0 || rect.top() < 0 || rect.right() > image.width() || rect.bottom() > image.height())
      return QStringLiteral("retângulo do frame fora da imagem");
    // QImage shares its pixels between copies, so storing the sheet once per frame costs little
    // memory.
    a.textures.push_back(image);
    a.rects.push_back(rect);
  }
  // 6. Animations and their playback.
  for (auto it = animations->begin(); it != animations->end(); ++it) {
    const QString anim = QString::fromStdString(it.key());
    const Json& o = it.value();
    if (!o.is_object() || !o.contains("playback") || !o["playback"].is_array() || o["playback"].empty())
      return QStringLiteral("playback inválido: ") + anim;
    if (o.contains("loopMode")) {
      const QString mode = qs(o["loopMode"]);
      if (mode != QLatin1String("once") && mode != QLatin1String("loop") && mode != QLatin1String("ping_pong"))
        return QStringLiteral("loopMode inválido");
    }
    for (const Json& entry : o["playback"]) {
      // Only the range matters: a playback list may repeat frames, skip some or run backwards.
      if (!frame_index(entry, count)) return QStringLiteral("playback referencia frame inexistente");
    }
  }
  // 7. Event and audio markers; a missing sound only warns.
  for (const char* key : {"events", "audio"}) {
    const auto list = d.find(key);
    if (list == d.end()) continue;
    if (!list->is_array()) return QLatin1String(key) + QStringLiteral(" inválido");
    for (const Json& m : *list) {
      if (!m.is_object() || !m.contains("frame") || !frame_index(m["frame"], count))
        return QLatin1String(key) + QStringLiteral(": frame inválido");
      if (QLatin1String(key) == QLatin1String("audio") && m.contains("volumeDb") && !is_num(m["volumeDb"]))
        return QStringLiteral("volumeDb inválido");
    }
  }
  a.sounds.clear();
  const auto audio = d.find("audio");
  if (audio != d.end()) {
    for (const Json& m : *audio) {
      const QString file = m.contains("file") ? qs(m["file"]) : QString();
      SoundRef s = sound(relative_file(a.base, file));
      if (!s) warn(a.path, QStringLiteral("som em falta: ") + file);
      // A null is pushed as well, because _enter_frame looks sounds up by marker index; leaving
      // one out would shift every later marker onto the wrong sound.
      a.sounds.push_back(std::move(s));
    }
  }
  return QString();
}

// All refusals come first and the data is edited only in the last step. Fields that are merely
// optional pass when absent; length, emitters and canvas must be there.
QString Vfx::_validate_particles(VfxAsset& a) {
  Json& d = a.data;
  // 1. Length; 2. emitters.
  if (!positive(d, "durationMs")) return QStringLiteral("durationMs inválida");
  if (!d.contains("emitters") || !d["emitters"].is_array() ||
      d["emitters"].size() > static_cast<size_t>(VfxParticleRuntime::MAX_EMITTERS))
    return QStringLiteral("emitters inválidos");
  // 3. Seed and prewarm.
  for (const char* key : {"seed", "prewarm"}) {
    if (!d.contains(key)) continue;
    if (!is_num(d[key]) || d[key].get<double>() < 0) return QLatin1String(key) + QStringLiteral(" inválido");
  }
  // The loop above has already shown a present prewarm to be a number, so it can be read directly.
  if (d.contains("prewarm") && d["prewarm"].get<double>() > VfxParticleRuntime::MAX_PREWARM_S)
    return QStringLiteral("prewarm superior a 60 segundos");
  // 4. Canvas.
  const auto canvas = d.find("canvas");
  if (canvas == d.end() || !canvas->is_array() || canvas->size() != 2 || !is_num((*canvas)[0]) ||
      !is_num((*canvas)[1]) || (*canvas)[0].get<double>() <= 0 || (*canvas)[1].get<double>() <= 0)
    return QStringLiteral("canvas inválido");
  // 5. Each emitter against the defaults table, in its order.
  const Json& defaults = VfxParticleRuntime::DEFAULTS();
  for (const Json& e : d["emitters"]) {
    if (!e.is_object()) return QStringLiteral("emissor inválido");
    // The defaults decide the expected types: a key with a numeric default must hold a finite
    // number, one with a boolean default a boolean. Absent keys pass, and keys unknown to the
    // table or with defaults of another type are not checked by this loop.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
      const auto v = e.find(it.key());
      if (v == e.end()) continue;
      const bool numeric = it.value().is_number();
      const bool boolean = it.value().is_boolean();
      if ((numeric && !is_num(*v)) || (boolean && !v->is_boolean()))
        return QStringLiteral("emissor: %1 inválido").arg(QString::fromStdString(it.key()));
    }
    if (e.contains("max_particles")) {
      const double m = e["max_particles"].get<double>();
      if (m < 1 || m > VfxParticleRuntime::MAX_PARTICLES) return QStringLiteral("max_particles fora de 1..10000");
    }
    for (const char* key : {"color_start", "color_end"}) {
      if (!e.contains(key)) continue;
      const Json& c = e[key];
      bool ok = c.is_array() && c.size() == 4;
      // ok starts from the shape test, so c[i] is read only from an array of four; the first bad
      // component ends the loop.
      for (size_t i = 0; ok && i < 4; ++i) ok = is_num(c[i]) && c[i].get<double>() >= 0 && c[i].get<double>() <= 1;
      if (!ok) return QStringLiteral("cor RGBA inválida");
    }
    if (e.contains("bursts")) {
      if (!e["bursts"].is_array()) return QStringLiteral("bursts inválidos");
      for (const Json& b : e["bursts"]) {
        if (!b.is_object()) return QStringLiteral("burst inválido");
        for (const char* key : {"time", "count", "cycles", "interval"}) {
          if (b.contains(key) && !(is_num(b[key]) && b[key].get<double>() >= 0))
            return QStringLiteral("burst inválido");
        }
        // The loop above has passed, so count and cycles are numbers whenever they are present.
        if ((b.contains("count") && b["count"].get<double>() > VfxParticleRuntime::MAX_BURST_COUNT) ||
            (b.contains("cycles") && b["cycles"].get<double>() > VfxParticleRuntime::MAX_BURST_CYCLES))
          return QStringLiteral("burst excede limites de segurança");
      }
    }
  }
  // 6. A texture that does not load leaves the emitter to the runtime's fallback.
  for (Json& e : d["emitters"]) {
    if (!e.contains("texture") || !e["texture"].is_string() || e["texture"].get<std::string>().empty()) continue;
    const QString file = qs(e["texture"]);
    if (texture(relative_file(a.base, file)).isNull()) {
      warn(a.path, QStringLiteral("textura de partículas em falta; o runtime usa o fallback geométrico: ") + file);
      // Without the key, configure() finds no file name for this emitter and sets no texture on
      // it.
      e.erase("texture");
    }
  }
  return QString();
}

QJsonArray Vfx::list() const {
  QJsonArray out;
  for (const QString& id : _order) {
    const std::shared_ptr<const VfxAsset> a = _assets.value(id);
    // "name" carries the registered id, the one spawn() looks up, which may be longer than the
    // export's own name.
    out.append(
        QJsonObject{{"name", id}, {protocol::field::TYPE, a->kind}, {"sourceType", a->source_type}, {"path", a->path}});
  }
  return out;
}

// --- Handles ----------------------------------------------------------------

int Vfx::active_count() const {
  int n = 0;
  // An entry turns null when its handle is freed elsewhere, so the vector's size could be too
  // high.
  for (const QPointer<VfxHandle>& h : _active) n += h ? 1 : 0;
  return n;
}

// Never returns null: an unknown name gives an empty handle, which expires by itself unless
// auto_destroy is off. The caller does not own the result, and after a destroy the same object can
// serve a later spawn, so a kept pointer may come to mean another effect.
VfxHandle* Vfx::spawn(const QString& name, QPointF position, const VfxSpawnOptions& options) {
  std::unique_ptr<VfxHandle> made;
  if (!_pool.empty()) {
    made = std::move(_pool.back());
    _pool.pop_back();
  } else {
    made = std::make_unique<VfxHandle>();
  }
  VfxHandle* h = made.get();
  // Parents are tried in order: the one in the options unless it is queued for deletion, the main
  // view, then the tree's root. With none of them the handle is kept in _loose.
  rt::Node* parent = options.parent && !options.parent->is_queued_for_deletion() ? options.parent.data() : nullptr;
  if (!parent && _options.main_view) parent = _options.main_view();
  if (!parent && _options.tree) parent = _options.tree->root();
  if (parent) {
    parent->add_child(std::move(made));
  } else {
    _loose.push_back(std::move(made));
  }
  // The owner and this entry are in place before configure(), since autoplay can fire first-frame
  // markers inside it, and recycle() finds a handle through its parent or _loose.
  _active.push_back(h);
  const std::shared_ptr<const VfxAsset> a = _assets.value(name);
  if (!a) warn(name, QStringLiteral("asset inexistente; handle vazio seguro"));
  h->configure(this, a, position, options);
  return h;
}

void Vfx::_forget(VfxHandle* handle) {
  // Also sweeps out entries whose handles are already gone.
  std::erase_if(_active, [handle](const QPointer<VfxHandle>& p) { return !p || p.data() == handle; });
}

// Called at the end of destroy(). Afterwards the handle is pooled, freed or waiting to be freed,
// so the caller must not touch it again.
void Vfx::recycle(VfxHandle* handle) {
  if (!handle) return;
  _forget(handle);
  std::unique_ptr<VfxHandle> owned;
  if (rt::Node* parent = handle->parent()) {
    std::unique_ptr<rt::Node> node = parent->remove_child(handle);
    // remove_child gives ownership back as a plain node; it is the handle passed in, so the cast
    // restores its real type.
    owned.reset(static_cast<VfxHandle*>(node.release()));
  } else {
    for (auto it = _loose.begin(); it != _loose.end(); ++it) {
      if (it->get() == handle) {
        owned = std::move(*it);
        _loose.erase(it);
        break;
      }
    }
  }
  if (!owned) return;  // not ours to keep
  // At most 32 handles wait for reuse. A pooled one has no parent, and configure() resets it on
  // its next spawn.
  if (static_cast<int>(_pool.size()) < POOL_SIZE) {
    _pool.push_back(std::move(owned));
    return;
  }
  // Recycled from inside its own step: it goes once that step is over.
  if (owned->_busy > 0) {
    // _busy is above zero while advance() or process() is still on the stack; deleteLater() leaves
    // the object alive until control returns to the event loop.
    owned.release()->deleteLater();
  } else {
    owned.reset();
  }
}

}  // namespace zbk
