#include "game/screen/customize_cards.h"

#include <QJsonArray>
#include <algorithm>

#include "runtime/canvas.h"
#include "runtime/color.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "kit/asset_warmup.h"
#include "kit/icons.h"
#include "kit/remote_art.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

namespace {

const QString REMOTE = QStringLiteral("remote:");

QString key(const char* s) {
  return QString::fromLatin1(s);
}

template <typename Table>
void add_named(std::vector<CustomizeScreen::CatalogEntry>& out, const QStringList& ids, const Table& table) {
  for (const QString& id : ids) {
    const auto it = table.constFind(id);
    out.emplace_back(id, QJsonObject{{"name", it == table.constEnd() ? id : it->name}});
  }
}

}  // namespace

// ---- Lookups ----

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

// No preview dialog yet: the use action is what the card's "USAR" offers.
rt::Control* CustomizeScreen::preview_dice(rt::Node* parent, const QString& id, const QString& title, UseAction use) {
  Q_UNUSED(parent);
  Q_UNUSED(id);
  Q_UNUSED(title);
  if (use) use();
  return nullptr;
}

rt::Control* CustomizeScreen::preview_avatar(rt::Node* parent, const QString& id, const QString& title, UseAction use,
                                             const QString& photo_spec, double card_half) {
  Q_UNUSED(parent);
  Q_UNUSED(id);
  Q_UNUSED(title);
  Q_UNUSED(photo_spec);
  Q_UNUSED(card_half);
  if (use) use();
  return nullptr;
}

// ---- The card ----

CustomizeScreen::SkinCard::SkinCard() {
  set_mouse_filter(MouseFilter::STOP);
  QObject::connect(this, &BaseButton::button_down, this, [this] { queue_redraw(); });
  QObject::connect(this, &BaseButton::button_up, this, [this] { queue_redraw(); });
}

QString CustomizeScreen::SkinCard::selected_id(const QString& slot) {
  const Settings* s = Settings::instance();
  if (!s) return slot == QLatin1String("frame") ? QString() : key("classic");
  if (slot == QLatin1String("avatar") && s->get_value(key("skin_avatar")).toString().isEmpty()) {
    const QString photo = s->get_value(key("skin_photo")).toString();
    const QJsonObject photos = s->get_value(key("account_photos")).toObject();
    if (!photo.isEmpty()) {
      for (auto it = photos.begin(); it != photos.end(); ++it)
        if (it.value().toString() == photo) return QStringLiteral("account:") + it.key();
    }
    return QString::number(s->get_value(key("avatar")).toInt());
  }
  const QString fallback = slot == QLatin1String("frame") ? QString() : key("classic");
  const QString stored = s->get_value(QStringLiteral("skin_") + slot, fallback).toString();
  if (slot != QLatin1String("dice") && slot != QLatin1String("piece") && slot != QLatin1String("board")) return stored;
  if (stored.startsWith(REMOTE)) {
    const RemoteContent* rc = RemoteContent::instance();
    return rc && !rc->get_item(stored.mid(REMOTE.size())).isEmpty() ? stored : key("classic");
  }
  const QString id = catalog_entry(slot, stored).isEmpty() ? key("classic") : stored;
  const CosmeticsManager* cm = CosmeticsManager::instance();
  return cm ? cm->_native_redirect(slot, id) : id;
}

bool CustomizeScreen::SkinCard::locked() const {
  return !collection_read_only && !can_use_skin(category, skin_id);
}

QColor CustomizeScreen::SkinCard::tone() const {
  static const QHash<QString, QColor> tones{{"COMMON", rt::parse_color("#ffa77d")},
                                            {"RARE", rt::parse_color("#8fc7ee")},
                                            {"EPIC", rt::parse_color("#baa0ec")},
                                            {"LEGENDARY", rt::parse_color("#ffd35e")},
                                            {"COLLECTOR", rt::parse_color("#f895bb")}};
  return tones.value(item.value(key("rarity")).toString(), tones.value(key("COMMON")));
}

QRectF CustomizeScreen::SkinCard::_image_zone() const {
  const QSizeF sz = size();
  const double pad = 10;
  const double caption = compact_profile ? 26 : 36;
  const double well = offers_use() ? 46 + 8 : 0;
  const double h = std::max(0.0, sz.height() - 2 * pad - caption - well);
  const double scale = compact_profile ? 0.8 : 1.0;
  const double side = std::max(0.0, std::min(sz.width() - 2 * pad, h) * scale);
  return QRectF(sz.width() / 2 - side / 2, pad + caption + (h - side) / 2, side, side);
}

