#pragma once

class QFont;
class QString;

namespace dorvask {

class UIBaseTableViewCell;
class UITextField;

// The text field of a caption-and-field row, plain or modal, and the hooks through which the row
// vets keystrokes and follows the start and end of editing. The row is the field's delegate:
// subclasses override the textField… hooks.
class TextFieldRow
{
public:
    TextFieldRow(const TextFieldRow&) = delete;
    TextFieldRow& operator=(const TextFieldRow&) = delete;
    virtual ~TextFieldRow();

    [[nodiscard]] UITextField* textField() const;

    // Gives the keyboard up; answers what the field answers.
    virtual bool resignFirstResponder();

protected:
    TextFieldRow() = default;

    // Makes the field in the row's content view and routes its editing to the hooks.
    void makeTextField(UIBaseTableViewCell* row, const QFont& font);

    // The field's delegate hooks.
    virtual bool textFieldShouldReturn();
    // Answers whether the field should empty itself after this.
    virtual bool textFieldShouldClear();
    virtual void textFieldDidBeginEditing();
    virtual void textFieldDidEndEditing();
    // `currentText` is the field's text before the change.
    virtual bool textFieldShouldChangeCharacters(int location, int length,
                                                 const QString& replacement,
                                                 const QString& currentText);

private:
    UITextField* m_textField = nullptr;
};

} // namespace dorvask
