/*
 * Builds a campaign's panel from the event's definition, the stored progress and the rewards
 * waiting to be collected. Inventory and connection changes lead back to `refresh`, which discards
 * the old children and adds new ones, so no card is updated in place. The ranking alone is filled
 * later: `_add_ranking` puts up a placeholder and, when online, asks the server, and
 * `take_ranking` replaces its content when the answer comes. The shared `ranking` pointer ties the
 * two together, so a rebuild clears it before a new box is made.
 */
#include "ui/screens/liveops/campaign_panel.h"

#include <QStringList>
#include <algorithm>

#include "core/json_util.h"
#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "runtime/color.h"
#include "runtime/flow_container.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/progress_bar.h"
#include "runtime/style_box_flat.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk {

namespace field = protocol::field;
namespace msg = protocol::msg;
using ui::RewardClaim;
using ui::UIKit;

namespace {

// These are keys and values of the JSON exchanged with the server, not display text, so they must
// match the data letter for letter.
const QString K_MISSIONS = QStringLiteral("missions");
const QString K_MILESTONES = QStringLiteral("milestones");
const QString K_CONDITION = QStringLiteral("condition");
const QString K_CONDITIONS = QStringLiteral("conditions");
const QString K_COUNTERS = QStringLiteral("counters");
const QString K_REWARD = QStringLiteral("reward");
const QString K_VALUE = QStringLiteral("value");
const QString K_TARGET = QStringLiteral("target");
const QString K_CONTEXT = QStringLiteral("context");
const QString K_EVENT_TYPE = QStringLiteral("event_type");
const QString COMPETITIVE = QStringLiteral("COMPETITIVE");
const QString COMMUNITY = QStringLiteral("COMMUNITY");

// A mission without the "active" key counts as active; only an explicit false takes it out.
bool active(const QJsonObject& mission) {
  return json::boolean(mission, QStringLiteral("active"), true);
}

// AND and OR hold further conditions under "conditions"; a condition of another type, or of none,
// is treated as a single counter with a target.
bool composite(const QJsonObject& condition) {
  const QString type = json::str(condition, field::TYPE);
  return type == QLatin1String("AND") || type == QLatin1String("OR");
}

// Whether the record holds rewards the server has still to deliver.
bool holds_pending(const QJsonObject& record) {
  // The field is read in three shapes: a list or an object counts when it isn't empty, and other
  // values are converted to a boolean.
  const QJsonValue v = record.value(QStringLiteral("pending_rewards"));
  if (v.isArray()) return !v.toArray().isEmpty();
  if (v.isObject()) return !v.toObject().isEmpty();
  return json::to_bool(v);
}

// The part of an inbox id before its first ":".
QString source_of(const QJsonObject& entry) {
  // "mission:12" gives "mission"; an id without a colon comes back whole.
  return json::str(entry, field::ID).section(QLatin1Char(':'), 0, 0);
}

std::shared_ptr<rt::StyleBoxFlat> card_box(const QColor& fill, const QColor& border) {
  auto b = std::make_shared<rt::StyleBoxFlat>();
  b->bg_color = fill;
  b->border_color = border;
  b->set_border_width_all(2);
  b->set_corner_radius_all(18);
  b->set_content_margin(rt::SIDE_LEFT, 14);
  b->set_content_margin(rt::SIDE_RIGHT, 14);
  b->set_content_margin(rt::SIDE_TOP, 12);
  b->set_content_margin(rt::SIDE_BOTTOM, 12);
  return b;
}

// The gold frame of waiting rewards, with the cards' own padding.
std::shared_ptr<rt::StyleBoxFlat> waiting_box() {
  // Keep these four margins equal to those in `card_box`, so that a card's padding stays the same
  // when its frame turns gold.
  auto b = RewardClaim::gold_box(18);
  b->set_content_margin(rt::SIDE_LEFT, 14);
  b->set_content_margin(rt::SIDE_RIGHT, 14);
  b->set_content_margin(rt::SIDE_TOP, 12);
  b->set_content_margin(rt::SIDE_BOTTOM, 12);
  return b;
}

std::unique_ptr<rt::Label> line(const QString& text, int size, const QColor& color, bool bold = false) {
  auto l =
      UIKit::label(text, size, color, bold ? std::optional<QFont>(UIKit::bold_font()) : std::nullopt, rt::HAlign::LEFT);
  // Wrapped text takes its line breaks from the width it is given, so the label also expands to
  // fill the row.
  l->set_autowrap(true);
  l->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  l->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  return l;
}

std::unique_ptr<rt::PanelContainer> card(const QString& name, std::shared_ptr<rt::StyleBoxFlat> look) {
  auto c = std::make_unique<rt::PanelContainer>();
  c->set_name(name);
  c->add_theme_stylebox_override(QStringLiteral("panel"), std::move(look));
  c->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  return c;
}

// The claim button of the first waiting entry, counting the others.
std::unique_ptr<ui::IconButton> claim_button(const QJsonArray& waiting) {
  // The list must hold at least one entry; the callers check this before they ask for a button.
  // With three waiting the text is "RECOLHER (3)", while the button is made for the first of them.
  const QString text =
      waiting.size() > 1 ? QStringLiteral("RECOLHER (%1)").arg(waiting.size()) : QStringLiteral("RECOLHER");
  return RewardClaim::button(waiting.first().toObject(), text);
}

}  // namespace

