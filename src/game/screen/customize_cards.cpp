/*
 * Supplies the data and the drawing for the customisation cards: which skins each slot lists,
 * which may be used, which one is in use, and how a single card shows its item. The static lookups
 * build name lists from CosmeticsManager and read ownership from RemoteContent; SkinCard calls
 * them and derives its state anew on each draw. A card's category, skin id and mode flags must be
 * set before it enters the tree, because its child views are built once, on first entry. After
 * that, resizing moves the children and signals only ask for redraws. image_zone() is the shared
 * geometry: placement, scaling, portraits and the box all measure from it, so its reserved strips
 * must agree with what draw() puts at the bottom.
 */
#include "game/screen/customize_cards.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/board_definition.h"
#include "core/text_util.h"
#include "game/screen/perspective_die.h"
#include "game/view/piece_view.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/premium.h"
#include "kit/remote_art.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/client_metrics.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "services/visual_editor.h"

namespace zbk {

using ui::UIKit;

namespace {

// An id with this prefix is a catalogue item, and the part after it is the id RemoteContent knows;
// anything else is built in or, with the next prefix, an account photo.
const QString REMOTE = QStringLiteral("remote:");
const QString ACCOUNT = QStringLiteral("account:");

QString key(const char* s) {
  return QString::fromLatin1(s);
}

// Appends in the order of the ids, not of the table. An id missing from the table is still listed,
// with the id itself as its name.
template <typename Table>
void add_named(std::vector<CustomizeScreen::CatalogEntry>& out, const QStringList& ids, const Table& table) {
  for (const QString& id : ids) {
    const auto it = table.constFind(id);
    out.emplace_back(id, QJsonObject{{"name", it == table.constEnd() ? id : it->name}});
  }
}

// The visual editor, when there is one, overrides the configured value; with neither editor nor
// configuration the answer is true.
bool uniform_mode() {
  if (const VisualEditor* editor = VisualEditor::instance()) return editor->uniform();
  const GameConfig* c = GameConfig::instance();
  return c ? c->b(key("design.system.uniform"), true) : true;
}

rt::StyleBoxFlat flat_box(const QColor& fill, double radius, const QColor& border = Qt::transparent, double width = 0) {
  rt::StyleBoxFlat b;
  b.bg_color = fill;
  b.set_corner_radius_all(radius);
  b.anti_aliased = true;
  if (width > 0) {
    b.border_color = border;
    b.set_border_width_all(width);
  }
  return b;
}

// One clock for all cards, started by the first call. Its readings mean something only as
// differences, such as the time from a card's construction to its first picture.
QElapsedTimer& card_clock() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock;
}

}  // namespace

// ---- Lookups ----

const std::vector<std::pair<QString, QString>>& CustomizeScreen::TAB_CODES() {
  // The first of each pair is the label, the second the code that item_tab() compares with a
  // "tab:" tag, so changing a code here detaches the items tagged with it.
  static const std::vector<std::pair<QString, QString>> codes{
      {QStringLiteral("BÁSICO"), key("BASIC")},
      {QStringLiteral("EVENTO"), key("EVENT")},
      {QStringLiteral("ESPECIAL"), key("SPECIAL")},
      {QStringLiteral("ANIMADO"), key("ANIMATED")},
  };
  return codes;
}

// Builds a new list on every call. Avatars and the empty-id "no frame" entry come before the
// manager is looked up, so they exist even without one; the other slots are then empty. Avatar ids
// count from 0 and names from 1: id "0" is "Avatar 1".
std::vector<CustomizeScreen::CatalogEntry> CustomizeScreen::collection_catalog(const QString& slot) {
  std::vector<CatalogEntry> out;
  if (slot == QLatin1String("avatar")) {
    for (int i = 0; i < 12; ++i)
      out.emplace_back(QString::number(i), QJsonObject{{"name", QStringLiteral("Avatar %1").arg(i + 1)}});
    return out;
  }
  if (slot == QLatin1String("frame")) out.emplace_back(QString(), QJsonObject{{"name", QStringLiteral("Sem moldura")}});
  const CosmeticsManager* cm = CosmeticsManager::instance();
  if (!cm) return out;
  if (slot == QLatin1String("dice")) add_named(out, cm->dice_ids(), cm->DICE_SKINS());
  if (slot == QLatin1String("piece")) add_named(out, cm->piece_ids(), cm->PIECE_SKINS());
  if (slot == QLatin1String("board")) add_named(out, cm->board_ids(), cm->BOARD_SKINS());
  if (slot == QLatin1String("frame")) {
    for (const QString& id : cm->NATIVE_FRAMES()) {
      const QJsonObject rec = cm->native_frames().value(id);
      out.emplace_back(id, QJsonObject{{"name", rec.value(key("name")).toString(id)}});
    }
  }
  return out;
}

// Searches a freshly built list, so avoid it in tight loops. Entries always carry a name, so an
// empty object can only mean that the id is not listed.
QJsonObject CustomizeScreen::catalog_entry(const QString& slot, const QString& id) {
  for (const CatalogEntry& e : collection_catalog(slot))
    if (e.first == id) return e.second;
  return {};
}

