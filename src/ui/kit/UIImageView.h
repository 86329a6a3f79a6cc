#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

// A picture filling its frame, stretched with its caps kept, over an optional flat colour.
// Backgrounds of screens, bars and cells are these. It keeps the picture's name and caps, so
// layouts and tests read back what is shown.
class UIImageView : public QWidget
{
    Q_OBJECT

public:
    explicit UIImageView(QWidget* parent = nullptr);
    // Shows the named picture (KitImages), stretched with the given caps.
    explicit UIImageView(const QString& imageName, QWidget* parent = nullptr);
    ~UIImageView() override;

    // The frame in the parent, in points.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // An empty name clears the picture.
    void setImageName(const QString& name, int leftCap = 0, int topCap = 0);
    // A picture that has no name; imageName() becomes empty. A null picture clears it.
    void setImage(const QPixmap& image, int leftCap = 0, int topCap = 0);
    [[nodiscard]] QString imageName() const;
    [[nodiscard]] QPixmap image() const;
    [[nodiscard]] bool hasImage() const;
    [[nodiscard]] int leftCap() const;
    [[nodiscard]] int topCap() const;
    // The picture's own size in points; empty without one.
    [[nodiscard]] QSizeF imageSize() const;

    // Drawn under the picture; an invalid or transparent colour draws nothing.
    void setBackgroundColor(const QColor& color);
    [[nodiscard]] QColor backgroundColor() const;

    // The whole view's opacity, 0 to 1.
    void setAlpha(double alpha);
    [[nodiscard]] double alpha() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageName;
    QPixmap m_image;
    int m_leftCap = 0;
    int m_topCap = 0;
    QColor m_backgroundColor;
    double m_alpha = 1.0;
};

} // namespace dorvask
