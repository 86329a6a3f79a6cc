#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QSize>

class QListWidget;

namespace dorvask {

// An empty frame for a picker list in a popover. The opener fills the list, selects its row and
// hears every choice through the list's own signals; the screen only holds it.
class SelectDateForPopoverViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr int kPickerWidth = 320;
    static constexpr int kPickerHeight = 216;

    explicit SelectDateForPopoverViewController(QWidget* parent = nullptr);
    ~SelectDateForPopoverViewController() override;

    [[nodiscard]] QListWidget* picker() const;
    // The screen takes the list (and deletes the one it held); a null list empties the frame.
    void setPicker(QListWidget* picker);

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

protected:
    void loadView() override;

private:
    QPointer<QListWidget> m_picker;
};

} // namespace dorvask
