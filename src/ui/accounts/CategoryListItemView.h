#pragma once

#include "foundation/WeakDelegate.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

class Categories;
class CategoryListItemView;

// What a tile reports of the finger on it. Every call is optional; the location is in the
// tile's own coordinates (also once the finger has left the tile, as the tile keeps the mouse
// while a button is down).
class CategoryListItemViewDelegate
{
public:
    virtual ~CategoryListItemViewDelegate() = default;

    virtual void categoryListItemViewTouchBegan(CategoryListItemView* /*view*/,
                                                const QPointF& /*location*/)
    {}
    virtual void categoryListItemViewTouchMoved(CategoryListItemView* /*view*/,
                                                const QPointF& /*location*/)
    {}
    virtual void categoryListItemViewTouchEnded(CategoryListItemView* /*view*/,
                                                const QPointF& /*location*/)
    {}
    virtual void categoryListItemViewTouchCancelled(CategoryListItemView* /*view*/,
                                                    const QPointF& /*location*/)
    {}
    // A right-click (or the menu key) on the tile; globalPosition is where its menu goes.
    virtual void categoryListItemViewContextMenu(CategoryListItemView* /*view*/,
                                                 const QPoint& /*globalPosition*/)
    {}

protected:
    CategoryListItemViewDelegate() = default;
    CategoryListItemViewDelegate(const CategoryListItemViewDelegate&) = default;
    CategoryListItemViewDelegate& operator=(const CategoryListItemViewDelegate&) = default;
};

// One tile of the category grid: the category's icon with its name under it, lit while the
// finger is on it. A soft-deleted category is drawn faded with a grey name. The tile leaves
// every decision to its delegate; it only reports the finger.
class CategoryListItemView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kWidth = 80;
    static constexpr double kHeight = 100;

    CategoryListItemView(const QRectF& frame, std::shared_ptr<Categories> category,
                         QWidget* parent = nullptr);
    ~CategoryListItemView() override;

    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] std::shared_ptr<Categories> item() const;
    void setItem(std::shared_ptr<Categories> item);

    // Not owned; a QObject delegate reads as null once destroyed.
    [[nodiscard]] CategoryListItemViewDelegate* delegate() const;
    void setDelegate(CategoryListItemViewDelegate* delegate);

    [[nodiscard]] bool isHighlighted() const;
    // Also repaints.
    void setHighlighted(bool highlighted);

    // Ends the finger's track as if the system had taken it away (the grid scrolled under it):
    // the light goes out and the delegate hears a cancel. Nothing without a track.
    void cancelTracking();

    // Where the parts are drawn in a tile of that size.
    [[nodiscard]] static QRectF highlightRect(const QSizeF& size);
    [[nodiscard]] static QRectF iconRect(const QSizeF& size);
    [[nodiscard]] static QRectF nameRect(const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The whole name as the tooltip while the tile shows it cut short.
    void showWholeNameWhenCut();

    std::shared_ptr<Categories> m_item;
    WeakDelegate<CategoryListItemViewDelegate> m_delegate;
    bool m_highlighted = false;
    bool m_tracking = false;
    QPointF m_lastLocation;
};

} // namespace dorvask