CampaignPanel::CampaignPanel(const QJsonObject& e, const LiveOpsServices& services)
    : rt::BoxContainer(true), event(e), _services(services.resolved()) {
  set_name(QStringLiteral("CampaignPanel"));
  set_meta(QStringLiteral("design_element"), QStringLiteral("campaign_panel"));
  set_separation(GAP);
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // Progress and waiting rewards are both read afresh in `refresh`, so a full rebuild is all that
  // an inventory change needs.
  if (RemoteContent* c = _services.content) connect(c, &RemoteContent::inventory_changed, this, [this] { refresh(); });
  if (PlayerConnection* n = _services.connection) {
    // A status change matters twice in a rebuild: it adds or drops the offline line, and it
    // decides whether the ranking is asked for.
    n->listen_status(this, [this](int) { refresh(); });
    // The listener passes on what it receives; `take_ranking` drops messages of another type or
    // another event.
    n->listen(this, [this](const QJsonObject& m) { take_ranking(m); });
  }
  // Last, because it may already send the ranking request, and the listener for the answer must be
  // in place by then.
  refresh();
}

std::unique_ptr<rt::FlowContainer> CampaignPanel::reward_row(const QJsonObject& reward, RemoteContent* content) {
  return ui::RewardChip::reward_row(reward, content);
}

bool CampaignPanel::reward_empty(const QJsonObject& reward) {
  return ui::RewardChip::reward_empty(reward);
}

// Without a content service the result is an empty object, so the panel is still built, as for a
// player with no progress.
QJsonObject CampaignPanel::_progress() const {
  RemoteContent* c = _services.content;
  return c ? json::obj(c->progress, json::str(event, field::ID)) : QJsonObject();
}

bool CampaignPanel::_online() const {
  return _services.connection && _services.connection->is_online();
}

