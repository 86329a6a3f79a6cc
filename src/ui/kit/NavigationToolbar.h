#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace dorvask {

class UIBarButtonItem;

// The bar at the bottom of a navigation stack: a row of bar items, left to right, with fixed
// gaps and flexible gaps that share whatever width the views leave. Behind the items sits a
// background view when one is set, else the tint colour.
//
// The toolbar borrows its items' views while it shows them (it does not own the items) and
// hands them back when it shows other items or goes away.
class NavigationToolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    // Room at both ends, and between neighbouring items.
    static constexpr int kMargin = 12;
    static constexpr int kSpacing = 10;

    explicit NavigationToolbar(QWidget* parent = nullptr);
    ~NavigationToolbar() override;

    void setItems(const QList<UIBarButtonItem*>& items, bool animated = false);
    [[nodiscard]] QList<UIBarButtonItem*> items() const;

    // Owned; a replaced view is deleted. Null goes back to the tint.
    void setBackgroundView(QWidget* view);
    [[nodiscard]] QWidget* backgroundView() const;

    // An invalid colour goes back to the theme's bar colour.
    void setTintColor(const QColor& color);
    [[nodiscard]] QColor tintColor() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void handBack();
    void layoutItems();

    QList<QPointer<UIBarButtonItem>> m_items;
    QList<QPointer<QWidget>> m_borrowed;
    QPointer<QWidget> m_backgroundView;
    QColor m_tintColor;
};

} // namespace dorvask
