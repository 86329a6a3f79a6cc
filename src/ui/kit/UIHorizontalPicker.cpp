/*
 * Shows one text of a list at a time, as a strip of labels in a scroll area with one page for each
 * item. Button clicks, swipes and callers meet in setSelectedIndex(), which limits the index,
 * scrolls to its page, sets the buttons and emits valueChanged(). eventFilter() turns a drag into
 * scrolling, and on release starts an animation to the nearest page; m_settlingSwipe marks that
 * animation, so that its end selects a page while other scrolling does not. Sizes come from
 * frame() and pageSize(), and layoutControls() applies them.
 */
#include "ui/kit/UIHorizontalPicker.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace dorvask {

namespace {

constexpr int kScrollDurationMs = 300;

} // namespace

UIHorizontalPicker::UIHorizontalPicker(const QRectF& frame, const QStringList& items,
                                       QWidget* parent)
    : QWidget(parent)
    , m_background(new UIImageView(this))
    , m_leftButton(UIThemeButton::pictureButton(QStringLiteral("period_button_left.png"), this))
    , m_rightButton(UIThemeButton::pictureButton(QStringLiteral("period_button_right.png"), this))
    , m_scrollView(new QScrollArea(this))
    , m_strip(new QWidget)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    m_frame = frame;
    setGeometry(frame.toRect());

    m_background->setImageName(QStringLiteral("IPad_budzhet_knopka.png"), 0, 0);
    connect(m_leftButton, &UIThemeButton::clicked, this, &UIHorizontalPicker::leftButtonClick);
    connect(m_rightButton, &UIThemeButton::clicked, this, &UIHorizontalPicker::rightButtonClick);

    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setAutoFillBackground(false);
    m_scrollView->viewport()->setAutoFillBackground(false);
    // The strip was made without a parent; from here on the scroll area owns it.
    m_scrollView->setWidget(m_strip);
    // The scroll area paints its widget's background unless told otherwise afterwards.
    m_strip->setAutoFillBackground(false);

    // Swipes page through the texts; only one the user made selects where it comes to rest.
    m_scrollView->viewport()->installEventFilter(this);
    m_scrollAnimation = new QPropertyAnimation(m_scrollView->horizontalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollDurationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QPropertyAnimation::finished, this, [this] {
        if (m_settlingSwipe) {
            // Cleared before the call, because selecting leads back into scrollTo(), which would
            // see the flag and select a second time.
            m_settlingSwipe = false;
            scrollViewDidEndDecelerating();
        }
    });

    setItems(items);
    layoutControls();
    // Comes after setItems(), since the index is limited by the number of items.
    setSelectedIndex(0);
}

UIHorizontalPicker::~UIHorizontalPicker() = default;

void UIHorizontalPicker::setFrame(const QRectF& frame)
{
    // Stored first: on a visible widget setGeometry() can run resizeEvent() at once, and the
    // layout there reads frame().
    m_frame = frame;
    setGeometry(frame.toRect());
    // Needed besides resizeEvent(), which does not run when the rounded size stays the same.
    layoutControls();
}

QRectF UIHorizontalPicker::frame() const
{
    // The stored frame keeps the fractions that the geometry loses, but counts only while the two
    // still agree. Once something else has moved or resized the widget, the geometry wins.
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

QStringList UIHorizontalPicker::items() const
{
    return m_items;
}

void UIHorizontalPicker::setItems(const QStringList& items)
{
    m_items = items;
    for (UILabel* label : std::as_const(m_labels)) {
        // Off the strip at once; deleted once the events that may still name it are done.
        label->hide();
        label->setParent(nullptr);
        label->deleteLater();
    }
    m_labels.clear();
    for (const QString& item : items) {
        auto* label = new UILabel(item, m_strip);
        label->setTextColor(Qt::white);
        label->setBackgroundColor(Qt::transparent);
        label->setFont(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));
        label->setAlignment(Qt::AlignCenter);
        // A child added to a parent that is already visible stays hidden until it is shown.
        label->show();
        m_labels.append(label);
    }
    layoutControls();
}

int UIHorizontalPicker::selectedIndex() const
{
    return m_selectedIndex;
}

void UIHorizontalPicker::setSelectedIndex(int index)
{
    setSelectedIndex(index, false);
}

void UIHorizontalPicker::setSelectedIndex(int index, bool animated)
{
    if (index == m_selectedIndex)
        return;
    const int count = int(m_items.size());
    if (index < 0)
        index = 0;
    // Comes after the test for negatives, so an empty list turns index 0 into -1. scrollToPage()
    // then does nothing, and both buttons are disabled.
    if (index >= count)
        index = count - 1;
    // Stored before scrolling, because scrollTo() may finish a swipe and call setSelectedIndex()
    // again, which compares against this field.
    m_selectedIndex = index;
    scrollToPage(index, animated);
    // With three items, index 0 disables the left button and index 2 the right one; a single item
    // disables both.
    m_leftButton->setEnabled(index > 0);
    m_rightButton->setEnabled(index < count - 1);
    // Emitted last, so a listener finds the index and the buttons already up to date.
    emit valueChanged(index);
}

bool UIHorizontalPicker::autoScroll() const
{
    return m_autoScroll;
}

