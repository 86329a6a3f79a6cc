#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

// A rubber-stamp mark over the lower middle of its area: a short text in a rounded frame, both
// in one colour and tilted by 5 degrees. The view itself is transparent; with the default
// (transparent) colour nothing shows at all.
class PrintView : public QWidget
{
    Q_OBJECT

public:
    // The tilt, in radians, about the view's origin.
    static constexpr double kRotationRadians = -0.0872665;
    static constexpr double kFrameLineWidth = 3;
    static constexpr double kFrameRadius = 5;

    explicit PrintView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~PrintView() override;

    void setFrame(const QRectF& frame);

    // Both setters only store; the owner repaints.
    void setPrintText(const QString& text);
    [[nodiscard]] QString printText() const;
    void setPrintColor(const QColor& color);
    [[nodiscard]] QColor printColor() const;

    // What a paint of the current size draws, before the tilt: the stamp's frame, the band its
    // text is centred in and the text's pixel size.
    [[nodiscard]] QRectF stampRect() const;
    [[nodiscard]] QRectF textRect() const;
    [[nodiscard]] double textFontSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_printText;
    QColor m_printColor = Qt::transparent;
};

} // namespace dorvask
