#pragma once
// What players may say to each other: numbered quick phrases in three
// languages, built-in and catalogue emojis, and free text cleaned and masked
// the same way on the client (before sending and showing) and the server
// (before relaying), so both agree on what is valid.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace zbk {

class ChatCatalog {
 public:
  struct Entry {
    const char* id;
    const char* label;  // UTF-8
  };

  // Shortest time between two chat messages of one sender; the server answers "too_fast".
  static constexpr int64_t MIN_INTERVAL_MS = 400;
  // Longest cleaned free text, in code points.
  static constexpr int MAX_TEXT_LEN = 120;
  static constexpr std::array<const char*, 3> CHANNELS{"all", "team", "spectators"};
  static constexpr std::array<Entry, 3> PHRASE_LANGUAGES{{{"pt", "Português"}, {"fr", "Français"}, {"en", "English"}}};
  static constexpr std::array<const char*, 12> EMOJIS{"laugh", "cry",   "beg",   "angry", "cool",  "shock",
                                                      "love",  "think", "party", "wink",  "sleep", "star"};
  static constexpr std::array<Entry, 12> EMOJI_LABELS{{{"laugh", "Gargalhada"},
                                                       {"cry", "A chorar"},
                                                       {"beg", "Por favor, não me mates"},
                                                       {"angry", "Zangado"},
                                                       {"cool", "Fixe"},
                                                       {"shock", "Espantado"},
                                                       {"love", "Adoro"},
                                                       {"think", "A pensar"},
                                                       {"party", "Festa!"},
                                                       {"wink", "Piscadela"},
                                                       {"sleep", "Que sono…"},
                                                       {"star", "Brutal!"}}};
  static constexpr std::array<const char*, 26> BLOCKED_WORDS{
      "merda", "caralho", "foda", "fodase", "fodasse", "puta",   "puto",   "cabrão",   "cabrao",
      "porra", "cona",    "piça", "pica",   "otário",  "otario", "idiota", "estúpido", "estupido",
      "burro", "fuck",    "shit", "bitch",  "cuzão",   "cuzao",  "viado",  "arrombado"};
  static constexpr const char* PACKAGED_FILE = ":/config/chat_messages.json";

  // The quick phrase set in force: the published one when it is not empty,
  // else the packaged file.
  static QJsonObject messages();
  // Ids of the phrases in use (enabled, not deleted), in file order.
  static QList<int64_t> phrase_ids();
  // The cleaned phrase text, "" when no phrase in use has that id. `language`
  // may carry a region ("pt-BR"); outside the phrase languages the interface
  // language is used, then "pt"; a missing translation falls back to "en", then "pt".
  static QString phrase(int64_t id, const QString& language = {});
  // Whether a chat message of that kind ("phrase", "emoji", "text") may be sent or shown.
  static bool valid(const QString& kind, const QJsonValue& id);
  // The emojis a player can send now.
  static QStringList emoji_ids();
  // The cleaned and masked text, "" when nothing is left.
  static QString clean_text(const QString& raw);

  // Reads the packaged phrases from another file from now on (tests).
  static void use_packaged_file(const QString& path);
};

}  // namespace zbk