// Walks the condition tree and builds one text. `path` names the node's counter, and each child
// adds its place in the list: under "root" the second part reads "root/1". An AND whose parts
// stand at 2 of 3 and 0 of 1 ends up as two texts, "2/3" and "0/1" at their ends, joined by " E ".
// Nested groups are joined without brackets.
QString CampaignPanel::condition_progress(const QJsonObject& condition, const QJsonObject& counters,
                                          const QString& path) {
  if (composite(condition)) {
    const QJsonArray parts = json::arr(condition, K_CONDITIONS);
    QStringList texts;
    for (int i = 0; i < parts.size(); ++i)
      texts << condition_progress(parts.at(i).toObject(), counters, path + QLatin1Char('/') + QString::number(i));
    return texts.join(json::str(condition, field::TYPE) == QLatin1String("AND") ? QStringLiteral(" E ")
                                                                                : QStringLiteral(" OU "));
  }
  // The value isn't capped here, so the text can read 5/3; the progress bars in `_add_mission` do
  // cap theirs.
  const qint64 value = json::i64(json::obj(counters, path), K_VALUE);
  const qint64 target = json::i64(condition, K_TARGET, 1);
  // One pass of arg: a "%" inside a condition's text stays as it is.
  return QStringLiteral("%1 · %2/%3")
      .arg(LiveOpsUI::condition_text(condition), QString::number(value), QString::number(target));
}

QString CampaignPanel::modes_text(const QJsonObject& e) {
  QJsonArray modes = json::arr(e, QStringLiteral("allowed_modes"));
  // A missing key means both modes, whereas a list that is present but empty stays empty and
  // leaves only the opening words.
  if (!e.contains(QStringLiteral("allowed_modes")))
    modes = QJsonArray{QStringLiteral("online"), QStringLiteral("private")};
  // Any mode other than "online" is worded as a private table.
  QStringList words;
  for (const QJsonValue& m : modes)
    words << (m.toString() == QLatin1String("online") ? QStringLiteral("online") : QStringLiteral("mesa privada"));
  return QStringLiteral("Conta em: ") + words.join(QStringLiteral(" e "));
}

void CampaignPanel::refresh() {
  // Everything goes; freed at the end of the frame, hidden now so the new
  // content lays out alone. The old ranking box goes with it.
  for (rt::Node* n : children()) {
    if (auto* c = qobject_cast<rt::Control*>(n)) c->set_visible(false);
    n->queue_free();
  }
  // Until a new box is made, an answer that comes in finds no box and is dropped. For event types
  // without a ranking the pointer stays null.
  ranking = nullptr;

  // Read once and handed to the parts below, so that the summary, missions and milestones of one
  // rebuild agree with each other.
  const QJsonObject progress = _progress();
  const QJsonObject records = json::obj(progress, K_MISSIONS);
  const qint64 points = json::i64(progress, K_VALUE);
  // Filtered before counting and numbering: with the second of three missions inactive, the other
  // two show as 1 and 2 and the summary counts out of 2.
  QJsonArray missions;
  for (const QJsonValue& v : json::arr(event, K_MISSIONS))
    if (active(v.toObject())) missions.append(v);

  // The summary row, then, offline, the line that says whose progress this is.
  _add_summary(missions, progress);
  if (!_online()) add_child(line(QString::fromUtf8(OFFLINE_LINE), 18, UIKit::MUTED));

  // Waiting rewards that belong to no mission or milestone card.
  for (const QJsonValue& v : RewardClaim::entries_for(json::str(event, field::ID))) {
    const QString source = source_of(v.toObject());
    // Rewards from these two sources are collected inside their own cards, which find them through
    // `_waiting`; giving them a card here too would show them twice.
    if (source == QLatin1String("mission") || source == QLatin1String("milestone")) continue;
    add_child(RewardClaim::entry_card(v.toObject()));
  }

  // The active missions, numbered from 1, each with its art.
  const QHash<QString, QJsonObject> layers = LiveOpsUI::mission_layers(event);
  for (int i = 0; i < missions.size(); ++i) {
    const QJsonObject m = missions.at(i).toObject();
    const QString id = json::str(m, field::ID);
    // A mission with no record or no layer gets an empty object, so it is drawn as not yet begun
    // instead of being left out.
    _add_mission(m, i + 1, json::obj(records, id), layers.value(id), points);
  }

  // Milestones with a reward; received once the server has awarded them.
  const QStringList awarded = json::to_strings(json::arr(progress, K_MILESTONES));
  for (const QJsonValue& v : json::arr(event, K_MILESTONES)) {
    const QJsonObject ms = v.toObject();
    // A milestone without a reward gets no card here, but the community ranking still draws a bar
    // for it.
    if (reward_empty(json::obj(ms, K_REWARD))) continue;
    _add_milestone(ms, awarded.contains(json::str(ms, field::ID)), points);
  }

  // The ranking, asked for again at every rebuild.
  const QString type = json::str(event, K_EVENT_TYPE);
  if (type == COMPETITIVE || type == COMMUNITY) _add_ranking();
}

