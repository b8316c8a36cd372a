// Draws the built-in profile frames at build time, so only this recipe is
// committed: a 512-pixel ring around a transparent middle where the avatar
// shows through, one look per frame id.
//
//   zbk_frame_art OUT_FOLDER ID...   writes OUT_FOLDER/<id>.png for every id
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

constexpr int SIZE = 512;
constexpr double OUTER = 250.0;
constexpr double INNER = 206.0;
const QPointF MID(SIZE / 2.0, SIZE / 2.0);

struct Look {
  QColor light, dark, accent;
  int studs;    // small discs round the ring
  bool leaves;  // two laurel branches over the lower half
};

Look look_of(const QString& id) {
  if (id == QLatin1String("gold")) return {QColor("#ffe28a"), QColor("#a8741a"), QColor("#fff6d0"), 12, false};
  if (id == QLatin1String("laurel")) return {QColor("#d9c27a"), QColor("#7a6424"), QColor("#3f8f3a"), 0, true};
  if (id == QLatin1String("silver")) return {QColor("#f4f6f8"), QColor("#8a949e"), QColor("#ffffff"), 8, false};
  return {QColor("#d0d0d0"), QColor("#707070"), QColor("#ffffff"), 0, false};
}

void ring(QPainter& p, const Look& look) {
  QPainterPath path;
  path.addEllipse(MID, OUTER, OUTER);
  path.addEllipse(MID, INNER, INNER);
  path.setFillRule(Qt::OddEvenFill);
  QRadialGradient g(MID - QPointF(60, 80), OUTER * 1.6);
  g.setColorAt(0.0, look.light);
  g.setColorAt(1.0, look.dark);
  p.setPen(QPen(look.dark.darker(140), 4));
  p.setBrush(g);
  p.drawPath(path);
  // A thin bright line inside the band.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(look.accent, 3));
  p.drawEllipse(MID, (OUTER + INNER) / 2.0, (OUTER + INNER) / 2.0);
}

void studs(QPainter& p, const Look& look) {
  const double r = (OUTER + INNER) / 2.0;
  p.setPen(QPen(look.dark.darker(150), 2));
  p.setBrush(look.accent);
  for (int i = 0; i < look.studs; ++i) {
    const double a = 2.0 * M_PI * i / look.studs - M_PI / 2.0;
    p.drawEllipse(MID + QPointF(std::cos(a) * r, std::sin(a) * r), 10.0, 10.0);
  }
}

void leaves(QPainter& p, const Look& look) {
  const double r = (OUTER + INNER) / 2.0;
  p.setPen(QPen(look.accent.darker(160), 2));
  p.setBrush(look.accent);
  for (int side = -1; side <= 1; side += 2) {
    for (int i = 0; i < 7; ++i) {
      // From the bottom up each side, leaves leaning along the ring.
      const double a = M_PI / 2.0 + side * (0.25 + i * 0.28);
      const QPointF at = MID + QPointF(std::cos(a) * r, std::sin(a) * r);
      p.save();
      p.translate(at);
      p.rotate(qRadiansToDegrees(a) + 90.0 + side * 35.0);
      p.drawEllipse(QPointF(0, 0), 9.0, 19.0);
      p.restore();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zbk_frame_art OUT_FOLDER ID...\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(out)) return 1;
  for (int i = 2; i < argc; ++i) {
    const QString id = QString::fromLocal8Bit(argv[i]);
    QImage img(SIZE, SIZE, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = look_of(id);
    ring(p, look);
    if (look.studs > 0) studs(p, look);
    if (look.leaves) leaves(p, look);
    p.end();
    if (!img.save(out + QLatin1Char('/') + id + QStringLiteral(".png"))) return 1;
  }
  return 0;
}
