/*
 * Reads and writes the rule switches through one table that pairs each serialised name with a
 * member pointer. The dictionary form, the canonical text and loading all walk this table, so they
 * agree on names and types. Comparing and duplicating configurations go through the dictionary
 * form, so they too see just the members listed here.
 */
#include "core/rules_config.h"

#include <algorithm>
#include <string_view>
#include <variant>
#include <vector>

#include "core/canonical_json.h"
#include "core/json_util.h"

namespace zbk {

namespace {
using Member = std::variant<int RulesConfig::*, bool RulesConfig::*, double RulesConfig::*>;
// The variant alternative held in member also records the switch's type, which lets std::visit
// select the matching conversion.
struct Switch {
  const char* name;
  Member member;
};

// Declaration order is the serialised order.
const Switch SWITCHES[] = {
    {"pieces_per_player", &RulesConfig::pieces_per_player},
    {"world_loop_enabled", &RulesConfig::world_loop_enabled},
    {"require_exact_home_roll", &RulesConfig::require_exact_home_roll},
    {"home_path_stacking", &RulesConfig::home_path_stacking},
    {"normal_capacity", &RulesConfig::normal_capacity},
    {"ficha_capacity", &RulesConfig::ficha_capacity},
    {"start_capacity", &RulesConfig::start_capacity},
    {"doubles_grant_reroll", &RulesConfig::doubles_grant_reroll},
    {"six_grants_single_reroll", &RulesConfig::six_grants_single_reroll},
    {"double_six_policy", &RulesConfig::double_six_policy},
    {"bonus_even_without_moves", &RulesConfig::bonus_even_without_moves},
    {"max_bonus_chain", &RulesConfig::max_bonus_chain},
    {"accumulate_rerolls_before_moving", &RulesConfig::accumulate_rerolls_before_moving},
    {"capture_bonus_steps", &RulesConfig::capture_bonus_steps},
    {"finish_bonus_steps", &RulesConfig::finish_bonus_steps},
    {"forced_six_entry", &RulesConfig::forced_six_entry},
    {"forced_six_first", &RulesConfig::forced_six_first},
    {"release_forced_when_no_entry", &RulesConfig::release_forced_when_no_entry},
    {"first_six_double_entry", &RulesConfig::first_six_double_entry},
    {"start_block_enabled", &RulesConfig::start_block_enabled},
    {"block_cross_requires_double_six", &RulesConfig::block_cross_requires_double_six},
    {"block_cross_requires_full_twelve", &RulesConfig::block_cross_requires_full_twelve},
    {"block_must_open_on_six", &RulesConfig::block_must_open_on_six},
    {"prison_enabled", &RulesConfig::prison_enabled},
    {"start_entry_blocked_by_two_opponents", &RulesConfig::start_entry_blocked_by_two_opponents},
    {"team_mode", &RulesConfig::team_mode},
    {"team_finished_helps_partner", &RulesConfig::team_finished_helps_partner},
    {"team_partner_capture", &RulesConfig::team_partner_capture},
    {"placements_to_decide_2p", &RulesConfig::placements_to_decide_2p},
    {"placements_to_decide_4p", &RulesConfig::placements_to_decide_4p},
    {"turn_time_seconds", &RulesConfig::turn_time_seconds},
    {"timeout_strikes_to_abandon", &RulesConfig::timeout_strikes_to_abandon},
    {"reconnect_grace_seconds", &RulesConfig::reconnect_grace_seconds},
};
// A new switch needs its member, a row in the table and a higher SWITCH_COUNT; this stops the
// build when the last two disagree.
static_assert(std::size(SWITCHES) == RulesConfig::SWITCH_COUNT);

// Merges several lambdas into one visitor whose call operator is chosen by the member pointer's
// type.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
}  // namespace

const QStringList& RulesConfig::switch_names() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const QStringList names = [] {
    QStringList out;
    for (const Switch& s : SWITCHES) out << QString::fromLatin1(s.name);
    return out;
  }();
  return names;
}

int RulesConfig::placements_needed(int player_count) const {
  if (player_count <= 2) return placements_to_decide_2p;
  // The last place follows once all others are taken, so at most player_count - 1 placements are
  // needed. A setting of 3 gives 3 with four players but 2 with three.
  return std::min(placements_to_decide_4p, player_count - 1);
}

QJsonObject RulesConfig::to_dict() const {
  QJsonObject d;
  for (const Switch& s : SWITCHES) {
    const QString key = QString::fromLatin1(s.name);
    std::visit(overloaded{[&](int RulesConfig::*m) { d.insert(key, this->*m); },
                          [&](bool RulesConfig::*m) { d.insert(key, this->*m); },
                          [&](double RulesConfig::*m) { d.insert(key, this->*m); }},
               s.member);
  }
  return d;
}

// Sorting by name makes the text independent of the table's order, so moving a row there changes
// to_dict's insertion order but not a digest of this text.
QByteArray RulesConfig::canonical_text() const {
  // The switches sorted by name once.
  static const std::vector<const Switch*> sorted = [] {
    // Pointers suffice because the table is static and outlives the sorted list.
    std::vector<const Switch*> v;
    for (const Switch& s : SWITCHES) v.push_back(&s);
    // The names are compared as text; comparing the char pointers would order them by address.
    std::sort(v.begin(), v.end(),
              [](const Switch* a, const Switch* b) { return std::string_view(a->name) < std::string_view(b->name); });
    return v;
  }();
  QByteArray out;
  // Only a size hint to avoid regrowth; longer text still fits, because the array grows as needed.
  out.reserve(1200);
  canonical::SortedWriter w(out);
  for (const Switch* s : sorted) {
    std::visit(overloaded{[&](int RulesConfig::*m) { w.integer(s->name, this->*m); },
                          [&](bool RulesConfig::*m) { w.boolean(s->name, this->*m); },
                          [&](double RulesConfig::*m) { w.real(s->name, this->*m); }},
               s->member);
  }
  // The writer works on out directly, so it is closed before out is returned.
  w.close();
  return out;
}

RulesConfig& RulesConfig::apply_dict(const QJsonObject& d) {
  for (const Switch& s : SWITCHES) {
    const auto it = d.constFind(QLatin1String(s.name));
    if (it == d.constEnd()) continue;
    const QJsonValue v = *it;
    // The member's present value goes along as the default for the conversion.
    std::visit(overloaded{[&](int RulesConfig::*m) { this->*m = json::to_int(v, this->*m); },
                          [&](bool RulesConfig::*m) { this->*m = json::to_bool(v, this->*m); },
                          [&](double RulesConfig::*m) { this->*m = json::to_double(v, this->*m); }},
               s.member);
  }
  return *this;
}

// Starts from the defaults in the class, so a dictionary holding just team_mode changes that
// switch and leaves the other 32 at their defaults.
RulesConfig RulesConfig::from_dict(const QJsonObject& d) {
  RulesConfig c;
  c.apply_dict(d);
  return c;
}

}  // namespace zbk