QString CustomizeScreen::collection_category(const QString& slot) {
  static const QHash<QString, QString> categories{{"dice", "DICE_SKIN"},
                                                  {"piece", "PIECE_SKIN"},
                                                  {"board", "BOARD_SKIN"},
                                                  {"frame", "PROFILE_FRAME"},
                                                  {"avatar", "AVATAR"}};
  return categories.value(slot);
}

// Reverses collection_category() for its five slots and adds four categories that have no
// collection there; an unknown category gives an empty string.
QString CustomizeScreen::reward_slot(const QString& category) {
  static const QHash<QString, QString> by_category{
      {"DICE_SKIN", "dice"}, {"PIECE_SKIN", "piece"},     {"BOARD_SKIN", "board"},
      {"AVATAR", "avatar"},  {"PROFILE_FRAME", "frame"},  {"EMOJI", "emoji"},
      {"GIFT", "gift"},      {"MENU_BACKGROUND", "menu"}, {"GAME_LOGO", "logo"}};
  return by_category.value(category);
}

// A catalogue id needs both a known item and ownership, and is refused when RemoteContent is
// absent. A built-in id must be listed and visible; without a manager only the entries that
// collection_catalog() can still list pass.
bool CustomizeScreen::can_use_skin(const QString& slot, const QString& id) {
  if (id.startsWith(REMOTE)) {
    const RemoteContent* rc = RemoteContent::instance();
    const QString rid = id.mid(REMOTE.size());
    return rc && !rc->get_item(rid).isEmpty() && rc->is_owned(rid);
  }
  const auto catalog = collection_catalog(slot);
  const bool listed = std::any_of(catalog.begin(), catalog.end(), [&](const CatalogEntry& e) { return e.first == id; });
  if (!listed) return false;
  const CosmeticsManager* cm = CosmeticsManager::instance();
  return !cm || cm->native_visible(slot, id);
}

// Returns the first "tab:" tag whose code is in TAB_CODES() and skips unknown ones. With the tags
// "tab:HIDDEN" and "tab:EVENT" the result is "EVENT", which is why showcased() has to look for the
// hidden tag separately.
QString CustomizeScreen::item_tab(const QJsonObject& item) {
  for (const QJsonValue& v : item.value(key("tags")).toArray()) {
    const QString tag = v.toString();
    if (!tag.startsWith(QLatin1String("tab:"))) continue;
    const QString code = tag.mid(4);
    for (const auto& [label, known] : TAB_CODES())
      if (code == known) return code;
  }
  return {};
}

bool CustomizeScreen::showcased(const QJsonObject& item) {
  return !item_tab(item).isEmpty() && !item.value(key("tags")).toArray().contains(QJsonValue(key("tab:HIDDEN")));
}

// Built once and shared; _apply_look() uses it for each locked card.
const rt::LayerEffect& CustomizeScreen::grey_material() {
  static const rt::LayerEffect material = [] {
    rt::LayerEffect e;
    e.muted_grey = true;
    return e;
  }();
  return material;
}

// ---- The card: what it shows ----

CustomizeScreen::SkinCard::SkinCard() {
  set_mouse_filter(MouseFilter::STOP);
  set_focus_mode(FocusMode::NONE);
  // Taken at construction, so the reported preview time includes the wait before the card enters
  // the tree.
  _built_ms = card_clock().elapsed();
  QObject::connect(this, &BaseButton::button_down, this, [this] { queue_redraw(); });
  QObject::connect(this, &BaseButton::button_up, this, [this] { queue_redraw(); });
  QObject::connect(this, &rt::Control::mouse_entered, this, [this] { queue_redraw(); });
  QObject::connect(this, &rt::Control::mouse_exited, this, [this] { queue_redraw(); });
  QObject::connect(this, &rt::Control::resized, this, [this] { _place(); });
}

CustomizeScreen::SkinCard::~SkinCard() = default;

