#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

class UITextField;

// A caption on the left ("Name:") and a text field filling the rest of the row. The cell is the
// field's delegate: subclasses vet keystrokes and react to the start and end of editing by
// overriding the textField… hooks.
class UITextEditTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit UITextEditTableViewCell(const QString& reuseIdentifier = {},
                                     QWidget* parent = nullptr);
    UITextEditTableViewCell(CellStyle style, const QString& reuseIdentifier,
                            QWidget* parent = nullptr);
    ~UITextEditTableViewCell() override;

    [[nodiscard]] UITextField* textField() const;

    // The caption: the label shows it with a colon, the empty field shows it as placeholder.
    void setTextString(const QString& caption);
    // The caption again: the label's text without its colon; empty for an empty label.
    [[nodiscard]] QString textString() const;

    void setSelected(bool selected, bool animated = false) override;

    // Gives the keyboard up; answers what the field answers.
    virtual bool resignFirstResponder();

protected:
    void layoutSubviews() override;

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
    void commonInit();

    UITextField* m_textField = nullptr;
};

} // namespace dorvask
