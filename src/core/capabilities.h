#pragma once
// The content features this build understands, and version comparison shared
// by the client's update prompts and the server's gates.
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <array>

namespace zbk {

class Capabilities {
 public:
  static constexpr std::array<const char*, 47> LIST = {
      "CONFIG_V1",
      "LAYOUT_V1",
      "FLAGS_V1",
      "LIVEOPS_V2",
      "PIECE_IMAGE_V1",
      "DICE_COLORS_V1",
      "DICE_FACE_IMAGE_V1",
      "DICE_SOUND_V1",
      "BOARD_COLORS_V1",
      "BOARD_IMAGE_V1",
      "BANNER_V1",
      "EVENT_V1",
      "PROMO_V1",
      "PASS_V1",
      "BUNDLE_V1",
      "SOUND_PACK_V1",
      "AVATAR_IMAGE_V1",
      "FRAME_IMAGE_V1",
      "COLLECTIBLE_V1",
      "IMAGE_PNG",
      "IMAGE_WEBP",
      "IMAGE_JPEG",
      "AUDIO_WAV",
      "AUDIO_OGG",
      "GLOW_V1",
      "PARTICLES_V1",
      "TRAIL_V1",
      "PULSE_V1",
      "BURST_V1",
      "SPARKLES_V1",
      "FIRE_V1",
      "ICE_V1",
      "ELECTRICITY_V1",
      "SMOKE_V1",
      "CONFETTI_V1",
      "LIGHT_BEAM_V1",
      "AURA_V1",
      "MELT_V1",
      "FROST_V1",
      "STREAK_V1",
      "CHAT_V1",
      "DICE_FACES_V1",
      "BOARD_ART_V2",
      "DICE_ANIMATION_V1",
      "ART_ANIMATION_V1",
      "CUSTOM_CHAT_ART_V1",
      "MENU_ART_V1",
  };

  static QStringList list();
  static bool has(const QString& token);
  // Every element, taken as text, must be known; true for an empty list.
  static bool supports_all(const QStringList& required);
  // The same for a list as it arrives in JSON: each element taken as text.
  static bool supports_all(const QJsonArray& required);
  // Compares the first three dot-separated parts as whole numbers (missing
  // parts count 0); an empty minimum always passes.
  static bool version_at_least(const QString& v, const QString& min_v);
};

}  // namespace zbk
