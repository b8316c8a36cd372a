#pragma once
// "Characters" are Unicode code points. Every length limit, cut and mask goes
// through these helpers, never QString::size() (UTF-16 units), so a cut never
// leaves half of a surrogate pair behind.
#include <QString>
#include <QList>

namespace zbk::text {

// Code points of `s`; a lone surrogate counts as one.
qsizetype length(const QString& s);
// The first `n` code points.
QString left(const QString& s, qsizetype n);
// Code points [from, from + n); n < 0 means to the end.
QString mid(const QString& s, qsizetype from, qsizetype n = -1);
QList<char32_t> to_code_points(const QString& s);
QString from_code_points(const QList<char32_t>& cps);
// Lower case per code point, keeping a 1:1 mapping of positions: a code point
// whose lower form is longer (or shorter) than one code point is left as it is.
QList<char32_t> lower_code_points(const QList<char32_t>& cps);

}  // namespace zbk::text
