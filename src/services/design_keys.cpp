/*
 * Turns live elements and free texts into the words that design keys are built from, and finds a
 * stage's background image. The kind table gives an element's stored name, and both screen_role
 * and stage_for decide from that name. stage_for climbs from an element towards the root until one
 * node settles the stage, and hands ordinary screens to screen_role. background_id takes such a
 * stage, merges the collection categories and asks the configuration for an image id. The only
 * state is constant tables, built on first use.
 */
#include "services/design_keys.h"

#include <QHash>

#include "runtime/node.h"
#include "services/design_subjects.h"
#include "services/game_config.h"

namespace zbk::design_keys {

namespace {

// The list as a hash, built on the first call, so that kind_of need not scan the rows for each
// element.
const QHash<QString, QString>& plain_kind_map() {
  static const QHash<QString, QString> map = [] {
    QHash<QString, QString> m;
    for (const auto& [runtime, stored] : plain_kinds()) m.insert(runtime, stored);
    return m;
  }();
  return map;
}

}  // namespace

const QList<QPair<QString, QString>>& plain_kinds() {
  // Frozen: these names are parts of published keys.
  static const QList<QPair<QString, QString>> table = {
      {"Node", "Node"},
      {"CanvasItem", "CanvasItem"},
      {"Node2D", "Node2D"},
      {"Control", "Control"},
      {"Container", "Container"},
      {"VBoxContainer", "VBoxContainer"},
      {"HBoxContainer", "HBoxContainer"},
      {"GridContainer", "GridContainer"},
      {"CenterContainer", "CenterContainer"},
      {"MarginContainer", "MarginContainer"},
      {"PanelContainer", "PanelContainer"},
      {"ScrollContainer", "ScrollContainer"},
      {"Panel", "Panel"},
      {"ColorRect", "ColorRect"},
      {"TextureRect", "TextureRect"},
      {"Label", "Label"},
      {"BaseButton", "BaseButton"},
      {"Button", "Button"},
      {"CheckBox", "CheckBox"},
      {"CheckButton", "CheckButton"},
      {"OptionButton", "OptionButton"},
      {"PopupMenu", "PopupMenu"},
      {"LineEdit", "LineEdit"},
      {"TextEdit", "TextEdit"},
      {"SpinBox", "SpinBox"},
      {"HSlider", "HSlider"},
      {"VSlider", "VSlider"},
      {"ProgressBar", "ProgressBar"},
      {"RenderTarget", "RenderTarget"},
  };
  return table;
}

// A kind without a row passes through unchanged. If a runtime kind is renamed, change the left
// name of its row and keep the right one, or existing keys stop matching. `element` must not be
// null.
QString kind_of(const rt::Node* element) {
  const QString k = element->kind();
  const auto it = plain_kind_map().constFind(k);
  return it == plain_kind_map().constEnd() ? k : it.value();
}

QString snake_case(const QString& name) {
  QString out;
  out.reserve(name.size() + 4);
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    if (c.isUpper() && i > 0) {
      const QChar prev = name.at(i - 1);
      const bool next_lower = i + 1 < name.size() && name.at(i + 1).isLower();
      // A capital starts a word after a small letter, or when it ends a run of capitals and a
      // small letter follows. After a digit it starts none, so "Node2D" gives "node2d".
      if (prev.isLower() || (prev.isUpper() && next_lower)) out.append(QLatin1Char('_'));
    }
    out.append(c.toLower());
  }
  return out;
}

QString folded(const QString& text) {
  // The two strings run in parallel and must stay equally long: "ç" at index 22 takes the "c" at
  // index 22. Lower-casing comes first, so capitals need no entries.
  static const QString from = QStringLiteral("áàâãäéèêëíìîïóòôõöúùûüçñ");
  static const QString to = QStringLiteral("aaaaaeeeeiiiiooooouuuucn");
  QString out = text.toLower();
  for (QChar& c : out) {
    const qsizetype at = from.indexOf(c);
    if (at >= 0) c = to.at(at);
  }
  return out;
}

QString text_key(const QString& text) {
  const QString f = folded(text);
  QString out;
  out.reserve(f.size());
  bool gap = false;
  for (const QChar c : f) {
    const bool word =
        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    if (!word) {
      gap = true;
      continue;
    }
    // The separator is written only once another word character arrives, which keeps it off both
    // ends: " a--b! " gives "a_b".
    if (gap && !out.isEmpty()) out.append(QLatin1Char('_'));
    gap = false;
    out.append(c);
  }
  return out;
}

QString screen_role(const rt::Node* screen) {
  const QString name = kind_of(screen);
  const auto* s = dynamic_cast<const ScreenElement*>(screen);
  if (name == QLatin1String("CustomizeScreen")) return s ? s->active_category() : QString();
  if (name == QLatin1String("ActivityScreen")) {
    const QString kind = s ? s->activity_kind() : QString();
    if (kind == QLatin1String("shop") || kind == QLatin1String("free")) return kind;
    // Any other activity kind, or none at all, counts as rewards.
    return QStringLiteral("rewards");
  }
  if (name == QLatin1String("ClubsScreen")) return QStringLiteral("clubs");
  static const QHash<QString, QString> roles = {
      {"MainMenu", "menu"},         {"ProfileScreen", "profile"},         {"FriendsScreen", "friends"},
      {"RankingScreen", "ranking"}, {"SettingsScreen", "settings"},       {"AISetupScreen", "ai"},
      {"OnlineScreen", "online"},   {"AcquisitionScreen", "acquisition"},
  };
  const auto it = roles.constFind(name);
  if (it != roles.constEnd()) return it.value();
  QString base = name;
  if (base.endsWith(QLatin1String("Screen"))) base.chop(6);
  return snake_case(base);
}

QString stage_for(const rt::Node* element) {
  for (const rt::Node* n = element; n; n = n->parent()) {
    // The metadata is tested before the node's class, so a mark on a screen overrides the role
    // that screen would get.
    if (n->has_meta(QStringLiteral("design_stage"))) return n->get_meta(QStringLiteral("design_stage")).toString();
    const auto* s = dynamic_cast<const ScreenElement*>(n);
    if (!s) continue;
    if (kind_of(n) == QLatin1String("CustomizeScreen")) return s->active_category();
    if (s->screen_family() == ScreenElement::Family::SCREEN) return screen_role(n);
    if (s->screen_family() == ScreenElement::Family::GAME_SCREEN) {
      // A match screen without a match state reports 0 players and so gets "training2". A startup
      // screen fits none of these cases, and the climb goes on to its parent.
      return s->match_players() > 2 ? QStringLiteral("training4") : QStringLiteral("training2");
    }
  }
  return QString();
}

QString shared_stage(const QString& stage) {
  if (stage == QLatin1String("dice") || stage == QLatin1String("piece") || stage == QLatin1String("board") ||
      stage == QLatin1String("avatar") || stage == QLatin1String("frame")) {
    return QStringLiteral("collections");
  }
  return stage;
}

QString background_id(const GameConfig* config, const QString& stage) {
  if (!config) return QString();
  const QString base = shared_stage(stage);
  // An absent key reads as "", which moves on to the next choice: "piece" tries collections_bg,
  // then dice_bg, then global_bg.
  QString id = config->s(QStringLiteral("design.images.") + base + QStringLiteral("_bg"));
  if (id.isEmpty() && base == QLatin1String("collections")) id = config->s(QStringLiteral("design.images.dice_bg"));
  if (id.isEmpty()) id = config->s(QStringLiteral("design.images.global_bg"));
  return id;
}

}  // namespace zbk::design_keys
