#include "ui/kit/NavigationBar.h"

#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace dorvask {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(new UILabel(this))
{
    setFixedHeight(kHeight);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(UIConfiguration::barTitleFont());
    m_titleLabel->setTextColor(UIConfiguration::barTitleColor());
    m_titleLabel->setMinimumFontSize(14);
    m_titleLabel->hide();
}

NavigationBar::~NavigationBar()
{
    // The views belong to their items, which may outlive the bar.
    handBack();
}

void NavigationBar::setNavigationItem(NavigationItem* item)
{
    if (item == m_item)
        return;
    disconnect(m_itemChanged);
    m_item = item;
    if (item)
        m_itemChanged = connect(item, &NavigationItem::changed, this, &NavigationBar::reload);
    reload();
}

NavigationItem* NavigationBar::navigationItem() const
{
    return m_item;
}

QWidget* NavigationBar::leftView() const
{
    return m_leftView;
}

QWidget* NavigationBar::titleView() const
{
    return m_titleView;
}

QWidget* NavigationBar::rightView() const
{
    return m_rightView;
}

QSize NavigationBar::sizeHint() const
{
    return {320, kHeight};
}

void NavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}

void NavigationBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), UIConfiguration::barTintColor());
    painter.setPen(UIConfiguration::separatorTableColor());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void NavigationBar::reload()
{
    handBack();
    m_titleViewSize = QSize();
    m_titleViewGiven = QSize();
    m_leftView = nullptr;
    m_titleView = nullptr;
    m_rightView = nullptr;
    if (m_item) {
        if (UIBarButtonItem* left = m_item->leftBarButtonItem())
            m_leftView = left->customView();
        if (UIBarButtonItem* right = m_item->rightBarButtonItem())
            m_rightView = right->customView();
        m_titleView = m_item->titleView();
        m_titleLabel->setText(m_item->title());
    } else {
        m_titleLabel->clear();
    }
    borrow(m_leftView);
    if (m_titleView)
        m_titleViewSize = m_titleView->size();
    borrow(m_titleView);
    borrow(m_rightView);
    m_titleLabel->setVisible(!m_titleView && !m_titleLabel->text().isEmpty());
    layoutItems();
}

void NavigationBar::borrow(QWidget* view)
{
    if (!view)
        return;
    view->setParent(this);
    view->show();
    m_borrowed.append(view);
}

void NavigationBar::handBack()
{
    for (const QPointer<QWidget>& view : std::as_const(m_borrowed)) {
        if (view && view->parentWidget() == this) {
            // Its owner gets it back at its own size, not at whatever the bar had room for.
            if (view == m_titleView && m_titleViewSize.isValid())
                view->resize(m_titleViewSize);
            view->hide();
            view->setParent(nullptr);
        }
    }
    m_borrowed.clear();
}

void NavigationBar::layoutItems()
{
    const int barWidth = width();
    int leftEnd = kMargin;
    int rightStart = barWidth - kMargin;
    if (m_leftView) {
        const QSize size = m_leftView->size();
        m_leftView->move(kMargin, (kHeight - size.height()) / 2);
        leftEnd = kMargin + size.width() + kMargin;
    }
    if (m_rightView) {
        const QSize size = m_rightView->size();
        m_rightView->move(barWidth - kMargin - size.width(), (kHeight - size.height()) / 2);
        rightStart = barWidth - kMargin - size.width() - kMargin;
    }

    // The title sits in the middle of the bar as long as it clears both items; otherwise it
    // moves over, and shrinks only when the room between them is narrower than it is.
    QWidget* title = m_titleView ? m_titleView.data() : m_titleLabel;
    const int room = std::max(0, rightStart - leftEnd);
    QSize size(room, kHeight);
    if (m_titleView) {
        // A size other than the one the bar gave means the view's owner resized it since.
        if (m_titleView->size() != m_titleViewGiven)
            m_titleViewSize = m_titleView->size();
        size = wantedTitleViewSize();
    }
    size.setWidth(std::min(size.width(), room));
    int x = (barWidth - size.width()) / 2;
    x = std::clamp(x, leftEnd, std::max(leftEnd, rightStart - size.width()));
    title->setGeometry(x, (kHeight - size.height()) / 2, size.width(), size.height());
    if (m_titleView)
        m_titleViewGiven = size;
}

QSize NavigationBar::wantedTitleViewSize() const
{
    QSize size = m_titleViewSize;
    // A one-line label framed narrower than its text would cut the title while the bar still
    // has room for all of it.
    const auto* label = qobject_cast<const QLabel*>(m_titleView.data());
    if (label && !label->wordWrap() && !label->text().isEmpty())
        size.setWidth(std::max(size.width(), label->sizeHint().width()));
    return size;
}

} // namespace dorvask
