#pragma once

#include "ui/kit/TextFieldRow.h"
#include "ui/kit/UIBaseModalTableViewCell.h"

namespace dorvask {

// The modal twin of the text row: a black caption ("Name:") and a text field filling the rest.
// The row is the field's delegate; subclasses vet keystrokes and react to the start and end of
// editing through the textField… hooks.
class UIModalTextEditTableViewCell : public UIBaseModalTableViewCell, public TextFieldRow
{
    Q_OBJECT

public:
    static constexpr int kFieldFontSize = 15;

    explicit UIModalTextEditTableViewCell(const QString& reuseIdentifier = {},
                                          QWidget* parent = nullptr);
    ~UIModalTextEditTableViewCell() override;

    // The caption: the label shows "caption:", the empty field shows the caption itself.
    void setText(const QString& caption);
    // The caption again: the label without its last character; empty for an empty label.
    [[nodiscard]] QString text() const;

    void setSelected(bool selected, bool animated = false) override;

protected:
    void layoutSubviews() override;
};

} // namespace dorvask