// Three sources in order: menu art and logos ignore the settings, avatars may resolve to a photo
// or a number, and the rest read "skin_" plus the slot. The result has the same form as skin_id,
// so selected() can compare the two directly.
QString CustomizeScreen::SkinCard::selected_id(const QString& slot) {
  // 1. Menu art: the latest owned item of its category.
  if (slot == QLatin1String("menu") || slot == QLatin1String("logo")) {
    const RemoteArt* art = RemoteArt::instance();
    const QString category = slot == QLatin1String("menu") ? key("MENU_BACKGROUND") : key("GAME_LOGO");
    // With no art the result is the bare prefix, not an empty string.
    return REMOTE + (art ? art->latest(category).value(key("id")).toString() : QString());
  }
  const Settings* s = Settings::instance();
  if (!s) return slot == QLatin1String("frame") ? QString() : key("classic");
  // 2. An account photo, else the built-in avatar number.
  if (slot == QLatin1String("avatar") && s->get_value(key("skin_avatar")).toString().isEmpty()) {
    // The settings hold the photo's value while cards are identified by its account key, so the
    // map is searched backwards. A photo that matches no account falls through to the built-in
    // avatar number.
    const QString photo = s->get_value(key("skin_photo")).toString();
    const QJsonObject photos = s->get_value(key("account_photos")).toObject();
    if (!photo.isEmpty()) {
      for (auto it = photos.begin(); it != photos.end(); ++it)
        if (it.value().toString() == photo) return ACCOUNT + it.key();
    }
    return QString::number(s->get_value(key("avatar")).toInt());
  }
  // 3. The stored id, checked for the skin slots.
  const QString fallback = slot == QLatin1String("frame") ? QString() : key("classic");
  // Frames and catalogue avatars are returned as stored, unchecked. Dice, pieces and boards are
  // verified below, so a skin that is no longer known shows as "classic" instead of leaving no
  // card selected.
  const QString stored = s->get_value(QStringLiteral("skin_") + slot, fallback).toString();
  if (slot != QLatin1String("dice") && slot != QLatin1String("piece") && slot != QLatin1String("board")) return stored;
  if (stored.startsWith(REMOTE)) {
    const RemoteContent* rc = RemoteContent::instance();
    // Only the item's presence is tested here, not its ownership.
    return rc && !rc->get_item(stored.mid(REMOTE.size())).isEmpty() ? stored : key("classic");
  }
  // The id is validated first and redirected afterwards, so the redirect receives either a listed
  // id or "classic".
  const QString id = catalog_entry(slot, stored).isEmpty() ? key("classic") : stored;
  const CosmeticsManager* cm = CosmeticsManager::instance();
  return cm ? cm->_native_redirect(slot, id) : id;
}

bool CustomizeScreen::SkinCard::_is_catalogue() const {
  return skin_id.startsWith(REMOTE);
}

// Built-in skins count as owned; a catalogue skin does not while RemoteContent is absent.
bool CustomizeScreen::SkinCard::_owned() const {
  if (!_is_catalogue()) return true;
  const RemoteContent* rc = RemoteContent::instance();
  return rc && rc->is_owned(skin_id.mid(REMOTE.size()));
}

// Read-only collections, bare portraits and disabled cards are never greyed, whoever owns the
// item.
bool CustomizeScreen::SkinCard::locked() const {
  return _is_catalogue() && !collection_read_only && !portrait_only && !disabled() && !_owned();
}

// A non-empty owner_selected_id replaces the local settings, so a card can mark the choice held by
// its owner; when empty, the settings are read again on each call.
bool CustomizeScreen::SkinCard::selected() const {
  const QString in_use = owner_selected_id.isEmpty() ? selected_id(category) : owner_selected_id;
  return in_use == skin_id;
}

QColor CustomizeScreen::SkinCard::tone() const {
  static const QHash<QString, QColor> tones{{"COMMON", rt::parse_color("#ffa77d")},
                                            {"RARE", rt::parse_color("#8fc7ee")},
                                            {"EPIC", rt::parse_color("#baa0ec")},
                                            {"LEGENDARY", rt::parse_color("#ffd35e")},
                                            {"COLLECTOR", rt::parse_color("#f895bb")}};
  // A missing or unknown rarity takes the COMMON colour. Built-in items without a rarity in their
  // record end up here too.
  const QColor rarity = tones.value(item.value(key("rarity")).toString(), tones.value(key("COMMON")));
  return ui::UIDesign::color(_role(), key("background"), rarity);
}

QString CustomizeScreen::SkinCard::_role() const {
  return ui::UIDesign::component_role(this, key("cards"));
}

double CustomizeScreen::SkinCard::_number(const QString& property, double fallback) const {
  return ui::UIDesign::number(_role(), property, fallback);
}

// Only a padding set on this very card in the editor is clamped, to a third of the shorter side: a
// 150 x 180 card allows at most 50. A value from the design role or the default of 10 is used as
// it is.
double CustomizeScreen::SkinCard::_padding() const {
  const double limit = std::max(0.0, std::min(size().width(), size().height()) / 3);
  double pad = _number(key("padding"), 10);
  if (VisualEditor* editor = VisualEditor::instance()) {
    const QJsonObject own = editor->values(const_cast<SkinCard*>(this));
    if (own.contains(key("padding"))) pad = std::clamp(own.value(key("padding")).toDouble(pad), 0.0, limit);
  }
  return pad;
}

// True if the editor holds a width or a height for this card; caption() then lets the text shrink
// to size 6, since the card may be far smaller than usual.
bool CustomizeScreen::SkinCard::_size_override() const {
  VisualEditor* editor = VisualEditor::instance();
  if (!editor) return false;
  const QJsonObject own = editor->values(const_cast<SkinCard*>(this));
  return own.contains(key("width")) || own.contains(key("height"));
}