void UIHorizontalPicker::setAutoScroll(bool autoScroll)
{
    m_autoScroll = autoScroll;
}

void UIHorizontalPicker::leftButtonClick()
{
    setSelectedIndex(m_selectedIndex - 1);
}

void UIHorizontalPicker::rightButtonClick()
{
    setSelectedIndex(m_selectedIndex + 1);
}

void UIHorizontalPicker::scrollViewDidEndDecelerating()
{
    const double width = pageSize().width();
    if (width <= 0)
        return;
    setSelectedIndex(int(m_scrollView->horizontalScrollBar()->value() / width));
}

void UIHorizontalPicker::layoutItems(bool animated)
{
    scrollToPage(m_selectedIndex, animated);
}

UIImageView* UIHorizontalPicker::background() const
{
    return m_background;
}

UIThemeButton* UIHorizontalPicker::leftButton() const
{
    return m_leftButton;
}

UIThemeButton* UIHorizontalPicker::rightButton() const
{
    return m_rightButton;
}

QScrollArea* UIHorizontalPicker::scrollView() const
{
    return m_scrollView;
}

QList<UILabel*> UIHorizontalPicker::labels() const
{
    // The list is a copy, but the labels in it belong to the strip and are deleted after the next
    // setItems().
    return m_labels;
}

QSizeF UIHorizontalPicker::pageSize() const
{
    // A square as wide as the frame is high is kept free at each end for the buttons: a frame of
    // 300 by 40 leaves pages of 220 by 40. A frame too narrow for that gives a width of 0, not a
    // negative one.
    const double h = frame().height();
    return QSizeF(std::max(0.0, frame().width() - 2 * h), h);
}

void UIHorizontalPicker::scrollToPage(int index, bool animated)
{
    if (index < 0)
        return;
    // Rounded after multiplying, so fractions do not add up over the pages: page 3 of width 73.4
    // starts at 220, not at 219.
    scrollTo(int(std::lround(pageSize().width() * index)), animated);
}

void UIHorizontalPicker::layoutControls()
{
    const double w = frame().width();
    const double h = frame().height();
    const QSizeF page = pageSize();
    // For a frame of 300 by 40 the background is 30 high at y 5, the left button starts at x 10
    // and the right one at x 252.
    m_background->setFrame(QRectF(h, (h - 30) / 2, w - 2 * h, 30));
    m_leftButton->setFrame(QRectF(10, 0, h, h));
    m_rightButton->setFrame(QRectF(w - h - 8, 0, h, h));
    m_scrollView->setGeometry(QRectF(h, 0, page.width(), page.height()).toRect());
    m_strip->resize(QSizeF(page.width() * double(m_labels.size()), page.height()).toSize());
    for (int i = 0; i < m_labels.size(); ++i)
        m_labels.at(i)->setFrame(QRectF(i * page.width(), 0, page.width(), page.height()));
    // Done last, because the scroll bar's range follows the strip's width and setValue() cuts off
    // what lies beyond it. A new page width also moves the start of the selected page.
    scrollToPage(m_selectedIndex, false);
}

void UIHorizontalPicker::scrollTo(int x, bool animated)
{
    // Stopping does not emit finished(), so a swipe animation cut short here selects nothing
    // through that signal.
    m_scrollAnimation->stop();
    QScrollBar* bar = m_scrollView->horizontalScrollBar();
    if (!animated || bar->value() == x) {
        bar->setValue(x);
        // No animation will run, so finished() will not come; a swipe let go exactly on a page
        // start is completed here.
        if (m_settlingSwipe) {
            m_settlingSwipe = false;
            scrollViewDidEndDecelerating();
        }
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(x);
    m_scrollAnimation->start();
}

bool UIHorizontalPicker::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the viewport because that is where the scroll area receives its mouse
    // events.
    if (watched != m_scrollView->viewport())
        return QWidget::eventFilter(watched, event);
    QScrollBar* bar = m_scrollView->horizontalScrollBar();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            break;
        m_scrollAnimation->stop();
        // A press during the settling animation catches the strip, and the selection that was due
        // at its end is dropped.
        m_settlingSwipe = false;
        m_swiping = true;
        m_swipeStartX = press->position().x();
        m_swipeStartValue = bar->value();
        return true;
    }
    case QEvent::MouseMove:
        if (m_swiping) {
            const double moved = static_cast<QMouseEvent*>(event)->position().x() - m_swipeStartX;
            // Moves against the pointer so the text follows it: from 220, a drag of 50 to the left
            // gives 270. The scroll bar stops the value at its ends.
            bar->setValue(m_swipeStartValue - int(std::lround(moved)));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_swiping && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_swiping = false;
            const double width = pageSize().width();
            // A click without movement selects nothing, and a width of 0 must not reach the
            // division. With pages of 220, a release at 270 rests on page 1 and one at 340 on page
            // 2.
            if (width > 0 && bar->value() != m_swipeStartValue) {
                // Come to rest on the nearest page, then select it.
                const int page = int(std::lround(bar->value() / width));
                // Set before scrollTo(), which may finish the swipe at once and reads the flag to
                // do so.
                m_settlingSwipe = true;
                scrollTo(int(std::lround(page * width)), true);
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void UIHorizontalPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

} // namespace dorvask
