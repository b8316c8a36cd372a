#include "services/cosmetics_manager.h"

#include "core/player_skins.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk {

namespace {

CosmeticsManager* g_instance = nullptr;

bool defaults_to_classic(const QString& slot) {
  return slot == QLatin1String("piece") || slot == QLatin1String("dice") || slot == QLatin1String("board");
}

}  // namespace

CosmeticsManager* CosmeticsManager::instance() {
  return g_instance;
}

void CosmeticsManager::set_instance(CosmeticsManager* manager) {
  g_instance = manager;
}

CosmeticsManager::CosmeticsManager(Options options, QObject* parent) : QObject(parent), _options(options) {}

CosmeticsManager::~CosmeticsManager() {
  if (g_instance == this) g_instance = nullptr;
}

Settings* CosmeticsManager::settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}

void CosmeticsManager::select(const QString& slot, const QString& id) {
  Settings* s = settings();
  if (slot != QLatin1String("photo") || !s) return;
  if (!id.isEmpty()) {
    // A photo replaces the catalogue avatar, and counts as the player's choice.
    s->set_value(QStringLiteral("skin_avatar"), QString());
    s->set_value(QStringLiteral("skin_choice_avatar"), true);
  }
  s->set_value(QStringLiteral("skin_choice_photo"), true);
  s->set_value(QStringLiteral("skin_base_photo"), false);
  s->set_value(QStringLiteral("skin_photo"), id);
  emit skins_changed();
  if (_send_profile) _send_profile();
}

bool CosmeticsManager::native_visible(const QString& slot, const QString& id) const {
  const GameConfig* config = GameConfig::instance();
  if (!config) return true;
  if (!config->b(QStringLiteral("content.native.%1.%2").arg(slot, id), true)) return false;
  if (!config->b(QStringLiteral("collections.owned_only"), false) || id == QLatin1String("classic")) return true;
  const QString entry = slot + QLatin1Char(':') + id;
  for (const QString& listed : config->s(QStringLiteral("collections.default_items")).split(QLatin1Char(',')))
    if (listed.trimmed() == entry) return true;
  return false;
}

QJsonObject CosmeticsManager::my_skins() const {
  const Settings* store = settings();
  QJsonObject skins;
  for (const char* slot_name : PlayerSkins::SLOTS) {
    const QString slot = QLatin1String(slot_name);
    QString id = store ? store->get_value(QStringLiteral("skin_") + slot).toString() : QString();
    if (id.isEmpty() && defaults_to_classic(slot)) id = QStringLiteral("classic");
    if (!id.isEmpty()) skins.insert(slot, id);
  }
  return PlayerSkins::clean(skins);
}

QString CosmeticsManager::basic_id(const QString& slot) const {
  const bool none =
      slot == QLatin1String("frame") || slot == QLatin1String("sounds") || slot == QLatin1String("avatar");
  return none ? QString() : QStringLiteral("classic");
}

QString CosmeticsManager::equipped(const char* slot) const {
  const Settings* store = settings();
  const QString id = store ? store->get_value(QStringLiteral("skin_") + QLatin1String(slot)).toString() : QString();
  return id.isEmpty() ? QStringLiteral("classic") : id;
}

QJsonObject CosmeticsManager::board_skin() const {
  return board_skin_by_id(equipped("board"));
}

QJsonObject CosmeticsManager::board_skin_by_id(const QString& id, bool need_owned) const {
  (void)need_owned;  // built-in skins are everybody's
  return BuiltinSkins::board_skin_by_id(id);
}

QJsonObject CosmeticsManager::piece_skin_by_id(const QString& id, bool need_owned) const {
  (void)need_owned;
  return BuiltinSkins::piece_skin_by_id(id);
}

QJsonObject CosmeticsManager::dice_skin() const {
  return dice_skin_by_id(equipped("dice"));
}

QJsonObject CosmeticsManager::dice_skin_by_id(const QString& id, bool need_owned) const {
  (void)need_owned;
  return BuiltinSkins::dice_skin_by_id(id);
}

QString CosmeticsManager::sound_override(const QString& name) const {
  (void)name;
  return QString();
}

QImage CosmeticsManager::photo_texture(const QString& spec) {
  (void)spec;
  return QImage();
}

QImage CosmeticsManager::avatar_texture_of(const QString& id) {
  (void)id;
  return QImage();
}

bool CosmeticsManager::avatar_full_canvas(const QString& id) const {
  (void)id;
  return false;
}

QImage CosmeticsManager::frame_texture_of(const QString& id) {
  // A built-in frame id names its packaged picture; catalogue frames have none yet.
  return id.startsWith(QLatin1String(REMOTE_PREFIX)) ? QImage() : native_frame(id);
}

double CosmeticsManager::frame_canvas_scale(const QString& id) const {
  (void)id;
  return 1.0;
}

QImage CosmeticsManager::native_frame(const QString& id) {
  (void)id;
  return QImage();
}

QStringList CosmeticsManager::NATIVE_FRAMES() const {
  return {};
}

}  // namespace zbk
