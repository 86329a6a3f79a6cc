#pragma once

#include <QDateTime>
#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace dorvask {

class UICustomButton;
class UIImageView;
class UILabel;
class UIThemeButton;

// The header of the month calendar: the title between two arrows above the weekday names. In
// month mode it shows the month's name and year with the arrows; in period mode the caption of
// the selected days with a clear button instead of the right arrow, and a tap anywhere on the
// bar asks to clear (clearClicked). What clearing means is the embedding screen's business.
//
// Paging is the owner's business too: it connects to the arrows (the calendar uses `pressed`,
// so the page moves when the finger goes down).
class UICalendarBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kTitleBoxWidth = 210;
    static constexpr double kArrowWidth = 21;
    static constexpr double kArrowHeight = 20;

    explicit UICalendarBar(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UICalendarBar() override;

    // Lays the title box and the buttons out again and repaints.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // Month mode with a day of that month.
    void setDate(const QDateTime& date);
    // Period mode with those days.
    void setPeriodWithBeginDate(const QDateTime& begin, const QDateTime& end);
    [[nodiscard]] QDateTime date() const;
    [[nodiscard]] QDateTime beginDate() const;
    [[nodiscard]] QDateTime endDate() const;
    // Only store; the mode stays.
    void setBeginDate(const QDateTime& begin);
    void setEndDate(const QDateTime& end);
    [[nodiscard]] bool isPeriodMode() const;

    // 1 and 2 portrait, anything else the landscape geometry of the weekday row. Only stores.
    void setInterfaceOrientation(int orientation);
    [[nodiscard]] int interfaceOrientation() const;

    // The short weekday names, Sunday first.
    [[nodiscard]] QStringList weekDays() const;
    // The names in the order the columns show them, starting with the region's first weekday,
    // so the columns match the grid's weeks.
    [[nodiscard]] QStringList weekDayTitles() const;
    [[nodiscard]] QRectF weekDayRect(int column) const;
    // The picture lines between the weekday columns, k = 1 … 6.
    [[nodiscard]] QRectF separatorRect(int k) const;
    // The title box everything else is placed in.
    [[nodiscard]] QRectF titleBox() const;
    // The month title or the period caption as shown.
    [[nodiscard]] QString title() const;

    [[nodiscard]] UIThemeButton* leftButton() const;
    [[nodiscard]] UIThemeButton* rightButton() const;
    [[nodiscard]] UIThemeButton* backgroundButton() const;
    [[nodiscard]] UICustomButton* clearButton() const;
    [[nodiscard]] UIImageView* filterBackground() const;
    [[nodiscard]] UILabel* textLabel() const;

signals:
    // A click on the clear button or anywhere on the bar in period mode.
    void clearClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutControls();
    void showMode();

    QStringList m_weekDays;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    QDateTime m_date;
    UIImageView* m_filterBackground = nullptr;
    UILabel* m_textLabel = nullptr;
    UIThemeButton* m_leftButton = nullptr;
    UIThemeButton* m_rightButton = nullptr;
    UIThemeButton* m_backgroundButton = nullptr;
    UICustomButton* m_clearButton = nullptr;
    bool m_periodMode = false;
    int m_interfaceOrientation = 0;
    QRectF m_frame;
};

} // namespace dorvask