void CampaignPanel::_add_summary(const QJsonArray& missions, const QJsonObject& progress) {
  auto row = UIKit::hbox(12);
  row->set_name(QStringLiteral("CampaignSummary"));
  row->set_mouse_filter(MouseFilter::IGNORE);
  const QJsonObject records = json::obj(progress, K_MISSIONS);
  // With no active missions the count is left out, and the row keeps only the modes.
  if (!missions.isEmpty()) {
    int done = 0;
    for (const QJsonValue& v : missions) {
      const QJsonObject m = v.toObject();
      const QJsonObject record = json::obj(records, json::str(m, field::ID));
      // Done means that every allowed completion is used: with a limit of 3, two completions don't
      // count yet. A missing limit is 1.
      if (json::i64(record, QStringLiteral("completions")) >= json::i64(m, QStringLiteral("limit"), 1)) ++done;
    }
    const bool all = done == missions.size();
    auto count = UIKit::label(QStringLiteral("OBJECTIVOS CONCLUÍDOS  %1/%2").arg(done).arg(missions.size()), 20,
                              all ? DONE_COLOR : UIKit::TEXT, UIKit::bold_font(), rt::HAlign::LEFT);
    count->set_name(QStringLiteral("CampaignDone"));
    count->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    row->add_child(std::move(count));
  }
  // The expanding spacer keeps the modes at the right edge, with or without the count before it.
  row->add_child(UIKit::spacer(0, true));
  auto modes = UIKit::label(modes_text(event), 17, UIKit::MUTED, std::nullopt, rt::HAlign::RIGHT);
  modes->set_name(QStringLiteral("CampaignModes"));
  modes->set_size_flags_vertical(SIZE_SHRINK_CENTER);
  row->add_child(std::move(modes));
  add_child(std::move(row));
}

// An entry belongs to a card when both its id prefix and the id in its context match. The order of
// the inbox is kept, so the claim button's first entry is the earliest match in that list.
QJsonArray CampaignPanel::_waiting(const QString& source, const QString& context_key, const QString& id) const {
  QJsonArray out;
  // The colon is part of the prefix, so a source whose name merely begins with the same letters
  // doesn't match.
  const QString prefix = source + QLatin1Char(':');
  for (const QJsonValue& v : RewardClaim::entries_for(json::str(event, field::ID))) {
    const QJsonObject e = v.toObject();
    if (json::str(e, field::ID).startsWith(prefix) && json::str(json::obj(e, K_CONTEXT), context_key) == id)
      out.append(e);
  }
  return out;
}

