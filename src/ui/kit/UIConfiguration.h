#pragma once

#include "foundation/ReportColors.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QWidget;

namespace dorvask {

class UIBarButtonItem;
class UILabel;
class UIThemeButton;

// The program's look in one place: colours, fonts, standard buttons, section headers, report
// palettes. Screens, cells and charts take every colour, font and button from here instead of
// writing values of their own, so a change of look is a change of this file.
//
// Every call builds a new object. Widgets come back without a parent: the caller adopts them.
// Buttons report through `clicked` (a release inside), which the caller connects; a bar item
// forwards its button's click as its own `clicked`.
class UIConfiguration
{
public:
    UIConfiguration() = delete;

    // Table styles as section headers tell them apart.
    static constexpr int kTableStylePlain = 0;
    static constexpr int kTableStyleGrouped = 1;

    // Interface colours.
    static QColor barTintColor();
    static QColor barTitleColor();
    static QColor titleStringColor();
    static QColor titleStringShadowColor();
    static QColor systemBlackColor();
    static QColor systemWhiteColor();
    static QColor systemBraunColor();
    static QColor textLightColor();
    static QColor modalLightColor();
    static QColor modalMediumColor();
    static QColor modalDarkColor();
    static QColor modalDarkBraunColor();
    static QColor separatorTableColor();
    static QColor reportTextUIColor();
    static QColor reportBackgroundStrokeUIColor();
    static QColor reportRedColor();
    static QColor reportBlueColor();
    static QColor reportGreenColor();

    // Chart drawing colours.
    static QColor reportTextColor();
    static QColor reportTextLightColor();
    static QColor reportBackgroundFillDarkColor();
    static QColor reportBackgroundFillColor();
    static QColor reportBackgroundStrokeColor();
    static QColor reportBackgroundStrokeDarkColor();
    static QColor reportPlanColor();
    static QColor reportFactColor();

    // Fonts; sizes are pixel sizes, so a point of the layout is a point of the text.
    static QFont barTitleFont();
    static QFont systemFont();
    static QFont systemFontMax();
    static QFont systemValueFont();
    static QFont textFont();
    // The bold or regular sans family of the program at any size; the fonts above are made
    // with it.
    static QFont boldSystemFontOfSize(int size);
    static QFont systemFontOfSize(int size);
    // What text falls back to when a control names no size of its own.
    static constexpr int kSystemFontSize = reportcolors::kSystemFontSize;

    // A view of the primary screen's available size holding "background.png", which follows
    // the view when it is resized.
    static QWidget* backgroundView();

    static UIThemeButton* buttonWithFrame(const QRectF& frame, const QString& text);
    static UIThemeButton* deleteButtonWithFrame(const QRectF& frame, const QString& text);
    static UIThemeButton* registerButtonWithFrame(const QRectF& frame, const QString& text);
    static UIThemeButton* addButtonWithFrame(const QRectF& frame);
    static UIThemeButton* addButtonWithFrameNew(const QRectF& frame);
    static UIThemeButton* refreshButtonWithFrame(const QRectF& frame);

    // Bar items wrap their button: customView() is the button.
    static UIBarButtonItem* barButtonItemWithImage(const QPixmap& image, bool isBackButton);
    static UIBarButtonItem* barButtonItemWithText(const QString& title, bool isBackButton);
    static UIBarButtonItem* refreshBarButtonItem();
    // Unwrapped buttons for places that lay out buttons themselves.
    static UIThemeButton* refreshButtonItem();
    static UIThemeButton* addButtonItem();
    static UIThemeButton* buttonItemWithText(const QString& title);

    // The widths the two text buttons take for a title of that width in their font.
    static double barButtonItemWidthForTitleWidth(double titleWidth, bool isBackButton);
    static double buttonItemWidthForTitleWidth(double titleWidth);

    // Section headers 25 points high; `tableStyle` is kTableStylePlain or another style.
    static QWidget* tableViewSectionViewWithText(const QString& text, int tableStyle, double width);
    static QWidget* tableViewSectionViewWithTextWithIndent(const QString& text, int tableStyle,
                                                           double width);

    // Alerts keep the desktop's own look.
    static void customizeAlertView(QWidget* alertView);

    // Series colours of reports: a palette that darkens by 10/255 per channel on every round,
    // never below black.
    static QColor reportItemColorAtIndex(unsigned int index);
    static QColor reportItemContrastColorAtIndex(unsigned int index);

    // The same hue and brightness with half the saturation and half the alpha.
    static QColor lightColor(const QColor& color);

    // The anchor of a popover beside `rect`: 15 points to the left, the same y and height, 265
    // wide in portrait (orientations 1 and 2) and 400 in landscape (3 and 4).
    static QRectF popoverViewRect(const QRectF& rect, int orientation);

    // "NoData" centred on the report area, its top 10 points above the area's middle. When its
    // parent is resized it keeps the same share of the room on either side.
    static UILabel* reportNoDataLabelWithFrame(const QRectF& frame);
};

} // namespace dorvask