// Leaves 40 px at the top for the caption and, at the bottom, the lip plus a strip that depends on
// the mode: 18 for profile slots, 38 for a checkmark, 62 for a status well. A 200 x 260 piece card
// thus gets a zone 180 wide and 158 minus LIP high. The floors of 10 keep the scales derived from
// the zone positive on tiny cards, where the zone may reach past the card.
QRectF CustomizeScreen::SkinCard::image_zone() const {
  const QSizeF sz = size();
  const bool dice = category == QLatin1String("dice");
  const bool big_avatar = category == QLatin1String("avatar") && !compact_profile;
  double below = LIP;
  if (profile_slot)
    below += 18;
  else if (dice || big_avatar)
    below += 38;
  else if (!compact_profile)
    below += 40 + 14 + 8;
  const double top = 40;
  const double w = std::max(10.0, sz.width() - 20);
  const double h = std::max(10.0, sz.height() - below - top);
  return QRectF(10, top, w, h);
}

// In uniform mode the configured scale is only an upper limit: the picture's half-size must also
// fit 92% of half the zone's shorter side. For a board in a 180 x 100 zone that is 50 / 57 * 0.92,
// about 0.81.
double CustomizeScreen::SkinCard::_image_scale(const QRectF& zone) const {
  const double own = _number(key("image_scale"), compact_profile ? 0.8 : 1.0);
  if (!uniform_mode()) return own;
  const double base = category == QLatin1String("frame") ? 68 : category == QLatin1String("board") ? 57 : 50;
  return std::min({own, 1.0, std::min(zone.width(), zone.height()) / 2 / base * 0.92});
}

// A frame card uses its own id, other cards the equipped frame if asked to, else the basic one.
// portrait_half() needs this to know how far the frame reaches beyond the portrait.
QString CustomizeScreen::SkinCard::_frame_for_portrait() const {
  if (category == QLatin1String("frame")) return skin_id;
  if (equipped_frame) return selected_id(key("frame"));
  const CosmeticsManager* cm = CosmeticsManager::instance();
  return cm ? cm->basic_id(key("frame")) : QString();
}

// Divides by the frame's canvas scale so that a wide frame still fits the zone; the scale is held
// at 1 or more, so a small one never enlarges the portrait. A 180 x 100 zone with scale 1.25 gives
// 48 / 1.25 = 38.4.
double CustomizeScreen::SkinCard::portrait_half() const {
  const CosmeticsManager* cm = CosmeticsManager::instance();
  const double scale = std::max(1.0, cm ? cm->frame_canvas_scale(_frame_for_portrait()) : 1.0);
  if (portrait_only) return (std::min(size().width(), size().height()) / 2 - 4) / scale;
  const QRectF zone = image_zone();
  return 0.48 * std::min(zone.width(), zone.height()) / scale;
}

// Decides what the bottom shows without drawing it. The cases run from the most restricted card to
// the ordinary one, and each early return leaves the remaining fields at their defaults.
CustomizeScreen::SkinCard::Status CustomizeScreen::SkinCard::status() const {
  Status st;
  const bool avatar = category == QLatin1String("avatar");
  if (portrait_only || profile_slot) return st;
  // Dice and large avatar cards: at most a checkmark, no well.
  if (category == QLatin1String("dice") || (avatar && !compact_profile)) {
    st.check = selected() && !(collection_read_only && avatar);
    return st;
  }
  if (compact_profile || collection_read_only) return st;
  st.well = true;
  if (selected()) {
    st.check = true;
    return st;
  }
  const QString obtain = item.value(key("obtain")).toString();
  // Ownership is tested before the way to obtain the item, so an owned item that costs coins reads
  // as available and not as a price. Built-in skins always take this branch.
  if (_owned() || obtain == QLatin1String("FREE")) {
    st.text = QStringLiteral("DISPONÍVEL");
  } else if (obtain == QLatin1String("COINS")) {
    st.text = QStringLiteral("%1 MOEDAS").arg(item.value(key("price")).toInteger());
  } else {
    st.text = QStringLiteral("EVENTO");
  }
  return st;
}

// Shrinks first and cuts only when the minimum size is still too wide. Cutting stops at two
// characters plus the ellipsis, and a text of two characters or fewer is never cut, so in a very
// narrow room the result can still be wider than asked.
CustomizeScreen::SkinCard::Caption CustomizeScreen::SkinCard::fit_caption(const QString& text, double room, int start,
                                                                          int minimum) {
  const QFont font = UIKit::bold_font();
  const auto width = [&](const QString& t, int size) { return rt::Canvas::string_size(font, t, size).width(); };
  Caption c{text, std::max(1, start)};
  while (c.size > minimum && width(c.text, c.size) > room) --c.size;
  if (width(c.text, c.size) <= room || text::length(text) <= 2) return c;
  QString cut = text;
  // The ellipsis is measured together with the text, so what fits here also fits once it is
  // appended.
  while (text::length(cut) > 2 && width(cut + QStringLiteral("…"), c.size) > room)
    cut = text::left(cut, text::length(cut) - 1);
  c.text = cut + QStringLiteral("…");
  return c;
}

// The upper-case title is fitted between the paddings. A compact card goes from 15 down to 12, a
// uniform one from 20 to 18, and only then is the title cut.
CustomizeScreen::SkinCard::Caption CustomizeScreen::SkinCard::caption() const {
  const int start = compact_profile ? 15 : uniform_mode() ? 20 : static_cast<int>(_number(key("font_size"), 24));
  const int minimum = _size_override() ? 6 : compact_profile ? 12 : 18;
  return fit_caption(title.toUpper(), size().width() - 2 * _padding(), start, std::min(start, minimum));
}

