/*
 * Lets the player browse, filter, preview, equip and buy cosmetics, one slot tab at a time.
 * Records come from account photos, built-in entries and the remote catalogue; `build_contents`
 * makes an empty page per slot and `select_slot` fills a page's grid on first visit. The current
 * slot, filter and search text are shared state, and `_apply_filters` turns them into visible
 * cards. Catalogue, inventory and configuration changes drop all pages in one deferred rebuild,
 * while a new skin or setting only repaints. A tap goes through `card_action` to a preview,
 * `equip` or an offer dialog, and purchase results come back through `on_message`.
 */
#include "ui/screens/customize/collections_screen.h"

#include <algorithm>
#include <cmath>

#include "core/economy_rules_config.h"
#include "game/screen/customize_cards.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/premium.h"
#include "kit/tab_strip.h"
#include "kit/touch_scroll.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "kit/virtual_collection_grid.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "runtime/color.h"
#include "services/audio_manager.h"
#include "services/client_metrics.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/play_store.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
using SkinCard = CustomizeScreen::SkinCard;

// Id prefixes that tell the three kinds of record apart: catalogue items, account photos, and
// built-in entries, which carry no prefix. Ownership, equipping and naming all branch on them, so
// a prefix must be added when a record is made and cut off before the bare id is looked up.
const QString REMOTE = QStringLiteral("remote:");
const QString ACCOUNT = QStringLiteral("account:");

// Decodes as UTF-8 because the texts passed in may hold accented letters.
QString str(const char* s) {
  return QString::fromUtf8(s);
}

QString type_of(const QJsonObject& msg) {
  return msg.value(protocol::field::TYPE).toString();
}

// Records without catalogue data (built-in entries and account photos) count as COMMON. A
// catalogue item that lacks a rarity gives an empty string instead, which matches no rarity
// filter.
QString rarity_of(const QJsonObject& record) {
  const QJsonObject item = record.value(QStringLiteral("item")).toObject();
  return item.isEmpty() ? QStringLiteral("COMMON") : item.value(QStringLiteral("rarity")).toString();
}

// The rarity a filter label stands for on items without a tab tag.
QString rarity_of_label(const QString& label) {
  // The remaining labels give an empty string; `record_matches` deals with the "all" and BÁSICO
  // labels before it asks here.
  if (label == QLatin1String("EVENTO")) return QStringLiteral("RARE");
  if (label == QLatin1String("ESPECIAL")) return QStringLiteral("EPIC");
  if (label == QLatin1String("ANIMADO")) return QStringLiteral("LEGENDARY");
  return {};
}

// The inverse of `label_of_code`, over the same table. An unknown label gives an empty code, which
// never equals the non-empty tag that `record_matches` compares it with.
QString code_of_label(const QString& label) {
  for (const auto& [l, code] : CustomizeScreen::TAB_CODES())
    if (l == label) return code;
  return {};
}

const QColor PILL_BLUE(0x2f, 0x80, 0xed);
const QColor PILL_PURPLE(0x8e, 0x44, 0xad);
// White at alpha 0x8c, 140 of 255 or about 55 %: the modulation that greys out unselected pills
// when the plain style is in use.
const QColor DIM(0xff, 0xff, 0xff, 0x8c);

}  // namespace

// --- Tables and pure rules -----------------------------------------------------------

const QStringList& CollectionsScreen::SLOTS() {
  // These names are more than labels: they key the page map, build node names and design roles
  // such as `dice_cards`, and are handed to the cosmetics manager. Their order is the order of the
  // tabs.
  static const QStringList names = {QStringLiteral("dice"), QStringLiteral("piece"), QStringLiteral("board"),
                                    QStringLiteral("avatar"), QStringLiteral("frame")};
  return names;
}

QString CollectionsScreen::tab_label(const QString& slot) {
  // A slot missing from this table gets an empty label.
  static const QHash<QString, QString> labels{{"dice", QStringLiteral("Dados")},
                                              {"piece", QStringLiteral("Peças")},
                                              {"board", QStringLiteral("Tabuleiros")},
                                              {"avatar", QStringLiteral("Avatares")},
                                              {"frame", QStringLiteral("Molduras")}};
  return labels.value(slot);
}

const QStringList& CollectionsScreen::FILTER_LABELS() {
  // One button is made per entry, in this order. `_apply_filters` later hides those the current
  // slot does not offer, so a label missing here can never be chosen by hand.
  static const QStringList labels = {str(ALL), QStringLiteral("BÁSICO"), QStringLiteral("EVENTO"),
                                     QStringLiteral("ESPECIAL"), QStringLiteral("ANIMADO")};
  return labels;
}

QStringList CollectionsScreen::default_tabs(const QString& slot) {
  // The labels a slot offers before the catalogue adds its own. The first one matters: for `piece`
  // and `board`, `record_matches` shows all untagged records under it. The list is never empty,
  // because an unknown slot still gets BÁSICO.
  if (slot == QLatin1String("dice"))
    return {QStringLiteral("BÁSICO"), QStringLiteral("EVENTO"), QStringLiteral("ESPECIAL"), QStringLiteral("ANIMADO")};
  if (slot == QLatin1String("board")) return {QStringLiteral("EVENTO")};
  if (slot == QLatin1String("avatar")) return {QStringLiteral("BÁSICO"), QStringLiteral("ESPECIAL")};
  if (slot == QLatin1String("frame"))
    return {QStringLiteral("BÁSICO"), QStringLiteral("EVENTO"), QStringLiteral("ESPECIAL")};
  return {QStringLiteral("BÁSICO")};
}

QString CollectionsScreen::label_of_code(const QString& code) {
  // An empty result means the code has no label, and `allowed_filters` then adds nothing for that
  // item.
  for (const auto& [label, c] : CustomizeScreen::TAB_CODES())
    if (c == code) return label;
  return {};
}

QStringList CollectionsScreen::allowed_filters(const QString& slot, const QJsonArray& catalogue) {
  // Starts from the slot's defaults and adds the label of each tag found in the catalogue.
  QStringList allowed = default_tabs(slot);
  for (const QJsonValue& v : catalogue) {
    const QString label = label_of_code(CustomizeScreen::item_tab(v.toObject()));
    if (!label.isEmpty() && !allowed.contains(label)) allowed << label;
  }
  // Rebuilds the list in the order of `TAB_CODES`, so the order of the catalogue never moves the
  // buttons; a label absent from that table drops out. With `board` and no tagged items the result
  // is just EVENTO. If one item is tagged for ESPECIAL, both labels are kept and the "all" label
  // goes in front.
  QStringList ordered;
  for (const auto& [label, code] : CustomizeScreen::TAB_CODES())
    if (allowed.contains(label)) ordered << label;
  // With a single label, "all" would be no real choice, so it is added from two labels on.
  if (ordered.size() > 1) ordered.prepend(str(ALL));
  return ordered;
}

