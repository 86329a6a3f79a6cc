#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QString>

class QIcon;
class QSplitter;

namespace dorvask {

class PopoverController;

// A tab of a list beside the page of what it chose. While the window is taller than wide the list
// leaves the split and opens from the page's top bar in a popover; when it is wider again the
// list comes back beside the page.
class SplitTabViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // The list keeps this width beside the page.
    static constexpr int kMasterWidth = 320;
    static constexpr int kLoadControllersDelayMs = 100;

    ~SplitTabViewController() override;

    // Made when the view loads; null before.
    [[nodiscard]] QSplitter* splitter() const;
    // The popover that holds the list while it is out of the split; null otherwise.
    [[nodiscard]] PopoverController* masterPopover() const;

    // Takes the list out of the split or back in as the window's shape asks, and lays both
    // children out again for their role.
    void loadControllers();
    void hideAllPopover() override;

    // The tab's title, which is also the window title the tab bar shows; read again when the
    // language changes.
    void setLocalizedText();

protected:
    // `titleKey` is the localisation key of the tab's title; `picture` is the tab's picture.
    SplitTabViewController(const QString& objectName, const char* titleKey, const QIcon& picture,
                           QWidget* parent);

    // Called from a subclass's loadView once it has made both children. The names are the
    // object names of the splitter and of the list's popover.
    void placeInSplit(UIBaseViewController* master, UIBaseViewController* detail,
                      const QString& splitterName, const QString& popoverName);
    void resizeEvent(QResizeEvent* event) override;

    // The page learns that the list went into the popover, or came back beside it.
    virtual void detailWillHideMaster(PopoverController* popover) = 0;
    virtual void detailWillShowMaster() = 0;

private:
    void applyOrientation();

    QPointer<QSplitter> m_splitter;
    QPointer<UIBaseViewController> m_master;
    QPointer<UIBaseViewController> m_detail;
    QPointer<PopoverController> m_masterPopover;
    QString m_popoverName;
    const char* m_titleKey;
};

} // namespace dorvask