// ---- The card: children and their places ----

void CustomizeScreen::SkinCard::enter_tree() {
  BaseButton::enter_tree();
  // Guarded because a card can leave the tree and come back; a second build would add a second set
  // of children.
  if (!_built) _build_children();
  if (CosmeticsManager* cm = CosmeticsManager::instance(); cm && !_skins)
    _skins = QObject::connect(cm, &CosmeticsManager::skins_changed, this, [this] { queue_redraw(); });
  // Asset news redraws only the die, which is a view of its own. Pictures the card draws itself
  // are retried through _loading in draw().
  if (RemoteContent* rc = RemoteContent::instance(); rc && !_assets)
    _assets = QObject::connect(rc, &RemoteContent::asset_ready, this, [this] {
      if (_die) _die->queue_redraw();
    });
  _place();
}

void CustomizeScreen::SkinCard::exit_tree() {
  // The handles are cleared as well as disconnected, because enter_tree() connects only when they
  // are empty.
  QObject::disconnect(_skins);
  QObject::disconnect(_assets);
  _skins = {};
  _assets = {};
  BaseButton::exit_tree();
}

// Reads the category, the id and the mode flags once; changing them later does not rebuild the
// children.
void CustomizeScreen::SkinCard::_build_children() {
  _built = true;
  const bool catalogue = _is_catalogue();
  // 2. The board cards' eye.
  if (category == QLatin1String("board") && !compact_profile && !profile_slot && !portrait_only) {
    // Comes before the early return for catalogue pictures, so catalogue boards get the eye too.
    auto eye = std::make_unique<ui::IconButton>();
    eye->set_name(key("preview_eye"));
    eye->set_icon_name(key("eye"));
    eye->set_icon_color(Qt::white);
    eye->set_tooltip_text(QStringLiteral("Visualizar tabuleiro"));
    eye->set_meta(key("design_role"), key("board_preview"));
    eye->set_custom_minimum_size(QSizeF(EYE_SIDE, EYE_SIDE));
    eye->set_size(QSizeF(EYE_SIDE, EYE_SIDE));
    // A corner radius of half the side makes the button a circle; only the opacity changes between
    // its states.
    eye->add_theme_stylebox_override(key("normal"), UIKit::box(rt::rgba(0, 0, 0, 0.35), EYE_SIDE / 2));
    eye->add_theme_stylebox_override(key("hover"), UIKit::box(rt::rgba(0, 0, 0, 0.5), EYE_SIDE / 2));
    eye->add_theme_stylebox_override(key("pressed"), UIKit::box(rt::rgba(0, 0, 0, 0.6), EYE_SIDE / 2));
    QObject::connect(eye.get(), &rt::BaseButton::pressed, this,
                     [this] { CustomizeScreen::preview_board(this, skin_id, title); });
    _eye = add_child(std::move(eye));
  }
  // 3. Catalogue pictures are thumbnails, but for the avatar preview.
  if (catalogue && category != QLatin1String("dice")) {
    if (!portrait_only) set_meta(key("content_thumbnail"), true);
    // From here on only built-in pieces and dice need child views; other catalogue items are
    // painted by the card.
    return;
  }
  // 4. Two pieces of the built-in skin, red and green.
  if (category == QLatin1String("piece") && !catalogue) {
    for (int arm : {0, 2}) {
      auto piece = std::make_unique<PieceView>();
      piece->set_color(CosmeticsManager::color_of(arm));
      piece->set_radius(32);
      piece->set_meta(key("skin_preview"), skin_id);
      _pieces.push_back(add_child(std::move(piece)));
    }
  }
  // 5. Every dice card: the cube at rest, face 6 in front.
  if (category == QLatin1String("dice")) {
    auto die = std::make_unique<PerspectiveDie>();
    die->thumbnail_mode = true;
    die->front_face = 6;
    die->value = 6;
    die->size_px = 150;
    die->set_meta(key("skin_preview"), skin_id);
    // Not owned: the item's own skin, so the card shows what it would buy.
    if (catalogue && !_owned()) die->set_meta(key("player_skin"), skin_id);
    _die = add_child(std::move(die));
    if (catalogue) {
      // Requested even for an item not yet owned, since its card shows the real skin; asset_ready
      // then redraws the die.
      if (RemoteContent* rc = RemoteContent::instance()) rc->download_item(item);
    }
  }
}

