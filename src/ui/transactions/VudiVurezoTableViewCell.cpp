/*
 * Table cell for a transaction that adds a check button to the base transaction cell and passes
 * the row's data on to it. The button is created in the constructor, on the cell's content view,
 * so setItem and setSectionType have something to forward to. The remaining accessors hand out or
 * store members as they stand, without touching the layout.
 */
#include "ui/transactions/VudiVurezoTableViewCell.h"

#include "model/Transaction.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/transactions/BillMainderCheckButton.h"

namespace dorvask {

// STUB: filled with the bill rows.
VudiVurezoTableViewCell::VudiVurezoTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TransactionTableViewCell(reuseIdentifier, parent)
{
    m_registerCheckButton = new BillMainderCheckButton(contentView());
}

VudiVurezoTableViewCell::~VudiVurezoTableViewCell() = default;

void VudiVurezoTableViewCell::setItem(const QVariant& item)
{
    // The base class takes the item first, so that transaction() below answers for the new row and
    // not for the one the cell showed before.
    TransactionTableViewCell::setItem(item);
    if (m_registerCheckButton)
        m_registerCheckButton->setItem(transaction());
}

void VudiVurezoTableViewCell::setSectionType(int sectionType)
{
    // The section type goes to the button alone; the cell keeps no copy and the base class is not
    // called.
    if (m_registerCheckButton)
        m_registerCheckButton->setSectionType(sectionType);
}

QString VudiVurezoTableViewCell::fillImageName() const
{
    return m_fillImageName;
}

int VudiVurezoTableViewCell::sectionTypeForTransaction(const Transaction& /*transaction*/)
{
    return 0;
}

BillMainderCheckButton* VudiVurezoTableViewCell::registerCheckButton() const
{
    return m_registerCheckButton;
}

bool VudiVurezoTableViewCell::recalculateOverdueTransactionsIfNeed() const
{
    return m_recalculateOverdueTransactionsIfNeed;
}

void VudiVurezoTableViewCell::setRecalculateOverdueTransactionsIfNeed(bool recalculate)
{
    m_recalculateOverdueTransactionsIfNeed = recalculate;
}

UIImageButton* VudiVurezoTableViewCell::cashFlowImage() const
{
    return m_cashFlowImage;
}

UILabel* VudiVurezoTableViewCell::cashFlowLabel() const
{
    return m_cashFlowLabel;
}

UIImageView* VudiVurezoTableViewCell::backgroundItemImageView() const
{
    return m_backgroundItemImageView;
}

UIImageView* VudiVurezoTableViewCell::hazeImageView() const
{
    return m_hazeImageView;
}

void VudiVurezoTableViewCell::layoutSubviews()
{
    TransactionTableViewCell::layoutSubviews();
}

} // namespace dorvask
