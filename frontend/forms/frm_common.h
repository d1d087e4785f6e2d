// Helpers the forms share among themselves.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Centres w on the primary screen's free area using its current size, so size it first; with no
// screen it stays put.
inline void CenterOnScreen(QWidget* w) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}
