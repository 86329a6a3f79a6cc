/*
 * Offers a text view for notes beside a strip kept for a clear button. The caption lives in the
 * base's label, which layout shrinks to nothing, so the user sees it only as the text view's
 * placeholder. The label still matters: text() reads the caption back from it, and its text width
 * goes into the height. Measuring is handed to UIMultiLineTextEditCell, which keeps both kinds of
 * row to one rule.
 */
#include "ui/kit/UIModalMultilineTextEditTableViewCell.h"

#include "ui/kit/TextView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIMultiLineTextEditCell.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

UIModalMultilineTextEditTableViewCell::UIModalMultilineTextEditTableViewCell(
    const QString& reuseIdentifier, QWidget* parent)
    : UIBaseModalTableViewCell(reuseIdentifier, parent)
{
    m_textField = new TextView(QRectF(), contentView());
    m_textField->setFont(UIConfiguration::systemFontOfSize(15));
    setSelectionStyle(SelectionStyle::None);
    m_clearButton = new UICustomButton(QRectF(), 0, contentView());
    m_clearButton->hide();
    setNeedsLayout();
}

UIModalMultilineTextEditTableViewCell::~UIModalMultilineTextEditTableViewCell() = default;

TextView* UIModalMultilineTextEditTableViewCell::textField() const
{
    return m_textField;
}

UICustomButton* UIModalMultilineTextEditTableViewCell::clearButton() const
{
    return m_clearButton;
}

void UIModalMultilineTextEditTableViewCell::setClearButtonHidden(bool hidden)
{
    // The QPointer turns null by itself if the button is destroyed, hence the test here and in
    // layoutSubviews(). No new layout is needed, because the text view leaves the button's strip
    // free even while it is hidden.
    if (m_clearButton)
        m_clearButton->setHidden(hidden);
}

void UIModalMultilineTextEditTableViewCell::setText(const QString& caption)
{
    // An empty caption leaves the label empty, without a lone colon.
    textLabel()->setText(caption.isEmpty() ? QString() : QStringLiteral("%1:").arg(caption));
    m_textField->setPlaceholder(caption);
    setNeedsLayout();
}

QString UIModalMultilineTextEditTableViewCell::text() const
{
    const QString label = textLabel()->text();
    // Cuts the colon that setText() added: "Note:" gives "Note".
    return label.isEmpty() ? QString() : label.left(label.size() - 1);
}

bool UIModalMultilineTextEditTableViewCell::becomeFirstResponder()
{
    return m_textField->becomeFirstResponder();
}

bool UIModalMultilineTextEditTableViewCell::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
}

bool UIModalMultilineTextEditTableViewCell::textFieldShouldReturn()
{
    m_textField->resignFirstResponder();
    return true;
}

int UIModalMultilineTextEditTableViewCell::textHeight() const
{
    // Measured from the current width of the content view, so the result is out of date once that
    // width changes and has to be asked for again.
    return UIMultiLineTextEditCell::textHeightFor(m_textField->text(), m_textField->font(),
                                                  textLabel()->textWidth(), contentView()->width());
}

int UIModalMultilineTextEditTableViewCell::cellHeight() const
{
    return UIMultiLineTextEditCell::cellHeightFor(textHeight());
}

void UIModalMultilineTextEditTableViewCell::layoutSubviews()
{
    UIBaseModalTableViewCell::layoutSubviews();
    if (!m_textField)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    // Read before the label's frame is emptied, since this height from the base layout sizes the
    // text view below.
    const double labelHeight = textLabel()->frame().height();
    textLabel()->setFrame(QRectF());
    // In a 320 wide view the text ends at 5 + 280 = 285 and the button starts at 290.
    m_textField->setFrame(
        QRectF(5, 2, std::max(0.0, w - 40), std::max(0.0, std::floor(labelHeight - 2))));
    m_textField->raise();
    if (m_clearButton)
        m_clearButton->setGeometry(QRectF(w - 30, (h - 30) / 2, 30, 30).toRect());
}

} // namespace dorvask
