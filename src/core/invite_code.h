#pragma once
// Finds the five-character code of a private table in a link, a launch
// argument or a pasted text.
#include <QString>

namespace zbk {

class InviteCode {
 public:
  // Alphabet the server draws table codes from (no I, O, 0 or 1).
  static constexpr const char* CODE_CHARS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

  // The code right after a link marker ("JOIN/", "MESA/", "MESA=", "MESA:",
  // "--JOIN="), any case, not followed by a sixth letter or digit; else "".
  static QString extract(const QString& text);
  // The best code anywhere in a pasted text: a link form first, then a lone
  // run of the code alphabet, preferring one that holds a digit; else "".
  static QString from_text(const QString& text);
};

}  // namespace zbk
