/*
 * Joins an arrow button and a BudgetItemView into the header of a foldable budget section. A click
 * on the arrow flips m_isClosed and tells the delegate. A click on the item view opens a closed
 * header and reports an accessory click after a delay, or simply toggles if there is no delegate
 * that answers such clicks. The header holds just the state and the arrow picture; it moves no
 * rows itself.
 */
#include "ui/budget/BudgetSectionHeaderView.h"

#include "model/BudgetInfo.h"
#include "ui/budget/BudgetItemView.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QTimer>

#include <cmath>

namespace dorvask {

namespace {

const QString kArrowClosed = QStringLiteral("IPad_budzhet_strelka_min.png");
const QString kArrowOpen = QStringLiteral("IPad_budzhet_strelka_max.png");

} // namespace

BudgetSectionHeaderView::BudgetSectionHeaderView(const QRectF& frame, QWidget* parent)
    : BudgetBaseSectionView(QRectF(), parent)
{
    m_itemView = new BudgetItemView(QRectF(), this);
    m_itemView->setObjectName(QStringLiteral("itemView"));
    m_itemView->setIsSection(true);
    connect(m_itemView, &BudgetItemView::clicked, this,
            &BudgetSectionHeaderView::accessoryButtonClick);

    m_toggleButtonBackground =
        new UIImageView(QStringLiteral("IPad_budzhet_fonpodstrelku.png"), this);
    m_toggleButton = new QPushButton(this);
    m_toggleButton->setObjectName(QStringLiteral("toggleButton"));
    m_toggleButton->setFlat(true);
    m_toggleButton->setFocusPolicy(Qt::NoFocus);
    m_toggleButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: "
                                                 "transparent; }"));
    // toggleButtonClick() looks this effect up to blink the arrow; without it the header still
    // toggles, only with no animation.
    m_toggleButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_toggleButton));
    connect(m_toggleButton, &QPushButton::clicked, this,
            &BudgetSectionHeaderView::toggleButtonClick);
    // Needs the button, since it sets its icon. It changes the state without telling the delegate,
    // unlike toggleButtonClick().
    setIsClosed(true);
    // The background is raised first and the button second, so the arrow lies on top of both the
    // background and the item view.
    m_toggleButtonBackground->raise();
    m_toggleButton->raise();

    m_separator = new QWidget(this);
    m_separator->setObjectName(QStringLiteral("separator"));
    m_separator->setAutoFillBackground(true);
    QPalette palette = m_separator->palette();
    palette.setColor(QPalette::Window, UIConfiguration::separatorTableColor());
    m_separator->setPalette(palette);
    // The base was built with an empty rectangle; the real frame is applied once the children
    // exist.
    setFrame(frame);
}

BudgetSectionHeaderView::~BudgetSectionHeaderView() = default;

BudgetSectionHeaderViewDelegate* BudgetSectionHeaderView::delegate() const
{
    return m_delegate.get();
}

void BudgetSectionHeaderView::setDelegate(BudgetSectionHeaderViewDelegate* delegate)
{
    m_delegate.set(delegate);
}

bool BudgetSectionHeaderView::isClosed() const
{
    return m_isClosed;
}

void BudgetSectionHeaderView::setIsClosed(bool isClosed)
{
    m_isClosed = isClosed;
    const QPixmap arrow = KitImages::imageNamed(isClosed ? kArrowClosed : kArrowOpen);
    m_toggleButton->setIcon(QIcon(arrow));
    // Taking the size in device-independent units draws the arrow at its natural size: a picture
    // 80 pixels wide with a device pixel ratio of 2 gets an icon 40 wide.
    m_toggleButton->setIconSize(arrow.deviceIndependentSize().toSize());
}

std::shared_ptr<Categories> BudgetSectionHeaderView::item() const
{
    return m_itemView->item();
}

void BudgetSectionHeaderView::setItem(const std::shared_ptr<Categories>& item)
{
    m_itemView->setItem(item);
}

std::shared_ptr<BudgetInfo> BudgetSectionHeaderView::budgetItem() const
{
    return m_itemView->budgetItem();
}

