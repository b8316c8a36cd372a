/*
 * Builds three lookup tables from the two packaged files, then picks among them by the current
 * language for each text it is given. The constructor loads them, extends the French one, derives
 * the English-to-Portuguese one and settles the first language. A language change goes through
 * apply_language, which tells listeners and then has controls measured and drawn again. Control
 * texts arrive through a hook on rt::Control that points back at this object, so the destructor
 * has to take it out.
 */
#include "services/i18n.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <nlohmann/json.hpp>

#include "runtime/canvas_item.h"
#include "runtime/control.h"
#include "runtime/scene_tree.h"
#include "services/page_bridge.h"
#include "services/settings.h"

namespace zbk {

namespace {

I18n* g_instance = nullptr;

// Key order matters ("first Portuguese source wins", French additions in
// English file order), so the tables are read with an order-keeping parser.
// An empty, missing or broken file reads as an empty object; `*is_object`
// tells whether the file held an object.
PatternTranslation::Table read_table(const QString& path, bool* is_object) {
  PatternTranslation::Table out;
  *is_object = false;
  QFile file(path);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  // A missing or empty file sets the flag, while malformed JSON leaves it false; the French merge
  // in the constructor runs only when both flags are set.
  if (bytes.trimmed().isEmpty()) {
    *is_object = true;
    return out;
  }
  const nlohmann::ordered_json doc =
      nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  // The parser was told not to throw, so malformed JSON shows up here as a discarded document.
  if (doc.is_discarded() || !doc.is_object()) return out;
  *is_object = true;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    // A value that is not a string is kept as its JSON text, so the number 5 becomes "5".
    const std::string value = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
    out.append({QString::fromStdString(it.key()), QString::fromStdString(value)});
  }
  return out;
}

void redraw_subtree(rt::Node* n) {
  if (auto* item = qobject_cast<rt::CanvasItem*>(n)) item->queue_redraw();
  for (rt::Node* c : n->children()) redraw_subtree(c);
}

}  // namespace

const QStringList I18n::PT_COUNTRIES = {"AO", "PT", "BR", "MZ", "CV", "GW", "ST", "TL", "GQ", "MO"};
const QStringList I18n::FR_COUNTRIES = {"FR", "BE", "CH", "LU", "MC", "CA", "HT", "CI", "SN", "ML", "NE",
                                        "BF", "TG", "BJ", "GN", "CD", "CG", "CM", "GA", "CF", "TD", "DJ",
                                        "KM", "MG", "SC", "RW", "BI", "VU", "MA", "DZ", "TN", "LB", "MU",
                                        "GF", "GP", "MQ", "RE", "YT", "PF", "NC", "WF", "BL", "MF", "PM"};

I18n::I18n(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  // English, then French with the English-authored texts added in English file order.
  bool en_ok = false;
  const PatternTranslation::Table en = read_table(_options.en_path, &en_ok);
  _en.load_table(en);

  bool fr_ok = false;
  PatternTranslation::Table fr = read_table(_options.fr_path, &fr_ok);
  if (fr_ok && en_ok) {
    QHash<QString, QString> fr_of;
    QSet<QString> keys;
    for (const auto& [pt, text] : fr) {
      fr_of.insert(pt, text);
      keys.insert(pt);
    }
    // With "Jogar" giving "Play" in English and "Jouer" in French, this adds "Play" to "Jouer", so
    // a text written in English finds its French form. If French lacks "Jogar", "Play" maps to
    // itself. Keys the French table already has are left as they are.
    for (const auto& [pt, english] : en) {
      if (english.isEmpty() || keys.contains(english)) continue;
      fr.append({english, fr_of.contains(pt) ? fr_of.value(pt) : english});
      keys.insert(english);
    }
  }
  _fr.load_table(fr);

  // English back to Portuguese: the first Portuguese source of an English text wins.
  PatternTranslation::Table reverse;
  QSet<QString> seen;
  for (const auto& [pt, english] : en) {
    // If "Sim" and then "Claro" both give "Yes", "Yes" leads back to "Sim".
    if (english.isEmpty() || seen.contains(english)) continue;
    seen.insert(english);
    reverse.append({english, pt});
  }
  _reverse.load_table(reverse);

  if (_options.install_translator) {
    rt::Control::set_translator([this](const QString& text) { return translate_control_text(text); });
    _installed = true;
  }

  apply_country(_options.settings
                    ? _options.settings->get_value(QStringLiteral("country"), QStringLiteral("AO")).toString()
                    : QStringLiteral("AO"));

  // Plain substring tests, in this order, as the page's address holds them.
  if (_options.page) {
    // Runs after the stored country, so a match replaces its language. A query holding both
    // "lang=fr" and "lang=en" gives English.
    const QString query = _options.page->query();
    if (query.contains(QLatin1String("lang=en"))) {
      apply_language(QStringLiteral("en"));
    } else if (query.contains(QLatin1String("lang=fr"))) {
      apply_language(QStringLiteral("fr"));
    } else if (query.contains(QLatin1String("lang=pt"))) {
      apply_language(QStringLiteral("pt"));
    }
  }
}

I18n::~I18n() {
  // An instance that installed no hook leaves the current one alone.
  if (_installed) rt::Control::set_translator({});
  if (g_instance == this) g_instance = nullptr;
}

I18n* I18n::instance() {
  return g_instance;
}

void I18n::set_instance(I18n* i18n) {
  g_instance = i18n;
}

QString I18n::lang_for(const QString& country) {
  // "ao" becomes "AO" and gives "pt"; an empty or unlisted code ends as "en".
  const QString code = country.toUpper();
  if (PT_COUNTRIES.contains(code)) return QStringLiteral("pt");
  if (FR_COUNTRIES.contains(code)) return QStringLiteral("fr");
  return QStringLiteral("en");
}

void I18n::apply_country(const QString& country) {
  apply_language(lang_for(country));
}

void I18n::apply_language(const QString& want) {
  QString code = want;
  if (code != QLatin1String("pt") && code != QLatin1String("fr")) code = QStringLiteral("en");
  // Comes before the early return because _lang starts as "pt": a first call with "pt" changes
  // nothing below, yet the default locale still has to be set.
  QLocale::setDefault(QLocale(code));
  if (code == _lang) return;
  // Stored before the signal, so a listener that calls t() already gets the new language.
  _lang = code;
  emit language_changed(code);
  _redraw_all();
}

void I18n::_redraw_all() {
  // Drawn texts go through t() again; control texts change their sizes.
  rt::Control::invalidate_all_minimum_sizes();
  // Without an attached tree the sizes are still invalidated, but nothing is redrawn.
  if (!_tree) return;
  redraw_subtree(_tree->root());
  _tree->queue_layout();
}

const PatternTranslation& I18n::catalogue(const QString& lang) const {
  if (lang == QLatin1String("fr")) return _fr;
  if (lang == QLatin1String("en")) return _en;
  return _reverse;
}

QString I18n::t(const QString& text) const {
  if (text.isEmpty()) return text;
  if (_lang == QLatin1String("pt")) return _reverse.translate_text(text);
  if (_lang == QLatin1String("en")) return _en.translate_text(text);
  const QString fr = _fr.translate_text(text);
  // A Portuguese text the French table lacks is shown in English.
  return fr == text ? _en.translate_text(text) : fr;
}

QString I18n::translate_control_text(const QString& text) {
  // Portuguese control texts pass unchanged, whereas t() also turns English ones back. The French
  // road here has no second look-up in English.
  if (_lang == QLatin1String("pt")) return text;
  return (_lang == QLatin1String("fr") ? _fr : _en).translate_memo(text);
}

}  // namespace zbk
