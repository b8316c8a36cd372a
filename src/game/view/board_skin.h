#pragma once
// The board-skin record as the board's draw pass reads it: colours, the
// strength of the home-cell tint, and the pictures of the floor and art looks,
// taken from the cosmetics service's typed record. A picture that is not there
// (none named, or not yet downloaded) is a null image and counts as absent.
#include <QColor>
#include <QImage>
#include <QString>

#include "services/skin_records.h"

namespace zbk {

struct BoardSkin {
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

  // The record's fields; each picture at the level of detail of the size it
  // is drawn at, `unit_px` screen pixels to the board unit. Colours the record
  // lacks take the classic board's.
  static BoardSkin from_skin(const skins::BoardSkin& record, double unit_px);
  // Every field drawn, pictures by identity, so a picture arriving (or
  // another level of detail) changes it even when the record does not.
  QString signature() const;
};

}  // namespace zbk
