/*
 * Arranges a table row with caption, icon and value running from the left and a clear button,
 * check box and spinner at the right. The setters change a text, image or hidden state and then
 * ask for a layout; layoutSubviews() works out the positions from whatever exists and is hidden at
 * that moment. Pointers may be null, because the optional controls are made by their accessors and
 * the caption, icon and value by one constructor only, so code touching them checks first.
 */
#include "ui/kit/ItemTableViewCell.h"

#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kTitleX = 10;
constexpr double kTextY = 5;
constexpr double kTextHeight = 30;
// Room between the caption's text, the icon and the value.
constexpr double kGap = 3;
constexpr double kIconY = 3;
constexpr double kIconSide = 34;
// How far a visible icon pushes the value to the right.
constexpr double kIconRoom = kIconSide + kGap;
constexpr double kCheckSide = 37;
// Measured from the right end to the box's left edge, not its right one: in a view 300 wide the
// box starts at 266.
constexpr double kCheckRightInset = 34;
constexpr double kSpinnerGap = 5;

} // namespace

// The icon and the value get no frame here; they depend on the layout pass requested at the end.
ItemTableViewCell::ItemTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    setAccessoryType(AccessoryType::DisclosureIndicator);
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setShowBackground(false);
    m_imageButton->setUserInteractionEnabled(false);
    m_imageButton->hide();

    m_title = new UILabel(contentView());
    // Only the left edge of this frame lasts: layoutSubviews() reads it back and replaces the
    // width of 80 with the measured text width.
    m_title->setFrame(QRectF(kTitleX, kTextY, 80, kTextHeight));
    m_title->setBackgroundColor(Qt::transparent);
    m_title->setFont(UIConfiguration::boldSystemFontOfSize(17));
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_name = new UILabel(contentView());
    m_name->setBackgroundColor(Qt::transparent);
    m_name->setFont(UIConfiguration::boldSystemFontOfSize(15));
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTextColors();
    setNeedsLayout();
}

// Leaves the row's own icon and labels null, which makes setTitle() and setText() return without
// doing anything.
ItemTableViewCell::ItemTableViewCell(CellStyle style, const QString& reuseIdentifier,
                                     QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
{}

ItemTableViewCell::~ItemTableViewCell() = default;

UIImageButton* ItemTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* ItemTableViewCell::title() const
{
    return m_title;
}

UILabel* ItemTableViewCell::name() const
{
    return m_name;
}

UICustomButton* ItemTableViewCell::clearButton()
{
    if (!m_clearButton) {
        m_clearButton = new UICustomButton(QRectF(), 0, contentView());
        // A child added to a parent that is already on screen stays invisible until it is shown
        // explicitly.
        m_clearButton->show();
        // Connected once, at creation, so repeated calls add no second connection and this slot
        // runs before those that owners connect to the returned button.
        connect(m_clearButton, &QAbstractButton::clicked, this,
                &ItemTableViewCell::clearButtonClick);
        setNeedsLayout();
    }
    return m_clearButton;
}

UICheckButton* ItemTableViewCell::checkButton()
{
    if (!m_checkButton) {
        m_checkButton = new UICheckButton(QRectF(), contentView());
        m_checkButton->show();
        setNeedsLayout();
    }
    return m_checkButton;
}

UIActivityIndicatorView* ItemTableViewCell::activityIndicator()
{
    if (!m_activityIndicator) {
        m_activityIndicator =
            new UIActivityIndicatorView(UIActivityIndicatorView::Style::Gray, contentView());
        m_activityIndicator->hide();
        setNeedsLayout();
    }
    return m_activityIndicator;
}

void ItemTableViewCell::setTitle(const QString& title)
{
    if (!m_title)
        return;
    // The colon is added unconditionally, so an empty title still shows a lone ":".
    m_title->setText(QStringLiteral("%1:").arg(title));
    setNeedsLayout();
}

void ItemTableViewCell::setText(const QString& text, const QPixmap& image)
{
    // The value label and the icon are made in the same constructor, so this one check covers
    // both.
    if (!m_name)
        return;
    m_name->setText(text);
    m_imageButton->setImage(image);
    // The hidden state also steers layoutSubviews(), which reserves room for the icon only while
    // it is not hidden.
    m_imageButton->setHidden(image.isNull());
    setNeedsLayout();
}

void ItemTableViewCell::setClearButtonHidden(bool hidden)
{
    clearButton()->setHidden(hidden);
    setNeedsLayout();
}

void ItemTableViewCell::setCheckButtonHidden(bool hidden)
{
    checkButton()->setHidden(hidden);
    setNeedsLayout();
}

// Requests a layout and nothing more; the value stays on display until the owner, answering the
// click, calls setText().
void ItemTableViewCell::clearButtonClick()
{
    setNeedsLayout();
}

void ItemTableViewCell::setSelected(bool selected, bool animated)
{
    // The base goes first so that the row's own colours are the last ones applied.
    UIBaseTableViewCell::setSelected(selected, animated);
    applyTextColors();
}

void ItemTableViewCell::applyTextColors()
{
    // Caption and value keep their colours while the row is lit, unlike the base's labels.
    if (m_title) {
        m_title->setTextColor(UIConfiguration::modalDarkBraunColor());
        m_title->setHighlightedTextColor(UIConfiguration::modalDarkBraunColor());
    }
    if (m_name) {
        m_name->setTextColor(UIConfiguration::modalDarkColor());
        m_name->setHighlightedTextColor(UIConfiguration::modalDarkColor());
    }
}

void ItemTableViewCell::layoutSubviews()
{
    // The base lays out first, so the frames set below have the last word.
    UIBaseTableViewCell::layoutSubviews();
    const double w = contentView()->width();
    const double h = contentView()->height();

    if (m_title) {
        // The gap counts twice, once inside the caption's frame and once after it. For a text 70
        // wide at x 10 the frame is 73 wide and the icon starts at 86; the value starts at 123
        // with an icon, or at 86 without one.
        const double titleWidth = (m_title->text().isEmpty() ? 0 : m_title->textWidth()) + kGap;
        const double titleX = m_title->frame().x();
        m_title->setFrame(QRectF(titleX, kTextY, titleWidth, kTextHeight));
        const double afterTitle = titleX + titleWidth + kGap;
        m_imageButton->setFrame(QRectF(afterTitle, kIconY, kIconSide, kIconSide));
        const double nameX = afterTitle + (m_imageButton->isHidden() ? 0 : kIconRoom);
        // A caption that uses up the width leaves the value zero wide instead of negative.
        m_name->setFrame(QRectF(nameX, kTextY, std::max(0.0, w - nameX), kTextHeight));
    }
    if (m_clearButton)
        m_clearButton->setGeometry(QRectF(w - h, 0, h, h).toRect());
    // The spinner sits left of where the check box goes, whether or not the box was asked for,
    // so a row with a spinner alone still shows it at the right end.
    const QRectF checkFrame(w - kCheckRightInset, std::round((h - kCheckSide) / 2), kCheckSide,
                            kCheckSide);
    if (m_checkButton)
        m_checkButton->setFrame(checkFrame);
    // The spinner keeps its own size and is only moved. In a 300 by 44 view the box would be at
    // 266, 4, so a spinner 20 square lands at 241, 12.5, centred on the box's height.
    if (m_activityIndicator) {
        const QSizeF size = m_activityIndicator->size();
        m_activityIndicator->setFrame(QRectF(checkFrame.x() - size.width() - kSpinnerGap,
                                             checkFrame.center().y() - size.height() / 2,
                                             size.width(), size.height()));
    }
}

} // namespace dorvask
