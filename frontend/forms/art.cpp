/*
 * Paints every picture with QPainter at run time: three 16x16 list icons, each drawn by a lambda
 * on the transparent, antialiased canvas SmallIcon gives it, and a gradient banner with a stylised
 * page and two lines of text. ListIconImage builds the icons once, on its first call, and returns
 * them by index, while BannerPixmap paints a new pixmap on every call.
 */
#include "art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A transparent 16x16 pixmap painted, antialiased, by `draw`.
template <class Draw>
QPixmap SmallIcon(Draw draw) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    {
        // The painter sits in its own block so that its painting on the pixmap ends before the
        // pixmap is returned.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return pm;
}

// Red disc with a white X, which sits at index 0 of the icon table.
QPixmap Cross() {
    return SmallIcon([](QPainter& p) {
        p.setBrush(QColor(0xD0, 0x2B, 0x2B));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    });
}

QPixmap Info() {
    return SmallIcon([](QPainter& p) {
        // A white rim keeps the sign visible on a selected (blue) row.
        p.setBrush(QColor(0x1E, 0x88, 0xE5));
        p.setPen(QPen(Qt::white, 1.0));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 3.5, 2, 2));
        p.drawRect(QRectF(7, 6.5, 2, 6));
    });
}

// A page outline with a cut top-right corner, crossed by a red band that sticks out past the
// page's left edge (x 0.5 against 2.5) and holds the text.
QPixmap Pdf() {
    return SmallIcon([](QPainter& p) {
        QPainterPath page;
        page.moveTo(2.5, 0.5);
        page.lineTo(10.5, 0.5);
        page.lineTo(13.5, 3.5);
        page.lineTo(13.5, 15.5);
        page.lineTo(2.5, 15.5);
        page.closeSubpath();
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.fillRect(QRectF(0.5, 8, 11, 5.5), QColor(0xC8, 0x1E, 0x1E));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(5);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0.5, 8, 11, 5.5), Qt::AlignCenter, QStringLiteral("PDF"));
    });
}

}  // namespace

QIcon ListIconImage(int index) {
    // The array order matches the ListIcon values 0, 1 and 2. As a static local, it is built once,
    // on the first call.
    static const QIcon icons[] = {QIcon(Cross()), QIcon(Info()), QIcon(Pdf())};
    if (index < 0 || index > 2) return QIcon();
    return icons[index];
}

QPixmap BannerPixmap(int width, int height, const QString& title, const QString& subtitle) {
    QPixmap pm(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(0x1C, 0x3F, 0x6E));
    g.setColorAt(1, QColor(0x3A, 0x7B, 0xC0));
    p.fillRect(pm.rect(), g);
    // A stylised page on the left.
    const int s = height - 20;
    QRectF sheet(14, 10, s * 0.78, s);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(sheet, 2, 2);
    p.setPen(QPen(QColor(0x9D, 0xB4, 0xD3), 2));
    for (int i = 0; i < 4; ++i) {
        const qreal y = sheet.top() + 10 + i * 8;
        p.drawLine(QPointF(sheet.left() + 6, y), QPointF(sheet.right() - 6 - (i % 2) * 8, y));
    }
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(20);
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::white);
    // For height 68 the sheet ends at 51.44, truncated to 51, so both text lines start at x 65.
    const int textLeft = int(sheet.right()) + 14;
    p.drawText(QRect(textLeft, 8, width - textLeft, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(0xD6, 0xE4, 0xF5));
    p.drawText(QRect(textLeft, 36, width - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
               subtitle);
    return pm;
}
