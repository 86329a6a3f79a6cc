/*
 * Creates a row's text field and turns its signals and callbacks into virtual calls, so a subclass
 * changes behaviour by overriding hooks. The defaults accept each change and clear, and Return
 * gives the keyboard up. makeTextField() must run before resignFirstResponder(), which uses the
 * field unchecked.
 */
#include "ui/kit/TextFieldRow.h"

#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UITextField.h"

namespace dorvask {

TextFieldRow::~TextFieldRow() = default;

UITextField* TextFieldRow::textField() const
{
    return m_textField;
}

bool TextFieldRow::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
}

void TextFieldRow::makeTextField(UIBaseTableViewCell* row, const QFont& font)
{
    m_textField = new UITextField(row->contentView());
    m_textField->setFont(font);
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setClearButtonWhileEditing(true);
    m_textField->setChangeFilter(
        [this](int location, int length, const QString& replacement, const QString& currentText) {
            return textFieldShouldChangeCharacters(location, length, replacement, currentText);
        });
    m_textField->setClearHandler([this] { return textFieldShouldClear(); });
    // The row is the context object, so these connections end with it. The lambdas capture this
    // object, which must therefore live as long as the row and field can still report.
    QObject::connect(m_textField, &UITextField::didBeginEditing, row,
                     [this] { textFieldDidBeginEditing(); });
    QObject::connect(m_textField, &UITextField::didEndEditing, row,
                     [this] { textFieldDidEndEditing(); });
    QObject::connect(m_textField, &QLineEdit::returnPressed, row,
                     [this] { textFieldShouldReturn(); });
}

bool TextFieldRow::textFieldShouldReturn()
{
    m_textField->resignFirstResponder();
    return true;
}

bool TextFieldRow::textFieldShouldClear()
{
    return true;
}

void TextFieldRow::textFieldDidBeginEditing() {}

void TextFieldRow::textFieldDidEndEditing() {}

bool TextFieldRow::textFieldShouldChangeCharacters(int, int, const QString&, const QString&)
{
    return true;
}

} // namespace dorvask
