#include "ui/shell/client_skin_sources.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "services/settings.h"

namespace zbk {

namespace {

const QString K_ID = QStringLiteral("id");
const QString K_ASSETS = QStringLiteral("assets");

QString item_id_of(const QString& id) {
  const QString prefix = QString::fromLatin1(CosmeticsManager::REMOTE_PREFIX);
  return id.startsWith(prefix) ? id.mid(prefix.size()) : id;
}

}  // namespace

ClientSkinSources::ClientSkinSources(RemoteContent* content, CosmeticsManager* cosmetics, AudioManager* audio,
                                     std::function<void(const QString&)> log)
    : _content(content), _cosmetics(cosmetics), _audio(audio), _log(std::move(log)) {
  if (_content) connect(_content, &RemoteContent::asset_failed, this, &ClientSkinSources::_on_failed);
}

ClientSkinSources::~ClientSkinSources() = default;

void ClientSkinSources::_ask(const QString& id) {
  if (!id.isEmpty()) _asked.insert(id);
}

QImage ClientSkinSources::image(const skins::Tex& tex, const QString& category, double pixels) {
  const QString id = json::to_string(tex.asset.value(K_ID));
  if (!_content || id.isEmpty()) return {};
  _ask(id);
  // The asset store checks the reference: a hex id and a known extension name its only file.
  const int px = static_cast<int>(std::lround(std::clamp(pixels, 1.0, double(RemoteContent::TEX_MAX_DIM))));
  return _content->get_sized(tex.asset, px, category).image();
}

SoundRef ClientSkinSources::_held_sound(const QString& id) {
  if (!_content || id.isEmpty()) return nullptr;
  _ask(id);
  return _content->load_asset(QJsonObject{{K_ID, id}}).sound;
}

SoundRef ClientSkinSources::dice_sound(const skins::DiceSkin& skin) {
  if (skin.sound.isEmpty()) return nullptr;
  // A catalogue skin's sound is an asset the store holds once it has loaded it.
  if (skin.remote) return _held_sound(skin.sound);
  // A built-in skin's is a packaged effect; nothing outside that folder is read.
  static const QRegularExpression PACKAGED(
      QStringLiteral("^%1/([A-Za-z_][A-Za-z0-9_]*)\\.(wav|ogg)$").arg(QRegularExpression::escape(AUDIO_FOLDER)));
  const QRegularExpressionMatch m = PACKAGED.match(skin.sound);
  if (!m.hasMatch()) {
    if (!_logged.contains(skin.sound)) {
      _logged.insert(skin.sound);
      if (_log) _log(QStringLiteral("ZBK_SKIN sound of dice %1 is not a packaged sound").arg(skin.id));
    }
    return nullptr;
  }
  // Decoded once: the sound pool keeps it under its name, within the memory budget.
  return _audio ? _audio->stream(m.captured(1)) : nullptr;
}

SoundRef ClientSkinSources::sound_override(const QString& name) {
  return _cosmetics ? _held_sound(_cosmetics->sound_override(name)) : nullptr;
}

SoundRef ClientSkinSources::sound_override_in(const QString& pack_id, const QString& name) {
  return _cosmetics ? _held_sound(_cosmetics->sound_override_in(pack_id, name)) : nullptr;
}

void ClientSkinSources::_on_failed(const QString& key, const QString& reason) {
  // A level of detail fails for its source asset.
  const QString id = key.section(QLatin1Char(RemoteContent::LOD_SEPARATOR), 0, 0);
  if (_logged.contains(id)) return;
  bool ours = _asked.contains(id);
  if (!ours) {
    // A file of the equipped sound pack: the pool plays the packaged sound meanwhile.
    const Settings* settings = Settings::instance();
    const QString pack = settings ? json::to_string(settings->get_value(QStringLiteral("skin_sounds"))) : QString();
    const QJsonObject item = _content ? _content->get_item(item_id_of(pack)) : QJsonObject();
    const QJsonObject sounds = item.value(K_ASSETS).toObject().value(QStringLiteral("sounds")).toObject();
    for (auto it = sounds.begin(); it != sounds.end() && !ours; ++it)
      ours = json::to_string(it.value().toObject().value(K_ID)) == id;
  }
  if (!ours) return;
  _logged.insert(id);
  if (_log) _log(QStringLiteral("ZBK_SKIN asset %1 unavailable (%2): the fallback stays").arg(id, reason));
}

void ClientSkinSources::wire(AudioManagerOptions& options, std::function<ClientSkinSources*()> sources) {
  options.sound_override = [sources](const QString& name) -> SoundRef {
    ClientSkinSources* s = sources();
    return s ? s->sound_override(name) : nullptr;
  };
  options.sound_override_in = [sources](const QString& pack, const QString& name) -> SoundRef {
    ClientSkinSources* s = sources();
    return s ? s->sound_override_in(pack, name) : nullptr;
  };
}

}  // namespace zbk
