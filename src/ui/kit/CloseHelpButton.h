#pragma once

#include <QAbstractButton>
#include <QRectF>

namespace dorvask {

// The close cross of the help overlay: a thin circle over the middle half of the button with a
// cross in it, black or white; the rest of the button is there to be easy to hit. It glows under
// the pointer while held down. A click is a release inside (`clicked`).
class CloseHelpButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CloseHelpButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~CloseHelpButton() override;

    void setFrame(const QRectF& frame);

    [[nodiscard]] bool isWhite() const;
    // Only stores; the owner repaints.
    void setIsWhite(bool isWhite);

    // The circle's rectangle and the square whose diagonals make the cross, in the button's
    // coordinates.
    [[nodiscard]] QRectF circleRect() const;
    [[nodiscard]] QRectF crossRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isWhite = false;
};

} // namespace dorvask
