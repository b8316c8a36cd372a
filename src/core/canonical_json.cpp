/*
 * Appends single JSON values to a byte buffer in a form that depends on the value alone, so equal
 * values give equal bytes. The functions keep no state and add no separators; commas, keys and
 * brackets come from the callers in the header.
 */
#include "core/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zbk::canonical {

void append_int(QByteArray& out, int64_t v) {
  // The longest value, the minimum 64-bit integer, takes 20 characters with its sign.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr - buf);
}

void append_real(QByteArray& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  if (v == 0.0) v = 0.0;  // no "-0.0"
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest round trip, "C" locale by definition
  std::string_view s(buf, r.ptr - buf);
  out.append(s.data(), static_cast<qsizetype>(s.size()));
  // A whole real would otherwise look like an integer: 5.0 comes out as "5" and becomes "5.0",
  // while "1e+30" already shows its exponent.
  if (s.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

void append_string(QByteArray& out, const QString& s) {
  static const char HEX[] = "0123456789abcdef";
  const QByteArray utf8 = s.toUtf8();
  const bool plain = std::all_of(utf8.cbegin(), utf8.cend(), [](char ch) {
    // Where char is signed, bytes of multi-byte UTF-8 characters are negative and would pass for
    // control characters without this cast.
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c != '"' && c != '\\';
  });
  out.append('"');
  if (plain) {  // names and ids: nothing to escape
    out.append(utf8);
    out.append('"');
    return;
  }
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.append(HEX[c >> 4]);
          out.append(HEX[c & 15]);
        } else {
          out.append(ch);
        }
    }
  }
  out.append('"');
}

}  // namespace zbk::canonical
