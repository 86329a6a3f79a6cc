#pragma once

#include "ui/kit/UIBaseModalTableViewCell.h"

namespace dorvask {

class UITextField;

// The modal twin of the text row: a black caption ("Name:") and a text field filling the rest.
// The row is the field's delegate; subclasses vet keystrokes and react to the start and end of
// editing through the textField… hooks.
class UIModalTextEditTableViewCell : public UIBaseModalTableViewCell
{
    Q_OBJECT

public:
    static constexpr int kFieldFontSize = 15;

    explicit UIModalTextEditTableViewCell(const QString& reuseIdentifier = {},
                                          QWidget* parent = nullptr);
    ~UIModalTextEditTableViewCell() override;

    [[nodiscard]] UITextField* textField() const;

    // The caption: the label shows "caption:", the empty field shows the caption itself.
    void setText(const QString& caption);
    // The caption again: the label without its last character; empty for an empty label.
    [[nodiscard]] QString text() const;

    void setSelected(bool selected, bool animated = false) override;
    virtual bool resignFirstResponder();

protected:
    void layoutSubviews() override;

    virtual bool textFieldShouldReturn();
    // Answers whether the field should empty itself after this.
    virtual bool textFieldShouldClear();
    virtual void textFieldDidBeginEditing();
    virtual void textFieldDidEndEditing();
    virtual bool textFieldShouldChangeCharacters(int location, int length,
                                                 const QString& replacement,
                                                 const QString& currentText);

private:
    UITextField* m_textField = nullptr;
};

} // namespace dorvask
