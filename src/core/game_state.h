#pragma once
// The whole state of one match and its dictionary form, the one format in
// which a match state leaves a process. The rules change it in place; the
// computer player simulates on clones.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "core/rules_config.h"

namespace zbk {

enum PieceState : int { OUTSIDE = 0, ACTIVE = 1, PRISONER = 2, HOME_PATH = 3, FINISHED = 4 };
enum Phase : int { WAITING = 0, AWAIT_ROLL = 1, AWAIT_MOVE = 2, MATCH_OVER = 3 };
enum Conn : int { CONNECTED = 0, RECONNECTING = 1, DISCONNECTED = 2, ABANDONED = 3 };

extern const QStringList PIECE_STATE_NAMES;
extern const QStringList PHASE_NAMES;
extern const QStringList CONN_NAMES;

struct PieceData {
  int id = 0;
  int owner = 0;
  int index = 0;
  int state = OUTSIDE;
  int progress = 0;
  int home_index = 0;
  int world_laps = 0;
  int captor = -1;
  int arrived = 0;

  QJsonObject to_dict() const;
  bool operator==(const PieceData&) const = default;
};

struct PlayerData {
  int arm = 0;
  QString name;
  bool is_bot = false;
  QString player_id;
  QString country;
  int avatar = 0;
  int rank = 0;
  bool abandoned = false;
  int connection = CONNECTED;
  int timeouts = 0;
  QJsonObject skins;

  QJsonObject to_dict() const;
};

// One die of the turn: a rolled die (1..6) or a bonus die of capture/finish steps.
struct DieRecord {
  int value = 0;
  bool used = false;
  bool bonus = false;
  bool forfeit = false;

  QJsonObject to_dict() const;
  bool operator==(const DieRecord&) const = default;
};

// At most 16 pieces: query results that never allocate.
template <typename T, int N>
class SmallList {
 public:
  SmallList() {}
  void push_back(T v) { _items[_size++] = v; }
  void clear() { _size = 0; }
  int size() const { return _size; }
  bool empty() const { return _size == 0; }
  T operator[](int i) const { return _items[i]; }
  const T* begin() const { return _items.data(); }
  const T* end() const { return _items.data() + _size; }

 private:
  std::array<T, N> _items;  // left uninitialised: only [0, size) is ever read
  int _size = 0;
};
// A set of piece ids (all below 16) as one word; iterates in id order.
class PieceMask {
 public:
  class Iter {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = int;
    explicit Iter(unsigned bits) : _bits(bits) {}
    int operator*() const { return std::countr_zero(_bits); }
    Iter& operator++() {
      _bits &= _bits - 1;
      return *this;
    }
    bool operator!=(const Iter& o) const { return _bits != o._bits; }
    bool operator==(const Iter& o) const { return _bits == o._bits; }

   private:
    unsigned _bits;
  };
  PieceMask() = default;
  explicit PieceMask(unsigned bits) : _bits(bits & 0xFFFFu) {}
  void add(int id) { _bits |= 1u << id; }
  bool contains(int id) const { return (_bits >> id) & 1u; }
  int size() const { return count_bits(_bits); }
  bool empty() const { return _bits == 0; }
  unsigned bits() const { return _bits; }
  // Without a popcount instruction in the baseline target, std::popcount is a call.
  static int count_bits(unsigned v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return static_cast<int>((v + (v >> 8)) & 0x1Fu);
  }
  Iter begin() const { return Iter(_bits); }
  Iter end() const { return Iter(0); }
  std::vector<int> to_vector() const { return std::vector<int>(begin(), end()); }
  bool operator==(const PieceMask&) const = default;

 private:
  unsigned _bits = 0;  // a full word: no partial stores on the hot path
};

using PieceList = SmallList<PieceData*, 16>;
using ConstPieceList = SmallList<const PieceData*, 16>;

class GameState {
 public:
  static constexpr int MAX_PIECES = 16;
  // Largest bonus die a dictionary may configure (the default is 20).
  static constexpr int MAX_BONUS_STEPS = 1000;

  std::shared_ptr<RulesConfig> config = std::make_shared<RulesConfig>();
  std::vector<PlayerData> players;
  std::vector<PieceData> pieces;
  int current = 0;
  int phase = WAITING;
  std::vector<DieRecord> dice;
  int roll_size = 2;
  bool roll_is_double = false;
  bool roll_is_double_six = false;
  std::vector<int> pending_rerolls;
  int bonus_chain = 0;
  int turn_number = 0;
  std::vector<int> placements;
  int winner_arm = -1;
  std::vector<int> entered_arms;
  std::vector<int> passed_starts;

  // Uses `config` itself, not a copy. Arms are seated in ascending order.
  static GameState create(std::shared_ptr<RulesConfig> config, const std::vector<int>& arms,
                          const QStringList& names = {}, const std::vector<bool>& bots = {});

  QJsonObject to_dict() const;
  // Refuses (nullopt, with a reason in `error`) any dictionary whose arms,
  // seats, piece ids, indices or enumerations are out of range.
  static std::optional<GameState> from_dict(const QJsonObject& d, QString* error = nullptr);
  // Independent players, pieces, dice and lists; configuration and skins shared.
  GameState clone() const { return *this; }

  // The dictionary form as compact text, written straight from the typed state
  // (every broadcast carries the whole state): byte for byte what compacting
  // to_dict() gives when `config_text` is the compact text of config->to_dict(),
  // which the caller makes once per match.
  QByteArray dict_text(const QByteArray& config_text) const;
  // Canonical text of the dictionary form without each player's avatar,
  // connection, timeouts and skins, and its MD5 in lowercase hex. The same
  // writer as dict_text.
  QByteArray hash_text() const;
  QString state_hash() const;

  // Queries.
  const PlayerData* current_player() const;
  PlayerData* current_player();
  int current_arm() const;
  const PlayerData* player_by_arm(int arm) const;
  PlayerData* player_by_arm(int arm);
  int seat_of_arm(int arm) const;
  const PieceData* piece(int id) const;
  PieceData* piece(int id);
  ConstPieceList pieces_of(int arm) const;
  PieceList pieces_of(int arm);
  ConstPieceList pieces_in_state(int arm, int state) const;
  int global_of(const PieceData& p) const;
  ConstPieceList pieces_at_global(int g, int exclude_id = -1) const;
  ConstPieceList pieces_at_home(int arm, int idx, int exclude_id = -1) const;
  ConstPieceList prisoners_held_by(int arm) const;
  bool all_finished(int arm) const;
  int finished_count(int arm) const;
  std::vector<int> unused_dice() const;
  QString location_key(const PieceData& p) const;
  bool is_team_match() const;
  int team_of(int arm) const;
  int partner_of(int arm) const;
  bool same_team(int a, int b) const;
  bool helps_partner(int arm) const;
  bool is_in_play(const PlayerData& player) const;
  int moving_arm() const;
  bool double_entry_due(int arm) const;

 private:
  void index_pieces();
  // Position in `pieces` of each id, or -1.
  static constexpr std::array<signed char, MAX_PIECES> no_positions() {
    std::array<signed char, MAX_PIECES> a{};
    a.fill(-1);
    return a;
  }
  std::array<signed char, MAX_PIECES> _pos_of_id = no_positions();
};

}  // namespace zbk
