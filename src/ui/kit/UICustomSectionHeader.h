#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace dorvask {

// The drawn header of a table section: a title on the left and, on the right, an amount in the
// open profile's default currency, over the section background picture. A help button at the
// right end stays hidden until the owner shows it and connects its click; the texts then make
// room for it. Subclasses may add buttons of their own.
//
// Setters only store (setShowSum also lays the header out again); the owner repaints.
class UICustomSectionHeader : public QWidget
{
    Q_OBJECT

public:
    explicit UICustomSectionHeader(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UICustomSectionHeader() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] double sum() const;
    void setSum(double sum);
    [[nodiscard]] bool showSum() const;
    void setShowSum(bool showSum);
    // Without the background the title is drawn in the theme's title colour instead of white.
    [[nodiscard]] bool showBackground() const;
    void setShowBackground(bool showBackground);

    // Owned by the header. A new button replaces (and deletes) the previous one.
    [[nodiscard]] QAbstractButton* helpButton() const;
    void setHelpButton(QAbstractButton* button);

    // What a paint of the current size draws, in the header's coordinates.
    // 11 points above and below the texts in a header taller than 25 points, else 2.
    [[nodiscard]] double verticalInset() const;
    // The amount as shown: the sum in the default currency; empty while no profile is open.
    [[nodiscard]] QString amountText() const;
    // The title's room over the background: it always leaves room for the amount, shown or not.
    [[nodiscard]] QRectF titleRect() const;
    // Where the title goes without the background.
    [[nodiscard]] QRectF plainTitleRect() const;
    [[nodiscard]] QRectF amountRect() const;
    // Where the help button sits: a square as high as the header at its right end.
    [[nodiscard]] QRectF helpButtonFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QRectF boundsRect() const;
    [[nodiscard]] bool helpButtonShown() const;
    [[nodiscard]] double helpButtonWidth() const;
    void layoutHelpButton();

    QString m_text;
    double m_sum = 0;
    QPointer<QAbstractButton> m_helpButton;
    bool m_showSum = true;
    bool m_showBackground = true;
    QRectF m_frame;
};

} // namespace dorvask