// Runs on tree entry and on each resize. Children keep their own base size and are only moved and
// scaled.
void CustomizeScreen::SkinCard::_place() {
  const QRectF zone = image_zone();
  const QSizeF sz = size();
  // At the top right, below the caption, over the picture's empty corner.
  if (_eye) _eye->set_position(QPointF(sz.width() - 4 - EYE_SIDE, zone.top()));
  if (_die) {
    // Never enlarges the die: a zone whose shorter side is 83 gives a scale of 0.5, and from 166
    // upwards it stays at 1.
    const double s = std::min(1.0, std::min(zone.width(), zone.height()) / 166);
    _die->set_position(zone.center());
    _die->set_scale(QSizeF(s, s));
  }
  const int n = static_cast<int>(_pieces.size());
  for (int i = 0; i < n; ++i) {
    PieceView* p = _pieces[static_cast<size_t>(i)];
    if (uniform_mode()) {
      const double at = n == 1 ? 0.5 : (i == 0 ? 0.3 : 0.7);
      // Each piece is fitted to the zone's height and to its share of the width, and never
      // enlarged. Two pieces in a 120 x 104 zone get min(1, 1.25, 0.72) = 0.72, centred 36 and 84
      // px from the zone's left edge.
      const double s = std::min({1.0, zone.height() / 83.2, zone.width() / n / 83.2});
      p->set_position(QPointF(zone.left() + at * zone.width(), zone.center().y()));
      p->set_scale(QSizeF(s, s));
    } else {
      // Outside uniform mode the pieces are placed by fractions of the whole card, not of the
      // image zone, and the configured scale is applied without a limit.
      const double at = n == 1 ? 0.5 : (i == 0 ? 0.32 : 0.68);
      const double s = _number(key("image_scale"), compact_profile ? 0.8 : 1.0);
      p->set_position(QPointF(at * sz.width(), 0.45 * sz.height()));
      p->set_scale(QSizeF(s, s));
    }
  }
  queue_redraw();
}

// Called from draw(), so a change of ownership shows at the next redraw. The effect is set only
// when the locked state really changes.
void CustomizeScreen::SkinCard::_apply_look() {
  const bool grey = locked();
  if (grey == _grey) return;
  _grey = grey;
  set_layer_effect(grey ? grey_material() : rt::LayerEffect());
}

// ---- The card: drawing ----

void CustomizeScreen::SkinCard::draw(rt::Canvas& canvas) {
  _apply_look();
  // Cleared on each draw and set again by the picture helpers while something is missing. The
  // deferred redraw at the end then repeats the attempt until the picture arrives, and the
  // repetition stops by itself.
  _loading = false;
  const QSizeF sz = size();
  // 2. A framed portrait only.
  if (portrait_only) {
    _draw_portrait(canvas, QPointF(sz.width() / 2, sz.height() / 2), portrait_half());
    if (_loading) call_deferred([this] { queue_redraw(); });
    return;
  }
  // 3-4. Selection and the box in the tone.
  const bool sel = selected();
  QColor base = tone();
  // Done before anything uses the colour, so the box, the caption's contrast test and the default
  // well colour all follow the hover tint.
  if (draw_mode() == DrawMode::HOVER) base = rt::lightened(base, 0.08);
  _draw_box(canvas, base, sel);
  ui::WrappedPen pen(*this, canvas, false);
  // 5. The caption.
  const Caption cap = caption();
  QColor ink = ui::UIDesign::color(_role(), key("text"), rt::parse_color("#563832"));
  // A caption too close to the face in luminance is replaced by white or dark ink. With ink at
  // 0.45 on a base of 0.6 the gap is 0.15, so the dark ink is used.
  if (std::abs(rt::luminance(ink) - rt::luminance(base)) < 0.2)
    ink = rt::luminance(base) < 0.5 ? QColor(Qt::white) : QColor(UIKit::INK);
  // The dark-and-gold material has a dark face whatever the tone.
  if (ui::Premium::enabled() && ui::Premium::luxury()) ink = ui::Premium::ink(base, ink);
  const double pad = _padding();
  // The baseline follows the fitted size so that a shrunk caption stays centred in its band: size
  // 20 sits at y 28, size 12 at y 24.
  pen.text(UIKit::bold_font(), QPointF(pad, 10 + 0.5 * (20 + cap.size) - 2), cap.text, rt::HAlign::CENTER,
           sz.width() - 2 * pad, cap.size, ink);
  // 6. The picture.
  const QRectF zone = image_zone();
  _draw_image(canvas, zone);
  // 7-10. What the bottom shows.
  const Status st = status();
  // These are the same cases for which image_zone() reserves the tall strip; the two conditions
  // must change together or the well and the picture collide.
  const bool wells = !profile_slot && !compact_profile && category != QLatin1String("dice") &&
                     !(category == QLatin1String("avatar") && !compact_profile);
  if (!wells) {
    // The disc's radius is 13.5, so it covers 6.5 to 33.5 px above the lip, inside the 38 px
    // strip.
    if (st.check && !profile_slot) _draw_check(canvas, QPointF(sz.width() / 2, sz.height() - LIP - 20), 18);
  } else if (st.well) {
    const bool uniform = uniform_mode();
    const double h = uniform ? 40 : _number(key("status_height"), 46);
    // Stands one padding above the lip. With padding 10 and height 40 its top is 50 px above the
    // lip, 12 px below the picture's zone.
    const QRectF well(pad, sz.height() - LIP - pad - h, sz.width() - 2 * pad, h);
    const QColor fill = ui::UIDesign::color(_role(), key("status_background"), rt::darkened(base, 0.35));
    pen.box(flat_box(fill, std::min(14.0, h / 2)), well);
    const QColor text_ink = ui::UIDesign::color(_role(), key("status_text"), Qt::white);
    if (st.check) {
      _draw_check(canvas, well.center(), 22);
    } else if (!st.text.isEmpty()) {
      const Caption fitted = fit_caption(st.text, well.width() - 8, 18, 10);
      pen.text(UIKit::bold_font(), QPointF(well.left(), well.center().y() + 0.35 * fitted.size), fitted.text,
               rt::HAlign::CENTER, well.width(), fitted.size, text_ink);
    }
  }
  if (_loading) call_deferred([this] { queue_redraw(); });
}

