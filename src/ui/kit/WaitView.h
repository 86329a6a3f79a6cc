#pragma once

#include "ui/kit/BaseWaitView.h"

#include <QPointer>

#include <functional>

class QAbstractButton;
class QKeyEvent;

namespace dorvask {

// The wait overlay: the whole view dimmed in a translucent brown, with a rounded brown panel
// of 200 × 110 points in its middle holding the wheel, the text and, when set, a second line,
// for which the panel grows by 100 points. Work that knows its size adds a bar with the share
// done, and work that can be stopped a Cancel button; the panel grows below for them.
class WaitView : public BaseWaitView
{
    Q_OBJECT

public:
    static constexpr double kPanelWidth = 200;
    static constexpr double kPanelHeight = 110;
    // What a second line adds to the drawn panel; activeRect() stays the plain panel.
    static constexpr double kSubTextExtraHeight = 100;
    static constexpr double kCornerRadius = 10;
    static constexpr double kIndicatorTop = 20;
    // What the bar and the Cancel button add to the drawn panel.
    static constexpr double kControlsExtraHeight = 70;

    explicit WaitView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    using BaseWaitView::setFrame;
    ~WaitView() override;

    // Sets the frame and centres the panel in it. With `isLandscape` the width and height are
    // swapped for the centring, for a frame that is turned a quarter by its owner.
    void setFrame(const QRectF& frame, bool isLandscape);

    // The panel as drawn: activeRect(), taller by the second line's room when there is one.
    [[nodiscard]] QRectF panelRect() const;
    // Where the main text and the second line are drawn.
    [[nodiscard]] QRectF textRect() const;
    [[nodiscard]] QRectF subTextRect() const;

    // done of total; a total of 0 or less takes the bar away.
    void setProgress(qint64 done, qint64 total);
    // The bar and its share as drawn; empty without a bar.
    [[nodiscard]] QRectF progressRect() const;
    [[nodiscard]] QString progressText() const;

    // A Cancel button that calls cancel once, on the first press (or Escape); an empty function
    // takes the button away. Both go when the overlay is hidden.
    void setCancelHandler(std::function<void()> cancel);
    // Null while there is no Cancel button.
    [[nodiscard]] QAbstractButton* cancelButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeIndicator();
    void placeCancelButton();
    void pressCancel();
    void dropCancelButton();
    [[nodiscard]] bool hasControls() const;
    // The panel's bottom without the bar and button.
    [[nodiscard]] double textPanelBottom() const;

    qint64 m_progressDone = 0;
    qint64 m_progressTotal = 0;
    std::function<void()> m_cancel;
    QPointer<QAbstractButton> m_cancelButton;
};

} // namespace dorvask
