/*
 * Splits text into runs that are wholly emoji or wholly not, so that each run is measured, cut or
 * formatted with the font it is drawn in. text_runs() walks the graphemes and merges neighbours of
 * one kind; the measuring, layout and eliding functions build on it and take the emoji runs' font
 * from emoji_font(). A cheap scan comes first in these functions, so plain text goes to Qt whole.
 * Nothing is cached: each call works its runs out again.
 */
#include "runtime/text_runs.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <iterator>

#include "runtime/theme.h"

namespace zbk::rt {

namespace {

// Both ends are included. The table must stay sorted and free of overlaps, because the lookup is a
// binary search.
struct Range {
  char32_t from, to;
};

// Code points shown as emoji by default (Unicode's Emoji_Presentation).
constexpr Range kEmojiPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C},
    {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD}, {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8},
    {0x1FAF0, 0x1FAF8},
};

bool emoji_by_default(char32_t c) {
  // Finds the first range that starts after c, which leaves the one before it as the only
  // candidate. U+231B lands on {231A, 231B} and matches; U+231C lands on the same range but lies
  // past its end.
  auto it = std::upper_bound(std::begin(kEmojiPresentation), std::end(kEmojiPresentation), c,
                             [](char32_t v, const Range& r) { return v < r.from; });
  // A code point below the first range yields begin(), which has no predecessor to look at.
  return it != std::begin(kEmojiPresentation) && c <= std::prev(it)->to;
}

// No UTF-16 unit from the first emoji up: plain text (nearly every label).
bool may_hold_emoji(const QString& text) {
  // Surrogates lie above this bound, so emoji outside the Basic Multilingual Plane pass too. So
  // does other text, such as Chinese: it only takes the slower path.
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x231A; });
}

bool grapheme_is_emoji(QStringView g) {
  bool first = true, emoji = false;
  // Only the first code point is looked up in the table; later ones can turn the answer to true
  // but not back. U+2764 U+FE0F is not in the table by its first code point, yet counts as emoji
  // through the selector.
  for (char32_t c : g.toUcs4()) {
    if (c == 0xFE0E) return false;  // text presentation asked for
    if (first) emoji = emoji_by_default(c);
    first = false;
    if (c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F)) emoji = true;
  }
  return emoji;
}

}  // namespace

std::vector<TextRun> text_runs(const QString& text) {
  std::vector<TextRun> out;
  if (text.isEmpty()) return out;
  const int n = static_cast<int>(text.size());
  if (!may_hold_emoji(text)) {
    out.push_back({0, n, false});
    return out;
  }
  // For "a😀b" (four UTF-16 units) the runs are {0, 1, false}, {1, 2, true} and {3, 1, false}.
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  int start = 0;
  while (start < n) {
    const qsizetype next = f.toNextBoundary();
    // The finder gives -1 when it has no further boundary; taking n instead makes the last
    // grapheme reach the end and the loop finish.
    const int end = next < 0 ? n : static_cast<int>(next);
    const bool emoji = grapheme_is_emoji(QStringView(text).mid(start, end - start));
    // Extending the last run keeps neighbouring runs of different kinds and the whole text covered
    // without gaps.
    if (!out.empty() && out.back().emoji == emoji)
      out.back().length += end - start;
    else
      out.push_back({start, end - start, emoji});
    start = end;
  }
  return out;
}

bool has_emoji(const QString& text) {
  if (!may_hold_emoji(text)) return false;
  for (const TextRun& r : text_runs(text))
    if (r.emoji) return true;
  return false;
}

QFont emoji_font(const QFont& font) {
  QFont f(font);
  QStringList families = f.families();
  // Removed first, so that the family stands in the list once and at its front, wherever it was
  // before.
  families.removeAll(QLatin1String(EMOJI_FAMILY));
  families.prepend(QLatin1String(EMOJI_FAMILY));
  f.setFamilies(families);
  return f;
}

double text_advance(const QFont& font, const QString& text) {
  if (!may_hold_emoji(text)) return QFontMetricsF(font).horizontalAdvance(text);
  const QFont emoji = emoji_font(font);
  double w = 0;
  // Each run is measured in its own font and the widths are added up.
  for (const TextRun& r : text_runs(text))
    w += QFontMetricsF(r.emoji ? emoji : font).horizontalAdvance(text.mid(r.start, r.length));
  return w;
}

void add_emoji_formats(QTextLayout& layout) {
  // The layout needs its text and font set before this call, since the runs and the emoji font's
  // size are taken from them.
  const QString text = layout.text();
  if (!may_hold_emoji(text)) return;
  QList<QTextLayout::FormatRange> formats;
  for (const TextRun& r : text_runs(text)) {
    if (!r.emoji) continue;
    QTextLayout::FormatRange range;
    range.start = r.start;
    range.length = r.length;
    range.format.setFont(emoji_font(layout.font()));
    formats << range;
  }
  // setFormats() replaces the formats the layout had. Without emoji the call is skipped and they
  // stay.
  if (!formats.isEmpty()) layout.setFormats(formats);
}

QString elided_text(const QFont& font, const QString& text, double width) {
  if (!may_hold_emoji(text)) return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
  if (text_advance(font, text) <= width) return text;
  const QString dots(QChar(0x2026));
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  // Starting at the end, the first step back already drops one grapheme. "ab😀" is tried as "ab…",
  // then "a…"; an emoji is never cut in half.
  f.setPosition(static_cast<int>(text.size()));
  // Graphemes come off the end until the rest and the dots fit.
  for (qsizetype end = f.toPreviousBoundary(); end > 0; end = f.toPreviousBoundary()) {
    const QString cut = text.left(end) + dots;
    if (text_advance(font, cut) <= width) return cut;
  }
  // Not even one grapheme fits beside the dots: they stand alone, or the result is empty when they
  // are too wide as well.
  return text_advance(font, dots) <= width ? dots : QString();
}

int fitted_font_size(const QFont& font, const QStringList& lines, int size, int min_size, double width) {
  // The lower bound is kept between 1 and the wanted size, so a min_size above size simply means
  // size.
  min_size = std::max(1, std::min(min_size, size));
  // The widest line at a given pixel size; it replaces whatever size the font came with. No lines
  // give 0.
  auto widest = [&](int px) {
    QFont f(font);
    f.setPixelSize(px);
    double w = 0;
    for (const QString& l : lines) w = std::max(w, text_advance(f, l));
    return w;
  };
  const double full = widest(size);
  if (full <= width) return size;
  // Leaves before the division: from here on width is positive and full is larger still. With size
  // 20, full 200 and width 150 the search starts at 15, goes down while the lines are too wide,
  // then up while the next size still fits.
  if (width <= 0) return min_size;
  // Advances shrink about in proportion to the size: start there, then step.
  int s = std::clamp(static_cast<int>(size * width / full), min_size, size);
  while (s > min_size && widest(s) > width) --s;
  while (s < size && widest(s + 1) <= width) ++s;
  return s;
}

}  // namespace zbk::rt