void CustomizeScreen::SkinCard::_draw_box(rt::Canvas& canvas, const QColor& base, bool sel) {
  ui::WrappedPen pen(*this, canvas, false);
  const QSizeF sz = size();
  const QRectF whole(QPointF(0, 0), sz);
  // The premium material replaces the flat box entirely, lip included. Its rim turns gold on the
  // selected card, and a dark panel is laid behind the picture.
  if (ui::Premium::enabled()) {
    const QColor rim = sel ? QColor(UIKit::GOLD) : rt::with_alpha(rt::lightened(base, 0.4), 0.8);
    pen.box(*ui::Premium::candy(base, static_cast<int>(RADIUS), rim, is_held(), 18, true), whole);
    pen.box(flat_box(rt::rgba(0, 0, 0, 0.18), 14), image_zone());
    return;
  }
  // Painted from back to front: the dark box covers the whole card, and the face drawn over it
  // stops LIP short, so the uncovered bottom edge becomes the lip.
  pen.box(flat_box(rt::darkened(base, 0.42), RADIUS), whole);
  const QRectF face(0, 0, sz.width(), std::max(0.0, sz.height() - LIP));
  pen.box(flat_box(base, RADIUS, rt::lightened(base, 0.35), 2), face);
  rt::StyleBoxFlat sheen = flat_box(rt::rgba(1, 1, 1, 0.1), 0);
  // Only the bottom corners are rounded, because the sheen starts halfway down the face. The 2 px
  // inset keeps the border visible, and the radius shrinks by the same 2 px to follow its inner
  // curve.
  sheen.corner_radius[rt::CORNER_BOTTOM_LEFT] = RADIUS - 2;
  sheen.corner_radius[rt::CORNER_BOTTOM_RIGHT] = RADIUS - 2;
  pen.box(sheen, QRectF(2, face.height() / 2, std::max(0.0, face.width() - 4), std::max(0.0, face.height() / 2 - 2)));
}

void CustomizeScreen::SkinCard::_draw_image(rt::Canvas& canvas, const QRectF& zone) {
  const bool catalogue = _is_catalogue();
  if (category == QLatin1String("avatar")) {
    _draw_portrait(canvas, zone.center(), portrait_half());
    return;
  }
  if (category == QLatin1String("frame")) {
    CosmeticsManager* cm = CosmeticsManager::instance();
    // A catalogue frame is drawn as a real frame once its texture is there; until then it falls
    // through to the flat preview picture below.
    if (!catalogue || (cm && !cm->frame_texture_of(skin_id).isNull())) {
      _draw_portrait(canvas, zone.center(), portrait_half());
      return;
    }
  }
  if (catalogue && category != QLatin1String("dice")) {
    _draw_preview_image(canvas, zone);
    return;
  }
  if (category == QLatin1String("board")) _draw_board_miniature(canvas, zone, _image_scale(zone));
  // Built-in pieces and every die are the child views.
}