bool CollectionsScreen::record_matches(const QString& slot, const QJsonObject& record, const QString& filter,
                                       const QString& query, const QString& basic_id) {
  // `query` must already be lower case, as `_query` returns it, because only the title is lowered
  // here. Search and filter both have to match, and the search applies under the "all" label too.
  if (!query.isEmpty() && !record.value(QStringLiteral("title")).toString().toLower().contains(query)) return false;
  if (filter == QLatin1String(ALL)) return true;
  const QJsonObject item = record.value(QStringLiteral("item")).toObject();
  const QString tab = item.isEmpty() ? QString() : CustomizeScreen::item_tab(item);
  // A tab tag settles the matter alone. An item tagged for EVENTO with rarity EPIC shows under
  // EVENTO and not under ESPECIAL; rarity is consulted only for untagged records.
  if (!tab.isEmpty()) return tab == code_of_label(filter);
  const QStringList defaults = default_tabs(slot);
  // Keeps untagged pieces and boards reachable whatever their rarity. `board` may offer EVENTO
  // alone, and without this line its built-in entries, which count as COMMON, would match no
  // filter on offer.
  if ((slot == QLatin1String("piece") || slot == QLatin1String("board")) && filter == defaults.first()) return true;
  const QString rarity = rarity_of(record);
  // The slot's basic item belongs here even when its rarity is not COMMON.
  if (filter == QStringLiteral("BÁSICO"))
    return record.value(QStringLiteral("id")).toString() == basic_id || rarity == QLatin1String("COMMON");
  const QString wanted = rarity_of_label(filter);
  return !wanted.isEmpty() && rarity == wanted;
}

QString CollectionsScreen::provider_title(const QString& provider) {
  // Works on a copy, since `replace` edits in place. Repeated or trailing underscores leave no
  // empty words: "my__PROVIDER_" becomes "My Provider".
  QStringList words = QString(provider).replace('_', ' ').split(' ', Qt::SkipEmptyParts);
  for (QString& w : words) w = w.left(1).toUpper() + w.mid(1).toLower();
  return words.join(' ');
}

QString CollectionsScreen::purchase_toast(bool ok, const QString& code) {
  // `code` is ignored on success. A refusal with an unknown or empty code gets the general text at
  // the end, so a new code still produces a message.
  if (ok) return QStringLiteral("Comprado! Já podes usar.");
  if (code == QLatin1String("insufficient_coins")) return QStringLiteral("Moedas insuficientes");
  if (code == QLatin1String("sold_out")) return QStringLiteral("Esgotado");
  if (code == QLatin1String("not_available")) return QStringLiteral("Não disponível");
  if (code == QLatin1String("already_owned")) return QStringLiteral("Já é teu");
  return QStringLiteral("Compra recusada");
}

CollectionsScreen::Fit CollectionsScreen::fit_cards(QSizeF scroll, int columns, double gap_x, double role_height,
                                                    bool dice) {
  // Below a height of 150 the result stays at its defaults and `fit_cards_now` leaves the cards as
  // they are, so a scroll area that has no size yet does not squash them.
  Fit f;
  if (scroll.height() < 150) return f;
  f.fits = true;
  // One row per 255 of height, at least one. With a height of 600 and no height from the design,
  // there are 2 rows and each card gets (600 - 40) / 2.35, about 238. The extra 0.35 in the
  // divisor leaves part of a further row in view. At height 150 the sum gives about 96, which the
  // clamp lifts to 180.
  f.rows = std::max(1, static_cast<int>(std::floor(scroll.height() / 255)));
  f.card_height =
      role_height > 0 ? role_height : std::clamp((scroll.height() - 20.0 * f.rows) / (f.rows + 0.35), 180.0, 280.0);
  // The cap on dice also applies to a height set by the design, which otherwise skips the 180 to
  // 280 clamp.
  if (dice) f.card_height = std::min(f.card_height, 210.0);
  // A column count of 0 from the design would divide by zero below.
  columns = std::max(1, columns);
  // Shares what the gaps leave: 600 wide with 3 columns and a gap of 18 gives (600 - 36) / 3 =
  // 188, or `CARD_MIN_W` if that is smaller. When the gaps exceed the width the result is
  // negative, and the next line turns it into 0.
  const double width = std::min(CARD_MIN_W, (scroll.width() - (columns - 1) * gap_x) / columns);
  f.min_size = QSizeF(std::max(0.0, width), f.card_height);
  return f;
}

// --- Services ------------------------------------------------------------------------

CollectionsScreen::CollectionsScreen() {
  set_name(QStringLiteral("CustomizeScreen"));
}

CollectionsScreen::~CollectionsScreen() = default;

// Restores what `carried_fields` saved. Absent keys and values that are not strings leave the
// current value alone. It has to run before the screen enters the tree: `_build` copies
// `initial_search` into the field once, and from then on the field is what counts.
void CollectionsScreen::take_fields(const QJsonObject& f) {
  if (f.contains("active_category")) _category = f.value("active_category").toString(_category);
  if (f.contains("active_filter")) _filter = f.value("active_filter").toString(_filter);
  if (f.contains("initial_search")) initial_search = f.value("initial_search").toString(initial_search);
}

QJsonObject CollectionsScreen::carried_fields() const {
  QJsonObject f{{"active_category", _category}, {"active_filter", _filter}, {"initial_search", initial_search}};
  // Once the field exists its live text replaces `initial_search`, which still holds the text the
  // screen started with.
  if (_search) f.insert("initial_search", _search->text());
  return f;
}

App* CollectionsScreen::_app() const {
  // Null when the host is not an `App`; `_toast` then falls back to the plain call without a
  // colour.
  return dynamic_cast<App*>(app);
}

Settings* CollectionsScreen::_settings() const {
  return resolved_services().settings;
}

PlayerConnection* CollectionsScreen::_net() const {
  // Reads the given connection directly, unlike the other accessors, which go through
  // `resolved_services`. It can be null, and `_online` treats that as offline.
  return services.connection;
}

RemoteContent* CollectionsScreen::_content() const {
  return resolved_services().content;
}

CosmeticsManager* CollectionsScreen::_cosmetics() const {
  return resolved_services().cosmetics;
}

GameConfig* CollectionsScreen::_config() const {
  return GameConfig::instance();
}

bool CollectionsScreen::_online() const {
  PlayerConnection* n = _net();
  return n && n->is_online();
}

void CollectionsScreen::_toast(const QString& text, bool red) {
  if (App* a = _app()) {
    a->toast(text, red ? UIKit::RED : UIKit::GOLD);
  } else if (app) {
    app->toast(text);
  }
}

QString CollectionsScreen::_card_role(const QString& slot) const {
  // A slot can have a design role of its own, such as `dice_cards`. If that role is not enabled,
  // the shared `cards` role supplies the values.
  const QString own = slot + QStringLiteral("_cards");
  return ui::UIDesign::enabled(own) ? own : QStringLiteral("cards");
}

double CollectionsScreen::_design(const QString& slot, const QString& property, double fallback) const {
  return ui::UIDesign::number(_card_role(slot), property, fallback);
}

QString CollectionsScreen::_query() const {
  // Before the field is built the initial text stands in for it. The lower-casing is what
  // `record_matches` relies on. A hidden field still counts, so closing the search does not undo
  // it.
  return (_search ? _search->text() : initial_search).trimmed().toLower();
}

bool CollectionsScreen::_owned(const QJsonObject& record) const {
  const QString id = record.value(QStringLiteral("id")).toString();
  // Built-in entries and account photos have no ownership to check. A catalogue item counts as not
  // owned while there is no content service to ask.
  if (!id.startsWith(REMOTE)) return true;
  RemoteContent* c = _content();
  return c && c->is_owned(id.mid(REMOTE.size()));
}

