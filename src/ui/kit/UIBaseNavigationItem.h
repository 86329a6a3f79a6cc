#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace dorvask {

class UIImageView;

// A screen's own top bar, used instead of the stack's navigation bar: "popover_toolbar.png" over
// the whole bar, a title view and a right view. The bar owns both views: a replaced one is
// deleted once control returns to the event loop.
//
// The title view is centred in the bar unless the bar keeps the frame its owner gave it
// (isCustomTitleFrame). The right view sits at the right end, centred in height.
class UIBaseNavigationItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRightMargin = 6;

    explicit UIBaseNavigationItem(const QRectF& frame, QWidget* parent = nullptr);
    ~UIBaseNavigationItem() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] QWidget* titleView() const;
    void setTitleView(QWidget* view);
    [[nodiscard]] QWidget* rightView() const;
    void setRightView(QWidget* view);

    [[nodiscard]] bool isCustomTitleFrame() const;
    void setIsCustomTitleFrame(bool isCustomTitleFrame);

    // Hides the bar's background picture (the views stay).
    [[nodiscard]] bool hiddenTitleView() const;
    void setHiddenTitleView(bool hidden);
    [[nodiscard]] UIImageView* backgroundImageView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void replace(QPointer<QWidget>& slot, QWidget* view);
    void layoutViews();

    UIImageView* m_backgroundImageView = nullptr;
    QPointer<QWidget> m_titleView;
    QPointer<QWidget> m_rightView;
    bool m_isCustomTitleFrame = false;
    bool m_hiddenTitleView = false;
};

} // namespace dorvask
