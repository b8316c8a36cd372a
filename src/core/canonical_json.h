#pragma once
// One canonical compact JSON form for digests that every build must agree on:
// no whitespace, keys sorted by code point at every level, integers in decimal,
// reals in one shortest round-trip form that always shows a '.' or an exponent,
// strings escaped minimally. Independent of the process locale.
#include <QByteArray>
#include <QString>
#include <charconv>
#include <cstdint>
#include <cstring>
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
// key sets on hot paths); frozen digests catch any slip. Each member goes to
// `out` in one append: digests of whole states are on the server's request path.
class SortedWriter {
 public:
  explicit SortedWriter(QByteArray& out) : _out(out) { _out.append('{'); }
  SortedWriter& key(std::string_view k) {
    Member m(*this, k);
    m.flush();
    return *this;
  }
  SortedWriter& integer(std::string_view k, int64_t v) {
    Member m(*this, k);
    m.number(v);
    return *this;
  }
  SortedWriter& boolean(std::string_view k, bool v) {
    Member m(*this, k);
    m.text(v ? std::string_view("true") : std::string_view("false"));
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
  // ',"key":' and a short value, gathered on the stack.
  class Member {
   public:
    Member(SortedWriter& w, std::string_view k) : _w(w) {
      if (w._n++) _buf[_len++] = ',';
      _buf[_len++] = '"';
      if (k.size() > sizeof _buf - 32) {  // never for the fixed keys; kept correct anyway
        flush();
        _w._out.append(k.data(), static_cast<qsizetype>(k.size()));
      } else {
        std::memcpy(_buf + _len, k.data(), k.size());
        _len += k.size();
      }
      _buf[_len++] = '"';
      _buf[_len++] = ':';
    }
    void number(int64_t v) {
      const auto r = std::to_chars(_buf + _len, _buf + sizeof _buf, v);
      _len = static_cast<size_t>(r.ptr - _buf);
      flush();
    }
    void text(std::string_view t) {
      std::memcpy(_buf + _len, t.data(), t.size());
      _len += t.size();
      flush();
    }
    void flush() {
      _w._out.append(_buf, static_cast<qsizetype>(_len));
      _len = 0;
    }

   private:
    SortedWriter& _w;
    char _buf[96];
    size_t _len = 0;
  };

  QByteArray& _out;
  int _n = 0;
};

}  // namespace zbk::canonical
