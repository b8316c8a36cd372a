#pragma once
// Text in runs of one kind: emoji and the rest. Qt takes each glyph from the
// first family of a font that has it, and text faces carry monochrome glyphs for
// some emoji (the default face does), so a fallback family would never win for
// them. Every call that draws, measures, wraps or cuts text goes through these
// runs instead: an emoji grapheme always takes the colour emoji family first,
// whatever the face.
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <vector>

namespace zbk::rt {

struct TextRun {
  int start = 0;  // UTF-16 index
  int length = 0;
  bool emoji = false;
};

// The runs of a text, whole graphemes each, in order (none for an empty text).
// A grapheme is an emoji when its first code point shows as emoji by default or
// it asks for emoji presentation (U+FE0F, a keycap, a skin tone, a flag's tags);
// U+FE0E asks for text.
std::vector<TextRun> text_runs(const QString& text);
bool has_emoji(const QString& text);
// The font for emoji runs: the same size and style, the emoji family first.
QFont emoji_font(const QFont& font);

// Advance of one line as drawn, `font` already sized.
double text_advance(const QFont& font, const QString& text);
// Gives the emoji runs of a layout's text the emoji font (call before laying it
// out), so wrapping and hit-testing measure them as drawn.
void add_emoji_formats(QTextLayout& layout);
// The text cut at a grapheme with "…" so that it fits `width`; whole when it fits.
QString elided_text(const QFont& font, const QString& text, double width);
// The largest pixel size from `size` down to `min_size` at which every line fits
// `width` (`min_size` when none does).
int fitted_font_size(const QFont& font, const QStringList& lines, int size, int min_size, double width);

}  // namespace zbk::rt
