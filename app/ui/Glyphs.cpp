// The toolbar's glyphs, drawn here so they look the same on every desktop theme. Each is
// drawn on a 16 x 16 grid and rendered at 16, 24 and 32 pixels, so it stays sharp at a 2x
// device pixel ratio; Qt derives the disabled look from the same pictures.
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
const QColor Outline(60, 60, 60);

void DrawFolder(QPainter& P, bool Open) {
  P.setPen(QPen(QColor(140, 100, 20), 1));
  P.setBrush(QColor(230, 180, 60));
  P.drawRect(QRectF(0.5, 3.5, 14, 10));  // back
  P.drawRect(QRectF(0.5, 2.5, 5, 1));    // tab
  if (Open) {
    // The front flap tilted open, lighter, with a sheet showing inside.
    P.setBrush(Qt::white);
    P.drawRect(QRectF(2.5, 1.5, 9, 6));
    P.setBrush(QColor(255, 220, 110));
    P.drawPolygon(QPolygonF(
        {QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(12.5, 13.5), QPointF(0.5, 13.5)}));
  } else {
    P.setBrush(QColor(250, 205, 90));
    P.drawRect(QRectF(0.5, 5.5, 14, 8));
  }
}

// A small round badge at the bottom right, drawn over a glyph.
void DrawBadge(QPainter& P, const QColor& Fill) {
  P.setPen(QPen(Fill.darker(150), 1));
  P.setBrush(Fill);
  P.drawEllipse(QRectF(8.5, 8.5, 7, 7));
  P.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::FlatCap));
}

void DrawBin(QPainter& P, bool Full) {
  P.setPen(QPen(Outline, 1));
  P.setBrush(QColor(170, 180, 190));
  P.drawPolygon(
      QPolygonF({QPointF(3.5, 4.5), QPointF(12.5, 4.5), QPointF(11.5, 15.5), QPointF(4.5, 15.5)}));
  P.drawRect(QRectF(2.5, 2.5, 11, 2));  // lid
  P.drawRect(QRectF(6.5, 0.5, 3, 2));   // handle
  P.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 13.5));
  P.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 13.5));
  if (Full) {
    // Clear all: the bin takes everything, shown as sheets above it and a red cross.
    DrawBadge(P, QColor(200, 40, 40));
    P.drawLine(QPointF(10.5, 10.5), QPointF(13.5, 13.5));
    P.drawLine(QPointF(13.5, 10.5), QPointF(10.5, 13.5));
  } else {
    // Remove: one entry out, a red minus.
    DrawBadge(P, QColor(200, 40, 40));
    P.drawLine(QPointF(10, 12), QPointF(14, 12));
  }
}

void DrawDrive(QPainter& P) {
  P.setPen(QPen(Outline, 1));
  P.setBrush(QColor(190, 190, 200));
  P.drawRoundedRect(QRectF(0.5, 7.5, 15, 7), 1.5, 1.5);
  P.setBrush(QColor(150, 150, 165));
  P.drawRect(QRectF(2.5, 10.5, 8, 1));  // slot
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(30, 200, 30));
  P.drawRect(QRectF(12, 10, 2, 2));  // light
  // An arrow into the drive: the list is written to it.
  P.setBrush(QColor(40, 90, 200));
  P.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(10, 0), QPointF(10, 3), QPointF(12.5, 3),
                           QPointF(8, 7), QPointF(3.5, 3), QPointF(6, 3)}));
}

void DrawWindow(QPainter& P) {
  P.setPen(QPen(QColor(30, 30, 90), 1));
  P.setBrush(Qt::white);
  P.drawRect(QRectF(0.5, 1.5, 15, 13));
  P.setBrush(QColor(40, 70, 190));
  P.drawRect(QRectF(0.5, 1.5, 15, 3));
  // Process: a green "run" triangle inside the window.
  P.setPen(QPen(QColor(20, 110, 20), 1));
  P.setBrush(QColor(40, 170, 40));
  P.drawPolygon(QPolygonF({QPointF(5.5, 6.5), QPointF(11.5, 9.5), QPointF(5.5, 12.5)}));
}

// A white sheet with two lines of text on it, each from 2 units inside its left edge to its end.
void DrawSheet(QPainter& P, const QRectF& Sheet, QPointF FirstEnd, QPointF SecondEnd) {
  P.setPen(QPen(Outline, 1));
  P.setBrush(Qt::white);
  P.drawRect(Sheet);
  for (const QPointF& End : {FirstEnd, SecondEnd})
    P.drawLine(QPointF(Sheet.left() + 2, End.y()), End);
}

