/*
 * Sizes bar buttons and styles lists from the values current at the call. Nothing here watches the
 * widgets, so a button's width must be asked for again after its text or font changes.
 */
#include "app/SheetLook.h"

#include "ui/kit/UIConfiguration.h"

#include <QAbstractButton>
#include <QFrame>
#include <QListWidget>

#include <algorithm>

namespace dorvask::sheetlook {

namespace {

// The room a button's picture leaves around its title.
constexpr int kSheetButtonTitlePadding = 24;

} // namespace

int barButtonWidth(const QAbstractButton* button, int minimumWidth)
{
    const int title = button->fontMetrics().horizontalAdvance(button->text());
    // With the default minimum of 80, a title 50 wide needs 74 and gets 80, while one 70 wide gets
    // 94.
    return std::max(minimumWidth, title + kSheetButtonTitlePadding);
}

void styleAsRows(QListWidget* list)
{
    list->setFont(UIConfiguration::boldSystemFontOfSize(17));
    list->setFrameShape(QFrame::NoFrame);
    // A long row wraps inside the list rather than running past it behind a scroll bar.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setWordWrap(true);
    // Lays the rows out again when the list is resized, so wrapped text follows the new width.
    list->setResizeMode(QListView::Adjust);
    // The single arg() fills both %1 places, so normal and disabled rows share one text colour.
    list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; outline: none; }"
                       "QListWidget::item { background: rgb(241, 229, 200); color: %1;"
                       " border: 1px solid rgb(170, 118, 68); border-radius: 8px;"
                       " margin: 3px 0px; padding-left: 10px; min-height: 44px; }"
                       "QListWidget::item:disabled { background: transparent; border: none;"
                       " color: %1; }"
                       "QListWidget::item:hover { background: rgb(250, 240, 215); }"
                       "QListWidget::item:selected { background: rgb(170, 118, 68);"
                       " color: white; }")
            .arg(UIConfiguration::modalDarkBraunColor().name()));
}

} // namespace dorvask::sheetlook
