#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/kit/PeriodSelectedTypeViewController.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace dorvask {

class NavigationController;
class PeriodView;
class PopoverController;
class UICustomButton;
class UIImageView;
class UILabel;
class UIThemeButton;

// The owner of a period bar: it hears of every step and every choice and computes its data.
class PeriodViewDelegate
{
public:
    virtual ~PeriodViewDelegate() = default;

    // The user chose a type in the picker or applied a custom span. The dates are the bar's:
    // for a fixed type still the old ones, so the owner computes the new type's period, sets
    // the bar's dates and calls reloadText().
    virtual void didSelectPeriod(int index, const QDateTime& beginDate,
                                 const QDateTime& endDate) = 0;
    // The user stepped the period; the bar already holds the new dates.
    virtual void selectionChange(PeriodView* periodView) = 0;

protected:
    PeriodViewDelegate() = default;
    PeriodViewDelegate(const PeriodViewDelegate&) = default;
    PeriodViewDelegate& operator=(const PeriodViewDelegate&) = default;
};

// The bar over lists that cover a span of time: the period as text between a previous and a
// next arrow. The arrows step the period by its type; a tap on the text opens the type picker in
// a popover, or pushes it on navController() when one is set.
//
// Type indices are fixed: 3 is the custom span; the others map to a calendar unit, for the
// register (day, week, month) or, with forBudget(), for the budget (week, month, year). The
// owner supplies the four names, custom last.
//
// In filter mode the arrows give way to a clear button and the text shows the filter's title;
// a tap on the text then clears the filter instead of opening the picker.
class PeriodView : public QWidget, public PeriodSelectedTypeViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kCustomPeriodIndex = 3;

    explicit PeriodView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~PeriodView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] UIThemeButton* leftButton() const;
    [[nodiscard]] UIThemeButton* rightButton() const;
    // Invisible, over the text.
    [[nodiscard]] UIThemeButton* periodButton() const;
    [[nodiscard]] UILabel* titleLabel() const;
    [[nodiscard]] UIImageView* background() const;
    // Null until filter mode or a clear target first asks for it.
    [[nodiscard]] UICustomButton* clearButton() const;

    [[nodiscard]] QStringList items() const;
    void setItems(const QStringList& items);
    [[nodiscard]] int selectedIndex() const;
    // Sends valueChanged when the index is a new one.
    void setSelectedIndex(int selectedIndex);

    // Both start as now. Setting them changes no text: the owner calls reloadText().
    [[nodiscard]] QDateTime beginDate() const;
    void setBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime endDate() const;
    void setEndDate(const QDateTime& date);

    // Not owned; a delegate that is a QObject is held weakly.
    [[nodiscard]] PeriodViewDelegate* delegate() const;
    void setDelegate(PeriodViewDelegate* delegate);

    // Not owned; held weakly.
    [[nodiscard]] NavigationController* navController() const;
    void setNavController(NavigationController* navController);

    [[nodiscard]] bool forBudget() const;
    void setForBudget(bool forBudget);

    [[nodiscard]] bool showFilter() const;
    void setShowFilter(bool showFilter);
    [[nodiscard]] QString filterTitle() const;
    // Shown at once while in filter mode.
    void setFilterTitle(const QString& filterTitle);

    // The open picker's popover; null when none was presented or the user closed it.
    [[nodiscard]] PopoverController* selectPeriodPopover() const;

    // The period caption for the bar's width; the filter title while in filter mode.
    void reloadText();

    // Makes the clear button when needed; the slot runs on every tap of it (or of the text in
    // filter mode).
    template <typename Slot>
    QMetaObject::Connection addClearButtonTarget(const QObject* context, Slot&& slot)
    {
        return connect(clearButtonForTargets(), &QAbstractButton::clicked, context,
                       std::forward<Slot>(slot));
    }
    // The slot runs on every tap of the text, besides the bar's own handling.
    template <typename Slot>
    QMetaObject::Connection addPeriodButtonTarget(const QObject* context, Slot&& slot)
    {
        return connect(periodButtonAsButton(), &QAbstractButton::clicked, context,
                       std::forward<Slot>(slot));
    }

    // Closes the picker's popover, without animation, when it is shown.
    void hideAllPopover();

    // From the picker: closes it, stores the index (without valueChanged) and the dates given
    // (an invalid date leaves its field), then tells the delegate with the bar's dates.
    void didSelectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate) override;

signals:
    void valueChanged();

public slots:
    // Step one period back or on, then tell the delegate.
    void leftButtonClick();
    void rightButtonClick();
    // Opens the picker, or in filter mode taps the clear button.
    void periodButtonTap();
    // The user closed the popover: forget it.
    void popoverControllerDidDismissPopover();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(bool forward);
    void layoutSubviews();
    UICustomButton* ensureClearButton();
    QAbstractButton* clearButtonForTargets();
    QAbstractButton* periodButtonAsButton() const;
    void dropPopover();

    UIImageView* m_background = nullptr;
    UILabel* m_titleLabel = nullptr;
    UIThemeButton* m_leftButton = nullptr;
    UIThemeButton* m_rightButton = nullptr;
    UIThemeButton* m_periodButton = nullptr;
    QPointer<UICustomButton> m_clearButton;
    QPointer<PopoverController> m_selectPeriodPopover;
    QStringList m_items;
    int m_selectedIndex = 0;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    WeakDelegate<PeriodViewDelegate> m_delegate;
    QPointer<NavigationController> m_navController;
    bool m_forBudget = false;
    bool m_showFilter = false;
    QString m_filterTitle;
    QRectF m_frame;
};

} // namespace dorvask
