#pragma once

#include "ui/kit/UIBaseViewController.h"

namespace dorvask {

// The base of the framed modal screens: the frame picture behind the content, no top bar of the
// screen's own, and the stack's bar in the theme's tint with a black title.
class UIBaseModalViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // Table screens pass their style along; the frame looks the same for every style, so it is
    // ignored.
    explicit UIBaseModalViewController(QWidget* parent = nullptr);
    explicit UIBaseModalViewController(int tableViewStyle, QWidget* parent = nullptr);
    ~UIBaseModalViewController() override;

    static inline const QString kFramePicture = QStringLiteral("IPad_ramka.png");

    void refreshGui() override;

protected:
    void loadView() override;
};

} // namespace dorvask