// Returns false and marks the card as loading when there is no texture, whether the service, the
// reference or the picture itself is absent.
bool CustomizeScreen::SkinCard::_draw_preview_image(rt::Canvas& canvas, const QRectF& zone) {
  RemoteContent* rc = RemoteContent::instance();
  const auto ref = RemoteContent::preview_ref(item);
  rt::Texture tex;
  if (rc && ref) tex = rc->load_preview(*ref);
  if (tex.is_null()) {
    _loading = true;
    UIKit::draw_loading(canvas, zone.center(), 0.22 * std::min(zone.width(), zone.height()));
    return false;
  }
  const QImage& img = tex.image();
  const double room = uniform_mode() ? 0.94 : _image_scale(zone);
  // Fits the whole picture inside the zone with its proportions kept. A 256 x 128 picture in a 180
  // x 100 zone at 0.94 gets k = 0.66 and is drawn about 169 x 85.
  const double k = room * std::min(zone.width() / img.width(), zone.height() / img.height());
  const QSizeF drawn(img.width() * k, img.height() * k);
  ui::WrappedPen pen(*this, canvas, false);
  pen.image_region(img, QRectF(zone.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                   QRectF(0, 0, img.width(), img.height()));
  // Reported once per card, at the first draw that has the picture, not on later redraws.
  if (!_preview_reported) {
    _preview_reported = true;
    if (ClientMetrics* m = ClientMetrics::instance())
      m->record(key("catalog_preview_ready"),
                QJsonObject{{"category", category}, {"local_ms", card_clock().elapsed() - _built_ms}});
  }
  return true;
}

void CustomizeScreen::SkinCard::_draw_board_miniature(rt::Canvas& canvas, const QRectF& zone, double scale) {
  const CosmeticsManager* cm = CosmeticsManager::instance();
  skins::BoardSkin skin = skins::classic_board();
  // An unknown id, or no manager, leaves the classic board in place.
  if (cm) {
    const auto it = cm->BOARD_SKINS().constFind(skin_id);
    if (it != cm->BOARD_SKINS().constEnd()) skin = *it;
  }
  ui::WrappedPen pen(*this, canvas, false);
  const QPointF c = zone.center();
  // Half of 114 is the 57 that _image_scale() fits to the zone, so the two numbers belong
  // together.
  const double side = 114 * scale;
  pen.box(flat_box(skin.bg_top, 16 * scale), QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
  const double bar_w = 30 * scale, bar_l = 106 * scale;
  pen.rect(QRectF(c.x() - bar_w / 2, c.y() - bar_l / 2, bar_w, bar_l), skin.board);
  pen.rect(QRectF(c.x() - bar_l / 2, c.y() - bar_w / 2, bar_l, bar_w), skin.board);
  for (int arm = 0; arm < 4; ++arm) {
    // One corner point is rotated for each arm. At 33 from both axes with radius 15 a disc spans
    // 18 to 48, clear of the cross's half-width of 15 and inside the half-side of 57.
    const QPointF at = BoardDefinition::rotate_arm(QPointF(33, 33), arm) * scale;
    pen.circle(c + at, 15 * scale, CosmeticsManager::color_of(arm));
  }
}

// Returns false only while a catalogue avatar is still loading. The `half` passed in covers more
// than the portrait, whose radius is half / 1.42: 71 gives 50.
bool CustomizeScreen::SkinCard::_draw_portrait(rt::Canvas& canvas, QPointF centre, double half) {
  CosmeticsManager* cm = CosmeticsManager::instance();
  const double r = half / 1.42;
  // 1. A frame card: its own frame alone.
  if (category == QLatin1String("frame")) {
    // The empty id is the "no frame" entry, shown as a faint ring so that its card is not blank.
    if (skin_id.isEmpty()) {
      ui::WrappedPen(*this, canvas, false).circle(centre, r, rt::rgba(1, 1, 1, 0.35), false, 3);
      return true;
    }
    ui::Icons::draw_player_frame(*this, canvas, centre, r, QJsonObject{{"frame", skin_id}});
    return true;
  }
  // 2. The avatar and its photo.
  const QString avatar = category == QLatin1String("avatar") ? skin_id : selected_id(key("avatar"));
  QString photo = photo_spec;
  const Settings* settings = Settings::instance();
  // An explicit photo_spec wins; the account's stored photo is looked up only when there is none.
  if (photo.isEmpty() && avatar.startsWith(ACCOUNT) && settings)
    photo = settings->get_value(key("account_photos")).toObject().value(avatar.mid(ACCOUNT.size())).toString();
  // 3. The portrait record.
  QJsonObject skins{{"frame", equipped_frame ? selected_id(key("frame")) : (cm ? cm->basic_id(key("frame")) : "")}};
  // Starts from the avatar number in the settings, which stays in use when the id is not a number.
  int index = settings ? settings->get_value(key("avatar")).toInt() : 0;
  bool waiting = false;
  if (!photo.isEmpty()) {
    skins.insert(key("photo"), photo);
  } else if (avatar.startsWith(REMOTE)) {
    skins.insert(key("avatar"), avatar);
    waiting = !cm || cm->avatar_texture_of(avatar).isNull();
  } else {
    bool numeric = false;
    const int n = avatar.toInt(&numeric);
    if (numeric) index = n;
  }
  // 4. While the picture loads: a spinner in the frame.
  if (waiting) {
    _loading = true;
    UIKit::draw_loading(canvas, centre, 0.4 * half);
    // The frame is drawn over the spinner at the same centre and radius as the finished portrait,
    // so nothing moves when the picture arrives.
    ui::Icons::draw_player_frame(*this, canvas, centre, r, skins);
    return false;
  }
  ui::Icons::draw_player_avatar(*this, canvas, index, centre, r, Qt::transparent, skins);
  return true;
}

// All measures are multiples of `s`: 22 gives a disc 33 px across, which fits the 40 px well. The
// stroke never gets thinner than 2 px, so small ticks stay readable.
void CustomizeScreen::SkinCard::_draw_check(rt::Canvas& canvas, QPointF c, double s) {
  ui::WrappedPen pen(*this, canvas, false);
  pen.circle(c, 0.75 * s, rt::parse_color("#2e9d4a"));
  const std::vector<QPointF> tick{c + QPointF(-0.38 * s, 0.02 * s), c + QPointF(-0.1 * s, 0.3 * s),
                                  c + QPointF(0.4 * s, -0.28 * s)};
  canvas.draw_polyline(tick, Qt::white, std::max(2.0, 0.16 * s), true);
}

}  // namespace zbk
