/*
 * Checks cosmetic choices by building a new map from the known slots, so unknown keys, non-string
 * values and malformed ids drop out silently. Every id passes the general length and character
 * test; a photo must also match its stricter format before it can displace the avatar.
 */
#include "core/player_skins.h"

namespace zbk {

const std::array<const char*, 6> PlayerSkins::SLOTS = {"piece", "dice", "avatar", "frame", "board", "photo"};

bool PlayerSkins::is_item_id(const QString& text) {
  // All allowed characters are ASCII, so UTF-16 length is the code-point length here.
  if (text.isEmpty() || text.size() > MAX_ID) return false;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                    c == u'-' || c == u':' || c == u'.';
    if (!ok) return false;
  }
  return true;
}

bool PlayerSkins::is_photo(const QString& text) {
  if (text.size() < 64 + 1) return false;
  for (int i = 0; i < 64; ++i) {
    const char16_t c = text[i].unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  if (text[64] != u'.') return false;
  // The search starts just past the dot, so the text between the two is the extension.
  const qsizetype colon = text.indexOf(u':', 65);
  if (colon < 0) return false;
  const QString ext = text.mid(65, colon - 65);
  if (ext != QLatin1String("png") && ext != QLatin1String("jpg") && ext != QLatin1String("webp")) return false;
  const QString size = text.mid(colon + 1);
  // Seven digits keep n at 9,999,999 or less, so the sum cannot overflow before it is compared
  // with the limit of 2,097,152.
  if (size.isEmpty() || size.size() > 7) return false;
  int n = 0;
  for (const QChar ch : size) {
    if (ch < u'0' || ch > u'9') return false;
    n = n * 10 + (ch.unicode() - u'0');
  }
  return n >= 1 && n <= MAX_PHOTO_BYTES;
}

QJsonObject PlayerSkins::clean(const QJsonObject& map) {
  QJsonObject out;
  for (const char* slot : SLOTS) {
    const QJsonValue v = map.value(QLatin1String(slot));
    if (!v.isString()) continue;
    const QString id = v.toString();
    if (!is_item_id(id)) continue;
    if (qstrcmp(slot, "photo") == 0 && !is_photo(id)) continue;
    out.insert(QLatin1String(slot), id);
  }
  // Done after the loop, so a rejected photo leaves the avatar in place.
  if (out.contains(QLatin1String("photo"))) out.remove(QLatin1String("avatar"));
  return out;
}

}  // namespace zbk
