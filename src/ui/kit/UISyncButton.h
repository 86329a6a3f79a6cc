#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>

class QTimer;

namespace dorvask {

// The round update button: its arrow spins while downloads run and, once told to stop, finishes
// the turn it is in so it always comes to rest upright. An optional ring is drawn behind the
// arrow. A click is a release inside (`clicked`).
//
// The arrow turns about the button's centre inside a square small enough that its corners never
// leave the button at any angle, so nothing of the spinning picture is cut off.
class UISyncButton : public QAbstractButton
{
    Q_OBJECT

public:
    // One step of the turn, in radians, and how often a step runs while spinning.
    static constexpr double kStepRadians = 0.05;
    static constexpr int kStepIntervalMs = 10;
    // A turn is complete once the angle passes this.
    static constexpr double kFullTurn = 6.283;

    // The stand-alone button: 40 x 40 with its ring shown.
    explicit UISyncButton(QWidget* parent = nullptr);
    // A button placed by its owner; the ring stays hidden until setShowBackground(true).
    explicit UISyncButton(const QRectF& frame, QWidget* parent = nullptr);
    ~UISyncButton() override;

    void setFrame(const QRectF& frame);

    // For a button laid out from a screen description: it stands on a light background, so it
    // takes the dark arrow.
    void awakeFromNib();

    void startAnimation();
    // Asks the arrow to stop at the end of its current turn; it keeps spinning until then.
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const;

    // One step of the rotation; the timer calls it, tests may too. Does nothing without a timer.
    void animatedChangedImage();

    [[nodiscard]] bool showBackground() const;
    void setShowBackground(bool show);

    // The whole-point bottom inset also becomes the ring's distance from the edges.
    void setContentEdgeInsets(const QMargins& insets);
    [[nodiscard]] QMargins contentEdgeInsets() const;
    [[nodiscard]] int edgeSize() const;

    [[nodiscard]] QString imageName() const;
    [[nodiscard]] double degrees() const;
    // The arrow's rotation about its own centre; the identity at rest.
    [[nodiscard]] QTransform imageTransform() const;
    // Where the arrow is drawn before rotation, and where the ring is drawn.
    [[nodiscard]] QRectF arrowRect() const;
    [[nodiscard]] QRectF ringRect() const;

    // The timer that drives the rotation (null while idle) and how many were ever made.
    [[nodiscard]] QTimer* timer() const;
    [[nodiscard]] int timersMade() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void commonInit();
    void destroyTimer();

    QPointer<QTimer> m_timer;
    int m_timersMade = 0;
    double m_degrees = 0;
    bool m_stopped = false;
    bool m_started = false;
    int m_edgeSize = 2;
    bool m_showBackground = false;
    QMargins m_contentEdgeInsets{2, 2, 2, 2};
    QString m_imageName;
    QTransform m_imageTransform;
};

} // namespace dorvask
