#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QPropertyAnimation;
class QScrollArea;

namespace dorvask {

class PopoverController;
class ReportIconButton;
class UILabel;
class UIThemeButton;

// What the two drill-down pages of the reports tab share: one level of a report tree shown as
// bars in a vertical scroll view or, after a flip of the report area, as a pie page; a top line
// with the back button, the title (the item's name and the report period), the flip toggle and
// the filter button, which opens the report list in a popover.
//
// The page lays itself out when its stack shows it (0.1 s later, once the stack has settled),
// on every resize and when asked (reloadView); the pages inside only paint. A flip takes 0.75 s
// and the toggle takes no clicks until it has ended. A report kind chosen in the popover takes
// the stack back to the reports tab, which shows that kind; every choice is passed on to the tab.
class ReportDetailPage : public UIBaseViewController
{
    Q_OBJECT
    Q_PROPERTY(double flipProgress READ flipProgress WRITE setFlipProgress)

public:
    static constexpr int kFlipDurationMs = 750;
    static constexpr int kAppearanceRelayoutMs = 100;
    static constexpr double kDrillDownTitleWidth = 300;

    ~ReportDetailPage() override;

    // The frames in a page of that size: the report fills the page, the buttons keep to its top
    // corners and the title is centred between them.
    [[nodiscard]] static QRectF topLineFrame(const QSizeF& page);
    [[nodiscard]] static QRectF reportFrame(const QSizeF& page);
    [[nodiscard]] static QRectF filterButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF toggleButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF backButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF titleFrame(const QSizeF& page);
    // "%1 (%2)": the item's name and the report period fitted to 300 points.
    [[nodiscard]] static QString drillDownTitle(const QString& name);

    // The title over the report area.
    void setTitle(const QString& title);

    // True while the bars are shown.
    [[nodiscard]] bool toggle() const;
    [[nodiscard]] bool isFlipping() const;
    [[nodiscard]] PopoverController* myPopoverController() const;
    void setMyPopoverController(PopoverController* popover);

    [[nodiscard]] QWidget* localView() const;
    [[nodiscard]] QScrollArea* mainView() const;
    [[nodiscard]] UIThemeButton* filtrButton() const;
    [[nodiscard]] UIThemeButton* backButton() const;
    [[nodiscard]] ReportIconButton* toggleButton() const;
    [[nodiscard]] UILabel* theTitleLabel() const;
    // How many layout passes ran; painting never runs one.
    [[nodiscard]] int relayoutCount() const;
    // How often the stack showed the page and the layout after it ran.
    [[nodiscard]] int appearanceCount() const;

    [[nodiscard]] double flipProgress() const;
    void setFlipProgress(double progress);

    // The layout pass for the current orientation.
    void reloadView();
    // The stack shows the page: the layout pass once the stack has settled.
    void viewDidAppear();
    void refreshGui() override;
    void toggleView();
    void filterButtonClick();
    void backButtonClick() override;
    void hideAllPopover() override;

public slots:
    // Choices of the report list (a kind) and of the filter screen it pushes.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    explicit ReportDetailPage(QWidget* parent = nullptr);

    void loadView() override;

    // The scroll view's and the pie page's frame inside a report area of that size.
    [[nodiscard]] virtual QRectF contentFrame(const QSizeF& area) const = 0;
    // The bars' height for a scroll view of that height.
    [[nodiscard]] virtual double barGraphHeight(double scrollHeight) const = 0;
    // Made once when the view loads.
    virtual QWidget* createBarGraph(const QRectF& frame) = 0;
    virtual QWidget* createPieView(const QRectF& frame) = 0;
    // The pie page lays itself out and repaints.
    virtual void relayoutPieView() = 0;
    // The pie page is shown once a flip to it has ended (true), and is gone as soon as a flip
    // away from it starts (false).
    virtual void pieViewDidAppear(bool shown) = 0;
    [[nodiscard]] virtual bool dismissesPopoverAnimated() const = 0;

    [[nodiscard]] QWidget* barGraphWidget() const;
    [[nodiscard]] QWidget* pieWidget() const;
    // Pushes the next level onto this page's stack.
    void pushDetailPage(ReportDetailPage* page);

private:
    void layoutTitle();
    void finishFlip();

    int m_relayoutCount = 0;
    int m_appearanceCount = 0;
    bool m_toggle = true;
    bool m_flipping = false;
    double m_flipProgress = 0;
    QPointer<PopoverController> m_myPopoverController;
    QPointer<QWidget> m_reportBackgroundView;
    QPointer<QWidget> m_localView;
    QPointer<QScrollArea> m_mainView;
    QPointer<QWidget> m_barGraph;
    QPointer<QWidget> m_pieView;
    QPointer<UIThemeButton> m_filtrButton;
    QPointer<UIThemeButton> m_backButton;
    QPointer<ReportIconButton> m_toggleButton;
    QPointer<UILabel> m_theTitleLabel;
    QPointer<QWidget> m_flipOverlay;
    QPointer<QPropertyAnimation> m_flipAnimation;
};

} // namespace dorvask
