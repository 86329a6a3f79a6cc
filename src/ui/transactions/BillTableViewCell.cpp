/*
 * Builds a bill row by putting a state fill and a plate behind the transaction row's own views and
 * adding an account line and a check. setItem() turns the transaction's class and date into a
 * section type, which picks the fill and goes to the check, while layoutSubviews() places the
 * views. The two call each other: a layout pass ends by sending the item again, and setItem()
 * starts a pass when the icon's or the check's presence has changed. m_layingOut and m_laidOutKey,
 * which both use, stop that from going round in circles.
 */
#include "ui/transactions/BillTableViewCell.h"

#include "foundation/Clock.h"
#include "foundation/StringHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/BillMainderCheckButton.h"

#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// An unknown type gives an empty name, which setSectionType() takes as "keep the present fill".
QString fillImageNameForSectionType(int sectionType)
{
    switch (sectionType) {
    case BillMainderCheckButton::kSectionRegistered:
        return QStringLiteral("cellFillPaid.png");
    case BillMainderCheckButton::kSectionPlanned:
        return QStringLiteral("cellFillPlan.png");
    case BillMainderCheckButton::kSectionOverdue:
        return QStringLiteral("cellFillOverdue.png");
    default:
        return {};
    }
}

} // namespace

BillTableViewCell::BillTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TransactionTableViewCell(reuseIdentifier, parent)
{
    m_hazeImageView = new UIImageView(contentView());
    m_hazeImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backgroundItemImageView = new UIImageView(contentView());
    m_backgroundItemImageView->setImageName(QStringLiteral("IPad_budzhet_cell.png"), 10, 10);
    m_backgroundItemImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_registerCheckButton = new BillMainderCheckButton(contentView());
    m_cashFlowImage = new UIImageButton(QRectF(), contentView());
    m_cashFlowImage->setShowBackground(false);
    m_cashFlowImage->setUserInteractionEnabled(false);
    m_cashFlowLabel = new UILabel(contentView());
    m_cashFlowLabel->setBackgroundColor(Qt::transparent);
    m_cashFlowLabel->setFont(
        UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));
    m_cashFlowLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessoryButtonShow(false);
    // Back to front: fill, plate, then the row's icon, texts, check and account line.
    m_backgroundItemImageView->lower();
    // Lowered last, so it ends up beneath the plate that was just sent to the bottom; with the two
    // calls swapped the fill would cover the plate.
    m_hazeImageView->lower();
}

BillTableViewCell::~BillTableViewCell() = default;

// Without a transaction the check is hidden and the account's picture and text are emptied, but
// the fill keeps its last state.
void BillTableViewCell::setItem(const QVariant& item)
{
    TransactionTableViewCell::setItem(item);
    const std::shared_ptr<Transaction> t = transaction();
    const std::shared_ptr<TransactionLogic> logic =
        t ? openProfileLogic<TransactionLogic, Transaction>() : nullptr;

    // The check needs the profile's logic to decide whether it shows, so it is hidden when there
    // is none.
    m_registerCheckButton->setHidden(!(logic && logic->showRegisteredButton(t)));
    m_registerCheckButton->setItem(t);

    const std::shared_ptr<Balance> account = t ? t->cashFlow() : nullptr;
    m_cashFlowImage->setImage(account ? QPixmap::fromImage(account->image()) : QPixmap());
    // The text is made for the label's present font and width, so it has to be made again after
    // the label is resized; layoutSubviews() does that by sending the item at its end.
    m_cashFlowLabel->setText(account ? stringhelpers::stringWithDescription(
                                           account->name(), account->description(),
                                           m_cashFlowLabel->font(), m_cashFlowLabel->width())
                                     : QString());
    if (!t)
        return;
    setSectionType(sectionTypeForTransaction(*t));
    if (logic && m_recalculateOverdueTransactionsIfNeed)
        logic->recalculateOverdueTransactionsIfNeed(t);

    // The icon's and the check's room depend on what this item shows; when that differs from
    // what the last layout pass saw, lay out again so the row never keeps a stale square.
    if (!m_layingOut && layoutKey() != m_laidOutKey)
        layoutSubviews();
}

void BillTableViewCell::setSectionType(int sectionType)
{
    const QString fill = fillImageNameForSectionType(sectionType);
    if (!fill.isEmpty()) {
        m_fillImageName = fill;
        m_hazeImageView->setImageName(fill);
    }
    m_registerCheckButton->setSectionType(sectionType);
}

QString BillTableViewCell::fillImageName() const
{
    return m_fillImageName;
}

// The comparison is strict, so a planned bill dated exactly now is not yet overdue. The answer
// holds for the moment of the call: a row already on screen changes state only when its item is
// set again.
int BillTableViewCell::sectionTypeForTransaction(const Transaction& transaction)
{
    switch (transaction.transactionClassType()) {
    case Transaction::Planned:
        return transaction.date() < Clock::now() ? BillMainderCheckButton::kSectionOverdue
                                                 : BillMainderCheckButton::kSectionPlanned;
    case Transaction::Automatic:
        // The program pays an automatic bill itself, so one whose date has passed is still
        // only waiting for that, never overdue.
        return BillMainderCheckButton::kSectionPlanned;
    default:
        return BillMainderCheckButton::kSectionRegistered;
    }
}

BillMainderCheckButton* BillTableViewCell::registerCheckButton() const
{
    return m_registerCheckButton;
}

