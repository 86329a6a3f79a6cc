#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QFont>
#include <QPointer>

namespace dorvask {

class TextView;
class UICustomButton;

// A row for a free multi-line note (a transaction's or an account's description). The caption
// is shown as the text view's placeholder; the text label holds "caption:" but is laid out to
// nothing. Selecting the row starts editing, so a tap anywhere on it opens the keyboard. The
// round clear button's action is the owner's (clearButton()->clicked).
//
// textHeight() and cellHeight() tell how high the row would have to be for its text, counting
// 23 points a line.
class UIMultiLineTextEditCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr int kLineHeight = 23;
    static constexpr int kMinimumCellHeight = 45;

    explicit UIMultiLineTextEditCell(const QString& reuseIdentifier = {},
                                     QWidget* parent = nullptr);
    ~UIMultiLineTextEditCell() override;

    // Owners set and read the text through it.
    [[nodiscard]] TextView* textField() const;
    [[nodiscard]] UICustomButton* clearButton() const;
    void setClearButtonHidden(bool hidden);

    // The caption: the label holds it with a colon, the text view shows it as placeholder.
    void setTextString(const QString& caption);
    // The label's text without its colon; empty for an empty label.
    [[nodiscard]] QString textString() const;

    bool becomeFirstResponder();
    bool resignFirstResponder();
    // Ends editing; the answer is always yes.
    bool textFieldShouldReturn();

    void setSelected(bool selected, bool animated = false) override;

    // The height the text needs: 23 points for each line it wraps to, plus 4. A line is the
    // row's width less the caption's and 17 points of margins; when the caption leaves no
    // room, each paragraph with text counts as one line.
    [[nodiscard]] int textHeight() const;
    // At least 45; otherwise the text height plus 4.
    [[nodiscard]] int cellHeight() const;
    // The two rules for any row of this kind (the modal twin shares them): the text, the text
    // view's font, the caption's width and the content's width; the row height for a text height.
    [[nodiscard]] static int textHeightFor(const QString& text, const QFont& font,
                                           double captionWidth, double contentWidth);
    [[nodiscard]] static int cellHeightFor(int textHeight);

protected:
    void layoutSubviews() override;

private:
    TextView* m_textField = nullptr;
    QPointer<UICustomButton> m_clearButton;
};

} // namespace dorvask
