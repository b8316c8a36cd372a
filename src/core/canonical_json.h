#pragma once
// One canonical compact JSON form for digests that every build must agree on:
// no whitespace, keys sorted by code point at every level, integers in decimal,
// reals in one shortest round-trip form that always shows a '.' or an exponent,
// strings escaped minimally. Independent of the process locale.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zbk::canonical {

void append_int(QByteArray& out, int64_t v);
void append_real(QByteArray& out, double v);
void append_string(QByteArray& out, const QString& s);
template <typename Ints>
void append_int_list(QByteArray& out, const Ints& list) {
  out.append('[');
  bool first = true;
  for (const auto v : list) {
    if (!first) out.append(',');
    first = false;
    append_int(out, static_cast<int64_t>(v));
  }
  out.append(']');
}

// Collects members in any order and writes them sorted.
class Object {
 public:
  Object& integer(std::string_view key, int64_t v);
  Object& boolean(std::string_view key, bool v);
  Object& real(std::string_view key, double v);
  Object& string(std::string_view key, const QString& v);
  // `json` must already be canonical text.
  Object& raw(std::string_view key, QByteArray json);
  QByteArray text() const;

 private:
  std::vector<std::pair<QByteArray, QByteArray>> _members;  // UTF-8 key, value text
};

}  // namespace zbk::canonical
