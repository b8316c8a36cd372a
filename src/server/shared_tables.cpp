/*
 * Checks values against fixed rules: country codes against a set built in memory, photo references
 * against a pattern and a size range, and skin choices slot by slot. Cleaning skins runs the
 * general character check first and the photo check after it, and copies what passes into a new
 * object, so unknown keys fall away.
 */
#include "server/shared_tables.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace zbk::server {

namespace {
const QSet<QString>& countries() {
  // Split into a set once, on the first call; later calls share it.
  static const QSet<QString> set = [] {
    const QString all = QStringLiteral(
        "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW "
        "BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI "
        "FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN "
        "IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME "
        "MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF "
        "PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV "
        "SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE "
        "YT ZA ZM ZW");
    const QStringList list = all.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
  }();
  return set;
}

bool plain_id(const QString& v) {
  if (v.isEmpty() || v.size() > 80) return false;
  for (const QChar ch : v) {
    const ushort u = ch.unicode();
    const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
                    u == '-' || u == ':' || u == '.';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

bool country_known(const QString& code) {
  return countries().contains(code.toUpper());
}

bool is_photo(const QString& v) {
  static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}\\.(png|jpg|webp):([0-9]{1,7})$"));
  const auto m = re.match(v);
  if (!m.hasMatch()) return false;
  // The pattern allows at most seven digits, so the conversion cannot overflow; sizes such as 0 or
  // 9999999 match it and are refused by the range.
  const qint64 size = m.captured(2).toLongLong();
  return size >= 1 && size <= 2097152;
}

QJsonObject clean_skins(const QJsonObject& d) {
  static const char* slot_names[] = {"piece", "dice", "avatar", "frame", "board", "photo"};
  QJsonObject out;
  for (const char* slot : slot_names) {
    const QJsonValue v = d.value(QLatin1String(slot));
    if (!v.isString() || !plain_id(v.toString())) continue;
    // The longest photo value has 64 + 1 + 4 + 1 + 7 = 77 characters, so the limit of 80 above
    // never cuts one off.
    if (qstrcmp(slot, "photo") == 0 && !is_photo(v.toString())) continue;
    out.insert(QLatin1String(slot), v);
  }
  // Decided after the loop because "avatar" is visited before "photo"; a refused photo was never
  // inserted and leaves the avatar in place.
  if (out.contains(QStringLiteral("photo"))) out.remove(QStringLiteral("avatar"));
  return out;
}

}  // namespace zbk::server
