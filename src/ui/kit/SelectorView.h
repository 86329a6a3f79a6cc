#pragma once

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace dorvask {

// The square frame laid over a picture when an icon is cut from it: everything outside the
// rounded square is dimmed. One finger (or the mouse) moves the square, two fingers make it
// larger or smaller, and so does the mouse wheel, 10 points a notch. The square stays inside
// the picture's rectangle, no smaller than 60 points and no larger than the rectangle's
// smaller side.
class SelectorView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinimumSide = 60;
    // How far one wheel notch (120 units) spreads or pinches the square.
    static constexpr double kWheelNotchPoints = 10;

    explicit SelectorView(const QRectF& frame, QWidget* parent = nullptr);
    ~SelectorView() override;

    // Places the picture's rectangle for a picture of that size shown aspect-fit in the view,
    // and the square centred in it as large as it fits.
    void setImageSize(const QSizeF& size);

    [[nodiscard]] QRectF getClipRect() const { return m_clipRect; }
    [[nodiscard]] QRectF selectedRect() const { return m_selectedRect; }
    // Only stores.
    void setSelectedRect(const QRectF& rect) { m_selectedRect = rect; }

    // Until enabled the view lets every touch and click through.
    [[nodiscard]] bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled);

    // The fingers resting on the view, by their id, at their last seen position.
    [[nodiscard]] QMap<int, QPointF> touchBeginPoints() const { return m_touchBeginPoints; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Touch
    {
        int id;
        QPointF position;
    };

    void cacheBeginPointForTouches(const QList<Touch>& touches);
    void removeTouchesFromCache(const QList<Touch>& touches);
    // The touches must be in id order.
    void touchesMoved(const QList<Touch>& touches);
    void resize(double delta);
    void keepInsideClip();

    QMap<int, QPointF> m_touchBeginPoints;
    QRectF m_selectedRect;
    QRectF m_clipRect;
    bool m_userInteractionEnabled = true;
};

} // namespace dorvask