void CampaignPanel::_add_mission(const QJsonObject& m, int number, const QJsonObject& record, const QJsonObject& layer,
                                 qint64 points) {
  const QString id = json::str(m, field::ID);
  const QJsonArray waiting = _waiting(QStringLiteral("mission"), QStringLiteral("mission_id"), id);
  const qint64 limit = json::i64(m, QStringLiteral("limit"), 1);
  const qint64 completions = json::i64(record, QStringLiteral("completions"));
  // `done` and `wait` are independent. A mission with a limit of 3 can have one completion and its
  // reward still to collect: it is then gold and tagged as waiting, though not done. Where both
  // hold, waiting wins in the frame, the name's colour and the tag.
  const bool done = completions >= limit;
  const bool wait = !waiting.isEmpty();

  // The frame: gold while rewards wait, green once done.
  auto c = card(QStringLiteral("MissionCard"), wait   ? waiting_box()
                                               : done ? card_box(DONE_FILL, DONE_COLOR)
                                                      : card_box(UIKit::PANEL, rt::with_alpha(Qt::white, 0.1)));
  c->set_meta(QStringLiteral("design_element"), QStringLiteral("mission_card"));
  c->set_meta(QStringLiteral("mission_id"), id);
  auto body = UIKit::hbox(14);
  body->set_mouse_filter(MouseFilter::IGNORE);
  // The art, then the column of texts.
  body->add_child(std::make_unique<MissionArt>(layer, number, done, _services.content));
  auto col = UIKit::vbox(8);
  col->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  col->set_mouse_filter(MouseFilter::IGNORE);

  auto head = UIKit::hbox(10);
  head->set_mouse_filter(MouseFilter::IGNORE);
  const QColor name_color = wait ? RewardClaim::GOLD : done ? DONE_COLOR : UIKit::GOLD;
  auto name = UIKit::label(RemoteContent::text(m.value(QStringLiteral("name"))), 26, name_color, UIKit::title_font(),
                           rt::HAlign::LEFT);
  name->set_name(QStringLiteral("MissionName"));
  name->set_autowrap(true);
  name->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  head->add_child(std::move(name));
  if (wait || done) {
    auto tag = UIKit::label(wait ? QStringLiteral("🎁 POR RECOLHER") : QStringLiteral("✓ CONCLUÍDO"), 17,
                            wait ? RewardClaim::GOLD : DONE_COLOR, UIKit::bold_font(), rt::HAlign::RIGHT);
    tag->set_name(QStringLiteral("MissionTag"));
    tag->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    head->add_child(std::move(tag));
  }
  col->add_child(std::move(head));

  const QString description = RemoteContent::text(m.value(QStringLiteral("description"))).trimmed();
  if (!description.isEmpty()) col->add_child(line(description, 20, rt::with_alpha(UIKit::TEXT, 0.78)));

  const QJsonObject condition = json::obj(m, K_CONDITION);
  // Several counters don't fit one bar, so a composite condition is written out as text, and stays
  // there once done. A single condition gets a bar, and only while the mission is open.
  if (composite(condition)) {
    auto l = line(condition_progress(condition, json::obj(record, K_COUNTERS)), 19, UIKit::TEXT);
    l->set_name(QStringLiteral("MissionCondition"));
    col->add_child(std::move(l));
  } else if (!done) {
    const qint64 target = json::i64(condition, K_TARGET, 1);
    std::unique_ptr<ProgressBarLine> bar;
    // This type is measured by the event's total points, not by a counter in the mission's own
    // record.
    if (json::str(condition, field::TYPE) == QLatin1String("EVENT_POINTS")) {
      bar = std::make_unique<ProgressBarLine>(std::min(points, target), target, UIKit::GOLD, true);
    } else {
      // A single condition has no parent, so its counter lies at the top path, "root". The value
      // is capped for the bar: a counter of 7 with a target of 5 shows as 5 of 5.
      const qint64 counter = json::i64(json::obj(json::obj(record, K_COUNTERS), QStringLiteral("root")), K_VALUE);
      bar = std::make_unique<ProgressBarLine>(std::min(counter, target), target, UIKit::GOLD);
    }
    bar->set_name(QStringLiteral("MissionBar"));
    col->add_child(std::move(bar));
  }
  // With a limit of 1 the tag already says all there is, so the count appears only for repeatable
  // missions.
  if (limit > 1) {
    auto l = line(QStringLiteral("Conclusões: %1/%2").arg(completions).arg(limit), 18, UIKit::MUTED);
    l->set_name(QStringLiteral("MissionCompletions"));
    col->add_child(std::move(l));
  }
  const QJsonObject reward = json::obj(m, K_REWARD);
  if (!reward_empty(reward)) col->add_child(reward_row(reward, _services.content));
  // These rewards are still with the server, apart from the ones in `waiting`, which can be
  // collected now; a card may show both.
  if (holds_pending(record)) col->add_child(line(QString::fromUtf8(PENDING), 18, UIKit::MUTED));
  if (wait) col->add_child(claim_button(waiting));

  body->add_child(std::move(col));
  c->add_child(std::move(body));
  // The move leaves `c` empty, so the sparkle has to use the pointer that `add_child` returns.
  rt::PanelContainer* raw = add_child(std::move(c));
  if (wait) RewardClaim::sparkle(raw);
}

