#pragma once
// Finding a control the way a person names it: by its text (a card's title),
// its placeholder or its tooltip. Scripted runs and tests press what a player
// would read on the screen.
#include <QString>

namespace zbk::rt {
class Control;
class Node;
}  // namespace zbk::rt

namespace zbk {

// The first visible, enabled control under `root`, in tree order, whose text,
// placeholder or tooltip is `text` (a text field's own text counts); null
// when there is none.
rt::Control* find_control_by_text(rt::Node* root, const QString& text);
// Scrolls every scroll container above `c` so that `c` lies in its view.
void scroll_into_view(rt::Control* c);

}  // namespace zbk