void BudgetSectionHeaderView::setBudgetItem(const std::shared_ptr<BudgetInfo>& budgetItem)
{
    // Passed on first, because layoutForFrame() asks the item view for these figures to decide on
    // the arrow. The category should already be set, as the item view formats the sums with it.
    m_itemView->setBudgetItem(budgetItem);
    const bool shown = budgetItem && !budgetItem->subItems().isEmpty();
    m_toggleButton->setVisible(shown);
    m_toggleButtonBackground->setVisible(shown);
    layoutForFrame();
}

void BudgetSectionHeaderView::setSelected(bool selected)
{
    m_itemView->setSelected(selected);
}

BudgetItemView* BudgetSectionHeaderView::itemView() const
{
    return m_itemView;
}

QPushButton* BudgetSectionHeaderView::toggleButton() const
{
    return m_toggleButton;
}

UIImageView* BudgetSectionHeaderView::toggleButtonBackground() const
{
    return m_toggleButtonBackground;
}

bool BudgetSectionHeaderView::isArrowShown() const
{
    const auto info = m_itemView->budgetItem();
    return info && !info->subItems().isEmpty();
}

void BudgetSectionHeaderView::layoutForFrame()
{
    if (!m_itemView)
        return;
    const double w = frame().width();
    const double h = frame().height();
    const bool shown = isArrowShown();
    // The rounded x is 4. Without sub-items the arrow area shrinks to 7 wide and 0 high, which
    // leaves a small left margin.
    const QRectF arrow(std::round(3.5), 7, shown ? 38 : 7, shown ? h - 7 : 0);
    m_toggleButton->setGeometry(arrow.toRect());
    // At w 400 the view runs from 38 to 392 with an arrow and from 7 to 392 without one, so the
    // right edge stays put.
    m_itemView->setFrame(QRectF(arrow.width(), 0, w - arrow.right() - 4, h));
    m_toggleButtonBackground->setFrame(QRectF(7, 7, arrow.width() - 4, h - 7));
    m_separator->setGeometry(QRectF(0, h - 1, w, 1).toRect());
    // Keeps the one-unit line at the bottom visible above the item view and the arrow background.
    m_separator->raise();
}

void BudgetSectionHeaderView::toggleButtonClick()
{
    // The arrow blinks while it turns to its new direction.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_toggleButton->graphicsEffect())) {
        // Fades out and back in, each taking half of kToggleAnimationMs. The group owns both
        // halves and deletes itself when it stops.
        auto* blink = new QSequentialAnimationGroup(this);
        for (const auto& [from, to] : {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}}) {
            auto* half = new QPropertyAnimation(effect, "opacity", blink);
            half->setDuration(kToggleAnimationMs / 2);
            half->setStartValue(from);
            half->setEndValue(to);
            half->setEasingCurve(QEasingCurve::Linear);
            blink->addAnimation(half);
        }
        blink->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The state flips at once, without waiting for the blink, and before the delegate is told, so
    // isClosed() already gives it the new value.
    setIsClosed(!m_isClosed);
    if (BudgetSectionHeaderViewDelegate* target = m_delegate.get())
        target->toggleBudgetSectionHeaderView(this);
}

void BudgetSectionHeaderView::accessoryButtonClick()
{
    BudgetSectionHeaderViewDelegate* target = m_delegate.get();
    if (!target || !target->answersBudgetSectionHeaderViewAccessoryButtonClick()) {
        toggleButtonClick();
        return;
    }
    // This path opens but does not close: a closed header is toggled first, an open one stays open
    // and goes straight to the delayed call.
    if (m_isClosed)
        toggleButtonClick();
    // Tied to the header: a rebuild that deletes it meanwhile drops the call.
    QTimer::singleShot(kAccessoryDelayMs, this, [this] {
        // The delegate is fetched again because it may have been cleared or changed during the
        // delay.
        if (BudgetSectionHeaderViewDelegate* later = m_delegate.get())
            later->budgetSectionHeaderViewAccessoryButtonClick(this);
    });
}

} // namespace dorvask
