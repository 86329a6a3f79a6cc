/*
 * Shows a fixed bar of equal columns and turns a press, drag and release into one item index for
 * the delegate. A press starts tracking, moves pick the column again through toggleForPoint, and
 * the release reports the item highlighted last. That index lives in the highlighted view, while
 * setHighlighted keeps the pictures and captions in step with it. A cancelled touch, or a release
 * at a scroller's far-off position, ends tracking without a report.
 */
#include "ui/kit/UISegmentMenu.h"

#include "foundation/Strings.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIHighlightedView.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISegmentMenuDelegate.h"

#include <QMouseEvent>
#include <QPainter>

namespace dorvask {

// An item's picture at its own size, centred, swapped for the highlighted one while the finger
// is on the item.
class UISegmentMenu::ItemImage : public QWidget
{
public:
    ItemImage(const QString& normal, const QString& highlighted, QWidget* parent)
        : QWidget(parent)
        , m_normal(normal)
        , m_highlighted(highlighted)
    {
        // Presses pass through to the menu, which does all the tracking in its own coordinates.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setHighlighted(bool highlighted)
    {
        m_isHighlighted = highlighted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The picture is looked up by name at each paint, so switching the highlight needs only a
        // flag and an update().
        const QPixmap picture = KitImages::imageNamed(m_isHighlighted ? m_highlighted : m_normal);
        const QSizeF size = picture.deviceIndependentSize();
        // Centring uses the size in points: a 40 x 40 picture in the 100 x 60 area lands at (30,
        // 10).
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                            size);
        QPainter painter(this);
        // The source rectangle is in the pixmap's own pixels, unlike the target. A 120-pixel
        // picture at ratio 2 is drawn 60 points wide from all 120 pixels.
        painter.drawPixmap(target, picture, QRectF(QPointF(0, 0), picture.size()));
    }

private:
    QString m_normal;
    QString m_highlighted;
    bool m_isHighlighted = false;
};

namespace {

// The position here also selects the picture number and is the index the delegate receives.
// Raising kItemCount without adding a key would leave a null pointer at the end.
const char* const kItemTexts[UISegmentMenu::kItemCount] = {"BackupDialogTitle", "HelpButtonTitle",
                                                           "AboutButtonTitle"};

// Half-open, so a point on the line between two columns belongs to the right one.
bool menuContainsPoint(const QRectF& rect, const QPointF& point)
{
    // At x = 100 the test 100 < 100 fails for item 0 and item 1 takes the point; x = 300 belongs
    // to no item.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

// A scroller that takes a press over ends it with a release far outside every widget.
bool isMenuTakenOverRelease(const QPointF& point)
{
    // Both coordinates must be that low, so an ordinary drag off the left or top edge still counts
    // as a real release.
    return point.x() <= -QWIDGETSIZE_MAX && point.y() <= -QWIDGETSIZE_MAX;
}

} // namespace

// Children stack in the order they are made: the back picture, the highlight over it, then the
// pictures, captions and separators. For the first two, that order comes from the member
// declarations in the class.
UISegmentMenu::UISegmentMenu(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_back(new UIImageView(QStringLiteral("segmentMenu.png"), this))
    , m_highlightedView(new UIHighlightedView(QRectF(0, 0, kWidth, kHeight), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt delivers touch events only to widgets with this attribute, and event() looks for
    // TouchCancel among them.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAutoFillBackground(false);
    setFrame(frame);
    m_back->setFrame(QRectF(0, 0, kWidth, kHeight));
    m_back->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_highlightedView->setAttribute(Qt::WA_TransparentForMouseEvents);

    for (int i = 0; i < kItemCount; ++i) {
        const double x = i * kItemWidth;
        const QString picture = QStringLiteral("segmentMenuItem%1").arg(i + 1);
        auto* image = new ItemImage(picture + QStringLiteral(".png"),
                                    picture + QStringLiteral("Highlighted.png"), this);
        image->setGeometry(QRectF(x, 0, kItemWidth, 60).toRect());
        m_itemImages.append(image);

        auto* text = new UILabel(Strings::text(kItemTexts[i]), this);
        // The caption starts at y = 50, so it overlaps the lowest 10 points of the 60-point
        // picture area.
        text->setFrame(KitDrawing::inset(QRectF(x, 50, kItemWidth, 30), 10, 0));
        text->setFont(KitDrawing::boldSystemFont(14));
        text->setMinimumFontSize(11);
        text->setElideMode(Qt::ElideRight);
        text->setAlignment(Qt::AlignCenter);
        text->setTextColor(QColor(60, 60, 60));
        text->setHighlightedTextColor(QColor(30, 30, 30));
        text->setBackgroundColor(Qt::transparent);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_itemTexts.append(text);

        // Separators stand only between items: three items get two, at x = 100 and x = 200.
        if (i + 1 < kItemCount) {
            auto* separator = new UIImageView(QStringLiteral("segmentMenuSeparator.png"), this);
            separator->setFrame(QRectF(QPointF((i + 1) * kItemWidth, 1), separator->imageSize()));
            separator->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_separators.append(separator);
        }
    }
}

UISegmentMenu::~UISegmentMenu() = default;

void UISegmentMenu::setFrame(const QRectF& frame)
{
    setGeometry(QRectF(frame.topLeft(), QSizeF(kWidth, kHeight)).toRect());
}

QRectF UISegmentMenu::frame() const
{
    return QRectF(geometry());
}

UISegmentMenuDelegate* UISegmentMenu::delegate() const
{
    return m_delegate.get();
}

void UISegmentMenu::setDelegate(UISegmentMenuDelegate* delegate)
{
    m_delegate.set(delegate);
}

QRectF UISegmentMenu::columnRect(int index)
{
    // The empty rectangle contains no point under the half-open test, so a bad index can never
    // match.
    if (index < 0 || index >= kItemCount)
        return {};
    return QRectF(index * kItemWidth, 0, kItemWidth, kHeight);
}

UIHighlightedView* UISegmentMenu::highlightedView() const
{
    return m_highlightedView;
}

UILabel* UISegmentMenu::itemText(int index) const
{
    return index >= 0 && index < m_itemTexts.size() ? m_itemTexts.at(index) : nullptr;
}

int UISegmentMenu::highlightedIndex() const
{
    return m_highlightedView->selectedIndex();
}

// An index that matches no item, such as -1, clears every picture and caption. It is also what
// highlightedIndex() returns afterwards.
void UISegmentMenu::setHighlighted(int index)
{
    for (int i = 0; i < kItemCount; ++i) {
        m_itemImages.at(i)->setHighlighted(i == index);
        m_itemTexts.at(i)->setHighlighted(i == index);
    }
    m_highlightedView->setSelectedIndex(index);
}

// The point (150, 40) picks item 1, while (150, 80) picks none because the bottom edge is
// excluded; -1 then clears the highlight.
void UISegmentMenu::toggleForPoint(const QPointF& point)
{
    int index = -1;
    for (int i = 0; i < kItemCount; ++i) {
        if (menuContainsPoint(columnRect(i), point)) {
            index = i;
            break;
        }
    }
    setHighlighted(index);
}

void UISegmentMenu::touchesCancelled()
{
    // With tracking off, a move or release that still arrives after the cancel is ignored.
    m_tracking = false;
    setHighlighted(-1);
}

bool UISegmentMenu::event(QEvent* event)
{
    if (event->type() == QEvent::TouchCancel) {
        touchesCancelled();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void UISegmentMenu::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tracking = true;
    toggleForPoint(event->position());
}

void UISegmentMenu::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking)
        toggleForPoint(event->position());
}

void UISegmentMenu::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_tracking)
        return;
    // Tested before the normal path, which would otherwise report an index to the delegate for a
    // press the scroller took over.
    if (isMenuTakenOverRelease(event->position())) {
        touchesCancelled();
        return;
    }
    m_tracking = false;
    // Read before the highlight is cleared, since clearing overwrites it. The release point itself
    // is not looked up: the last press or move decides the item.
    const int index = highlightedIndex();
    setHighlighted(-1);
    // Called last, so the delegate finds the menu already idle, with tracking off and nothing
    // highlighted.
    if (UISegmentMenuDelegate* target = delegate())
        target->menu(this, index);
}

} // namespace dorvask
