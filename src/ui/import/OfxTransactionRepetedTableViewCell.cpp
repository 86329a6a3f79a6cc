/*
 * Fills and lays out a row for the transaction tied to a statement line. A new item sets the
 * picture, amount and date at once, while the title waits for the layout pass, because its wording
 * depends on the width left over. The base row's text label serves as the title and its image and
 * clear buttons are reused, so only the amount and date labels are made here. With no transaction,
 * the text label carries the invitation and the other views are hidden.
 */
#include "ui/import/OfxTransactionRepetedTableViewCell.h"

#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <QFontMetricsF>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// The date of a candidate, in the other label's dark blue.
const QColor kRepetedOtherLabelColor = QColor::fromRgbF(0.196f, 0.31f, 0.522f);

QFont repetedRowFont()
{
    return UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize);
}

// A missing line and a line without a transaction both give null, so callers test one result for
// either case.
std::shared_ptr<Transaction> repetedShownTransaction(const std::shared_ptr<OfxTransaction>& line)
{
    return line ? line->transaction() : nullptr;
}

} // namespace

OfxTransactionRepetedTableViewCell::OfxTransactionRepetedTableViewCell(
    const QString& reuseIdentifier, QWidget* parent)
    : ItemTableViewCell(reuseIdentifier, parent)
{
    // The kit row's caption and value stay unused: the title, amount and date say it all.
    title()->hide();
    name()->hide();
    imageButton()->setResizeImage(true);

    textLabel()->setObjectName(QStringLiteral("titleLabel"));
    textLabel()->setWordWrap(false);

    m_sumLabel = new UILabel(contentView());
    m_sumLabel->setObjectName(QStringLiteral("sumLabel"));
    m_sumLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sumLabel->setBackgroundColor(Qt::transparent);
    m_sumLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_otherLabel = new UILabel(contentView());
    m_otherLabel->setObjectName(QStringLiteral("otherLabel"));
    m_otherLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_otherLabel->setBackgroundColor(Qt::transparent);
    m_otherLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Both labels must exist by now: applyFonts() and setItem() use them without a null check.
    applyFonts();
    UICustomButton* clear = clearButton();
    clear->setObjectName(QStringLiteral("clearButton"));
    connect(clear, &QAbstractButton::clicked, this,
            &OfxTransactionRepetedTableViewCell::clearButtonClicked);
    setItem(std::shared_ptr<OfxTransaction>());
}

OfxTransactionRepetedTableViewCell::~OfxTransactionRepetedTableViewCell() = default;

// The amount takes the title label's colours as they are at the time of the call, so this has to
// run again after the base changes them. The date has one colour for both states and stays blue in
// a highlighted row.
void OfxTransactionRepetedTableViewCell::applyFonts()
{
    const QFont font = repetedRowFont();
    textLabel()->setFont(font);
    m_sumLabel->setFont(font);
    m_otherLabel->setFont(font);
    m_sumLabel->setTextColor(textLabel()->textColor());
    m_sumLabel->setHighlightedTextColor(textLabel()->highlightedTextColor());
    m_otherLabel->setTextColor(kRepetedOtherLabelColor);
    m_otherLabel->setHighlightedTextColor(kRepetedOtherLabelColor);
}

void OfxTransactionRepetedTableViewCell::setCellStyle(int cellStyle)
{
    ItemTableViewCell::setCellStyle(cellStyle);
    // The base gives its title label the theme's larger font back.
    applyFonts();
    setNeedsLayout();
}

void OfxTransactionRepetedTableViewCell::setItem(const QVariant& item)
{
    // value() gives a null pointer for a variant that cannot be converted, which is how such an
    // item ends in the invitation.
    setItem(item.value<std::shared_ptr<OfxTransaction>>());
}

void OfxTransactionRepetedTableViewCell::setItem(const std::shared_ptr<OfxTransaction>& candidate)
{
    m_line = candidate;
    // The base is called by name: an unqualified call would reach this class's own variant
    // overload, which calls back here without end.
    ItemTableViewCell::setItem(candidate ? QVariant::fromValue(candidate) : QVariant());
    const std::shared_ptr<Transaction> t = repetedShownTransaction(candidate);
    if (!t) {
        textLabel()->setText(Strings::text("TapToSelectTitle"));
        imageButton()->setImage(QPixmap());
        imageButton()->hide();
        m_sumLabel->clear();
        m_sumLabel->hide();
        m_otherLabel->clear();
        m_otherLabel->hide();
        setClearButtonHidden(true);
        return;
    }
    imageButton()->setImage(QPixmap::fromImage(t->transactionImage()));
    imageButton()->show();
    const std::shared_ptr<Balance> account = t->cashFlow();
    m_sumLabel->setText(RoundingMethods::bankingRoundingString(
        t->sum(), account ? account->currencySymbol() : QString()));
    m_sumLabel->show();
    const auto formatters = Formatters::openProfileFormatters();
    m_otherLabel->setText(formatters ? formatters->shortDateString(t->date()) : QString());
    m_otherLabel->show();
    // The title is fitted to its room once the layout below knows it.
    setClearButtonHidden(false);
}

