#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

namespace dorvask {

// A round question-mark button for opening a help tip: a thin circle over the middle half of the
// button with a bold "?" in it, both in one colour (white unless set). It glows under the
// pointer while held down. A click is a release inside (`clicked`).
class UIHelpButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double kLineWidth = 2;

    explicit UIHelpButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIHelpButton() override;

    void setFrame(const QRectF& frame);

    // Only stores; the owner repaints.
    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const;

    // What a paint of the current size draws: the circle, the rectangle the "?" is centred in
    // and the mark's pixel size.
    [[nodiscard]] QRectF circleRect() const;
    [[nodiscard]] QRectF questionRect() const;
    [[nodiscard]] double questionFontSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::white;
};

} // namespace dorvask
