/*
 * Turns a JSON schema into field definitions and checks configuration values against them. load
 * feeds the fields, and those it builds for layout overrides, to add_field, which files plain keys
 * in a map and keys with a wildcard as patterns. _find serves the lookups, trying the map first.
 * validate sorts a set of values into accepted, ignored and faulty, passing each known key through
 * check_value and then normalised. Throughout the checks an empty string means accepted and other
 * text is the error.
 */
#include "core/config_schema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QtDebug>
#include <algorithm>
#include <cmath>

#include "core/text_util.h"

namespace zbk {

namespace {

// The class a field gets when the schema names none.
const QString REMOTE_SAFE = QStringLiteral("REMOTE_SAFE");
// Forgives rounding noise at a bound: with a maximum of 1, 1.0000005 passes and 1.00001 fails. A
// float that passes is kept as sent, not pulled back to the bound.
constexpr double BOUND_SLACK = 0.000001;
// How far an int may lie from a whole number: 4.00005 is taken as 4, 4.001 is refused.
constexpr double WHOLE_SLACK = 0.0001;
// For string fields whose schema entry has no numeric max_length.
constexpr qsizetype DEFAULT_MAX_LENGTH = 200;
constexpr qsizetype MAX_STYLES_TEXT = 200000;
constexpr qsizetype MAX_ELEMENTS = 1500;
constexpr qsizetype MAX_ELEMENT_ID = 1200;
constexpr qsizetype MAX_ELEMENT_TEXT = 500;

// Matches the whole text, with or without the #: "fff" and "#ff00aa80" pass, five digits do not.
// The static is compiled once, on first use.
const QRegularExpression& color_re() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(
      QStringLiteral("#?(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})")));
  return re;
}

// Three parts are required: "1.20.3" passes, "1.20" and "1.20.3-b" do not.
const QRegularExpression& version_re() {
  static const QRegularExpression re(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,4}\\.[0-9]{1,4}\\.[0-9]{1,4}")));
  return re;
}

// Exactly 64 hex digits in either case. Callers that allow an empty id test for it themselves.
const QRegularExpression& image_re() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
  return re;
}

// Bounds and values in error texts are shown as reals: 5 reads "5.0".
QString real_text(double d) {
  // Below 1e15 the cast to qint64 is in range and exact; other values take the shortest form that
  // reads back the same, such as 0.25.
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
    return QString::number(static_cast<qint64>(d)) + QStringLiteral(".0");
  }
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A non-text value as it would appear in JSON, for error texts.
QString value_text(const QJsonValue& v) {
  // QJsonDocument holds only an array or an object at the top, so the value is wrapped in an array
  // and the two brackets are cut off again: [true] becomes true.
  const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool is_color_text(const QJsonValue& v) {
  return v.isString() && color_re().match(v.toString()).hasMatch();
}

// Both ends are allowed values.
struct Range {
  double lo;
  double hi;
};

// Property -> allowed range of the numeric element properties.
const QHash<QString, Range>& measure_ranges() {
  // A property listed here is checked as a number and by nothing else; fractions are accepted, for
  // layer too.
  static const QHash<QString, Range> ranges = {
      {QStringLiteral("x"), {-4000, 4000}},      {QStringLiteral("y"), {-4000, 4000}},
      {QStringLiteral("width"), {0, 4000}},      {QStringLiteral("height"), {0, 4000}},
      {QStringLiteral("scale"), {0.05, 8}},      {QStringLiteral("opacity"), {0, 1}},
      {QStringLiteral("layer"), {-100, 100}},    {QStringLiteral("font_size"), {6, 200}},
      {QStringLiteral("padding"), {0, 300}},     {QStringLiteral("radius"), {0, 300}},
      {QStringLiteral("border_width"), {0, 40}},
  };
  return ranges;
}

// An unknown property is an error here, unlike an unknown key in validate, which is only ignored.
QString check_element_property(const QString& prop, const QJsonValue& v) {
  const auto range = measure_ranges().constFind(prop);
  if (range != measure_ranges().constEnd()) {
    if (!v.isDouble()) return QStringLiteral("invalid element measure");
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < range->lo || d > range->hi) return QStringLiteral("invalid element measure");
    return QString();
  }
  if (prop == QLatin1String("background") || prop == QLatin1String("text_color") ||
      prop == QLatin1String("border_color")) {
    return is_color_text(v) ? QString() : QStringLiteral("invalid element colour");
  }
  if (prop == QLatin1String("hidden")) return v.isBool() ? QString() : QStringLiteral("invalid element visibility");
  if (prop == QLatin1String("icon_style")) {
    static const QStringList styles = {"", "outline", "solid", "rounded", "duotone", "badge"};
    return v.isString() && styles.contains(v.toString()) ? QString() : QStringLiteral("invalid element icon");
  }
  if (prop == QLatin1String("image")) {
    if (!v.isString()) return QStringLiteral("invalid element image");
    const QString s = v.toString();
    return s.isEmpty() || image_re().match(s).hasMatch() ? QString() : QStringLiteral("invalid element image");
  }
  if (prop == QLatin1String("text")) {
    return v.isString() && text::length(v.toString()) <= MAX_ELEMENT_TEXT ? QString()
                                                                          : QStringLiteral("invalid element text");
  }
  return QStringLiteral("unknown element property");
}

}  // namespace

