#pragma once

#include "ui/kit/UIBaseViewController.h"
#include "ui/transactions/AudioIo.h"

#include <QColor>
#include <QPointer>

class QLabel;
class QTimer;

namespace dorvask {

class UIBarButtonItem;

// The dark page voice notes are recorded and played on: a plate with a level meter, whose bar
// shows the average level and whose thin marker shows the peak, both read from the page's
// recorder or player every 0.03 s while the page is shown.
//
// Everything sits on a stage of kStageWidth × kStageHeight points, centred at the top of the
// page; positions below are the stage's.
class AudioAttachmentViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr int kStageWidth = 540;
    static constexpr int kStageHeight = 480;
    static constexpr int kLevelInterval = 30; // milliseconds
    // The meter's bar grows from its left end at (kMeterX, kMeterY) up to kMeterWidth.
    static constexpr int kMeterX = 158;
    static constexpr int kMeterY = 121;
    static constexpr int kMeterWidth = 238;
    static constexpr int kMeterHeight = 45;
    static constexpr int kPeakMarkerWidth = 3;

    explicit AudioAttachmentViewController(QWidget* parent = nullptr);
    ~AudioAttachmentViewController() override;

    // 0 … 1.
    [[nodiscard]] float averageLevel() const;
    void setAverageLevel(float level);
    [[nodiscard]] float peakLevel() const;
    void setPeakLevel(float level);

    // One tick of the meter: reads the levels, draws them, then updates the page's time.
    void levelTimerCallback();
    // Draws the bar and the marker from averageLevel() and peakLevel(): the marker is red above
    // 0.9, orange above 0.7, light grey above 0.01, and clear below.
    void drawLevels();

    // Null until the view is loaded.
    [[nodiscard]] QWidget* levelMeter() const;
    [[nodiscard]] QWidget* peakLevelMeter() const;
    [[nodiscard]] QColor peakMarkerColor() const;

    // The page's life on screen, called as it is shown and hidden.
    void viewWillAppear() override;
    virtual void viewDidAppear();
    virtual void viewWillDisappear();
    virtual void viewDidDisappear();

protected:
    void loadView() override;
    // Null until the view is loaded.
    [[nodiscard]] QWidget* stage() const;
    // What the page's recorder or player measures now; silence by default.
    [[nodiscard]] virtual AudioLevels meterLevels();
    // Runs after every drawing of the meter.
    virtual void levelsDrawn();

    // A flat toolbar button in the bar's title colour, showing the picture, else the text.
    [[nodiscard]] static UIBarButtonItem* plainBarButtonItem(const QString& text,
                                                             const QPixmap& picture = {});
    // A time label on the stage in the page's light grey, showing "00:00:00".
    [[nodiscard]] QLabel* makeTimeLabel(const QRect& frame, int fontSize, Qt::Alignment alignment);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeStage();

    QTimer* m_levelTimer = nullptr;
    float m_averageLevel = 0;
    float m_peakLevel = 0;
    QPointer<QWidget> m_stage;
    QPointer<QWidget> m_levelMeter;
    QPointer<QWidget> m_peakLevelMeter;
    QColor m_peakClear;
    QColor m_peakGray;
    QColor m_peakOrange;
    QColor m_peakRed;
    QColor m_peakColor;
};

} // namespace dorvask
