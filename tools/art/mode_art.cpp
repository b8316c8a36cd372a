// Draws the training set-up's two pictures (same-device friends, a player
// against the computer) at build time, so only this recipe is committed.
//
//   zbk_mode_art OUT_FOLDER   writes mode_friends.png and mode_training_ai.png
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <cstdio>

namespace {

constexpr int SIZE = 512;
const QColor SKIN("#fdd07a");
const QColor INK("#2a1f4a");
const QColor ORANGE("#eea129");
const QColor BLUE("#598acf");
const QColor RED("#e5484d");
const QColor GREEN("#4caf50");

void rounded(QPainter& p, const QRectF& r, double radius, const QColor& c) {
  p.setBrush(c);
  p.drawRoundedRect(r, radius, radius);
}

void disc(QPainter& p, QPointF c, double r, const QColor& col) {
  p.setBrush(col);
  p.drawEllipse(c, r, r);
}

// The tile: a darker rim, the face, a lighter band across the top half.
void tile(QPainter& p, const QColor& base) {
  rounded(p, QRectF(8, 8, SIZE - 16, SIZE - 16), 56, base);
  rounded(p, QRectF(24, 24, SIZE - 48, 276), 40, base.lighter(118));
}

// A person: a head with two eyes above a half-disc body.
void person(QPainter& p, QPointF head, double r, const QColor& body) {
  QPainterPath torso;
  const QRectF box(head.x() - 1.6 * r, head.y() + 1.1 * r, 3.2 * r, 3.2 * r);
  torso.moveTo(box.left(), box.center().y());
  torso.arcTo(box, 180, -180);
  torso.closeSubpath();
  p.setBrush(body);
  p.drawPath(torso);
  disc(p, head, r, SKIN);
  disc(p, head + QPointF(-0.3 * r, -0.05 * r), 0.1 * r, INK);
  disc(p, head + QPointF(0.3 * r, -0.05 * r), 0.1 * r, INK);
}

// A white die showing `pips` (2 or 3) on the diagonal.
void die(QPainter& p, const QRectF& r, int pips) {
  rounded(p, r, r.width() * 0.16, Qt::white);
  const double pr = r.width() * 0.075;
  const QPointF a = r.topLeft() + QPointF(r.width() * 0.25, r.height() * 0.25);
  const QPointF b = r.topLeft() + QPointF(r.width() * 0.75, r.height() * 0.75);
  disc(p, a, pr, INK);
  disc(p, b, pr, INK);
  if (pips == 3) disc(p, r.center(), pr, INK);
}

QImage friends() {
  QImage img(SIZE, SIZE, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  tile(p, QColor("#7a4fc0"));
  person(p, QPointF(96, 250), 36, ORANGE);
  person(p, QPointF(416, 250), 36, BLUE);
  // The phone between them with a four-colour board and a die.
  rounded(p, QRectF(176, 120, 160, 320), 28, INK);
  rounded(p, QRectF(190, 146, 132, 254), 12, QColor("#f4e8fc"));
  p.setBrush(ORANGE);
  p.drawRect(QRectF(200, 156, 52, 52));
  p.setBrush(BLUE);
  p.drawRect(QRectF(260, 156, 52, 52));
  p.setBrush(RED);
  p.drawRect(QRectF(200, 338, 52, 52));
  p.setBrush(GREEN);
  p.drawRect(QRectF(260, 338, 52, 52));
  die(p, QRectF(232, 250, 48, 48), 2);
  return img;
}

QImage training_ai() {
  QImage img(SIZE, SIZE, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  tile(p, QColor("#3f6fb8"));
  person(p, QPointF(140, 230), 50, ORANGE);
  // The computer player: antenna, head with a visor and two eyes, body.
  const QColor shell("#e2e9f8");
  p.setBrush(QColor("#a9bde0"));
  p.drawRect(QRectF(364, 110, 16, 44));
  disc(p, QPointF(372, 104), 14, RED);
  rounded(p, QRectF(276, 150, 192, 170), 30, shell);
  rounded(p, QRectF(296, 180, 152, 80), 22, QColor("#1d2b4a"));
  disc(p, QPointF(337, 220), 18, QColor("#6ef0ff"));
  disc(p, QPointF(408, 220), 18, QColor("#6ef0ff"));
  p.setBrush(QColor("#1d2b4a"));
  p.drawRect(QRectF(330, 280, 84, 16));
  rounded(p, QRectF(296, 330, 152, 140), 26, shell);
  die(p, QRectF(214, 370, 76, 76), 3);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zbk_mode_art OUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  if (!friends().save(out + QStringLiteral("/mode_friends.png")) ||
      !training_ai().save(out + QStringLiteral("/mode_training_ai.png"))) {
    std::fprintf(stderr, "zbk_mode_art: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
