#pragma once

#include <QRectF>
#include <QWidget>

namespace dorvask {

class UICheckButton;
class UICustomSegmentedControl;
class UIImageView;
class UILabel;

// The cash-flow report's filter bar: day, week or month segments over a "show plan" check box,
// both centred as a 400-point block on a black background. The owner connects to the segments'
// valueChanged and to the check box's clicked through the accessors.
class UIReportPerionFiltrView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kBlockWidth = 400;

    explicit UIReportPerionFiltrView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIReportPerionFiltrView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] UIImageView* background() const;
    [[nodiscard]] UICustomSegmentedControl* filtrSegmentControl() const;
    [[nodiscard]] UICheckButton* localSwitch() const;
    [[nodiscard]] UILabel* localLabel() const;

    // The report's period: 0 day, 1 week, 2 month; month also while nothing is selected.
    [[nodiscard]] int getSelectedPeriod() const;
    // Selects that segment, with the segments' own announcements.
    void setSelectedPeriod(int period);

    // Where the controls go for the current width.
    [[nodiscard]] QRectF segmentsFrame() const;
    [[nodiscard]] QRectF checkButtonFrame() const;
    [[nodiscard]] QRectF labelFrame() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] double blockLeft() const;
    void layoutControls();

    UIImageView* m_background = nullptr;
    UICustomSegmentedControl* m_filtrSegmentControl = nullptr;
    UICheckButton* m_localSwitch = nullptr;
    UILabel* m_localLabel = nullptr;
    QRectF m_frame;
};

} // namespace dorvask
