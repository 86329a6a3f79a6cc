#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace dorvask {

class NavigationItem;
class UILabel;

// The bar at the top of a navigation stack. It shows one navigation item: the left item's view
// at the left end, the right item's at the right end, and between them the title view, or the
// item's title as text when it has no title view. The bar borrows those views while it shows
// them and hands them back to their item when it shows another item or goes away.
class NavigationBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    // Room between the bar's ends and its items, and between the items and the title.
    static constexpr int kMargin = 5;

    explicit NavigationBar(QWidget* parent = nullptr);
    ~NavigationBar() override;

    // Not owned; null shows an empty bar.
    void setNavigationItem(NavigationItem* item);
    [[nodiscard]] NavigationItem* navigationItem() const;

    // What the bar shows now; null where it shows nothing.
    [[nodiscard]] QWidget* leftView() const;
    [[nodiscard]] QWidget* titleView() const;
    [[nodiscard]] QWidget* rightView() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    void borrow(QWidget* view);
    void handBack();
    void layoutItems();
    [[nodiscard]] QSize wantedTitleViewSize() const;

    QPointer<NavigationItem> m_item;
    QMetaObject::Connection m_itemChanged;
    QList<QPointer<QWidget>> m_borrowed;
    QPointer<QWidget> m_leftView;
    QPointer<QWidget> m_titleView;
    QPointer<QWidget> m_rightView;
    // The title view's own size, kept apart from the one the bar gives it: a layout while the
    // bar is still narrow (before its stack is first shown) must not shrink it for good.
    QSize m_titleViewSize;
    QSize m_titleViewGiven;
    UILabel* m_titleLabel = nullptr;
};

} // namespace dorvask
