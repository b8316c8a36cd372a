// The client's skin sources read a dice skin's sound only from the packaged
// sounds or the asset store: a name that points anywhere else plays nothing
// and is logged once.
#include "ui/shell/client_skin_sources.h"

#include <gtest/gtest.h>

#include "services/audio_manager.h"

namespace zbk {
namespace {

TEST(ClientSkinSources, ABuiltInDiceSoundIsOnlyAPackagedEffect) {
  AudioManagerOptions ao;
  ao.output = AudioOutput::SILENT;
  AudioManager audio(ao);
  QStringList lines;
  ClientSkinSources sources(nullptr, nullptr, &audio, [&lines](const QString& l) { lines << l; });
  struct Case {
    const char* sound;
    bool plays;
  };
  for (const Case& c :
       {Case{":/assets/audio/dice_throw.wav", true}, Case{":/assets/audio/../audio/dice_throw.wav", false},
        Case{"/etc/passwd", false}, Case{"file:///tmp/dice_throw.wav", false},
        Case{":/assets/audio/sub/dice_throw.wav", false}, Case{"dice_throw", false}}) {
    SCOPED_TRACE(c.sound);
    skins::DiceSkin skin = skins::classic_dice();
    skin.id = "builtin_die";
    skin.sound = c.sound;
    for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(sources.dice_sound(skin) != nullptr, c.plays);
  }
  EXPECT_EQ(lines.size(), 5) << "one line per refused name, not per roll";
  // Without the asset store a catalogue skin's sound and picture are simply not there.
  skins::DiceSkin remote = skins::classic_dice();
  remote.remote = true;
  remote.sound = QString(64, QChar('a'));
  EXPECT_EQ(sources.dice_sound(remote), nullptr);
  skins::Tex tex;
  tex.ref = remote.sound;
  EXPECT_TRUE(sources.image(tex, "DICE_SKIN", 90).isNull());
}

}  // namespace
}  // namespace zbk
