#pragma once
// One record of the live preview's inventory: an element or a drawn part of
// the screen being edited, as the admin page lists, picks and edits it. The
// page reads the fields in this order, so the record is written with an
// order-keeping JSON type.
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "services/ordered_json.h"

namespace zbk {

struct InspectorElement {
  QString id;            // element key, or part key for a drawn part
  QString parent_id;     // the drawable parent's element key; "" when none
  QString transform_id;  // element key, or part key for a part
  QString part;          // "" for an element
  QPointF pivot;         // turned by the screen transform's rotation and scale
  QRectF safe_rect;      // screen pixels
  double parent_scale = 1.0;
  QRectF logical_rect;  // screen pixels, not clipped
  bool structural = false;
  QString group_id;
  QString label;
  QString kind;
  QRectF rect;  // the visible rectangle as fractions of the screen
  bool hidden = false;
  QString visibility_id;
  bool on_screen = false;
  int paint_order = 0;
  int z = 0;
  QStringList properties;
  QJsonObject values;
  QJsonObject baseline;
  int rendered_font_size = 0;
  int group_count = 0;

  ordered_json::Json to_json() const;
};

}  // namespace zbk
