#include "ui/transactions/TodayButtonView.h"

#include <QAbstractButton>
#include <QPushButton>

namespace dorvask {

// STUB: the panel comes with the bill minder.
struct TodayButtonView::Private
{
    QPointer<QAbstractButton> buttons[4];
    int selectedIndex = -1;
    int orientation = 1;
};

TodayButtonView::TodayButtonView(const QRect& frame, int orientation, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    setGeometry(frame);
    d->orientation = orientation;
    for (auto& button : d->buttons)
        button = new QPushButton(this);
}

TodayButtonView::~TodayButtonView() = default;

QAbstractButton* TodayButtonView::overdueButton() const
{
    return d->buttons[0];
}

QAbstractButton* TodayButtonView::duesoonButton() const
{
    return d->buttons[1];
}

QAbstractButton* TodayButtonView::paidButton() const
{
    return d->buttons[2];
}

QAbstractButton* TodayButtonView::todayButton() const
{
    return d->buttons[3];
}

int TodayButtonView::selectedIndex() const
{
    return d->selectedIndex;
}

void TodayButtonView::setSelectedIndex(int index)
{
    d->selectedIndex = index == d->selectedIndex || index < 0 || index > 2 ? -1 : index;
}

void TodayButtonView::setOverdueIncomeCount(int, double, int, double) {}
void TodayButtonView::setDueSoonIncomeCount(int, double, int, double) {}
void TodayButtonView::setPaidIncomeCount(int, double, int, double) {}

void TodayButtonView::didRotateFromInterfaceOrientation(int orientation)
{
    d->orientation = orientation;
}

int TodayButtonView::interfaceOrientation() const
{
    return d->orientation;
}

void TodayButtonView::setLocalizedText() {}

QString TodayButtonView::titleText(int) const
{
    return {};
}

QString TodayButtonView::detailText(int) const
{
    return {};
}

QString TodayButtonView::buttonImageName(int) const
{
    return {};
}

QString TodayButtonView::imageNameForButtonType(int, bool, bool)
{
    return {};
}

} // namespace dorvask
