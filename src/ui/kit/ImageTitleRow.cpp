/*
 * Gives a picker row its value icon and clear button and fits them around the caption and field
 * that the base row has already placed. The pointers from make() go back into layout() on each
 * pass, and layout() reads the caption's text, the icon's image and the button's hidden state
 * afresh, so a change to one of them moves nothing until layout() runs again.
 */
#include "ui/kit/ImageTitleRow.h"

#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <QRectF>

#include <algorithm>

namespace dorvask::imagetitlerow {

namespace {

// Between the icon and the value's text.
constexpr double kImageTitleIconGap = 5;

} // namespace

Parts make(QWidget* contentView, UITextField* field)
{
    Parts parts;
    parts.imageButton = new UIImageButton(QRectF(), contentView);
    parts.imageButton->setShowBackground(false);
    parts.imageButton->setUserInteractionEnabled(false);
    parts.clearButton = new UICustomButton(QRectF(), 0, contentView);
    parts.clearButton->hide();
    field->setUserInteractionEnabled(false);
    // Clearing is the row's own clear button, which the owner answers.
    field->setClearButtonWhileEditing(false);
    return parts;
}

void layout(const Parts& parts, const QWidget* contentView, const UILabel* caption,
            UITextField* field)
{
    // Parts that make() has not filled hold null pointers; the row then keeps its base layout.
    if (!parts.imageButton)
        return;
    const double w = contentView->width();
    const double h = contentView->height();
    const double captionEnd =
        caption->frame().x() + (caption->text().isEmpty() ? 0 : caption->textWidth());
    const double side = std::max(0.0, h - 10);
    parts.imageButton->setFrame(QRectF(captionEnd, 5, side, side));
    parts.clearButton->setGeometry(QRectF(w - h, 0, h, h).toRect());
    // With a 300 by 44 view and a caption ending at 90, the icon is 34 wide and the field starts
    // at 129, 171 wide, or 127 while the clear button shows.
    if (!parts.imageButton->image().isNull()) {
        const double x = captionEnd + side + kImageTitleIconGap;
        double fieldWidth = w - x;
        if (!parts.clearButton->isHidden())
            fieldWidth -= h;
        field->setFrame(QRectF(x, 0, std::max(0.0, fieldWidth), h));
    }
    parts.clearButton->raise();
}

} // namespace dorvask::imagetitlerow
