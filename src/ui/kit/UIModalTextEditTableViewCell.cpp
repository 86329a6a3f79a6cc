/*
 * Puts an edit field beside the caption of the base row. The caption is stored only in the label,
 * with a colon added, and text() recovers it from there. Layout lets the base place the label
 * first, because the field's start is measured from it.
 */
#include "ui/kit/UIModalTextEditTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kFieldGap = 5;

} // namespace

UIModalTextEditTableViewCell::UIModalTextEditTableViewCell(const QString& reuseIdentifier,
                                                           QWidget* parent)
    : UIBaseModalTableViewCell(reuseIdentifier, parent)
{
    makeTextField(this, UIConfiguration::systemFontOfSize(kFieldFontSize));
    textLabel()->setTextColor(Qt::black);
    setNeedsLayout();
}

UIModalTextEditTableViewCell::~UIModalTextEditTableViewCell() = default;

void UIModalTextEditTableViewCell::setText(const QString& caption)
{
    textLabel()->setText(QStringLiteral("%1:").arg(caption));
    textField()->setPlaceholderText(caption);
    setNeedsLayout();
}

QString UIModalTextEditTableViewCell::text() const
{
    const QString label = textLabel()->text();
    // A label that was never given a caption is empty and has no colon to cut.
    return label.isEmpty() ? QString() : label.left(label.size() - 1);
}

void UIModalTextEditTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseModalTableViewCell::setSelected(selected, animated);
    // Copied after the base call, so the field follows whatever colour the label has in the new
    // state.
    textField()->setTextColor(textLabel()->textColor());
}

void UIModalTextEditTableViewCell::layoutSubviews()
{
    UIBaseModalTableViewCell::layoutSubviews();
    if (!textField())
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    // Without a caption the field takes the whole width less a gap at each end.
    QRectF field(kFieldGap, 2, w - 2 * kFieldGap, h - 2);
    if (!textLabel()->text().isEmpty()) {
        const double captionWidth = textLabel()->textWidth();
        // With the label at x 10 and a caption 60 wide in a 320 wide view, the field starts at 75
        // and is 320 - 60 - 15 = 245 wide.
        field = QRectF(textLabel()->frame().x() + captionWidth + kFieldGap, 2,
                       w - captionWidth - 3 * kFieldGap, h - 2);
    }
    // A long caption in a narrow row would make the width negative, so the field shrinks to
    // nothing instead.
    field.setWidth(std::max(0.0, field.width()));
    field.setHeight(std::max(0.0, field.height()));
    textField()->setFrame(field);
    // The label keeps the frame the base gave it, so the field is raised to lie on top where the
    // two overlap.
    textField()->raise();
}

} // namespace dorvask
