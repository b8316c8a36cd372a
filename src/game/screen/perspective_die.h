#pragma once
// A die drawn as a small cube in perspective: the dice cards' thumbnail (at
// rest, turned to show three faces) and the preview dialog's rolling die.
// Faces are numbered from the front face so that opposite faces sum to 7;
// each visible face is shaded by its turn to the light, and carries the
// skin's face image when the skin has all six, else its colour and pips.
//
// Neither rolling nor a thumbnail, it is the plain die of the match.
#include <QImage>
#include <QPointF>
#include <QVector3D>
#include <array>
#include <vector>

#include "game/view/die_view.h"

namespace zbk {

class PerspectiveDie : public DieView {
  Q_OBJECT

 public:
  static constexpr double REST_AX = -0.48;
  static constexpr double REST_AY = 0.65;
  static constexpr double SHADE_MIN = 0.45;
  static constexpr double SHADE_MAX = 1.0;

  explicit PerspectiveDie(std::shared_ptr<ViewRandom> rng = nullptr);
  QString kind() const override { return QStringLiteral("PerspectiveDie"); }

  bool thumbnail_mode = false;
  int front_face = 6;

  // One face of the cube as placed for drawing.
  struct Face {
    int place = 0;   // 1..6, the face's fixed place on the cube
    int number = 0;  // the number it shows
    std::array<int, 4> corner_ids{};
    std::array<QVector3D, 4> corners;  // turned, before projection
    std::array<QPointF, 4> quad;       // projected to the die's plane
    double mean_z = 0;
    QVector3D normal;  // (c1 - c0) x (c2 - c1) of the turned corners
    double shade = 1;
    bool facing = false;  // towards the viewer: drawn
  };
  // The number each place shows for a front face: [place] (index 0 unused).
  static std::array<int, 7> face_numbers(int front_face);
  // All six faces turned by (ax, ay, az) and projected for `size_px`,
  // farthest first.
  static std::vector<Face> cube(double ax, double ay, double az, int front_face, double size_px);
  // The turn the next draw uses.
  QVector3D turn() const;
  // The bilinear point of a quad at (u, v), corners 0..3 at (0,0) (1,0) (1,1) (0,1).
  static QPointF bilinear(const std::array<QPointF, 4>& quad, double u, double v);

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  bool _draw_thumbnail(rt::Canvas& canvas);
  void _draw_cube(rt::Canvas& canvas);
  QImage _face_texture(const skins::DiceSkin& skin, int number) const;
};

}  // namespace zbk
