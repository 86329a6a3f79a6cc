#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>

class QVariantAnimation;

namespace dorvask {

// The small menu a long press on a category tile brings up under the finger: select, open and
// edit, stacked in a 110 × 110 box. The grid that owns it feeds it the finger's position while
// the finger stays down and reads which item was under it when the finger lifts; the menu
// itself takes no clicks.
//
// It fades in and out in 0.1 s. While faded out it is hidden and lets the mouse through to the
// tiles beneath. Main thread only.
class CategoryMenuView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)

public:
    static constexpr double kSide = 110;
    static constexpr int kFadeMilliseconds = 100;
    // Items, top to bottom.
    static constexpr int kSelectItem = 1;
    static constexpr int kOpenItem = 2;
    static constexpr int kEditItem = 3;

    // Keeps the frame's origin; the size is always kSide square. Starts faded out.
    explicit CategoryMenuView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~CategoryMenuView() override;

    [[nodiscard]] QRectF frame() const;

    // Items are numbered kSelectItem … kEditItem; other numbers answer an empty rectangle or
    // false, and setting them does nothing.
    [[nodiscard]] static QRectF itemRect(int item);
    [[nodiscard]] bool itemEnabled(int item) const;
    void setItemEnabled(int item, bool enabled);
    [[nodiscard]] bool itemHighlighted(int item) const;
    void setItemHighlighted(int item, bool highlighted);
    // The select item reads "Select" when true and "Unselect" when false.
    [[nodiscard]] bool canSelect() const;
    void setCanSelect(bool canSelect);

    // Centres the menu on the point (in the parent's coordinates) but keeps it inside the
    // parent, then fades it in.
    void showAtPoint(const QPointF& point);
    // Fades it out. Named apart from QWidget::hide, which would drop it without the fade.
    void hideMenu();
    // Highlights the item under the point (in the menu's own coordinates) and no other.
    void handleTouch(const QPointF& location);

    // 0 faded out, 1 fully shown; the fade runs between them.
    [[nodiscard]] double alpha() const;
    // Stops a running fade.
    void setAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] static bool isItem(int item);
    void fadeTo(double alpha);
    // One step of a fade; where the fade ends stays as it is.
    void applyAlpha(double alpha);
    // Called when a fade ends: the menu takes part in the screen exactly while it shows.
    void transitionDidStop();

    std::array<bool, 3> m_itemEnabled{true, true, true};
    std::array<bool, 3> m_itemHighlighted{false, false, false};
    bool m_canSelect = true;
    double m_alpha = 0;
    double m_targetAlpha = 0;
    QVariantAnimation* m_fade = nullptr;
};

} // namespace dorvask
