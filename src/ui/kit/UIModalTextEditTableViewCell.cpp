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
    m_textField = new UITextField(contentView());
    m_textField->setFont(UIConfiguration::systemFontOfSize(kFieldFontSize));
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setClearButtonWhileEditing(true);
    m_textField->setChangeFilter(
        [this](int location, int length, const QString& replacement, const QString& currentText) {
            return textFieldShouldChangeCharacters(location, length, replacement, currentText);
        });
    m_textField->setClearHandler([this] { return textFieldShouldClear(); });
    connect(m_textField, &UITextField::didBeginEditing, this,
            [this] { textFieldDidBeginEditing(); });
    connect(m_textField, &UITextField::didEndEditing, this, [this] { textFieldDidEndEditing(); });
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(); });
    textLabel()->setTextColor(Qt::black);
    setNeedsLayout();
}

UIModalTextEditTableViewCell::~UIModalTextEditTableViewCell() = default;

UITextField* UIModalTextEditTableViewCell::textField() const
{
    return m_textField;
}

void UIModalTextEditTableViewCell::setText(const QString& caption)
{
    textLabel()->setText(QStringLiteral("%1:").arg(caption));
    m_textField->setPlaceholderText(caption);
    setNeedsLayout();
}

QString UIModalTextEditTableViewCell::text() const
{
    const QString label = textLabel()->text();
    return label.isEmpty() ? QString() : label.left(label.size() - 1);
}

void UIModalTextEditTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseModalTableViewCell::setSelected(selected, animated);
    m_textField->setTextColor(textLabel()->textColor());
}

bool UIModalTextEditTableViewCell::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
}

void UIModalTextEditTableViewCell::layoutSubviews()
{
    UIBaseModalTableViewCell::layoutSubviews();
    if (!m_textField)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    QRectF field(kFieldGap, 2, w - 2 * kFieldGap, h - 2);
    if (!textLabel()->text().isEmpty()) {
        const double captionWidth = textLabel()->textWidth();
        field = QRectF(textLabel()->frame().x() + captionWidth + kFieldGap, 2,
                       w - captionWidth - 3 * kFieldGap, h - 2);
    }
    field.setWidth(std::max(0.0, field.width()));
    field.setHeight(std::max(0.0, field.height()));
    m_textField->setFrame(field);
    m_textField->raise();
}

bool UIModalTextEditTableViewCell::textFieldShouldReturn()
{
    m_textField->resignFirstResponder();
    return true;
}

bool UIModalTextEditTableViewCell::textFieldShouldClear()
{
    return true;
}

void UIModalTextEditTableViewCell::textFieldDidBeginEditing() {}

void UIModalTextEditTableViewCell::textFieldDidEndEditing() {}

bool UIModalTextEditTableViewCell::textFieldShouldChangeCharacters(int, int, const QString&,
                                                                   const QString&)
{
    return true;
}

} // namespace dorvask
