#pragma once
// The board-skin record as the board's draw pass reads it: colours, the
// strength of the home-cell tint, and the pictures of the floor and art looks.
// Pictures come through an image source; a field whose picture is not there
// (none given, or not yet downloaded) is a null image and counts as absent.
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

namespace zbk {

struct BoardSkin {
  // Turns an image field's value into its picture; null when it has none yet.
  using ImageSource = std::function<QImage(const QJsonValue&)>;

  QColor board;
  QColor frame;
  QColor cell;
  QColor line;
  QColor text;
  double tint = 0.18;
  QImage texture;
  double texture_opacity = 0.35;
  QImage art;
  QImage floor;
  QImage cell_tex;
  QImage base_tex;
  QImage center_tex;
  QString base_style = QStringLiteral("TINT");
  QString overlay_bases;
  QString overlay_prison;
  QString overlay_center;

  // Missing or unreadable colours take the classic board's.
  static BoardSkin from_record(const QJsonObject& record, const ImageSource& images = {});
  // The record's text with the pictures that resolved, so a picture arriving
  // changes it even when the record does not.
  static QString signature(const QJsonObject& record, const ImageSource& images = {});
  // The image fields, in a fixed order.
  static const char* const IMAGE_FIELDS[6];
};

}  // namespace zbk
