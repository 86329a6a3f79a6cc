#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace dorvask::test {

// One run of text as a window draws it: the widget that drew it, where, in what font and
// colour, and the contrast it has against what was drawn under it before.
struct DrawnText
{
    QString text;
    QPointer<QWidget> widget;
    // In the rendered window's coordinates.
    QRect rect;
    QFont font;
    // The height of the em as drawn, after every scale of the painter.
    double pixelSize = 0;
    double pointSize = 0;
    QColor color;
    // Against the pixels under the text: three quarters of them reach at least this; `background`
    // is the one that decides it.
    double contrast = 21;
    QColor background;
    // Something drawn later lies over most of it: the user never sees it.
    bool covered = false;
};

// Renders the window as the screen shows it and answers every piece of text its widgets draw,
// whatever draws it (labels, buttons, painted controls, charts, delegates of lists), measured
// against what lies under it. Text of widgets scrolled out of view or hidden is not drawn and
// not answered.
[[nodiscard]] QList<DrawnText> drawnTexts(QWidget* window);

} // namespace dorvask::test