// `received` comes from the server's list of awarded milestones, not from comparing the points. As
// in the mission cards, a waiting reward takes precedence over it.
void CampaignPanel::_add_milestone(const QJsonObject& ms, bool received, qint64 points) {
  const QString id = json::str(ms, field::ID);
  const QJsonArray waiting = _waiting(QStringLiteral("milestone"), QStringLiteral("milestone_id"), id);
  const bool wait = !waiting.isEmpty();
  // The frame: gold while rewards wait, green once received, blue while open.
  auto c = card(QStringLiteral("MilestoneCard"), wait       ? waiting_box()
                                                 : received ? card_box(DONE_FILL, DONE_COLOR)
                                                            : card_box(OPEN_FILL, rt::with_alpha(POINTS_COLOR, 0.55)));
  c->set_meta(QStringLiteral("design_element"), QStringLiteral("milestone_card"));
  c->set_meta(QStringLiteral("milestone_id"), id);
  auto col = UIKit::vbox(8);
  col->set_mouse_filter(MouseFilter::IGNORE);
  const QJsonObject reward = json::obj(ms, K_REWARD);
  if (wait) {
    // Only what there is to collect.
    auto head = line(QStringLiteral("🎁 PRÉMIO DE BÓNUS POR RECOLHER"), 20, RewardClaim::GOLD, true);
    head->set_name(QStringLiteral("MilestoneTitle"));
    col->add_child(std::move(head));
    col->add_child(reward_row(reward, _services.content));
    col->add_child(claim_button(waiting));
  } else {
    // Received or still open, with the way to it.
    auto head = line(received ? QStringLiteral("✓ PRÉMIO DE BÓNUS RECEBIDO") : QStringLiteral("PRÉMIO DE BÓNUS"), 20,
                     received ? DONE_COLOR : POINTS_COLOR, true);
    head->set_name(QStringLiteral("MilestoneTitle"));
    col->add_child(std::move(head));
    // A received milestone needs no bar; its title and green frame tell the state.
    if (!received) {
      const qint64 at = json::i64(ms, QStringLiteral("at"));
      // With `at` = 500 and 620 points the bar stands full at 500 of 500, and the card stays open
      // until the server lists the milestone as awarded.
      auto bar = std::make_unique<ProgressBarLine>(std::min(points, at), at, POINTS_COLOR, true);
      bar->set_name(QStringLiteral("MilestoneBar"));
      col->add_child(std::move(bar));
    }
    col->add_child(reward_row(reward, _services.content));
  }
  c->add_child(std::move(col));
  rt::PanelContainer* raw = add_child(std::move(c));
  if (wait) RewardClaim::sparkle(raw);
}

void CampaignPanel::_add_ranking() {
  auto box = UIKit::vbox(8);
  box->set_name(QStringLiteral("CampaignRanking"));
  box->set_meta(QStringLiteral("design_element"), QStringLiteral("campaign_ranking"));
  box->set_mouse_filter(MouseFilter::IGNORE);
  box->add_child(line(QString::fromUtf8(ASKING), 18, UIKit::MUTED));
  // Stored before the request goes out, so that the answer has a box to fill.
  ranking = add_child(std::move(box));
  // Offline the box keeps asking; nothing is sent.
  if (_online()) _services.connection->send(protocol::LiveOpsRankingRequest{json::str(event, field::ID)}.to_json());
}

