/*
 * Lays out a caption and a text field in one row. The caption is kept only as the label's text
 * with a colon added; textString takes the colon off again, and layoutSubviews uses it to decide
 * whether the field starts after the caption or fills the row. Both constructors run commonInit,
 * which makes the field before other methods reach for it.
 */
#include "ui/kit/UITextEditTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kTextFieldInset = 5;

} // namespace

UITextEditTableViewCell::UITextEditTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    commonInit();
}

UITextEditTableViewCell::UITextEditTableViewCell(CellStyle style, const QString& reuseIdentifier,
                                                 QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
{
    commonInit();
}

UITextEditTableViewCell::~UITextEditTableViewCell() = default;

void UITextEditTableViewCell::commonInit()
{
    makeTextField(this, UIConfiguration::systemValueFont());
    textField()->setTextColor(UIConfiguration::modalDarkColor());
    setSelectionStyle(SelectionStyle::None);
    setNeedsLayout();
}

void UITextEditTableViewCell::setTextString(const QString& caption)
{
    // An empty caption leaves the label empty rather than showing a lone colon.
    textLabel()->setText(caption.isEmpty() ? QString() : QStringLiteral("%1:").arg(caption));
    textField()->setPlaceholderText(caption);
    setNeedsLayout();
}

QString UITextEditTableViewCell::textString() const
{
    const QString label = textLabel()->text();
    if (label.isEmpty())
        return {};
    // Drops the last character without checking that it is a colon, so captions have to be set
    // through setTextString and not directly on the label.
    return label.left(label.size() - 1);
}

void UITextEditTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    // Runs after the base class has handled the selection, so the field takes the colour the label
    // has by then.
    textField()->setTextColor(textLabel()->textColor());
}

void UITextEditTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const double w = contentView()->width();
    const double h = contentView()->height();
    QRectF field;
    if (textString().isEmpty()) {
        field = QRectF(0, 2, w, h - 2);
    } else {
        const QRectF label = textLabel()->frame();
        const double captionWidth = textLabel()->textWidth();
        // With a label at x 10, a caption 60 wide and a content width of 300, the field starts as
        // x 70, width 235; the adjustment below makes it x 75, width 225.
        field = QRectF(label.x() + captionWidth, label.y(), w - captionWidth - kTextFieldInset,
                       label.height());
    }
    field.adjust(kTextFieldInset, 0, -kTextFieldInset, 0);
    // A hidden accessory leaves its room to the field.
    if (accessoryView() && accessoryView()->isHidden() && accessoryType() == AccessoryType::None &&
        accessoryButton())
        field.setWidth(field.width() + accessoryButton()->width());
    // A long caption in a narrow row can make the width negative; the field then collapses to
    // zero.
    field.setWidth(std::max(0.0, field.width()));
    textField()->setFrame(field);
    // Each layout sets both colours again and so replaces those from commonInit or setSelected.
    textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    textField()->setTextColor(UIConfiguration::modalDarkBraunColor());
    textField()->raise();
}

} // namespace dorvask
