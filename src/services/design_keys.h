#pragma once
// The naming rules under every stored design key: the fixed names of element
// kinds, design stages and screen roles. Stored keys are published data, so
// these names never change once given.
#include <QList>
#include <QPair>
#include <QString>

namespace zbk {

namespace rt {
class Node;
}
class GameConfig;

namespace design_keys {

// Runtime kind to the name stored in keys, one entry per runtime element kind.
const QList<QPair<QString, QString>>& plain_kinds();
// The element's kind as keys spell it: the stored name of a runtime kind, or the
// class name that one of the program's own classes gives.
QString kind_of(const rt::Node* element);

// Lower-case words joined by "_": "WeeklyRanking" gives "weekly_ranking",
// "AISetup" gives "ai_setup".
QString snake_case(const QString& name);
// Lower case, each of "áàâãäéèêëíìîïóòôõöúùûüçñ" folded to its plain letter
// (the country search folds names the same way).
QString folded(const QString& text);
// A free text as a key word: folded, every run of characters other than a-z
// and 0-9 one "_", none at either end ("Atualização necessária!" gives
// "atualizacao_necessaria"). Dialog element names are "dialog_" and this.
QString text_key(const QString& text);

// The stage of an element's subtree: the first ancestor (itself included) that
// carries "design_stage", is a customisation screen, a screen or the match
// screen gives it; "" when none does.
QString stage_for(const rt::Node* element);
// A screen's role: its category, activity, a table entry or its name in snake case.
QString screen_role(const rt::Node* screen);
// The five collection categories share "collections"; other stages stay.
QString shared_stage(const QString& stage);
// The background image id of a stage: "design.images.<shared stage>_bg", for
// the collections "dice_bg" next, then "global_bg"; "" when none is set.
QString background_id(const GameConfig* config, const QString& stage);

}  // namespace design_keys
}  // namespace zbk