// The lists are present even when empty, so a reader can rely on all four keys.
QJsonObject ConfigValidation::to_dict() const {
  return QJsonObject{{"ok", ok},
                     {"errors", QJsonArray::fromStringList(errors)},
                     {"values", values},
                     {"ignored", QJsonArray::fromStringList(ignored)}};
}

ConfigSchema::ConfigSchema(const QString& path) : _path(path) {
  load(path);
}

// Clears nothing: fields are added to those already held, and a failed load leaves the schema as
// it was. With no fields loaded, validate puts every key in ignored.
void ConfigSchema::load(const QString& path) {
  QFile file(path);
  QJsonDocument doc;
  if (file.open(QIODevice::ReadOnly)) doc = QJsonDocument::fromJson(file.readAll());
  // A file that did not open leaves the document null, which is no object, so missing and corrupt
  // files both end here.
  if (!doc.isObject()) {
    qCritical().noquote() << "ConfigSchema: schema missing or corrupt: " + path;
    return;
  }
  const QJsonObject root = doc.object();
  const QJsonValue version = root.value(QLatin1String("schema_version"));
  // The range is tested before the cast because converting a double that does not fit an int is
  // undefined. A version that fails leaves the member unchanged.
  if (version.isDouble() && version.toDouble() == std::trunc(version.toDouble()) && version.toDouble() > 0 &&
      version.toDouble() < 2147483647.0) {
    _schema_version = static_cast<int>(version.toDouble());
  }
  _rules_version = root.value(QLatin1String("rules_version")).toString();

  // A missing or mistyped level reads as an empty array or object, so its loop simply does
  // nothing.
  for (const QJsonValue& section_v : root.value(QLatin1String("sections")).toArray()) {
    const QJsonObject section = section_v.toObject();
    const QString section_id = section.value(QLatin1String("id")).toString();
    for (const QJsonValue& group_v : section.value(QLatin1String("groups")).toArray()) {
      for (const QJsonValue& field_v : group_v.toObject().value(QLatin1String("fields")).toArray()) {
        add_field(field_v.toObject(), section_id);
      }
    }
  }

  // Makes one field per profile, element and property. Profile "wide", element "logo" and property
  // "x" give the key "layout.wide.logo.x", built from the shared definition of "x".
  const QJsonObject layout = root.value(QLatin1String("layout_overrides")).toObject();
  if (!layout.isEmpty()) {
    const QString layout_class = layout.value(QLatin1String("class")).toString(REMOTE_SAFE);
    const QJsonObject props = layout.value(QLatin1String("props")).toObject();
    const QJsonObject limits = layout.value(QLatin1String("element_limits")).toObject();
    const QJsonArray elements = layout.value(QLatin1String("elements")).toArray();
    for (const QJsonValue& profile_v : layout.value(QLatin1String("profiles")).toArray()) {
      const QString profile = profile_v.toObject().value(QLatin1String("id")).toString();
      if (profile.isEmpty()) continue;
      for (const QJsonValue& element_v : elements) {
        const QJsonObject element = element_v.toObject();
        const QString element_id = element.value(QLatin1String("id")).toString();
        if (element_id.isEmpty()) continue;
        for (const QJsonValue& prop_v : element.value(QLatin1String("props")).toArray()) {
          const QString prop = prop_v.toString();
          // Without a shared definition there is no type to check against, so the property gets no
          // field.
          if (!props.contains(prop)) continue;
          QJsonObject field = props.value(prop).toObject();
          // Limits are found by element and property, "logo.x" in the example, so they hold for
          // every profile. They replace single entries: a limit with just "max" leaves the type
          // and "min" as defined.
          const QJsonObject limit = limits.value(element_id + QLatin1Char('.') + prop).toObject();
          for (auto it = limit.begin(); it != limit.end(); ++it) field.insert(it.key(), it.value());
          add_field(field, QStringLiteral("layout"), QStringLiteral("layout.%1.%2.%3").arg(profile, element_id, prop),
                    layout_class);
        }
      }
    }
  }
}

