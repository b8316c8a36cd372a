#pragma once
// The client's translation service. Portuguese is the source language; English
// and French come from two packaged tables. Control texts reach the player's
// language through the runtime's translator hook (memoised), texts that code
// draws itself through t(). The language follows the player's country; a web
// page's "lang=" query overrides it until the next country arrives.
#include <QObject>
#include <QString>
#include <QStringList>

#include "services/connection_sinks.h"
#include "services/pattern_translation.h"

namespace zbk {

namespace rt {
class SceneTree;
}
class PageBridge;
class Settings;

struct I18nOptions {
  QString en_path = QStringLiteral(":/config/i18n/en.json");
  QString fr_path = QStringLiteral(":/config/i18n/fr.json");
  const Settings* settings = nullptr;  // the stored country; none: "AO"
  const PageBridge* page = nullptr;    // web builds: the page, for its "lang=" query
  bool install_translator = true;      // the runtime's hook for control texts
};

class I18n : public QObject, public LanguageByCountry {
  Q_OBJECT

 public:
  using Options = I18nOptions;

  static const QStringList PT_COUNTRIES;
  static const QStringList FR_COUNTRIES;

  explicit I18n(Options options = {}, QObject* parent = nullptr);
  ~I18n() override;

  QString lang() const { return _lang; }
  bool is_en() const { return _lang == QLatin1String("en"); }

  // "pt", "fr" or "en" for a country code (any case).
  static QString lang_for(const QString& country);
  void apply_country(const QString& country) override;
  // Anything but "pt", "fr" and "en" means "en".
  void apply_language(const QString& want);

  // Texts that code draws itself.
  QString t(const QString& text) const;
  // The automatic road, as controls see it.
  QString translate_control_text(const QString& text);

  // Drawn elements of this tree are drawn again when the language changes.
  void attach_tree(rt::SceneTree* tree) { _tree = tree; }

  const PatternTranslation& catalogue(const QString& lang) const;

  // The process-wide service, set at start-up.
  static I18n* instance();
  static void set_instance(I18n* i18n);

 signals:
  void language_changed(const QString& lang);

 private:
  void _redraw_all();

  Options _options;
  QString _lang = QStringLiteral("pt");
  PatternTranslation _en;
  PatternTranslation _fr;
  PatternTranslation _reverse;  // English to Portuguese, for t() in Portuguese
  rt::SceneTree* _tree = nullptr;
  bool _installed = false;
};

}  // namespace zbk