// A blue magnifying glass: its lens, and its handle from Grip to Tip.
void DrawMagnifier(QPainter& P, const QRectF& Lens, const QColor& Glass, QPointF Grip,
                   QPointF Tip) {
  P.setPen(QPen(QColor(40, 90, 200), 1.5));
  P.setBrush(Glass);
  P.drawEllipse(Lens);
  P.setPen(QPen(QColor(40, 90, 200), 2.5, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(Grip, Tip);
}

void DrawPencilOnSheet(QPainter& P) {
  DrawSheet(P, QRectF(0.5, 0.5, 9, 13), QPointF(7.5, 3.5), QPointF(7.5, 6.5));
  P.setPen(QPen(QColor(210, 140, 20), 2.5, Qt::SolidLine, Qt::FlatCap));
  P.drawLine(QPointF(3, 12), QPointF(8.5, 6.5));
  P.setPen(QPen(Outline, 1));
  P.drawPoint(QPointF(2.5, 12.5));
  // Exit: a red arrow out of the sheet, to the right.
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(200, 40, 40));
  P.drawPolygon(QPolygonF({QPointF(9, 9), QPointF(12, 9), QPointF(12, 6.5), QPointF(16, 10.5),
                           QPointF(12, 14.5), QPointF(12, 12), QPointF(9, 12)}));
}

void DrawCheck(QPainter& P) {
  DrawSheet(P, QRectF(0.5, 0.5, 10, 13), QPointF(8.5, 3.5), QPointF(6.5, 6.5));
  // A magnifying glass over the sheet: looked at, nothing written.
  DrawMagnifier(P, QRectF(5.5, 5.5, 6, 6), QColor(200, 225, 255, 200), QPointF(11.5, 11.5),
                QPointF(14.5, 14.5));
}

void DrawPicture(QPainter& P) {
  P.setPen(QPen(Outline, 1));
  P.setBrush(QColor(140, 200, 250));
  P.drawRect(QRectF(0.5, 1.5, 15, 13));
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(250, 210, 40));
  P.drawEllipse(QRectF(10, 3, 4, 4));  // sun
  P.setBrush(QColor(60, 160, 60));
  P.drawPolygon(QPolygonF({QPointF(1, 14), QPointF(6, 7), QPointF(10, 11), QPointF(12, 9),
                           QPointF(15, 13), QPointF(15, 14)}));
}

void DrawUndo(QPainter& P) {
  DrawSheet(P, QRectF(4.5, 4.5, 10, 11), QPointF(12.5, 9.5), QPointF(12.5, 12.5));
  // A blue arrow turning back: the files as they were.
  QPainterPath Arc;
  Arc.moveTo(12, 6.5);
  Arc.cubicTo(12, 1, 4, 0.5, 3.5, 5.5);
  P.setPen(QPen(QColor(40, 90, 200), 2, Qt::SolidLine, Qt::FlatCap));
  P.setBrush(Qt::NoBrush);
  P.drawPath(Arc);
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(40, 90, 200));
  P.drawPolygon(QPolygonF({QPointF(0.5, 4), QPointF(6.5, 4), QPointF(3.5, 8.5)}));
}

// Exit: an open door in its frame, a red arrow leaving through it.
void DrawExitDoor(QPainter& P) {
  P.setPen(QPen(Outline, 1));
  P.setBrush(QColor(120, 80, 40));
  P.drawRect(QRectF(1.5, 0.5, 9, 15));  // the frame, dark inside
  P.setBrush(QColor(200, 150, 90));
  P.drawPolygon(QPolygonF(
      {QPointF(1.5, 0.5), QPointF(6.5, 2.5), QPointF(6.5, 15.5), QPointF(1.5, 15.5)}));  // door
  P.drawPoint(QPointF(5, 9));                                                            // handle
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(200, 40, 40));
  P.drawPolygon(QPolygonF({QPointF(7, 6.5), QPointF(11, 6.5), QPointF(11, 4), QPointF(15.5, 8),
                           QPointF(11, 12), QPointF(11, 9.5), QPointF(7, 9.5)}));
}

void DrawGlyph(QPainter& P, int Index) {
  switch (Index) {
    case 0:
      DrawFolder(P, true);
      break;
    case 1:
      DrawDrive(P);
      break;
    case 2:
      DrawBin(P, false);
      break;
    case 3:
      DrawBin(P, true);
      break;
    case 4:
      DrawWindow(P);
      break;
    case 5:
      DrawFolder(P, false);
      // Process Directory: a magnifying glass that looks through the folder.
      DrawMagnifier(P, QRectF(7.5, 6.5, 5, 5), QColor(220, 235, 255), QPointF(12.5, 11.5),
                    QPointF(14.5, 13.5));
      break;
    case 7:
      DrawCheck(P);
      break;
    case 8:
      DrawPicture(P);
      break;
    case 9:
      DrawUndo(P);
      break;
    case 10:
      DrawExitDoor(P);
      break;
    default:
      DrawPencilOnSheet(P);
      break;
  }
}
}  // namespace

QIcon ToolbarGlyph(int Index) {
  QIcon Icon;
  for (int Size : {16, 24, 32}) {
    QPixmap Pixmap(Size, Size);
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    P.setRenderHint(QPainter::Antialiasing, Size > 16);
    P.scale(Size / 16.0, Size / 16.0);
    DrawGlyph(P, Index);
    P.end();
    Icon.addPixmap(Pixmap);
  }
  return Icon;
}
