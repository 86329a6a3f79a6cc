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
    m_textField = new UITextField(contentView());
    m_textField->setFont(UIConfiguration::systemValueFont());
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setClearButtonWhileEditing(true);
    m_textField->setTextColor(UIConfiguration::modalDarkColor());
    m_textField->setChangeFilter(
        [this](int location, int length, const QString& replacement, const QString& currentText) {
            return textFieldShouldChangeCharacters(location, length, replacement, currentText);
        });
    m_textField->setClearHandler([this] { return textFieldShouldClear(); });
    connect(m_textField, &UITextField::didBeginEditing, this,
            [this] { textFieldDidBeginEditing(); });
    connect(m_textField, &UITextField::didEndEditing, this, [this] { textFieldDidEndEditing(); });
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(); });
    setSelectionStyle(SelectionStyle::None);
    setNeedsLayout();
}

UITextField* UITextEditTableViewCell::textField() const
{
    return m_textField;
}

void UITextEditTableViewCell::setTextString(const QString& caption)
{
    // An empty caption leaves the label empty rather than showing a lone colon.
    textLabel()->setText(caption.isEmpty() ? QString() : QStringLiteral("%1:").arg(caption));
    m_textField->setPlaceholderText(caption);
    setNeedsLayout();
}

QString UITextEditTableViewCell::textString() const
{
    const QString label = textLabel()->text();
    if (label.isEmpty())
        return {};
    return label.left(label.size() - 1);
}

void UITextEditTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    m_textField->setTextColor(textLabel()->textColor());
}

bool UITextEditTableViewCell::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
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
        field = QRectF(label.x() + captionWidth, label.y(), w - captionWidth - kTextFieldInset,
                       label.height());
    }
    field.adjust(kTextFieldInset, 0, -kTextFieldInset, 0);
    // A hidden accessory leaves its room to the field.
    if (accessoryView() && accessoryView()->isHidden() && accessoryType() == AccessoryType::None &&
        accessoryButton())
        field.setWidth(field.width() + accessoryButton()->width());
    field.setWidth(std::max(0.0, field.width()));
    m_textField->setFrame(field);
    textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_textField->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_textField->raise();
}

bool UITextEditTableViewCell::textFieldShouldReturn()
{
    m_textField->resignFirstResponder();
    return true;
}

bool UITextEditTableViewCell::textFieldShouldClear()
{
    return true;
}

void UITextEditTableViewCell::textFieldDidBeginEditing() {}

void UITextEditTableViewCell::textFieldDidEndEditing() {}

bool UITextEditTableViewCell::textFieldShouldChangeCharacters(int, int, const QString&,
                                                              const QString&)
{
    return true;
}

} // namespace dorvask
