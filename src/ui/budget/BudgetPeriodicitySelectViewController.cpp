/*
 * Edits a Periodicity through a count list and a unit list and writes the choice back into the
 * same object. The unit is followed in m_periodicityType as its row changes, while the count is
 * read from its list when saveButtonClick() runs. That method is called directly or on the adopted
 * popover's dismissal, and it announces the result through itemSelected.
 */
#include "ui/budget/BudgetPeriodicitySelectViewController.h"

#include "foundation/Strings.h"
#include "model/Periodicity.h"
#include "ui/kit/UIPopover.h"

#include <QHBoxLayout>
#include <QListWidget>

namespace dorvask {

// A null rule is replaced by a new one, so m_item is always set; the caller then reaches the new
// rule through item().
BudgetPeriodicitySelectViewController::BudgetPeriodicitySelectViewController(
    std::shared_ptr<Periodicity> periodicity, QWidget* parent)
    : UIBaseViewController(parent)
    , m_item(periodicity ? std::move(periodicity) : std::make_shared<Periodicity>())
{
    setObjectName(QStringLiteral("BudgetPeriodicitySelectViewController"));
    setControllerType(kControllerTypePopoverContent);
    setTitleText(Strings::text("PeriodicityTitle"));
    m_periodicityType = m_item->periodicityType();
    setContentSizeForViewInPopover(QSize(kWidth, kHeight));
    resize(kWidth, kHeight);
}

BudgetPeriodicitySelectViewController::~BudgetPeriodicitySelectViewController() = default;

std::shared_ptr<Periodicity> BudgetPeriodicitySelectViewController::item() const
{
    return m_item;
}

qint32 BudgetPeriodicitySelectViewController::periodicityType() const
{
    return m_periodicityType;
}

QListWidget* BudgetPeriodicitySelectViewController::countPicker() const
{
    return m_countPicker;
}

QListWidget* BudgetPeriodicitySelectViewController::unitPicker() const
{
    return m_unitPicker;
}

// Adopt a given popover once: each call adds another connection, and so another save per
// dismissal.
void BudgetPeriodicitySelectViewController::adoptPopover(UIPopover* popover)
{
    m_popover = popover;
    setPopoverController(popover);
    if (popover)
        connect(popover, &UIPopover::popoverDidDismiss, this,
                &BudgetPeriodicitySelectViewController::popoverControllerDidDismissPopover);
}

QSize BudgetPeriodicitySelectViewController::contentSizeForViewInPopoverView() const
{
    return {kWidth, kHeight};
}

void BudgetPeriodicitySelectViewController::loadView()
{
    UIBaseViewController::loadView();
    auto* wheels = new QWidget(this);
    wheels->setGeometry(0, 0, kWidth, kHeight);
    auto* layout = new QHBoxLayout(wheels);
    layout->setContentsMargins(0, 0, 0, 0);
    m_countPicker = new QListWidget(wheels);
    m_countPicker->setObjectName(QStringLiteral("countPicker"));
    m_countPicker->setFixedWidth(kCountComponentWidth);
    for (int row = 0; row < kMaxCount; ++row)
        m_countPicker->addItem(QString::number(row + 1));
    m_unitPicker = new QListWidget(wheels);
    m_unitPicker->setObjectName(QStringLiteral("unitPicker"));
    m_unitPicker->setFixedWidth(kUnitComponentWidth);
    // The order must match kUnitTypes, because rows are translated by position: row 0 stores 2,
    // row 1 stores 4 and row 2 stores 5.
    for (const char* key : {"PeriodicityItem_3", "PeriodicityItem_4", "PeriodicityItem_5"})
        m_unitPicker->addItem(Strings::text(key));
    layout->addWidget(m_countPicker);
    layout->addWidget(m_unitPicker);
    layout->addStretch();

    // Preselection comes before the connection below, so it does not write m_periodicityType. A
    // type outside kUnitTypes selects no row and is kept until a row change arrives.
    for (int row = 0; row < 3; ++row) {
        if (kUnitTypes[row] == m_item->periodicityType())
            m_unitPicker->setCurrentRow(row);
    }
    const qint32 count = m_item->count();
    // A count of 12 selects row 11; a count outside the range, such as 0 or 40, falls back to the
    // first row.
    m_countPicker->setCurrentRow(count >= 1 && count <= kMaxCount ? count - 1 : 0);
    connect(m_unitPicker, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < 3)
            m_periodicityType = kUnitTypes[row];
    });
    wheels->show();
}

void BudgetPeriodicitySelectViewController::saveButtonClick()
{
    const int countRow = m_countPicker ? m_countPicker->currentRow() : 0;
    // Without a loaded view, or with no current row (-1), the count comes out as 1.
    const qint32 count = std::max(1, countRow + 1);
    m_item->setPeriodicityType(m_periodicityType);
    m_item->setCount(count);
    m_item->setIsCustom(count > 1);
    emit itemSelected(this, QVariant());
    // The guarded pointer turns null if the popover is deleted, even by a receiver of
    // itemSelected, and the visibility test skips one that is already closed.
    if (m_popover && m_popover->isPopoverVisible())
        m_popover->dismiss(true);
}

void BudgetPeriodicitySelectViewController::popoverControllerDidDismissPopover()
{
    saveButtonClick();
}

} // namespace dorvask
