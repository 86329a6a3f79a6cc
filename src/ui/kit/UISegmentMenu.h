#pragma once

#include "foundation/WeakDelegate.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace dorvask {

class UIHighlightedView;
class UIImageView;
class UILabel;
class UISegmentMenuDelegate;

// A fixed 300 x 80 bar of three items (backup, help, about), each a picture over a caption. The
// item under the finger is highlighted while it moves; lifting the finger tells the delegate
// which item it was on (-1 off the menu). A cancelled press tells nothing.
class UISegmentMenu : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 80;
    static constexpr double kItemWidth = 100;
    static constexpr int kItemCount = 3;

    explicit UISegmentMenu(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UISegmentMenu() override;

    // Only the origin is taken: the menu keeps its size.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] UISegmentMenuDelegate* delegate() const;
    void setDelegate(UISegmentMenuDelegate* delegate);

    // Highlights the item whose column holds the point (menu coordinates); a point outside
    // every column clears the highlight.
    void toggleForPoint(const QPointF& point);
    // The highlighted item, -1 for none.
    [[nodiscard]] int highlightedIndex() const;
    // Clears the highlight without telling the delegate.
    void touchesCancelled();

    // The column of item i, where a press highlights it.
    [[nodiscard]] static QRectF columnRect(int index);
    [[nodiscard]] UIHighlightedView* highlightedView() const;
    [[nodiscard]] UILabel* itemText(int index) const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class ItemImage;

    void setHighlighted(int index);

    WeakDelegate<UISegmentMenuDelegate> m_delegate;
    UIImageView* m_back = nullptr;
    UIHighlightedView* m_highlightedView = nullptr;
    QList<ItemImage*> m_itemImages;
    QList<UILabel*> m_itemTexts;
    QList<UIImageView*> m_separators;
    bool m_tracking = false;
};

} // namespace dorvask
