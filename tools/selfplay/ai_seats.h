#pragma once
// Self-play seats played by the computer player (`--ai LEVEL,LEVEL,...`):
// level names, which seat plays which level in which match, and the tally of
// wins by level.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "ai/ai_manager.h"

namespace zbk::selfplay {

// "random" plays a uniformly random legal move, as the tool does without --ai.
inline const QStringList& ai_level_names() {
  static const QStringList names = {"random", "easy", "normal", "hard", "online"};
  return names;
}

// False when the list is empty or names an unknown level.
inline bool parse_ai_levels(const QString& text, QStringList* out) {
  out->clear();
  for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
    const QString level = part.trimmed().toLower();
    if (!ai_level_names().contains(level)) return false;
    out->append(level);
  }
  return !out->isEmpty();
}

// Seats take the levels in turn, shifted by one each match so that every
// level plays from every seat (and in team matches for both teams).
inline QString ai_level_of(const QStringList& levels, int seat, int match_index) {
  return levels[(seat + match_index) % levels.size()];
}

// Null for "random".
inline std::unique_ptr<AIManager> make_ai(const QString& level, RulesEngine* engine, uint64_t seed) {
  if (level == "online") return AIManager::online_player(engine, seed);
  if (level == "easy") return std::make_unique<AIManager>(engine, Difficulty::EASY, seed);
  if (level == "normal") return std::make_unique<AIManager>(engine, Difficulty::NORMAL, seed);
  if (level == "hard") return std::make_unique<AIManager>(engine, Difficulty::HARD, seed);
  return nullptr;
}

class WinTally {
 public:
  explicit WinTally(QStringList levels) : _levels(std::move(levels)) { _levels.removeDuplicates(); }

  // `seat_levels`: the level of each seat; `winner_seat` -1 for none. A
  // level counts one match however many seats it held (a team of one level).
  void add(const QStringList& seat_levels, int winner_seat) {
    QStringList seated = seat_levels;
    seated.removeDuplicates();
    for (const QString& l : seated) ++_matches[l];
    if (winner_seat >= 0) ++_wins[seat_levels[winner_seat]];
  }

  // One line per level: matches it played, matches it won, and their ratio.
  void print() const {
    std::printf("%-8s %8s %7s %9s\n", "level", "matches", "wins", "win rate");
    for (const QString& l : _levels) {
      const int matches = _matches.count(l) ? _matches.at(l) : 0;
      const int wins = _wins.count(l) ? _wins.at(l) : 0;
      std::printf("%-8s %8d %7d %8.1f%%\n", qPrintable(l), matches, wins, matches ? 100.0 * wins / matches : 0.0);
    }
  }

 private:
  QStringList _levels;
  std::map<QString, int> _matches, _wins;
};

}  // namespace zbk::selfplay