// Works on a copy, since the layout loop reuses one definition under many keys. The stored field
// carries its final key, section and class, so later lookups need no context.
void ConfigSchema::add_field(const QJsonObject& source, const QString& section, const QString& key_override,
                             const QString& class_override) {
  QJsonObject field = source;
  const QString key = key_override.isEmpty() ? field.value(QLatin1String("key")).toString() : key_override;
  if (key.isEmpty()) return;
  field.insert(QStringLiteral("key"), key);
  field.insert(QStringLiteral("section"), section);
  // The override wins over the field's own class, and the default fills in only when neither
  // exists.
  if (!class_override.isEmpty()) {
    field.insert(QStringLiteral("class"), class_override);
  } else if (!field.contains(QLatin1String("class"))) {
    field.insert(QStringLiteral("class"), REMOTE_SAFE);
  }
  if (key.contains(QLatin1Char('*'))) {
    // Escaping comes first so that dots match literally; it also turns * into \*, which is what
    // gets replaced. "skin.*.scale" then matches "skin.red_2.scale" but not "skin.a.b.scale", as
    // the wildcard takes no dot.
    QString pattern = QRegularExpression::escape(key);
    pattern.replace(QStringLiteral("\\*"), QStringLiteral("[a-z0-9_]+"));
    _families.push_back({QRegularExpression(QRegularExpression::anchoredPattern(pattern)), field});
    // Families stay out of the field map and the defaults, so keys() does not list them and they
    // have no default value.
    return;
  }
  // A key that comes twice keeps the later definition.
  _fields.insert(key, field);
  _defaults.insert(key, field.value(QLatin1String("default")));
}

// An exact key beats a pattern, and among patterns the first one added wins. The pointer leads
// into the schema's own containers, so it must not be kept across another load.
const QJsonObject* ConfigSchema::_find(const QString& key) const {
  const auto it = _fields.constFind(key);
  if (it != _fields.constEnd()) return &it.value();
  for (const Family& family : _families) {
    if (family.pattern.match(key).hasMatch()) return &family.field;
  }
  return nullptr;
}

QJsonObject ConfigSchema::field(const QString& key) const {
  const QJsonObject* f = _find(key);
  return f ? *f : QJsonObject();
}

// Sorted so that the order does not depend on the container.
QStringList ConfigSchema::keys() const {
  QStringList out = _fields.keys();
  std::sort(out.begin(), out.end());
  return out;
}

// An unknown key counts as not remote safe.
bool ConfigSchema::is_remote_safe(const QString& key) const {
  const QJsonObject* f = _find(key);
  return f && f->value(QLatin1String("class")).toString() == REMOTE_SAFE;
}

// The element styles key must be in the schema as well, but its value gets its own check in place
// of the one for its declared type.
QString ConfigSchema::check_value(const QString& key, const QJsonValue& value) const {
  const QJsonObject* f = _find(key);
  if (!f) return QStringLiteral("unknown");
  if (key == QLatin1String(ELEMENT_OVERRIDES_KEY)) return check_element_styles(value);
  return check_typed(key, *f, value);
}

QString ConfigSchema::check_typed(const QString& key, const QJsonObject& field, const QJsonValue& value) {
  const QString type = field.value(QLatin1String("type")).toString();
  if (type == QLatin1String("float") || type == QLatin1String("int")) {
    if (!value.isDouble()) return QStringLiteral("%1: expected number").arg(key);
    const double d = value.toDouble();
    if (!std::isfinite(d)) return QStringLiteral("%1: not finite").arg(key);
    if (type == QLatin1String("int") && std::fabs(d - std::round(d)) > WHOLE_SLACK) {
      return QStringLiteral("%1: expected integer").arg(key);
    }
    // A bound that is absent or not a number is not applied. Bounds are compared before any
    // rounding: for an int with maximum 10, 9.99995 passes and is later stored as 10, while
    // 10.00005 is refused.
    const QJsonValue min = field.value(QLatin1String("min"));
    if (min.isDouble() && d < min.toDouble() - BOUND_SLACK) {
      return QStringLiteral("%1: %2 < min %3").arg(key, real_text(d), real_text(min.toDouble()));
    }
    const QJsonValue max = field.value(QLatin1String("max"));
    if (max.isDouble() && d > max.toDouble() + BOUND_SLACK) {
      return QStringLiteral("%1: %2 > max %3").arg(key, real_text(d), real_text(max.toDouble()));
    }
    return QString();
  }
  if (type == QLatin1String("bool")) return value.isBool() ? QString() : QStringLiteral("%1: expected bool").arg(key);
  if (type == QLatin1String("enum")) {
    QStringList options;
    for (const QJsonValue& o : field.value(QLatin1String("options")).toArray()) options << o.toString();
    if (value.isString() && options.contains(value.toString())) return QString();
    // Text is shown as it is, anything else in its JSON form.
    const QString shown = value.isString() ? value.toString() : value_text(value);
    return QStringLiteral("%1: invalid option %2").arg(key, shown);
  }
  if (type == QLatin1String("color"))
    return is_color_text(value) ? QString() : QStringLiteral("%1: invalid color").arg(key);
  if (type == QLatin1String("string")) {
    const QJsonValue max_v = field.value(QLatin1String("max_length"));
    const qsizetype max_length = max_v.isDouble() ? static_cast<qsizetype>(max_v.toDouble()) : DEFAULT_MAX_LENGTH;
    if (value.isString() && text::length(value.toString()) <= max_length) return QString();
    return QStringLiteral("%1: invalid text").arg(key);
  }
  if (type == QLatin1String("image_id")) {
    return value.isString() && (value.toString().isEmpty() || image_re().match(value.toString()).hasMatch())
               ? QString()
               : QStringLiteral("%1: invalid image id").arg(key);
  }
  if (type == QLatin1String("version")) {
    return value.isString() && version_re().match(value.toString()).hasMatch()
               ? QString()
               : QStringLiteral("%1: invalid version").arg(key);
  }
  // A type not handled above fails every value, so a new type in the schema needs a branch here
  // first.
  return QStringLiteral("%1: unsupported type").arg(key);
}