std::shared_ptr<OfxTransaction> OfxTransactionRepetedTableViewCell::line() const
{
    return m_line;
}

UILabel* OfxTransactionRepetedTableViewCell::titleLabel() const
{
    return textLabel();
}

UILabel* OfxTransactionRepetedTableViewCell::sumLabel() const
{
    return m_sumLabel;
}

UILabel* OfxTransactionRepetedTableViewCell::otherLabel() const
{
    return m_otherLabel;
}

QRectF OfxTransactionRepetedTableViewCell::pictureFrame() const
{
    // isHidden() is asked rather than isVisible(), so a picture that is set to show reports its
    // frame even while the row's window is not on screen.
    return imageButton()->isHidden() ? QRectF() : imageButton()->frame();
}

QRectF OfxTransactionRepetedTableViewCell::titleFrame() const
{
    return textLabel()->frame();
}

QRectF OfxTransactionRepetedTableViewCell::sumFrame() const
{
    return m_sumLabel->isHidden() ? QRectF() : m_sumLabel->frame();
}

QRectF OfxTransactionRepetedTableViewCell::otherFrame() const
{
    return m_otherLabel->isHidden() ? QRectF() : m_otherLabel->frame();
}

QRectF OfxTransactionRepetedTableViewCell::clearButtonFrame() const
{
    auto* self = const_cast<OfxTransactionRepetedTableViewCell*>(this);
    UICustomButton* clear = self->clearButton();
    return clear->isHidden() ? QRectF() : QRectF(clear->geometry());
}

bool OfxTransactionRepetedTableViewCell::isClearButtonShown() const
{
    return !const_cast<OfxTransactionRepetedTableViewCell*>(this)->clearButton()->isHidden();
}

// The transaction words its title for the label's present width and font, so the label must have
// its new frame first; layoutSubviews() calls this last for that reason. The invitation text is
// left alone.
void OfxTransactionRepetedTableViewCell::fitTitle()
{
    const std::shared_ptr<Transaction> t = repetedShownTransaction(m_line);
    if (!t)
        return;
    textLabel()->setText(t->titleStringForWidth(textLabel()->width(), textLabel()->font()));
}

void OfxTransactionRepetedTableViewCell::layoutSubviews()
{
    ItemTableViewCell::layoutSubviews();
    if (!m_sumLabel)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    const double lineY = std::round((h - kLineHeight) / 2);

    if (!repetedShownTransaction(m_line)) {
        textLabel()->setFrame(
            QRectF(kInvitationX, lineY, std::max(0.0, w - kInvitationX), kLineHeight));
        return;
    }

    imageButton()->setFrame(QRectF(0, 0, h, h));
    const QFontMetricsF metrics(m_sumLabel->font());
    // Both labels get the width of the wider text, rounded up to a whole point and limited to the
    // row's width. As both align right, the amount and the date end at the same edge.
    const double textWidth = std::ceil(std::max(metrics.horizontalAdvance(m_sumLabel->text()),
                                                metrics.horizontalAdvance(m_otherLabel->text())));
    const double labelWidth = std::min(textWidth, w);
    // The clear button's place is read here, not set, and the columns are built leftwards from it.
    // With the button at x 270 and texts 62 wide, the labels start at 270 - 7 - 62 = 201. In a row
    // 50 high the picture is a square of 50, so the title gets 201 - 50 = 151; its width stops at
    // 0 when the labels reach the picture.
    const double clearX = clearButton()->geometry().x();
    const double labelX = std::round(clearX - kClearButtonGap - labelWidth);
    m_sumLabel->setFrame(QRectF(labelX, 0, labelWidth, kLineHeight));
    m_otherLabel->setFrame(QRectF(labelX, kLineHeight, labelWidth, std::round(h / 2)));
    const double titleX = h;
    textLabel()->setFrame(QRectF(titleX, lineY, std::max(0.0, labelX - titleX), kLineHeight));
    fitTitle();
}

} // namespace dorvask
