#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QWidget>

namespace dorvask {

// A flat progress bar: a fill from the left over two horizontal rules. Progress above 1 means a
// limit was exceeded; the fill then spans the whole bar and, with alertWhenFull, turns red.
// The geometry and colours it paints are readable, so callers and tests need no pixels.
class UICustomProgressView : public QWidget
{
    Q_OBJECT

public:
    explicit UICustomProgressView(QWidget* parent = nullptr);
    explicit UICustomProgressView(const QRectF& frame, QWidget* parent = nullptr);
    ~UICustomProgressView() override;

    // Negative values and NaN are stored as 0; values above 1, infinity included, are kept.
    void setProgress(float progress);
    [[nodiscard]] float progress() const;

    void setAlertWhenFull(bool alertWhenFull);
    [[nodiscard]] bool alertWhenFull() const;

    // What a paint of the current size draws.
    [[nodiscard]] QColor strokeColor() const;
    [[nodiscard]] QColor fillColor() const;
    // Empty when the progress is 0.
    [[nodiscard]] QRectF fillRect() const;
    // The top and bottom rules.
    [[nodiscard]] QList<QLineF> lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_progress = 0.0F;
    bool m_alertWhenFull = true;
};

} // namespace dorvask