void CampaignPanel::take_ranking(const QJsonObject& m) {
  // The listener hands over messages of other kinds too, so type and event are checked before
  // anything on screen is touched.
  if (json::str(m, field::TYPE) != msg::LIVEOPS_RANKING) return;
  if (json::str(m, field::EVENT_ID) != json::str(event, field::ID)) return;
  // The box it was asked for may have gone with a rebuild.
  if (!ranking || ranking->is_queued_for_deletion()) return;
  rt::BoxContainer* box = ranking;
  // The placeholder, or the rows of an earlier answer, go first, so that a new answer replaces
  // them instead of adding to them. Hiding them at once keeps them out of the layout until they
  // are freed.
  for (rt::Node* n : box->children()) {
    if (auto* c = qobject_cast<rt::Control*>(n)) c->set_visible(false);
    n->queue_free();
  }
  // An answer with an error replaces the placeholder by one line; a later rebuild, when online,
  // asks again.
  if (m.contains(QStringLiteral("error"))) {
    box->add_child(line(QString::fromUtf8(UNAVAILABLE), 18, UIKit::MUTED));
    return;
  }
  if (json::str(event, K_EVENT_TYPE) == COMMUNITY) {
    const qint64 total = json::i64(m, QStringLiteral("total_points"));
    box->add_child(line(QStringLiteral("CONTRIBUIÇÃO COLECTIVA: %1 pontos").arg(total), 22, UIKit::GOLD, true));
    // Each milestone gets its own bar against the same total: with 800 points and milestones at
    // 500 and 1000, the first is full and the second stands at 800 of 1000.
    for (const QJsonValue& v : json::arr(event, K_MILESTONES)) {
      const qint64 at = json::i64(v.toObject(), QStringLiteral("at"));
      auto bar = std::make_unique<rt::ProgressBar>();
      bar->set_name(QStringLiteral("CommunityBar"));
      bar->set_show_percentage(false);
      bar->set_min(0);
      // The floor of 0 keeps the maximum from falling below the minimum set above.
      bar->set_max(static_cast<double>(std::max<qint64>(at, 0)));
      bar->set_value(static_cast<double>(std::min(total, at)));
      bar->set_custom_minimum_size(QSizeF(0, 28));
      bar->set_mouse_filter(MouseFilter::IGNORE);
      bar->add_theme_stylebox_override(QStringLiteral("background"), UIKit::box(UIKit::INK, 14));
      bar->add_theme_stylebox_override(QStringLiteral("fill"), UIKit::box(POINTS_COLOR, 14));
      box->add_child(std::move(bar));
    }
    return;
  }
  box->add_child(
      line(QStringLiteral("RANKING DO EVENTO · %1 participantes").arg(json::i64(m, QStringLiteral("participants"))), 22,
           UIKit::GOLD, true));
  const QJsonArray rows = json::arr(m, QStringLiteral("rows"));
  // Stops at whichever comes first, the end of the list or `RANKING_ROWS`. The number printed is
  // the position the server sent, not the loop's index.
  for (int i = 0; i < rows.size() && i < RANKING_ROWS; ++i) {
    const QJsonObject r = rows.at(i).toObject();
    // The nickname is another player's text: a plain label, never markup.
    // One pass of arg, so a "%1" in a nickname stays as typed.
    auto row = line(QStringLiteral("%1. %2 · %3 pontos")
                        .arg(QString::number(json::i64(r, QStringLiteral("position"))), json::str(r, field::NICKNAME),
                             QString::number(json::i64(r, field::POINTS))),
                    19, UIKit::TEXT);
    row->set_name(QStringLiteral("RankingRow"));
    box->add_child(std::move(row));
  }
}

}  // namespace zbk
