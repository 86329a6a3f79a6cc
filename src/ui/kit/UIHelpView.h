#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QTextEdit;

namespace dorvask {

class BlackButton;
class CloseHelpButton;

// The help tip laid over a screen: a dimmed, vignetted backdrop over the whole view and a light
// rounded panel with a bold title, a scrolling text, a close cross and, on request, an outlined
// action button at the bottom. The owner shows and hides it; the overlay keeps no record of the
// tips it showed. Clicks on the backdrop stop here, so nothing beneath reacts while a tip is up.
class UIHelpView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kPanelHeight = 300;
    static constexpr double kPanelMargin = 10;
    static constexpr double kCloseButtonSize = 30;
    static constexpr double kPanelRadius = 7.5;
    // Room the action button takes from the text while it shows.
    static constexpr double kBlackButtonRoom = 40;

    // The view's frame and the panel's rectangle in it.
    UIHelpView(const QRectF& frame, const QRectF& inset, QWidget* parent = nullptr);
    ~UIHelpView() override;

    // Takes `rect` as the frame and lays out a panel 300 high, centred vertically, 10 points
    // from each side.
    void setRect(const QRectF& rect);
    [[nodiscard]] QRectF inset() const;

    void setText(const QString& text);
    [[nodiscard]] QString text() const;
    // Only stores; the owner repaints (the title is set before a tip shows).
    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;

    // Briefly brightens the text's scroll bar, so the reader sees that the text scrolls.
    void flashScrollIndicators();

    // Shows the action button with that text at the bottom of the panel; the text above it
    // becomes shorter to make room.
    void showBlackButtonWithText(const QString& text);

    [[nodiscard]] CloseHelpButton* closeHelpButton() const;
    [[nodiscard]] BlackButton* blackButton() const;
    [[nodiscard]] QTextEdit* textView() const;

    // Where the title is drawn: the panel's top line.
    [[nodiscard]] QRectF titleRect() const;

signals:
    // A click on the close cross; the owner hides the overlay.
    void closeClicked();
    void blackButtonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutPanel();
    void setScrollIndicatorAlpha(int alpha);

    QRectF m_inset;
    QString m_title;
    CloseHelpButton* m_closeHelpButton = nullptr;
    QTextEdit* m_textView = nullptr;
    BlackButton* m_blackButton = nullptr;
    bool m_blackButtonShown = false;
};

} // namespace dorvask
