// The pictures of the front end, drawn in code: the three list icons, the
// banner and the help icon.
#pragma once

#include <QIcon>
#include <QPixmap>

enum ListIcon { iconFailure = 0, iconInfo = 1, iconPdf = 2 };

QIcon ListIconImage(int index);
QPixmap BannerPixmap(int width, int height, const QString& title, const QString& subtitle);
