/*
 * Draws a level meter on a dark page and ties its refresh to the page being shown. A 30 ms timer,
 * started in viewWillAppear() and stopped in viewDidDisappear(), asks the virtual meterLevels()
 * for decibels, turns them into positions from 0 to 1, redraws the bar and marker and then calls
 * levelsDrawn(). Subclasses override those two hooks and viewDidAppear(). The widgets sit on a
 * stage made in loadView(), so subclasses call that before they add their own.
 */
#include "ui/transactions/AudioAttachmentViewController.h"

#include "model/AudioAttachment.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/transactions/AudioPictures.h"

#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

const QColor kPageColor(28, 30, 33);
const QColor kTextColor(211, 211, 211);
constexpr int kPlateX = 120;
constexpr int kPlateY = 104;

// The bar: the left part of the bar picture, as wide as the level.
class LevelBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The picture is drawn unscaled and the widget's own width cuts it off: at level 0.5 the bar
    // is 119 wide and shows the left 119 points.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(QPointF(0, 0), AudioPictures::imageNamed(QStringLiteral("soundbar")));
    }
};

// The peak marker: a plain stripe in its current colour.
class PeakMarker : public QWidget
{
public:
    using QWidget::QWidget;

    void setColor(const QColor& color)
    {
        // drawLevels() calls this on each tick, so an unchanged colour must not cost a repaint.
        if (color == m_color)
            return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color = Qt::transparent;
};

// NaN and both infinities become 0, while finite values are clamped, so 1.3 becomes 1. std::clamp
// alone would let NaN through to the rounding in drawLevels().
float clampedLevel(float level)
{
    return std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
}

} // namespace

AudioAttachmentViewController::AudioAttachmentViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , m_levelTimer(new QTimer(this))
{
    m_levelTimer->setInterval(kLevelInterval);
    connect(m_levelTimer, &QTimer::timeout, this,
            &AudioAttachmentViewController::levelTimerCallback);
}

AudioAttachmentViewController::~AudioAttachmentViewController()
{
    m_levelTimer->stop();
}

float AudioAttachmentViewController::averageLevel() const
{
    return m_averageLevel;
}

void AudioAttachmentViewController::setAverageLevel(float level)
{
    m_averageLevel = clampedLevel(level);
}

float AudioAttachmentViewController::peakLevel() const
{
    return m_peakLevel;
}

void AudioAttachmentViewController::setPeakLevel(float level)
{
    m_peakLevel = clampedLevel(level);
}

void AudioAttachmentViewController::levelTimerCallback()
{
    const AudioLevels levels = meterLevels();
    setAverageLevel(AudioIo::levelFromDb(levels.averageDb));
    setPeakLevel(AudioIo::levelFromDb(levels.peakDb));
    drawLevels();
    levelsDrawn();
}

// The limits are tested from the highest down and are strict. A peak of 0.8 gives orange and puts
// the marker at 158 + 190.4, rounded to 348; an average of 0.5 gives a bar 119 wide.
void AudioAttachmentViewController::drawLevels()
{
    if (m_peakLevel > 0.9f)
        m_peakColor = m_peakRed;
    else if (m_peakLevel > 0.7f)
        m_peakColor = m_peakOrange;
    else if (m_peakLevel > 0.01f)
        m_peakColor = m_peakGray;
    else
        m_peakColor = m_peakClear;

    if (!m_levelMeter || !m_peakLevelMeter)
        return;
    m_levelMeter->setGeometry(kMeterX, kMeterY, int(std::lround(kMeterWidth * m_averageLevel)),
                              kMeterHeight);
    m_peakLevelMeter->setGeometry(int(std::lround(kMeterX + kMeterWidth * m_peakLevel)), kMeterY,
                                  kPeakMarkerWidth, kMeterHeight);
    // loadView() stores nothing but a PeakMarker here, which the cast relies on. PeakMarker has no
    // Q_OBJECT, so qobject_cast is not available for it.
    static_cast<PeakMarker*>(m_peakLevelMeter.data())->setColor(m_peakColor);
}

QWidget* AudioAttachmentViewController::levelMeter() const
{
    return m_levelMeter;
}

QWidget* AudioAttachmentViewController::peakLevelMeter() const
{
    return m_peakLevelMeter;
}

QColor AudioAttachmentViewController::peakMarkerColor() const
{
    return m_peakColor;
}

void AudioAttachmentViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    if (NavigationController* stack = navigationController()) {
        stack->setNavigationBarHidden(false, true);
        stack->setToolbarHidden(false, true);
    }
    // Starting a timer that already runs merely restarts its interval, so a repeated call does no
    // harm.
    m_levelTimer->start();
}

void AudioAttachmentViewController::viewDidAppear() {}

void AudioAttachmentViewController::viewWillDisappear()
{
    if (NavigationController* stack = navigationController()) {
        stack->setNavigationBarHidden(true, true);
        stack->setToolbarHidden(true, true);
    }
}

void AudioAttachmentViewController::viewDidDisappear()
{
    // A page out of sight has nothing to measure.
    m_levelTimer->stop();
}

void AudioAttachmentViewController::loadView()
{
    UIBaseViewController::loadView();
    if (m_stage)
        return;

    // A child widget paints its palette's Window colour only with this switched on.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, kPageColor);
    setPalette(page);

    m_stage = new QWidget(this);
    m_stage->resize(kStageWidth, kStageHeight);

    const QPixmap platePicture = AudioPictures::imageNamed(QStringLiteral("plate"));
    auto* plate = new QLabel(m_stage);
    plate->setPixmap(platePicture);
    plate->setGeometry(
        QRect(QPoint(kPlateX, kPlateY), platePicture.deviceIndependentSize().toSize()));

    m_peakClear = Qt::transparent;
    m_peakGray = QColor(211, 211, 211);
    m_peakOrange = QColor(255, 128, 0);
    m_peakRed = QColor(255, 0, 0);
    m_peakColor = m_peakClear;

    // Created after the plate, and the marker after the bar, because later siblings lie on top.
    // Both start with no width, so nothing shows before the first tick.
    m_levelMeter = new LevelBar(m_stage);
    m_levelMeter->setGeometry(kMeterX, kMeterY, 0, kMeterHeight);
    m_peakLevelMeter = new PeakMarker(m_stage);
    m_peakLevelMeter->setGeometry(kMeterX, kMeterY, 0, kMeterHeight);
    placeStage();
}

QWidget* AudioAttachmentViewController::stage() const
{
    return m_stage;
}

AudioLevels AudioAttachmentViewController::meterLevels()
{
    return {};
}

void AudioAttachmentViewController::levelsDrawn() {}

UIBarButtonItem* AudioAttachmentViewController::plainBarButtonItem(const QString& text,
                                                                   const QPixmap& picture)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(text);
    if (picture.isNull()) {
        button->setText(text);
        button->setFont(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));
    } else {
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.deviceIndependentSize().toSize());
    }
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, UIConfiguration::barTitleColor());
    button->setPalette(palette);
    // Comes last because the size depends on the text, font or icon set above.
    button->adjustSize();
    return new UIBarButtonItem(button);
}

// Needs the stage, so call it only after loadView(); without a stage the label would have no
// parent and become a window of its own.
QLabel* AudioAttachmentViewController::makeTimeLabel(const QRect& frame, int fontSize,
                                                     Qt::Alignment alignment)
{
    auto* label = new QLabel(AudioAttachment::timeToString(0), m_stage);
    label->setGeometry(frame);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFont(UIConfiguration::boldSystemFontOfSize(fontSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kTextColor);
    label->setPalette(palette);
    return label;
}

void AudioAttachmentViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and do
    // not count as a new appearance.
    if (event->spontaneous())
        return;
    // Once the page is on screen, as its recorder or player should start only then.
    QTimer::singleShot(0, this, [this] {
        // The page may have been hidden again before this queued call runs. If it was destroyed,
        // the timer's context object has already cancelled the call.
        if (isVisible())
            viewDidAppear();
    });
}

void AudioAttachmentViewController::hideEvent(QHideEvent* event)
{
    UIBaseViewController::hideEvent(event);
    if (event->spontaneous())
        return;
    viewWillDisappear();
    viewDidDisappear();
}

void AudioAttachmentViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    placeStage();
}

// A page 800 wide puts the stage at x 130. One narrower than 540 keeps it at 0, so the left edge
// stays visible. Resizing can happen before loadView(), hence the null check.
void AudioAttachmentViewController::placeStage()
{
    if (m_stage)
        m_stage->move(std::max(0, (width() - kStageWidth) / 2), 0);
}

} // namespace dorvask
