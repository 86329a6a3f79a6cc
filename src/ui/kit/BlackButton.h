#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QString>

namespace dorvask {

// A transparent button for dark overlays: a white rounded outline and a bold white title that
// wraps at word boundaries. It glows under the pointer while held down. A click is a release
// inside (`clicked`).
class BlackButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit BlackButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BlackButton() override;

    void setFrame(const QRectF& frame);

    [[nodiscard]] QString buttonText() const;
    // Stores and repaints.
    void setButtonText(const QString& text);

    // The outline's rectangle and the one the title is drawn in, in the button's coordinates.
    [[nodiscard]] QRectF outlineRect() const;
    [[nodiscard]] QRectF textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_buttonText;
};

} // namespace dorvask