double CustomizeScreen::SkinCard::portrait_half() const {
  const QRectF zone = _image_zone();
  if (portrait_only) return std::min(size().width(), size().height()) / 2 - 4;
  return 0.48 * std::min(zone.width(), zone.height());
}

void CustomizeScreen::SkinCard::enter_tree() {
  BaseButton::enter_tree();
  if (CosmeticsManager* cm = CosmeticsManager::instance(); cm && !_skins)
    _skins = QObject::connect(cm, &CosmeticsManager::skins_changed, this, [this] { queue_redraw(); });
  if (RemoteArt* art = RemoteArt::instance(); art && !_art)
    _art = QObject::connect(art, &RemoteArt::asset_ready, this, [this] { queue_redraw(); });
}

void CustomizeScreen::SkinCard::exit_tree() {
  QObject::disconnect(_skins);
  QObject::disconnect(_art);
  _skins = {};
  _art = {};
  BaseButton::exit_tree();
}

void CustomizeScreen::SkinCard::draw(rt::Canvas& canvas) {
  const QSizeF sz = size();
  const QRectF whole(QPointF(0, 0), sz);
  const QColor base = tone();
  const QColor ink = rt::parse_color("#563832");
  const bool grey = locked() && !disabled();
  canvas.draw_style_box(*UIKit::box(is_held() ? rt::lightened(base, 0.1) : base, RADIUS), whole);
  // The caption, upper-cased and cut to the card's width.
  const int font_size = compact_profile ? 16 : 22;
  const QFont font = UIKit::bold_font();
  QString caption = title.toUpper();
  const double room = sz.width() - 16;
  while (caption.size() > 1 && rt::Canvas::string_size(font, caption, font_size).width() > room)
    caption = caption.left(caption.size() - 2) + QStringLiteral("…");
  canvas.draw_string(font, QPointF(8, 10 + font_size), caption, rt::HAlign::CENTER, room, font_size, ink);
  // The picture: the catalogue thumbnail, else the built-in item drawn in code.
  const QRectF zone = _image_zone();
  const QPointF c = zone.center();
  const double r = zone.width() / 2;
  bool drawn = !item.isEmpty() && ui::AssetWarmup::thumbnail(*this, canvas, item, zone);
  if (!drawn) {
    if (category == QLatin1String("avatar")) {
      QJsonObject skins{{"avatar", skin_id.startsWith(REMOTE) ? skin_id : QString()}, {"photo", photo_spec}};
      ui::Icons::draw_player_avatar(*this, canvas, skin_id.toInt(), c, 0.9 * r, Qt::transparent, skins, false);
    } else if (category == QLatin1String("frame")) {
      canvas.draw_circle(c, 0.55 * r, rt::darkened(base, 0.45), false, 0.12 * r, true);
      ui::Icons::draw_player_frame(*this, canvas, c, 0.7 * r, QJsonObject{{"frame", skin_id}});
    } else if (category == QLatin1String("piece")) {
      canvas.draw_circle(c, 0.55 * r, rt::darkened(base, 0.45));
      canvas.draw_circle(c, 0.38 * r, Qt::white);
    } else if (category == QLatin1String("board")) {
      canvas.draw_style_box(*UIKit::box(rt::darkened(base, 0.45), 0.15 * r),
                            QRectF(c - QPointF(0.7 * r, 0.7 * r), QSizeF(1.4 * r, 1.4 * r)));
    } else {
      ui::Icons::draw(*this, canvas, QStringLiteral("dice"), c, 1.3 * r, rt::darkened(base, 0.45));
    }
  }
  // "USAR" in the status well of a usable card.
  if (offers_use()) {
    const QRectF well(10, sz.height() - 10 - 46, sz.width() - 20, 46);
    canvas.draw_style_box(*UIKit::box(rt::darkened(base, 0.35), 12), well);
    canvas.draw_string(font, QPointF(well.left(), well.center().y() + 8), QStringLiteral("USAR"), rt::HAlign::CENTER,
                       well.width(), 22, Qt::white);
  }
  if (grey) canvas.draw_style_box(*UIKit::box(rt::rgba(0, 0, 0, 0.35), RADIUS), whole);
}

}  // namespace zbk
