#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace dorvask {

// One entry of a navigation bar or a toolbar: a custom view (usually a themed button) or a space
// that a toolbar lays out between views.
//
// The item owns its custom view: deleting the item deletes the view, wherever it is shown. A bar
// that shows the view reparents it into itself and hands it back (setParent(nullptr)) when it
// stops showing it; should the bar be deleted first, the view goes with it and customView()
// answers null.
class UIBarButtonItem : public QObject
{
    Q_OBJECT

public:
    enum class SystemItem
    {
        // A gap that takes whatever width is left, shared with the other flexible gaps.
        FlexibleSpace,
        // A gap of width() points.
        FixedSpace,
    };

    // A null view makes an item that shows nothing.
    explicit UIBarButtonItem(QWidget* customView, QObject* parent = nullptr);
    explicit UIBarButtonItem(SystemItem systemItem, QObject* parent = nullptr);
    ~UIBarButtonItem() override;

    [[nodiscard]] QWidget* customView() const;
    // The custom view when it is a button, else null.
    [[nodiscard]] QAbstractButton* button() const;

    [[nodiscard]] bool isSpace() const;
    [[nodiscard]] SystemItem systemItem() const;

    // The width a bar gives the item: the custom view's width, or a fixed gap's width.
    [[nodiscard]] double width() const;
    void setWidth(double width);

    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const;

signals:
    // The custom button was clicked.
    void clicked();

private:
    QPointer<QWidget> m_customView;
    bool m_isSpace = false;
    SystemItem m_systemItem = SystemItem::FixedSpace;
    double m_width = 0;
    bool m_enabled = true;
};

} // namespace dorvask
