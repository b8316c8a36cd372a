#pragma once
// One canonical compact JSON form for digests that every build must agree on:
// no whitespace, keys sorted by code point at every level, integers in decimal,
// reals in one shortest round-trip form that always shows a '.' or an exponent,
// strings escaped minimally. Independent of the process locale.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string_view>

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

// Writes members in the order given, which the caller keeps sorted (fixed
// key sets on hot paths); frozen digests catch any slip.
class SortedWriter {
 public:
  explicit SortedWriter(QByteArray& out) : _out(out) { _out.append('{'); }
  SortedWriter& key(std::string_view k) {
    if (_n++) _out.append(',');
    _out.append('"');
    _out.append(k.data(), static_cast<qsizetype>(k.size()));
    _out.append("\":", 2);
    return *this;
  }
  SortedWriter& integer(std::string_view k, int64_t v) {
    key(k);
    append_int(_out, v);
    return *this;
  }
  SortedWriter& boolean(std::string_view k, bool v) {
    key(k);
    _out.append(v ? "true" : "false");
    return *this;
  }
  SortedWriter& real(std::string_view k, double v) {
    key(k);
    append_real(_out, v);
    return *this;
  }
  SortedWriter& string(std::string_view k, const QString& v) {
    key(k);
    append_string(_out, v);
    return *this;
  }
  void close() { _out.append('}'); }

 private:
  QByteArray& _out;
  int _n = 0;
};

}  // namespace zbk::canonical