bool BillTableViewCell::recalculateOverdueTransactionsIfNeed() const
{
    return m_recalculateOverdueTransactionsIfNeed;
}

// Read only in setItem(), so a change counts from the next item shown or the next layout pass.
void BillTableViewCell::setRecalculateOverdueTransactionsIfNeed(bool recalculate)
{
    m_recalculateOverdueTransactionsIfNeed = recalculate;
}

UIImageButton* BillTableViewCell::cashFlowImage() const
{
    return m_cashFlowImage;
}

UILabel* BillTableViewCell::cashFlowLabel() const
{
    return m_cashFlowLabel;
}

UIImageView* BillTableViewCell::backgroundItemImageView() const
{
    return m_backgroundItemImageView;
}

UIImageView* BillTableViewCell::hazeImageView() const
{
    return m_hazeImageView;
}

int BillTableViewCell::layoutKey() const
{
    // Bit 1 stands for the icon's picture and bit 2 for the check, so both together give 3. The
    // result is 0 to 3 and never equals the initial -1 of m_laidOutKey. isHidden() is used because
    // isVisible() would also be false while a parent is not shown.
    return (imageButton()->image().isNull() ? 0 : 1) | (m_registerCheckButton->isHidden() ? 0 : 2);
}

void BillTableViewCell::layoutSubviews()
{
    // Every view of the plain row is placed again below, so only the base cell's own layout
    // (backgrounds, content view, accessory) is needed first.
    UIBaseTableViewCell::layoutSubviews();
    m_layingOut = true;
    // Recorded before the item is sent again, so it describes what this pass was laid out for. If
    // that last setItem() alters the key, the next one outside a pass sees the difference.
    m_laidOutKey = layoutKey();

    const QRectF r = textArea();
    const QRectF content = contentView()->geometry();
    const QRectF background = backgroundView() ? backgroundView()->frame() : QRectF(rect());
    m_hazeImageView->setFrame(QRectF(0, 0, background.width(), background.height()));

    // Starts 6 down and ends at the content's bottom: a content height of 67 gives a plate 61
    // high.
    QRectF plate(6, 6, r.width(), std::max(0.0, content.height() - 6));
    if (UIThemeButton* accessory = accessoryButton()) {
        plate.setWidth(plate.width() + 20);
        accessory->setFrame(
            QRectF(r.width() < 320 ? -10 : -35, 0, kAccessoryButtonWidth, height()));
    }
    m_backgroundItemImageView->setFrame(plate);

    const bool hasImage = !imageButton()->image().isNull();
    // Centres a block 62 high in the plate, 2 lower than the middle. For a plate 61 high, (61 -
    // 62) / 2 is -0.5, which rounds away from zero to -1, so y0 is 6 + 2 - 1 = 7.
    const double y0 = plate.y() + 2 + std::round((plate.height() - 62) / 2);
    // Without a picture the icon keeps its x but has no size, so the texts, placed from its right
    // edge, move left into its room.
    const QRectF icon = hasImage ? QRectF(r.x() + 1, y0 + 2, 60, 54) : QRectF(r.x() + 1, y0, 0, 0);
    imageButton()->setFrame(icon);

    // The check sits inside the plate's right end, and the texts stop short of it.
    const double side = m_registerCheckButton->isHidden() ? 0 : plate.height();
    const QRectF check(std::round(plate.right() - side - 3), std::round(plate.top()), side, side);
    const double x = icon.right() + 5;
    // With a text area 300 wide at x 0, a picture, no accessory and a plate 61 high, x is 66 and
    // the width 300 - 65 - 6 = 229. A shown check starts at 306 - 61 - 3 = 242, which cuts the
    // width to 242 - 4 - 66 = 172.
    double width = std::max(0.0, r.width() - (hasImage ? icon.width() + 5 : 0) - 6);
    if (side > 0)
        width = std::max(0.0, std::min(width, check.left() - 4 - x));
    const QRectF title(x, 7, width, 20);
    titleLabel()->setFrame(title);
    sumLabel()->setFrame(QRectF(x, title.bottom(), width, 20));
    otherLabel()->setFrame(QRectF(x, title.bottom() + 20, width, 15));

    // Rows taller than the bill minder's have room for the account line.
    const bool accountLine = r.height() > kRowHeight;
    const QPointF accountOrigin(title.x(), icon.y() + title.height());
    if (accountLine) {
        const QRectF accountIcon(accountOrigin, QSizeF(30, 20));
        m_cashFlowImage->setFrame(accountIcon);
        // An account without a picture lets its name start where the icon would have been.
        const double labelX =
            accountIcon.x() + (m_cashFlowImage->image().isNull() ? 0 : accountIcon.width());
        m_cashFlowLabel->setFrame(
            QRectF(labelX, accountIcon.y(), std::max(0.0, r.right() - labelX), 20));
    } else {
        m_cashFlowImage->setFrame(QRectF(accountOrigin, QSizeF()));
        m_cashFlowLabel->setFrame(QRectF(accountOrigin, QSizeF()));
    }
    // Without its line the account shows nowhere rather than as a label of no width.
    m_cashFlowImage->setVisible(accountLine);
    m_cashFlowLabel->setVisible(accountLine);

    m_registerCheckButton->setGeometry(check.toRect());

    // Shows the item again now that the views have their new sizes, since the account text depends
    // on its label's width. m_layingOut must still be set here, or setItem() could start another
    // pass from inside this one.
    setItem(item());
    m_layingOut = false;
}

} // namespace dorvask
