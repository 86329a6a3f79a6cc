/*
 * Puts a caption and an editable note into one table row and works out how high that row must be.
 * The caption is kept in the base row's text label, which layoutSubviews() shrinks to nothing, so
 * the label serves as storage for textString() and setSelected() while the placeholder shows the
 * caption. The instance methods textHeight() and cellHeight() only gather the row's current values
 * and pass them to the static rules, which need no row at all.
 */
#include "ui/kit/UIMultiLineTextEditCell.h"

#include "ui/kit/TextView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvask {

namespace {

constexpr int kTextMargin = 4;
// The caption's own gap, the text view's insets on either side and a little slack.
constexpr double kLineWidthMargins = 17;

} // namespace

UIMultiLineTextEditCell::UIMultiLineTextEditCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(CellStyle::Default, reuseIdentifier, parent)
{
    m_textField = new TextView(QRectF(), contentView());
    m_textField->setFont(UIConfiguration::systemFontOfSize(15));
    setSelectionStyle(SelectionStyle::None);
    m_clearButton = new UICustomButton(QRectF(), 0, contentView());
    m_clearButton->hide();
    setNeedsLayout();
}

UIMultiLineTextEditCell::~UIMultiLineTextEditCell() = default;

TextView* UIMultiLineTextEditCell::textField() const
{
    return m_textField;
}

UICustomButton* UIMultiLineTextEditCell::clearButton() const
{
    return m_clearButton;
}

void UIMultiLineTextEditCell::setClearButtonHidden(bool hidden)
{
    // The QPointer turns null once the button is deleted, so a row whose button is gone ignores
    // the call.
    if (m_clearButton)
        m_clearButton->setHidden(hidden);
}

void UIMultiLineTextEditCell::setTextString(const QString& caption)
{
    // An empty caption leaves the label empty rather than holding a lone colon.
    textLabel()->setText(caption.isEmpty() ? QString() : QStringLiteral("%1:").arg(caption));
    m_textField->setPlaceholder(caption);
    setNeedsLayout();
}

QString UIMultiLineTextEditCell::textString() const
{
    const QString label = textLabel()->text();
    if (label.isEmpty())
        return {};
    // Drops the last character, which is the colon setTextString() added: "Name:" gives "Name".
    return label.left(label.size() - 1);
}

bool UIMultiLineTextEditCell::becomeFirstResponder()
{
    return m_textField->becomeFirstResponder();
}

bool UIMultiLineTextEditCell::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
}

bool UIMultiLineTextEditCell::textFieldShouldReturn()
{
    m_textField->resignFirstResponder();
    return true;
}

void UIMultiLineTextEditCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    // Read after the base call, so a colour the base sets on the label for this state reaches the
    // note too.
    m_textField->setTextColor(textLabel()->textColor());
    if (selected)
        m_textField->becomeFirstResponder();
}

int UIMultiLineTextEditCell::textHeight() const
{
    return textHeightFor(m_textField->text(), m_textField->font(), textLabel()->textWidth(),
                         contentView()->width());
}

int UIMultiLineTextEditCell::textHeightFor(const QString& text, const QFont& font,
                                           double captionWidth, double contentWidth)
{
    if (text.isEmpty())
        return kTextMargin;
    const double lineWidth = std::floor(contentWidth - captionWidth - kLineWidthMargins);
    const QFontMetricsF metrics(font);
    qint64 lines = 0;
    // A blank paragraph has no width and adds no line, so "a", an empty line and "b" count as two.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        const double width = metrics.horizontalAdvance(paragraph);
        if (width <= 0)
            continue;
        // A caption as wide as the row leaves nothing to divide by; the paragraph still shows.
        if (lineWidth <= 0) {
            ++lines;
            continue;
        }
        const double whole = std::floor(width / lineWidth);
        lines += qint64(whole) + (width > whole * lineWidth ? 1 : 0);
    }
    // Summed in 64 bits and capped on return, so a huge text cannot overflow int. Three lines give
    // 3 * 23 + 4 = 73.
    const qint64 height = lines * kLineHeight + kTextMargin;
    return int(std::min<qint64>(height, std::numeric_limits<int>::max()));
}

int UIMultiLineTextEditCell::cellHeight() const
{
    return cellHeightFor(textHeight());
}

int UIMultiLineTextEditCell::cellHeightFor(int height)
{
    // The limit is 41, where both branches meet at 45: one line (27) gives 45, two lines (50) give
    // 54.
    if (height < kMinimumCellHeight - kTextMargin)
        return kMinimumCellHeight;
    return height > std::numeric_limits<int>::max() - kTextMargin ? height : height + kTextMargin;
}

void UIMultiLineTextEditCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    // The base constructor lays out before this row has made its views.
    if (!m_textField)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    // Taken before the label's frame is emptied; read afterwards it would be 0 and the text view
    // would get no height.
    const double labelHeight = textLabel()->frame().height();
    textLabel()->setFrame(QRectF());
    // The text view ends at w - 35, which leaves 5 points before the clear button at w - 30.
    m_textField->setFrame(
        QRectF(5, 2, std::max(0.0, w - 40), std::max(0.0, std::floor(labelHeight - 2))));
    m_textField->raise();
    if (m_clearButton)
        m_clearButton->setGeometry(QRectF(w - 30, (h - 30) / 2, 30, 30).toRect());
}

} // namespace dorvask
