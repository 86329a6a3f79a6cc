#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QSize>
#include <QStringList>

class QDateEdit;

namespace dorvask {

class UIBaseTableViewCell;
class UIThemeButton;

// Told which period type the user chose in the picker. A fixed type comes with no dates; the
// custom type comes with the span the user applied.
class PeriodSelectedTypeViewControllerDelegate
{
public:
    virtual ~PeriodSelectedTypeViewControllerDelegate() = default;

    virtual void didSelectPeriod(int index, const QDateTime& beginDate,
                                 const QDateTime& endDate) = 0;

protected:
    PeriodSelectedTypeViewControllerDelegate() = default;
    PeriodSelectedTypeViewControllerDelegate(const PeriodSelectedTypeViewControllerDelegate&) =
        default;
    PeriodSelectedTypeViewControllerDelegate&
    operator=(const PeriodSelectedTypeViewControllerDelegate&) = default;
};

// The period type picker: one row per type name, the chosen one checked. The last type is the
// custom span: while it is chosen a second section offers the begin and end dates, and below it
// a date wheel and an Apply button; the popover grows to hold them.
//
// A tap on a fixed type reports it at once. A tap on a date row puts that date on the wheel,
// limited by the other date, so the begin never passes the end. Apply reports the custom type
// with the span.
//
// While the custom type is chosen the wheel has the keyboard: a typed date goes to the selected
// date row as a turn does, and Return applies as the Apply button does.
//
// The table makes its rows anew on every reload, so the date rows are whatever the table holds
// now (null while the custom type is not chosen). The wheel and Apply live in a footer of the
// screen's own, laid just below the date rows; the table does not scroll, so it stays there.
class PeriodSelectedTypeViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kWidth = 320;
    static constexpr int kHeaderHeight = 50;
    static constexpr int kFooterWidth = 320;
    static constexpr int kFooterHeight = 296;
    static constexpr int kWheelHeight = 216;
    // What the custom type adds to the popover: the two date rows with room around them, the
    // wheel, the Apply band and the header above the date rows.
    static constexpr int kCustomExtraHeight = 88 + kWheelHeight + 70 + kHeaderHeight;

    explicit PeriodSelectedTypeViewController(TableViewStyle style = TableViewStyle::Plain,
                                              QWidget* parent = nullptr);
    ~PeriodSelectedTypeViewController() override;

    [[nodiscard]] QStringList items() const;
    void setItems(const QStringList& items);
    [[nodiscard]] int selectedIndex() const;
    void setSelectedIndex(int selectedIndex);
    // Whether the chosen type is the last one, the custom span.
    [[nodiscard]] bool isCustomSelected() const;

    [[nodiscard]] QDateTime beginDate() const;
    // Also puts the date on the wheel.
    void setBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime endDate() const;
    // Leaves the wheel's date where it is.
    void setEndDate(const QDateTime& date);

    // Not owned; a delegate that is a QObject is held weakly.
    [[nodiscard]] PeriodSelectedTypeViewControllerDelegate* delegate() const;
    void setDelegate(PeriodSelectedTypeViewControllerDelegate* delegate);

    [[nodiscard]] UIBaseTableViewCell* beginDateCell() const;
    [[nodiscard]] UIBaseTableViewCell* endDateCell() const;
    [[nodiscard]] QDateEdit* datePicker() const;
    [[nodiscard]] QWidget* footerView() const;
    [[nodiscard]] UIThemeButton* applyButton() const;

    // 320 wide; a row per type, plus kCustomExtraHeight while the custom type is chosen.
    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    void refreshGui() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                         const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    // The tap is handled once control returns to the event loop: handling it reloads the table,
    // which deletes the row that is still receiving the click.
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    // With the custom type chosen, shows the date rows with the begin row selected.
    void viewDidAppear();

public slots:
    // Reports the chosen type with the span.
    void applyButtonClick();
    // The wheel turned: the date goes to the end date while the end row is selected, else to
    // the begin date.
    void datePickerValueChanged();

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectRow(const IndexPath& indexPath);
    void reloadAndSelect(const IndexPath& indexPath);
    // Sets the wheel without it counting as a turn. A limit is applied only when the date lies
    // within it, so a span given the wrong way round never moves the wheel off its date.
    void setWheel(const QDateTime& date, const QDateTime& minimum, const QDateTime& maximum);
    void updatePopoverSize();
    void placeFooter();
    [[nodiscard]] bool isEndRowSelected() const;
    [[nodiscard]] QString dateText(const QDateTime& date) const;

    QStringList m_items;
    int m_selectedIndex = 0;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    WeakDelegate<PeriodSelectedTypeViewControllerDelegate> m_delegate;
    QPointer<UIBaseTableViewCell> m_beginDateCell;
    QPointer<UIBaseTableViewCell> m_endDateCell;
    QWidget* m_footerView = nullptr;
    QDateEdit* m_datePicker = nullptr;
    UIThemeButton* m_applyButton = nullptr;
};

} // namespace dorvask