// The value is a string that itself contains JSON: a map from element id to an object of
// properties. Its length is tested before parsing, which bounds the work, and the first fault
// found ends the check.
QString ConfigSchema::check_element_styles(const QJsonValue& value) {
  if (!value.isString() || text::length(value.toString()) > MAX_STYLES_TEXT) {
    return QStringLiteral("invalid element styles");
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return QStringLiteral("invalid element JSON");
  if (!doc.isObject()) return QStringLiteral("invalid element map");
  const QJsonObject map = doc.object();
  if (map.size() > MAX_ELEMENTS) return QStringLiteral("invalid element map");
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it.key().isEmpty() || text::length(it.key()) > MAX_ELEMENT_ID || !it.value().isObject()) {
      return QStringLiteral("invalid element");
    }
    const QJsonObject props = it.value().toObject();
    for (auto p = props.begin(); p != props.end(); ++p) {
      const QString fault = check_element_property(p.key(), p.value());
      if (!fault.isEmpty()) return fault;
    }
  }
  return QString();
}

QJsonValue ConfigSchema::normalised(const QString& key, const QJsonValue& value) const {
  if (key == QLatin1String(ELEMENT_OVERRIDES_KEY) || !value.isDouble()) return value;
  const QString type = field(key).value(QLatin1String("type")).toString();
  if (type == QLatin1String("int")) return static_cast<qint64>(std::llround(value.toDouble()));
  if (type == QLatin1String("float")) return value.toDouble();
  return value;
}

// Errors decide the outcome; ignored keys do not make the set fail. Each key ends up in exactly
// one of errors, ignored or values.
ConfigValidation ConfigSchema::validate(const QJsonValue& values, bool only_remote_safe) const {
  ConfigValidation result;
  if (!values.isObject()) {
    result.errors << QStringLiteral("values is not an object");
    return result;
  }
  const QJsonObject set = values.toObject();
  for (auto it = set.begin(); it != set.end(); ++it) {
    const QString& key = it.key();
    if (!_find(key)) {
      result.ignored << key;
      continue;
    }
    const QString error = check_value(key, it.value());
    if (!error.isEmpty()) {
      result.errors << error;
      continue;
    }
    // Tested after the value, so a bad value is an error even for a key that would have been
    // ignored.
    if (only_remote_safe && !is_remote_safe(key)) {
      result.ignored << key;
      continue;
    }
    result.values.insert(key, normalised(key, it.value()));
  }

  // The four search times must never run backwards, whatever mix of sent and
  // default values ends up in force.
  static const char* const SEARCH_TIMES[] = {"matchmaking.initial_search_seconds", "matchmaking.fallback_offer_seconds",
                                             "matchmaking.long_wait_warning_seconds",
                                             "matchmaking.maximum_search_seconds"};
  double times[4];
  for (int i = 0; i < 4; ++i) {
    const QString key = QString::fromLatin1(SEARCH_TIMES[i]);
    // A key that was not accepted counts with its default, and one without a numeric default
    // counts as 0.
    const QJsonValue v = result.values.contains(key) ? result.values.value(key) : _defaults.value(key);
    times[i] = v.isDouble() ? v.toDouble() : 0.0;
  }
  for (int i = 0; i < 3; ++i) {
    // Equal times are allowed. If the default fallback offer is 60, sending just an initial search
    // of 90 fails here, though 90 may fit its own range. Each wrong pair adds the same text again.
    if (times[i] > times[i + 1]) result.errors << QString::fromUtf8(SEARCH_ORDER_ERROR);
  }

  result.ok = result.errors.isEmpty();
  // One error empties the whole set, so a caller cannot apply half of it; errors and ignored stay
  // for the report.
  if (!result.ok) result.values = QJsonObject();
  return result;
}

}  // namespace zbk