// --- Records -------------------------------------------------------------------------

QJsonArray CollectionsScreen::catalogue_list(const QString& slot) const {
  // The catalogue items this player may see for a slot: owned ones first, then showcased ones that
  // are not owned. `records_of` builds cards from it and `_apply_filters` derives the filter
  // labels from it, so both follow the same configuration flags.
  QJsonArray out;
  const GameConfig* cfg = _config();
  // Without a configuration the flag counts as on, so the catalogue is hidden only by an explicit
  // switch.
  if (cfg && !cfg->b(QStringLiteral("flags.show_remote_content"), true)) return out;
  RemoteContent* content = _content();
  if (!content) return out;
  const QJsonArray items = content->items_of(CustomizeScreen::collection_category(slot));
  // Ids taken by the first pass, so that the second does not add an owned item again because it is
  // also showcased.
  QStringList ids;
  const bool owned_only = cfg && cfg->b(QStringLiteral("collections.owned_only"), false);
  const QStringList defaults = _cosmetics() ? _cosmetics()->default_items() : QStringList();
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    const QString id = item.value(QStringLiteral("id")).toString();
    bool take = false;
    if (owned_only) {
      // "FREE" items outside the inventory drop out here.
      take = content->owned.contains(id) || defaults.contains(REMOTE + id);
    } else {
      take = content->is_owned(id);
    }
    if (take) {
      out.append(item);
      ids << id;
    }
  }
  // Showcased items are listed even when `collections.owned_only` is on; that flag narrows the
  // first pass only.
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    const QString id = item.value(QStringLiteral("id")).toString();
    if (!ids.contains(id) && CustomizeScreen::showcased(item)) {
      out.append(item);
      ids << id;
    }
  }
  // Runs last, so it removes collector items from both passes, including those the player owns.
  if (cfg && !cfg->b(QStringLiteral("flags.show_collector_shop"), true)) {
    QJsonArray kept;
    for (const QJsonValue& v : out)
      if (!v.toObject().value(QStringLiteral("collector")).toObject().value(QStringLiteral("is_collector")).toBool())
        kept.append(v);
    out = kept;
  }
  return out;
}

// Order is display order: account photos (avatars only), built-in entries, then the catalogue.
// Each record has `id`, `title` and `item`; an empty `item` marks a record from outside the
// catalogue, which the filter rule and `_make_card` both test.
QJsonArray CollectionsScreen::records_of(const QString& slot) const {
  QJsonArray out;
  Settings* s = _settings();
  if (slot == QLatin1String("avatar") && s) {
    for (const QString& provider : s->record_keys(QStringLiteral("account_photos")))
      out.append(QJsonObject{{"id", ACCOUNT + provider},
                             {"title", QStringLiteral("Conta ") + provider_title(provider)},
                             {"item", QJsonObject()}});
  }
  const CosmeticsManager* cm = _cosmetics();
  for (const CustomizeScreen::CatalogEntry& e : CustomizeScreen::collection_catalog(slot)) {
    // Without a cosmetics manager no built-in entry is hidden.
    if (cm && !cm->native_visible(slot, e.first)) continue;
    out.append(QJsonObject{
        {"id", e.first}, {"title", e.second.value(QStringLiteral("name")).toString()}, {"item", QJsonObject()}});
  }
  for (const QJsonValue& v : catalogue_list(slot)) {
    const QJsonObject item = v.toObject();
    out.append(QJsonObject{{"id", REMOTE + item.value(QStringLiteral("id")).toString()},
                           {"title", RemoteContent::text(item.value(QStringLiteral("name")))},
                           {"item", item}});
  }
  return out;
}

QString CollectionsScreen::in_use_name(const QString& slot) const {
  // Looks the selected id up by its prefix. A catalogue id that is no longer found falls through
  // to the built-in list, matches nothing there and ends as "Básico", so the label is never left
  // blank for lack of a match.
  const QString id = SkinCard::selected_id(slot);
  if (id.startsWith(ACCOUNT)) return QStringLiteral("Conta ") + provider_title(id.mid(ACCOUNT.size()));
  if (id.startsWith(REMOTE)) {
    RemoteContent* c = _content();
    const QJsonObject item = c ? c->get_item(id.mid(REMOTE.size())) : QJsonObject();
    if (!item.isEmpty()) return RemoteContent::text(item.value(QStringLiteral("name")));
  }
  for (const CustomizeScreen::CatalogEntry& e : CustomizeScreen::collection_catalog(slot))
    if (e.first == id) return e.second.value(QStringLiteral("name")).toString();
  return QStringLiteral("Básico");
}

// --- Build ---------------------------------------------------------------------------

void CollectionsScreen::enter_tree() {
  ui::Screen::enter_tree();
  // The screen can enter the tree more than once; a second build would duplicate the widgets and
  // the subscriptions.
  if (_built) return;
  _built = true;
  _build();
}

