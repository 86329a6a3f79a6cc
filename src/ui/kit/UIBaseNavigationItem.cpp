#include "ui/kit/UIBaseNavigationItem.h"

#include "ui/kit/UIImageView.h"

namespace dorvask {

UIBaseNavigationItem::UIBaseNavigationItem(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_backgroundImageView(new UIImageView(QStringLiteral("popover_toolbar.png"), this))
{
    setFrame(frame);
}

UIBaseNavigationItem::~UIBaseNavigationItem() = default;

void UIBaseNavigationItem::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF UIBaseNavigationItem::frame() const
{
    return QRectF(geometry());
}

QWidget* UIBaseNavigationItem::titleView() const
{
    return m_titleView;
}

void UIBaseNavigationItem::setTitleView(QWidget* view)
{
    replace(m_titleView, view);
}

QWidget* UIBaseNavigationItem::rightView() const
{
    return m_rightView;
}

void UIBaseNavigationItem::setRightView(QWidget* view)
{
    replace(m_rightView, view);
}

bool UIBaseNavigationItem::isCustomTitleFrame() const
{
    return m_isCustomTitleFrame;
}

void UIBaseNavigationItem::setIsCustomTitleFrame(bool isCustomTitleFrame)
{
    m_isCustomTitleFrame = isCustomTitleFrame;
    layoutViews();
}

bool UIBaseNavigationItem::hiddenTitleView() const
{
    return m_hiddenTitleView;
}

void UIBaseNavigationItem::setHiddenTitleView(bool hidden)
{
    m_hiddenTitleView = hidden;
    m_backgroundImageView->setVisible(!hidden);
}

UIImageView* UIBaseNavigationItem::backgroundImageView() const
{
    return m_backgroundImageView;
}

void UIBaseNavigationItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void UIBaseNavigationItem::replace(QPointer<QWidget>& slot, QWidget* view)
{
    if (view == slot)
        return;
    if (slot) {
        slot->hide();
        // Later: the old view may be the button whose click asked for the new one.
        slot->deleteLater();
    }
    slot = view;
    if (view) {
        view->setParent(this);
        view->show();
        view->raise();
    }
    layoutViews();
}

void UIBaseNavigationItem::layoutViews()
{
    m_backgroundImageView->setFrame(QRectF(rect()));
    if (m_titleView && !m_isCustomTitleFrame) {
        const QSize size = m_titleView->size();
        m_titleView->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    }
    if (m_rightView) {
        const QSize size = m_rightView->size();
        m_rightView->move(width() - size.width() - kRightMargin, (height() - size.height()) / 2);
    }
}

} // namespace dorvask
