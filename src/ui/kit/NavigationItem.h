#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace dorvask {

class UIBarButtonItem;

// What a screen shows in the navigation bar while it is on top of its stack: a left item, a
// title (a view, or a plain text when there is none) and a right item.
//
// The navigation item owns what it is given: its bar items are its children, and its title view
// is deleted with it wherever it is shown. A replaced item or title view is deleted once control
// returns to the event loop, so a button may replace itself from its own click handler. The bar
// borrows the views while it shows them and hands them back with setParent(nullptr).
class NavigationItem : public QObject
{
    Q_OBJECT

public:
    explicit NavigationItem(QObject* parent = nullptr);
    ~NavigationItem() override;

    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);

    [[nodiscard]] QWidget* titleView() const;
    void setTitleView(QWidget* view);
    // Gives the title view up without deleting it; the caller owns it afterwards.
    [[nodiscard]] QWidget* takeTitleView();

    [[nodiscard]] UIBarButtonItem* leftBarButtonItem() const;
    void setLeftBarButtonItem(UIBarButtonItem* item, bool animated = false);
    [[nodiscard]] UIBarButtonItem* rightBarButtonItem() const;
    void setRightBarButtonItem(UIBarButtonItem* item, bool animated = false);

signals:
    // Something the bar shows was set; a bar showing this item lays itself out again.
    void changed();

private:
    void adopt(UIBarButtonItem* item);
    static void discard(UIBarButtonItem* item);

    QString m_title;
    QPointer<QWidget> m_titleView;
    QPointer<UIBarButtonItem> m_leftItem;
    QPointer<UIBarButtonItem> m_rightItem;
};

} // namespace dorvask
