#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QTimer;

namespace dorvask {

// The spinning wheel of rows, tables and wait panels: twelve spokes fading round a centre.
// Each style has its own size (37 points for the large white wheel, 20 for the small white and
// grey ones); changing the style resizes the wheel about its top-left corner. While it hides
// when stopped (the default) a stopped wheel is hidden and starting it shows it, so a new wheel
// is hidden until its owner starts it.
class UIActivityIndicatorView : public QWidget
{
    Q_OBJECT

public:
    enum class Style
    {
        WhiteLarge,
        White,
        Gray,
    };

    static constexpr double kLargeSide = 37;
    static constexpr double kSmallSide = 20;

    explicit UIActivityIndicatorView(Style style = Style::White, QWidget* parent = nullptr);
    ~UIActivityIndicatorView() override;

    [[nodiscard]] Style activityIndicatorViewStyle() const;
    void setActivityIndicatorViewStyle(Style style);
    // The side of a style's wheel.
    [[nodiscard]] static double sideForStyle(Style style);

    // The spokes' colour; an invalid colour returns to the style's own.
    [[nodiscard]] QColor color() const;
    void setColor(const QColor& color);

    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const;

    // The frame in the parent, in points.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    Style m_style = Style::White;
    QColor m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    int m_phase = 0;
    QTimer* m_timer = nullptr;
};

} // namespace dorvask
