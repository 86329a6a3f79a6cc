#pragma once

#include "ui/kit/UIBaseModalTableViewCell.h"

#include <QPointer>

namespace dorvask {

class TextView;
class UICustomButton;

// The modal twin of the multi-line note row, with the same views, layout and height rules;
// unlike its twin, selecting the row does not start editing.
class UIModalMultilineTextEditTableViewCell : public UIBaseModalTableViewCell
{
    Q_OBJECT

public:
    explicit UIModalMultilineTextEditTableViewCell(const QString& reuseIdentifier = {},
                                                   QWidget* parent = nullptr);
    ~UIModalMultilineTextEditTableViewCell() override;

    [[nodiscard]] TextView* textField() const;
    [[nodiscard]] UICustomButton* clearButton() const;
    void setClearButtonHidden(bool hidden);

    // The caption: the label holds "caption:", the text view shows it as placeholder.
    void setText(const QString& caption);
    [[nodiscard]] QString text() const;

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool textFieldShouldReturn();

    // As the twin's: 23 points a line plus 4; the row at least 45.
    [[nodiscard]] int textHeight() const;
    [[nodiscard]] int cellHeight() const;

protected:
    void layoutSubviews() override;

private:
    TextView* m_textField = nullptr;
    QPointer<UICustomButton> m_clearButton;
};

} // namespace dorvask