void CollectionsScreen::_build() {
  RemoteContent* content = _content();
  // 1. What the player's catalogue holds when the screen opens.
  if (ClientMetrics* m = ClientMetrics::instance()) {
    // Counts everything the content service lists for the slots, before ownership, showcase and
    // flags narrow it, so the figure can exceed the number of cards shown.
    int known = 0;
    for (const QString& slot : SLOTS())
      known += content ? content->items_of(CustomizeScreen::collection_category(slot)).size() : 0;
    m->record(
        QStringLiteral("catalog_open"),
        {{"known_items", known}, {"downloaded_bytes", content ? static_cast<double>(content->downloaded_bytes) : 0.0}});
  }
  // Read once and kept, because it decides which kind of button is built. `_refresh_tabs` and
  // `_apply_filters` must mark buttons in the style they were made in, even if the global setting
  // changes while the screen is open.
  _material = ui::Premium::enabled();
  // 2. The lobby frame and the header.
  rt::BoxContainer* outer = ui::LobbyStyle::frame(this);
  ui::LobbyStyle::header(this, outer, str(TITLE));
  body = outer;
  // 3. The coin line.
  auto coins = UIKit::label(QString(), 26, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT);
  coins->set_name(QStringLiteral("CoinLine"));
  _coins = outer->add_child(std::move(coins));
  // 4. The publication notice.
  auto notice = UIKit::label(str(NOTICE_TEXT), 20, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
  notice->set_autowrap(true);
  notice->set_name(QStringLiteral("CatalogNotice"));
  _notice = outer->add_child(std::move(notice));
  // The notice shows until the content service reports a trusted catalogue, and also when there is
  // no service. `_changed_from_outside` applies the same test later.
  _notice->set_visible(!(content && content->catalog_trusted));
  // 5.-8. The slot tabs, the in-use row, the search field and the filters.
  _build_tabs(outer, _material);
  _build_in_use(outer);
  auto field = std::make_unique<rt::LineEdit>();
  field->set_name(QStringLiteral("SearchField"));
  field->set_placeholder(QStringLiteral("Procurar pelo nome"));
  // Set before the signal is connected, so filling in the initial text does not run the filters
  // while there are no pages.
  field->set_text(initial_search);
  field->add_theme_font_size_override(QStringLiteral("font_size"), 24);
  field->set_custom_minimum_size(QSizeF(0, 60));
  field->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  field->set_meta(QStringLiteral("design_role"), QStringLiteral("filters"));
  // Hidden until `toggle_search` opens it, although a carried search text already filters the
  // cards.
  field->set_visible(false);
  connect(field.get(), &rt::TextInput::text_changed, this, [this](const QString&) { _apply_filters(); });
  _search = outer->add_child(std::move(field));
  _build_filters(outer, _material);
  // 9. The pages in a scrolling body, and the navigation.
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("CollectionScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  scroll->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  auto pages = UIKit::vbox(0);
  pages->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _pages_box = scroll->add_child(std::move(pages));
  _scroll = outer->add_child(std::move(scroll));
  // Card sizes depend on the scroll area, so each resize fits them again. The handler does nothing
  // while no grid exists.
  connect(_scroll.data(), &rt::Control::resized, this, [this] { fit_cards_now(); });
  ui::LobbyStyle::bottom_nav(this, outer, str(NAV_NAME));
  // 10. The subscriptions; 11. the contents and a fresh configuration.
  _subscribe();
  build_contents();
  _fetch_config();
}

void CollectionsScreen::_build_tabs(rt::BoxContainer* outer, bool material) {
  // Two looks with the same behaviour. Both fill `_tabs`, keyed by slot, and both call
  // `select_slot`; only this one sets `_tab_strip`, which is why `_refresh_tabs` checks it for
  // null.
  if (material) {
    auto strip = std::make_unique<ui::TabStrip>();
    strip->set_name(QStringLiteral("SlotTabs"));
    strip->set_custom_minimum_size(QSizeF(0, 68));
    ui::TabStrip* raw = strip.get();
    for (const QString& slot : SLOTS()) {
      ui::IconButton* tab = raw->add_tab(tab_label(slot), QString(), 22);
      // In toggle mode a press on the selected tab would switch it off. `select_slot` runs on each
      // press and ends up in `_refresh_tabs`, which sets the right state again.
      tab->set_toggle_mode(true);
      connect(tab, &rt::BaseButton::pressed, this, [this, slot] {
        AudioManager::click();
        select_slot(slot);
      });
      _tabs.insert(slot, tab);
    }
    _tab_strip = outer->add_child(std::move(strip));
    return;
  }
  auto row_scroll = std::make_unique<ui::TouchScroll>();
  row_scroll->set_name(QStringLiteral("SlotTabs"));
  row_scroll->set_vertical_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  row_scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::NEVER);
  row_scroll->set_custom_minimum_size(QSizeF(0, 62));
  auto row = UIKit::hbox(10);
  for (const QString& slot : SLOTS()) {
    auto pill = ui::LobbyStyle::pill(tab_label(slot), ui::LobbyStyle::PINK, 58, 22);
    pill->set_meta(QStringLiteral("design_role"), QStringLiteral("tabs"));
    if (slot == QLatin1String("dice")) pill->set_meta(QStringLiteral("design_element"), QStringLiteral("dice_tab"));
    pill->set_custom_minimum_size(QSizeF(150, 58));
    connect(pill.get(), &rt::BaseButton::pressed, this, [this, slot] { select_slot(slot); });
    _tabs.insert(slot, row->add_child(std::move(pill)));
  }
  row_scroll->add_child(std::move(row));
  outer->add_child(std::move(row_scroll));
}

void CollectionsScreen::_build_in_use(rt::BoxContainer* outer) {
  // Shows the equipped item's name beside the two shortcuts. `redraw` fills the name in, so it
  // starts empty here.
  auto row = UIKit::hbox(12);
  row->set_name(QStringLiteral("InUseRow"));
  auto names = UIKit::vbox(0);
  names->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  names->add_child(UIKit::label(QStringLiteral("EM USO"), 18, UIKit::MUTED, UIKit::bold_font(), rt::HAlign::LEFT));
  auto name = UIKit::label(QString(), 24, UIKit::TEXT, UIKit::bold_font(), rt::HAlign::LEFT);
  name->set_name(QStringLiteral("InUseName"));
  name->set_clip_text(true);
  _in_use = names->add_child(std::move(name));
  row->add_child(std::move(names));
  auto basic = ui::LobbyStyle::pill(QStringLiteral("USAR BÁSICO"), PILL_BLUE, 58, 20);
  basic->set_custom_minimum_size(QSizeF(190, 58));
  connect(basic.get(), &rt::BaseButton::pressed, this, [this] { use_basic(); });
  _basic = row->add_child(std::move(basic));
  auto search = ui::LobbyStyle::pill(QStringLiteral("PROCURAR"), PILL_PURPLE, 58, 20);
  search->set_custom_minimum_size(QSizeF(160, 58));
  connect(search.get(), &rt::BaseButton::pressed, this, [this] { toggle_search(); });
  _search_toggle = row->add_child(std::move(search));
  outer->add_child(std::move(row));
}

void CollectionsScreen::_build_filters(rt::BoxContainer* outer, bool material) {
  // Makes a button for each label in `FILTER_LABELS`, whatever the slot; `_apply_filters` shows or
  // hides them, so changing the slot never rebuilds this row. The strip is not stored: it is found
  // again later as the parent of a chip.
  if (material) {
    auto strip = std::make_unique<ui::TabStrip>();
    strip->set_name(QStringLiteral("FilterChips"));
    strip->set_custom_minimum_size(QSizeF(0, 56));
    ui::TabStrip* raw = strip.get();
    for (const QString& label : FILTER_LABELS()) {
      ui::IconButton* chip = raw->add_tab(label, QString(), 18);
      chip->set_toggle_mode(true);
      connect(chip, &rt::BaseButton::pressed, this, [this, label] {
        AudioManager::click();
        set_filter(label);
      });
      _filters.insert(label, chip);
    }
    outer->add_child(std::move(strip));
    return;
  }
  auto row = UIKit::hbox(8);
  row->set_name(QStringLiteral("FilterChips"));
  for (const QString& label : FILTER_LABELS()) {
    auto pill = ui::LobbyStyle::pill(label, ui::LobbyStyle::PINK, 50, 18);
    pill->set_meta(QStringLiteral("design_role"), QStringLiteral("filters"));
    pill->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // Five pills share the row: the text shrinks to its pill, not the pill to its text.
    pill->set_clip_text(true);
    pill->set_custom_minimum_size(QSizeF(0, 50));
    connect(pill.get(), &rt::BaseButton::pressed, this, [this, label] { set_filter(label); });
    _filters.insert(label, row->add_child(std::move(pill)));
  }
  outer->add_child(std::move(row));
}

void CollectionsScreen::_subscribe() {
  // Anything that can change which records exist goes to `_changed_from_outside` and a rebuild. A
  // finished download changes only how a card looks, so it asks for a repaint, merged with others
  // because many can arrive together.
  if (RemoteContent* c = _content()) {
    connect(c, &RemoteContent::catalog_applied, this, [this](int) { _changed_from_outside(); });
    connect(c, &RemoteContent::inventory_changed, this, [this] { _changed_from_outside(); });
    connect(c, &RemoteContent::asset_ready, this, [this](const QString&) { schedule_redraw(); });
  }
  if (GameConfig* cfg = _config())
    connect(cfg, &GameConfig::config_applied, this, [this](const QString&) { _changed_from_outside(); });
  // These two repaint at once: the set of cards stays the same, but the selected mark, the name in
  // use and the coin line may differ.
  if (CosmeticsManager* cm = _cosmetics()) connect(cm, &CosmeticsManager::skins_changed, this, [this] { redraw(); });
  if (Settings* s = _settings()) connect(s, &Settings::changed, this, [this] { redraw(); });
  if (PlayerConnection* n = _net()) n->listen(this, [this](const QJsonObject& msg) { on_message(msg); });
}

// --- Contents ------------------------------------------------------------------------

void CollectionsScreen::build_contents() {
  // Throws away all pages and starts again from the current services. Only the selected slot gets
  // a grid now; the others are built from fresh records when visited. It ends in `select_slot`, so
  // a rebuild also scrolls back to the top.
  ++_rebuilds;
  if (!_pages_box) return;
  // The pages are queued for deletion and the map is cleared straight away, so nothing below can
  // reach an old page through `_pages`.
  for (auto& [slot, p] : _pages)
    if (p.page) p.page->queue_free();
  _pages.clear();
  _shown_slot.clear();
  for (const QString& slot : SLOTS()) {
    auto page = UIKit::vbox(12);
    page->set_name(QStringLiteral("Page_") + slot);
    page->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    page->set_visible(false);
    auto empty = UIKit::label(str(EMPTY_TEXT), 22, UIKit::MUTED);
    empty->set_autowrap(true);
    Page p;
    p.empty = page->add_child(std::move(empty));
    p.page = _pages_box->add_child(std::move(page));
    _pages[slot] = p;
  }
  // The slot, filter and search text stay: the filter is not reset here.
  const QString filter = _filter;
  // A carried or restored category that names no page falls back to dice.
  const QString slot = _pages.count(_category) ? _category : QStringLiteral("dice");
  // Set before the call so that `select_slot` sees no change of slot. Otherwise it would reset the
  // filter to "all" whenever the catalogue or the configuration changed.
  _shown_slot = slot;
  _filter = filter;
  select_slot(slot);
}

void CollectionsScreen::_build_grid(const QString& slot) {
  Page& p = _pages[slot];
  // A grid is built once per page and kept until the next rebuild, so returning to a tab costs no
  // new cards.
  if (p.grid || !p.page) return;
  // In a plain grid the children must stay in step with this list: `_apply_filters` pairs child
  // number i with record number i. Adding, removing or sorting either one alone would hide the
  // wrong cards.
  p.records = records_of(slot);
  const int columns = static_cast<int>(_design(slot, QStringLiteral("columns"), 3));
  const int gap_x = static_cast<int>(_design(slot, QStringLiteral("gap_x"), 18));
  const int gap_y = static_cast<int>(_design(slot, QStringLiteral("gap_y"), 20));
  std::unique_ptr<rt::GridContainer> grid;
  // Long lists use the virtual grid, which is given the records and a function that makes a card
  // on request; up to and including `PLAIN_GRID_MAX` records, all cards are created here.
  if (p.records.size() > PLAIN_GRID_MAX) {
    auto v = std::make_unique<ui::VirtualCollectionGrid>();
    v->set_columns(std::max(1, columns));
    v->add_theme_constant_override(QStringLiteral("h_separation"), gap_x);
    v->add_theme_constant_override(QStringLiteral("v_separation"), gap_y);
    QVariantList records;
    for (const QJsonValue& r : p.records) records << r.toObject().toVariantMap();
    // The grid keeps the function and can call it later, so it holds a guarded pointer. If the
    // screen is gone it returns an empty control rather than touching a dead object.
    QPointer<CollectionsScreen> self(this);
    v->configure(records, [self, slot](const QVariant& rec) -> std::unique_ptr<rt::Control> {
      if (!self) return std::make_unique<rt::Control>();
      const QJsonObject record = QJsonObject::fromVariantMap(rec.toMap());
      auto card = self->_make_card(slot, record);
      card->set_meta(QStringLiteral("design_element"),
                     QStringLiteral("Button:") + record.value(QStringLiteral("id")).toString());
      return card;
    });
    grid = std::move(v);
  } else {
    grid = std::make_unique<rt::GridContainer>();
    grid->set_columns(std::max(1, columns));
    grid->add_theme_constant_override(QStringLiteral("h_separation"), gap_x);
    grid->add_theme_constant_override(QStringLiteral("v_separation"), gap_y);
    for (const QJsonValue& r : p.records) grid->add_child(_make_card(slot, r.toObject()));
  }
  grid->set_name(QStringLiteral("Grid_") + slot);
  grid->set_size_flags_horizontal(SIZE_SHRINK_CENTER);
  p.grid = p.page->add_child(std::move(grid));
  // The grid goes above the page's empty text.
  p.page->move_child(p.grid, 0);
}

// Used for both kinds of grid. The record is captured by value in the press handler, so a card
// does not depend on `Page::records` staying in place.
std::unique_ptr<rt::Control> CollectionsScreen::_make_card(const QString& slot, const QJsonObject& record) {
  auto card = std::make_unique<SkinCard>();
  card->category = slot;
  card->skin_id = record.value(QStringLiteral("id")).toString();
  card->title = record.value(QStringLiteral("title")).toString();
  card->item = record.value(QStringLiteral("item")).toObject();
  card->set_custom_minimum_size(QSizeF(CARD_MIN_W, CARD_MIN_H));
  card->set_meta(QStringLiteral("design_stage"), slot);
  // An account photo's picture is stored in the settings under the provider name, which is the id
  // without its prefix.
  if (card->skin_id.startsWith(ACCOUNT) && _settings())
    card->photo_spec = _settings()
                           ->get_value(QStringLiteral("account_photos"))
                           .toObject()
                           .value(card->skin_id.mid(ACCOUNT.size()))
                           .toString();
  // Making a card is what starts its downloads. In a virtual grid, items whose card has not been
  // requested therefore load nothing from here.
  if (!card->item.isEmpty()) {
    if (RemoteContent* c = _content()) {
      c->download_thumbnail(card->item);
      if (const auto ref = RemoteContent::preview_ref(card->item)) c->load_preview(*ref);
    }
  }
  SkinCard* raw = card.get();
  QPointer<rt::Control> guard(raw);
  connect(raw, &rt::BaseButton::pressed, this, [this, slot, record, guard] { card_action(slot, record, guard); });
  return card;
}

void CollectionsScreen::select_slot(const QString& wanted) {
  // An unknown name selects dice. The order below matters: the grid has to exist and `_category`
  // has to be set before the filters run, since they work on the current category and on grids
  // already built.
  const QString slot = _pages.count(wanted) ? wanted : QStringLiteral("dice");
  // A filter does not carry over to another slot. Going from dice under EVENTO to `board` first
  // sets "all"; if `board` offers just EVENTO, `_apply_filters` then moves it there.
  if (!_shown_slot.isEmpty() && slot != _shown_slot) _filter = str(ALL);
  _build_grid(slot);
  _category = slot;
  _shown_slot = slot;
  apply_design_frame();
  for (auto& [s, p] : _pages)
    if (p.page) p.page->set_visible(s == slot);
  _refresh_tabs();
  _apply_filters();
  redraw();
  if (_scroll) _scroll->set_scroll_vertical(0);
  // The layout settles by the end of the frame.
  QPointer<CollectionsScreen> self(this);
  // Fitting now would read the scroll area's old size. The guarded pointer covers a screen closed
  // before the deferred call runs.
  call_deferred([self] {
    if (self) self->fit_cards_now();
  });
}

void CollectionsScreen::_refresh_tabs() {
  for (auto it = _tabs.begin(); it != _tabs.end(); ++it) {
    ui::IconButton* tab = it.value();
    if (!tab) continue;
    const bool on = it.key() == _category;
    if (_material) {
      // Sets the state without the signal, so marking a tab is not taken for another press.
      tab->set_pressed_no_signal(on);
    } else {
      tab->set_self_modulate(on ? QColor(Qt::white) : DIM);
    }
  }
  if (_tab_strip) _tab_strip->refresh();
}

void CollectionsScreen::set_filter(const QString& label) {
  // Accepts any text; `_apply_filters` replaces a label the current slot does not offer with the
  // first one it does.
  _filter = label;
  _apply_filters();
}

void CollectionsScreen::set_search(const QString& text) {
  // Filters directly after setting the text, so the result does not hinge on whether `set_text`
  // emits a change. Before the build there is no field, and the text waits in `initial_search`.
  if (_search) {
    _search->set_text(text);
    _apply_filters();
  } else {
    initial_search = text;
  }
}

void CollectionsScreen::toggle_search() {
  if (!_search) return;
  // Hiding the field keeps its text, and with it the filtering.
  _search->set_visible(!_search->is_visible());
  if (_search->is_visible()) _search->grab_focus();
}

QStringList CollectionsScreen::visible_filters() const {
  QStringList out;
  for (const QString& label : FILTER_LABELS())
    if (ui::IconButton* b = _filters.value(label); b && b->is_visible()) out << label;
  return out;
}

void CollectionsScreen::_apply_filters() {
  // Brings the filter buttons and the cards in line with the current slot, filter and search text.
  // Run it after any change to one of the three; it changes visibility only and creates no cards.
  auto it = _pages.find(_category);
  if (it == _pages.end()) return;
  // 1. The labels this slot offers.
  const QStringList allowed = allowed_filters(_category, catalogue_list(_category));
  // The catalogue can withdraw a label while it is selected. The first allowed one takes over,
  // which is "all" whenever the slot offers more than one. If nothing is allowed, the filter stays
  // and all the buttons are hidden.
  if (!allowed.contains(_filter) && !allowed.isEmpty()) _filter = allowed.first();
  // 2. Their buttons.
  for (auto b = _filters.begin(); b != _filters.end(); ++b) {
    ui::IconButton* button = b.value();
    if (!button) continue;
    button->set_visible(allowed.contains(b.key()));
    const bool on = b.key() == _filter;
    if (_material) {
      button->set_pressed_no_signal(on);
    } else {
      button->set_self_modulate(on ? QColor(Qt::white) : DIM);
    }
  }
  if (_material)
    if (auto* strip = _filters.isEmpty() ? nullptr : qobject_cast<ui::TabStrip*>(_filters.begin().value()->parent()))
      strip->refresh();
  // 3.-5. The rule over every built grid.
  const QString query = _query();
  const QString filter = _filter;
  // Applies the current filter to the hidden pages' grids as well. That does no lasting harm,
  // because `select_slot` runs this again for the slot it shows. The basic id is fetched per page
  // since it differs by slot.
  for (auto& [slot, p] : _pages) {
    if (!p.grid) continue;
    const QString basic = _cosmetics() ? _cosmetics()->basic_id(slot) : QString();
    auto rule = [slot, filter, query, basic](const QJsonObject& record) {
      return record_matches(slot, record, filter, query, basic);
    };
    bool any = false;
    if (auto* v = qobject_cast<ui::VirtualCollectionGrid*>(p.grid.data())) {
      // The virtual grid filters its records, because a record may have no card at the moment; in
      // a plain grid the cards themselves are hidden.
      v->filter_records([rule](const QVariant& rec) { return rule(QJsonObject::fromVariantMap(rec.toMap())); });
      any = !v->filtered().empty();
    } else {
      const auto children = p.grid->children();
      // Stops at the shorter of the two lists, so a grid with extra children cannot read past the
      // records.
      for (int i = 0; i < static_cast<int>(children.size()) && i < p.records.size(); ++i) {
        auto* card = dynamic_cast<rt::Control*>(children[i]);
        if (!card) continue;
        const bool show = rule(p.records.at(i).toObject());
        card->set_visible(show);
        any = any || show;
      }
    }
    // 6. A page without a card says so.
    if (p.empty) p.empty->set_visible(!any);
  }
}

// --- Redraws and changes from outside ------------------------------------------------

void CollectionsScreen::redraw() {
  // Repaints without changing which cards exist: it sets the coin line and the name in use, then
  // marks the cards of all built grids, hidden pages included. Without settings the balance shows
  // as 0.
  ++_redraws;
  Settings* s = _settings();
  if (_coins)
    _coins->set_text(QStringLiteral("MOEDAS  ") +
                     EconomyRulesConfig::format_coins(s ? s->get_value(QStringLiteral("coins"), 0).toInteger() : 0));
  if (_in_use) _in_use->set_text(in_use_name(_category));
  for (auto& [slot, p] : _pages) {
    if (!p.grid) continue;
    for (rt::Node* n : p.grid->children())
      if (auto* card = dynamic_cast<rt::CanvasItem*>(n)) card->queue_redraw();
  }
}

void CollectionsScreen::_changed_from_outside() {
  RemoteContent* c = _content();
  if (_notice) _notice->set_visible(!(c && c->catalog_trusted));
  schedule_rebuild();
}

void CollectionsScreen::schedule_rebuild() {
  // Merges requests: if the catalogue, the inventory and the configuration all change before the
  // deferred call runs, the contents are rebuilt once.
  if (_rebuild_pending) return;
  _rebuild_pending = true;
  QPointer<CollectionsScreen> self(this);
  call_deferred([self] {
    if (!self) return;
    // Cleared before the rebuild, so that a change reported while it runs can schedule another one
    // instead of being dropped.
    self->_rebuild_pending = false;
    self->build_contents();
  });
}

void CollectionsScreen::schedule_redraw() {
  // Works like `schedule_rebuild`: ten thumbnails finishing together lead to one repaint.
  // `_scheduled_redraws` counts the merged requests, `_redraws` the repaints from any source.
  if (_redraw_pending) return;
  _redraw_pending = true;
  ++_scheduled_redraws;
  QPointer<CollectionsScreen> self(this);
  call_deferred([self] {
    if (!self) return;
    self->_redraw_pending = false;
    self->redraw();
  });
}

void CollectionsScreen::_fetch_config() {
  // A function set by the owner replaces the real request. When the request does bring a new
  // configuration, `config_applied` triggers the rebuild.
  if (fetch_config) {
    fetch_config();
  } else if (GameConfig* cfg = _config()) {
    cfg->fetch_remote_config();
  }
}

void CollectionsScreen::on_resume() {
  // Time spent in the background may have left catalogue and inventory out of date, so the
  // contents are rebuilt at once from what is known, and again if the fetched configuration is
  // applied.
  _changed_from_outside();
  _fetch_config();
}

void CollectionsScreen::fit_cards_now() {
  if (!_scroll) return;
  const QString slot = _category;
  auto it = _pages.find(slot);
  if (it == _pages.end() || !it->second.grid) return;
  const int columns = static_cast<int>(_design(slot, QStringLiteral("columns"), 3));
  const double gap_x = _design(slot, QStringLiteral("gap_x"), 18);
  const double gap_y = _design(slot, QStringLiteral("gap_y"), 20);
  // A height of 0 means the design sets none, and `fit_cards` then works it out from the scroll
  // area.
  const Fit f = fit_cards(_scroll->size(), columns, gap_x, _design(slot, QStringLiteral("height"), 0),
                          slot == QLatin1String("dice"));
  if (!f.fits) return;
  // The current slot's measures go to all built grids. Another slot's own design takes effect when
  // it is selected, as `select_slot` ends with a new fit.
  for (auto& [s, p] : _pages) {
    if (!p.grid) continue;
    p.grid->set_columns(std::max(1, columns));
    p.grid->add_theme_constant_override(QStringLiteral("h_separation"), static_cast<int>(gap_x));
    p.grid->add_theme_constant_override(QStringLiteral("v_separation"), static_cast<int>(gap_y));
    if (auto* v = qobject_cast<ui::VirtualCollectionGrid*>(p.grid.data())) {
      if (v->card_height != f.card_height || v->columns() != columns) {
        // The virtual grid keeps the card height itself and has to be told to lay out again.
        // Comparing first spares that work when a resize leaves the height the same.
        v->card_height = f.card_height;
        v->invalidate_geometry();
      }
    }
    for (rt::Node* n : p.grid->children())
      if (auto* card = dynamic_cast<SkinCard*>(n)) card->set_custom_minimum_size(f.min_size);
  }
}

// --- Actions -------------------------------------------------------------------------

void CollectionsScreen::card_action(const QString& slot, const QJsonObject& record, rt::Control* card) {
  const QString id = record.value(QStringLiteral("id")).toString();
  const QString title = record.value(QStringLiteral("title")).toString();
  // Decides what a tap does. Dice and avatars open a preview in either case, with a "use" action
  // only if the item is owned; in the other slots an owned item is equipped at once and one not
  // owned opens its dialog.
  const bool owned = _owned(record);
  QPointer<CollectionsScreen> self(this);
  // Holds a copy of the record and a guarded pointer to the screen, because the preview may call
  // it long after the tap, when the card or the screen may be gone.
  auto use = [self, slot, record] {
    if (self) self->equip(slot, record);
  };
  if (slot == QLatin1String("dice")) {
    CustomizeScreen::preview_dice(this, id, title,
                                  owned ? CustomizeScreen::UseAction(use) : CustomizeScreen::UseAction());
    return;
  }
  if (slot == QLatin1String("avatar")) {
    double half = 0;
    // The portrait size is read from the card only while it is in the tree; otherwise 0 is passed
    // on.
    if (auto* c = dynamic_cast<SkinCard*>(card); c && c->is_inside_tree()) half = c->portrait_half();
    QString photo;
    if (id.startsWith(ACCOUNT) && _settings())
      photo =
          _settings()->get_value(QStringLiteral("account_photos")).toObject().value(id.mid(ACCOUNT.size())).toString();
    CustomizeScreen::preview_avatar(
        this, id, title, owned ? CustomizeScreen::UseAction(use) : CustomizeScreen::UseAction(), photo, half);
    return;
  }
  if (owned) {
    equip(slot, record);
  } else {
    open_item_dialog(slot, record);
  }
}

// Shows an item the player does not own. Its main button goes through `equip`, which checks
// ownership again and opens the offer, or equips the item if it has become the player's in the
// meantime.
rt::Control* CollectionsScreen::open_item_dialog(const QString& slot, const QJsonObject& record) {
  rt::Control* dim = ui::Dialogs::modal(this, record.value(QStringLiteral("title")).toString());
  rt::BoxContainer* box = ui::Dialogs::body_of(dim);
  if (!box) return dim;
  auto card = std::make_unique<SkinCard>();
  card->category = slot;
  card->skin_id = record.value(QStringLiteral("id")).toString();
  card->title = record.value(QStringLiteral("title")).toString();
  card->item = record.value(QStringLiteral("item")).toObject();
  // The card is there to be looked at, so it takes no presses.
  card->set_disabled(true);
  card->set_custom_minimum_size(QSizeF(CARD_MIN_W, 280));
  card->set_size_flags_horizontal(SIZE_SHRINK_CENTER);
  box->add_child(std::move(card));
  QPointer<CollectionsScreen> self(this);
  QPointer<rt::Control> guard(dim);
  auto how = UIKit::button(QStringLiteral("VER COMO OBTER"), UIKit::GREEN, 72, 24);
  connect(how.get(), &rt::BaseButton::pressed, this, [self, guard, slot, record] {
    // Closes this dialog first, so that the offer does not open on top of it.
    if (guard) ui::Dialogs::close(guard);
    if (self) self->equip(slot, record);
  });
  box->add_child(std::move(how));
  auto close = UIKit::button(QStringLiteral("FECHAR"), UIKit::BLUE, 64, 22);
  connect(close.get(), &rt::BaseButton::pressed, this, [guard] {
    if (guard) ui::Dialogs::close(guard);
  });
  box->add_child(std::move(close));
  ui::Dialogs::fit(dim);
  return dim;
}

rt::Control* CollectionsScreen::open_offer(const QJsonObject& item) {
  const QString item_id = item.value(QStringLiteral("id")).toString();
  rt::Control* dim = ui::Dialogs::modal(this, RemoteContent::text(item.value(QStringLiteral("name"))));
  dim->set_name(QStringLiteral("OfferDialog"));
  rt::BoxContainer* box = ui::Dialogs::body_of(dim);
  if (!box) return dim;
  const QString description = RemoteContent::text(item.value(QStringLiteral("description")));
  if (!description.isEmpty()) {
    auto d = UIKit::label(description, 22, UIKit::TEXT);
    d->set_autowrap(true);
    box->add_child(std::move(d));
  }
  QPointer<CollectionsScreen> self(this);
  QPointer<rt::Control> guard(dim);
  // Selects the way to obtain the item. A missing value counts as FREE and, like any other value
  // that is neither COINS nor MONEY, leads to the note about events and promotions with no buy
  // button.
  const QString obtain = item.value(QStringLiteral("obtain")).toString(QStringLiteral("FREE"));
  if (obtain == QLatin1String("COINS")) {
    const qint64 price = item.value(QStringLiteral("price")).toInteger(0);
    auto buy =
        UIKit::button(QStringLiteral("COMPRAR · %1 MOEDAS").arg(price), UIKit::GOLD, 76, 24, QStringLiteral("coin"));
    buy->set_name(QStringLiteral("BuyCoins"));
    // Checked when the dialog is built and not updated while it is open; the offline note below
    // goes with the same test.
    buy->set_disabled(!_online());
    connect(buy.get(), &rt::BaseButton::pressed, this, [self, guard, item_id] {
      if (guard) ui::Dialogs::close(guard);
      // Sends the item id alone; the price is for display. The answer arrives later in
      // `on_message`.
      if (self && self->_net()) self->_net()->send(protocol::BuyItemRequest{item_id}.to_json());
    });
    box->add_child(std::move(buy));
    if (!_online()) {
      auto note = UIKit::label(str(OFFLINE_NOTE), 20, UIKit::MUTED);
      note->set_autowrap(true);
      box->add_child(std::move(note));
    }
  } else if (obtain == QLatin1String("MONEY")) {
    PlayStore* store = PlayStore::instance();
    const QString product = store ? store->product_for(QStringLiteral("ITEM"), item_id) : QString();
    auto buy = UIKit::button(
        QStringLiteral("COMPRAR · %1").arg(store && !product.isEmpty() ? store->price_label(product) : QString()),
        UIKit::GREEN, 76, 24, QStringLiteral("diamond"));
    buy->set_name(QStringLiteral("BuyMoney"));
    // Disabled without a store, without a product for this item, or while the store is busy. In
    // the first two cases the button's price part is empty as well.
    buy->set_disabled(product.isEmpty() || !store || store->busy);
    connect(buy.get(), &rt::BaseButton::pressed, this, [guard, product] {
      if (guard) ui::Dialogs::close(guard);
      // Asks for the store again at the press, rather than keeping a pointer from when the dialog
      // was built.
      if (PlayStore* s = PlayStore::instance()) s->buy(product);
    });
    box->add_child(std::move(buy));
  } else {
    auto gold = UIKit::label(QStringLiteral("Obtém-se em eventos e promoções."), 22, UIKit::GOLD);
    gold->set_autowrap(true);
    box->add_child(std::move(gold));
  }
  auto close = UIKit::button(QStringLiteral("Fechar"), UIKit::PANEL_LIGHT, 64, 22);
  connect(close.get(), &rt::BaseButton::pressed, this, [guard] {
    if (guard) ui::Dialogs::close(guard);
  });
  box->add_child(std::move(close));
  ui::Dialogs::fit(dim);
  return dim;
}

void CollectionsScreen::equip(const QString& slot, const QJsonObject& record) {
  const QString id = record.value(QStringLiteral("id")).toString();
  CosmeticsManager* cm = _cosmetics();
  Settings* s = _settings();
  // The order of the branches matters. Account photos are avatars too, and their prefixed id must
  // not reach the built-in avatar branch, where it would be converted to a number.
  if (slot == QLatin1String("avatar") && id.startsWith(ACCOUNT)) {
    const QString provider = id.mid(ACCOUNT.size());
    const QString spec =
        s ? s->get_value(QStringLiteral("account_photos")).toObject().value(provider).toString() : QString();
    // The cosmetics manager receives the stored photo value under the `photo` slot, not the
    // prefixed id.
    if (cm) cm->select(QStringLiteral("photo"), spec);
  } else if (id.startsWith(REMOTE)) {
    AudioManager::click();
    const QJsonObject item = record.value(QStringLiteral("item")).toObject();
    // Checked here as well as in `card_action`, since the item dialog comes this way with items
    // that are not owned. The early return leaves the selection untouched.
    if (!_owned(record)) {
      open_offer(item);
      return;
    }
    // Requests the item's files before selecting it.
    if (RemoteContent* c = _content()) c->download_item(item);
    if (cm) cm->select(slot, id);
  } else if (slot == QLatin1String("avatar")) {
    if (s) {
      // A built-in avatar is kept as a number, so the photo and the catalogue avatar are cleared
      // along with it; a leftover value would name a second choice. Id "7" is stored as 7, and an
      // id that is not a number as 0.
      s->store_value(QStringLiteral("skin_photo"), QString());
      s->store_value(QStringLiteral("skin_choice_avatar"), true);
      s->store_value(QStringLiteral("skin_avatar"), QString());
      s->store_value(QStringLiteral("avatar"), id.toInt());
      s->save_settings();
    }
    if (cm) cm->select(QStringLiteral("avatar"), QString());
  } else if (cm) {
    cm->select(slot, id);
  }
  redraw();
}

// Returns the current slot to its basic item. If the cosmetics manager names a catalogue item as
// basic, that one is selected; otherwise the built-in default is used, which is avatar number 0,
// an empty id for frames and `classic` for the rest.
void CollectionsScreen::use_basic() {
  const QString slot = _category;
  CosmeticsManager* cm = _cosmetics();
  const QString basic = cm ? cm->basic_id(slot) : QString();
  if (basic.startsWith(REMOTE)) {
    if (cm) cm->select(slot, basic);
  } else if (slot == QLatin1String("avatar")) {
    if (Settings* s = _settings()) {
      s->store_value(QStringLiteral("skin_photo"), QString());
      s->store_value(QStringLiteral("skin_choice_avatar"), true);
      s->store_value(QStringLiteral("skin_avatar"), QString());
      s->store_value(QStringLiteral("avatar"), 0);
      s->save_settings();
    }
    // The avatar was written straight to the settings here without going through the cosmetics
    // manager, so the profile is sent explicitly.
    if (PlayerConnection* n = _net()) n->send_profile();
  } else if (cm) {
    cm->select(slot, slot == QLatin1String("frame") ? QString() : QStringLiteral("classic"));
  }
  redraw();
}

void CollectionsScreen::on_message(const QJsonObject& msg) {
  // The connection delivers other messages too, and those are ignored. A purchase result only
  // produces a toast: the cards change when the content service reports a new inventory. A missing
  // `ok` counts as a refusal and shows in red.
  if (type_of(msg) != protocol::msg::PURCHASE_RESULT) return;
  const bool ok = msg.value(QStringLiteral("ok")).toBool();
  _toast(purchase_toast(ok, msg.value(QStringLiteral("code")).toString()), !ok);
}

// --- What tests read -----------------------------------------------------------------

rt::Control* CollectionsScreen::page(const QString& slot) const {
  const auto it = _pages.find(slot);
  return it == _pages.end() ? nullptr : it->second.page.data();
}

rt::GridContainer* CollectionsScreen::grid(const QString& slot) const {
  const auto it = _pages.find(slot);
  // Null for an unknown slot, and also for a page not visited since the last rebuild, because
  // grids are built on demand.
  return it == _pages.end() ? nullptr : it->second.grid.data();
}

ui::VirtualCollectionGrid* CollectionsScreen::virtual_grid(const QString& slot) const {
  // Null as well when the slot has a plain grid, which tells the two kinds apart.
  return qobject_cast<ui::VirtualCollectionGrid*>(grid(slot));
}

rt::Label* CollectionsScreen::empty_label(const QString& slot) const {
  const auto it = _pages.find(slot);
  return it == _pages.end() ? nullptr : it->second.empty.data();
}

// Returns the cards present as children, in their order. For a virtual grid that can be fewer than
// the records that match the filter.
std::vector<rt::Control*> CollectionsScreen::shown_cards(const QString& slot) const {
  std::vector<rt::Control*> out;
  rt::GridContainer* g = grid(slot);
  if (!g) return out;
  for (rt::Node* n : g->children())
    if (auto* card = dynamic_cast<SkinCard*>(n); card && card->is_visible() && !card->is_queued_for_deletion())
      out.push_back(card);
  return out;
}

}  // namespace zbk
