#include "ui/transactions/BillMainderCheckButton.h"

#include "model/Transaction.h"

#include <QPaintEvent>

namespace dorvask {

// STUB: the drawing comes with the bill rows.
BillMainderCheckButton::BillMainderCheckButton(QWidget* parent)
    : QAbstractButton(parent)
{}

BillMainderCheckButton::~BillMainderCheckButton() = default;

std::shared_ptr<Transaction> BillMainderCheckButton::item() const
{
    return m_item;
}

void BillMainderCheckButton::setItem(const std::shared_ptr<Transaction>& item)
{
    m_item = item;
}

int BillMainderCheckButton::sectionType() const
{
    return m_sectionType;
}

void BillMainderCheckButton::setSectionType(int sectionType)
{
    m_sectionType = sectionType;
    m_imageName = imageNameForSectionType(sectionType);
    update();
}

QString BillMainderCheckButton::imageName() const
{
    return m_imageName;
}

QString BillMainderCheckButton::imageNameForSectionType(int /*sectionType*/)
{
    return {};
}

void BillMainderCheckButton::paintEvent(QPaintEvent* /*event*/) {}

} // namespace dorvask
