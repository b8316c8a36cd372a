#pragma once
// What the running client gives the match views and the sound pool of the
// catalogue's skins: pictures from the content service's asset store at the
// level of detail each draw asks for, a dice skin's own roll sound, and the
// equipped sound pack's overrides. Everything resolves through the asset store
// (asset ids it has verified) or the packaged sounds, never through a path a
// catalogue entry spells out. An asset that cannot be had (missing, corrupt,
// undecodable) keeps the view's fallback look and is logged once.
//
// Main thread only. The client composition makes one after the cosmetics
// service and installs it as the process-wide SkinSources.
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "game/view/skin_sources.h"

namespace zbk {

class AudioManager;
class CosmeticsManager;
class RemoteContent;
struct AudioManagerOptions;

class ClientSkinSources : public QObject, public SkinSources {
  Q_OBJECT

 public:
  static constexpr const char* AUDIO_FOLDER = ":/assets/audio";

  ClientSkinSources(RemoteContent* content, CosmeticsManager* cosmetics, AudioManager* audio,
                    std::function<void(const QString&)> log);
  ~ClientSkinSources() override;

  QImage image(const skins::Tex& tex, const QString& category, double pixels) override;
  SoundRef dice_sound(const skins::DiceSkin& skin) override;

  // The sound pool's overrides: the equipped pack's sound for an effect name
  // (then the pack replacing the built-in one), and a named pack's.
  SoundRef sound_override(const QString& name);
  SoundRef sound_override_in(const QString& pack_id, const QString& name);

  // Points the sound pool's override hooks at whatever `sources` gives when
  // a sound is played (the sources are made after the pool).
  static void wire(AudioManagerOptions& options, std::function<ClientSkinSources*()> sources);

 private:
  void _on_failed(const QString& key, const QString& reason);
  void _ask(const QString& id);
  SoundRef _held_sound(const QString& id);

  RemoteContent* _content;
  CosmeticsManager* _cosmetics;
  AudioManager* _audio;
  std::function<void(const QString&)> _log;
  QSet<QString> _asked;   // asset ids a skin or pack asked this source for
  QSet<QString> _logged;  // asset ids whose failure was logged
};

}  // namespace zbk
