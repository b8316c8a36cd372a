#include "core/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zbk::canonical {

void append_int(QByteArray& out, int64_t v) {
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
  if (s.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

void append_string(QByteArray& out, const QString& s) {
  static const char HEX[] = "0123456789abcdef";
  const QByteArray utf8 = s.toUtf8();
  out.append('"');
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

namespace {
QByteArray key_of(std::string_view k) {
  return QByteArray(k.data(), static_cast<qsizetype>(k.size()));
}
}  // namespace

Object& Object::integer(std::string_view key, int64_t v) {
  QByteArray t;
  append_int(t, v);
  _members.emplace_back(key_of(key), std::move(t));
  return *this;
}

Object& Object::boolean(std::string_view key, bool v) {
  _members.emplace_back(key_of(key), QByteArray(v ? "true" : "false"));
  return *this;
}

Object& Object::real(std::string_view key, double v) {
  QByteArray t;
  append_real(t, v);
  _members.emplace_back(key_of(key), std::move(t));
  return *this;
}

Object& Object::string(std::string_view key, const QString& v) {
  QByteArray t;
  append_string(t, v);
  _members.emplace_back(key_of(key), std::move(t));
  return *this;
}

Object& Object::raw(std::string_view key, QByteArray json) {
  _members.emplace_back(key_of(key), std::move(json));
  return *this;
}

QByteArray Object::text() const {
  std::vector<const std::pair<QByteArray, QByteArray>*> order;
  order.reserve(_members.size());
  for (const auto& m : _members) order.push_back(&m);
  // Byte order of UTF-8 is code-point order.
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    return std::lexicographical_compare(
        a->first.begin(), a->first.end(), b->first.begin(), b->first.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  QByteArray out;
  out.append('{');
  bool first = true;
  for (const auto* m : order) {
    if (!first) out.append(',');
    first = false;
    append_string(out, QString::fromUtf8(m->first));
    out.append(':');
    out.append(m->second);
  }
  out.append('}');
  return out;
}

}  // namespace zbk::canonical
