#pragma once

#include "ui/kit/TextFieldRow.h"
#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

// A caption on the left ("Name:") and a text field filling the rest of the row. The cell is the
// field's delegate: subclasses vet keystrokes and react to the start and end of editing by
// overriding the textField… hooks.
class UITextEditTableViewCell : public UIBaseTableViewCell, public TextFieldRow
{
    Q_OBJECT

public:
    explicit UITextEditTableViewCell(const QString& reuseIdentifier = {},
                                     QWidget* parent = nullptr);
    UITextEditTableViewCell(CellStyle style, const QString& reuseIdentifier,
                            QWidget* parent = nullptr);
    ~UITextEditTableViewCell() override;

    // The caption: the label shows it with a colon, the empty field shows it as placeholder.
    void setTextString(const QString& caption);
    // The caption again: the label's text without its colon; empty for an empty label.
    [[nodiscard]] QString textString() const;

    void setSelected(bool selected, bool animated = false) override;

protected:
    void layoutSubviews() override;

private:
    void commonInit();
};

} // namespace dorvask
