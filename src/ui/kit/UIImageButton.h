#pragma once

#include "ui/kit/UIDeleteButton.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QRectF>

#include <utility>

namespace dorvask {

// The icon tile of category, account, currency and attachment rows: the icon filling a rounded
// tile (clipped to it), an optional caption strip along the bottom, or a question-mark face in
// place of the icon, over an optional tile background. A click is a release inside (`clicked`).
//
// The delete badge overhangs the tile's top-left corner. A widget is clipped to its parent, so
// the badge lives beside the tile, as a child of the tile's parent, and follows the tile: it
// moves, shows, hides and stacks with it and goes away with it. It is hidden and lets clicks
// through until the owner shows it and connects to it.
//
// The caption is the button's text(). setImage() and setShowText() repaint; the other setters
// only store, and the owner sets them before the tile is first shown or repaints it itself.
class UIImageButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit UIImageButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIImageButton() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] QPixmap image() const;
    void setImage(const QPixmap& image);

    [[nodiscard]] bool showBackground() const;
    void setShowBackground(bool show);
    [[nodiscard]] bool showText() const;
    void setShowText(bool show);
    // Stretch the icon over the whole tile instead of filling the tile at the icon's
    // proportions.
    [[nodiscard]] bool resizeImage() const;
    void setResizeImage(bool resize);
    [[nodiscard]] bool drawQuestion() const;
    void setDrawQuestion(bool draw);

    // Kept for owners that colour things to match; the tile itself does not draw with it.
    [[nodiscard]] QColor foreColor() const;
    void setForeColor(const QColor& color);
    // Fill, and outline and mark, of the question-mark face.
    [[nodiscard]] QColor backColor() const;
    void setBackColor(const QColor& color);
    [[nodiscard]] QColor borderColor() const;
    void setBorderColor(const QColor& color);

    [[nodiscard]] bool isDeleteButtonHidden() const;
    void setDeleteButtonHidden(bool hidden);
    [[nodiscard]] UIDeleteButton* deleteButton() const;
    // Where the badge sits, in the tile's coordinates: it overhangs the top-left corner.
    [[nodiscard]] QRectF deleteButtonRect() const;

    // Gives the badge the tile's tag as it is now, lets it take clicks, and connects its
    // `tapped(int tag)` to the slot. Later tag changes of the tile do not reach the badge, so a
    // receiver serving several tiles learns from the tag which one was meant.
    template <typename Slot>
    QMetaObject::Connection connectDeleteButton(const QObject* context, Slot&& slot)
    {
        prepareDeleteButtonForClicks();
        return connect(m_deleteButton.data(), &UIDeleteButton::tapped, context,
                       std::forward<Slot>(slot));
    }

    // Without interaction the tile, and its badge, ignore the mouse.
    void setUserInteractionEnabled(bool enabled);
    [[nodiscard]] bool isUserInteractionEnabled() const;

    // Lets a receiver tell several tiles apart.
    [[nodiscard]] int tag() const;
    void setTag(int tag);

    // The opacity the icon and caption are drawn with, 0 to 1.
    [[nodiscard]] double alpha() const;
    void setAlpha(double alpha);

    // The drawing's rectangles, in the tile's coordinates. The icon's rectangle may reach
    // beyond the tile (what overflows is clipped); it is empty without an icon or while the
    // question face is drawn. The caption rectangles are empty while no strip is drawn.
    [[nodiscard]] QRectF imageRect() const;
    [[nodiscard]] QRectF questionRect() const;
    [[nodiscard]] QRectF captionStripRect() const;
    [[nodiscard]] QRectF captionTextRect() const;
    // Whether the caption is drawn cut short; the whole text then shows as the tile's tooltip
    // (unless the screen set a tooltip of its own).
    [[nodiscard]] bool isCaptionCut() const;

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void prepareDeleteButtonForClicks();
    // Puts the badge beside the tile in the tile's parent, over its corner and just above it.
    void followWithDeleteButton();
    void updateDeleteButtonVisibility();
    void updateDeleteButtonInteraction();
    void stackDeleteButtonAbove();
    [[nodiscard]] bool drawsCaption() const;

    QPixmap m_image;
    bool m_showBackground = true;
    bool m_showText = false;
    bool m_resizeImage = false;
    bool m_drawQuestion = false;
    QColor m_foreColor;
    QColor m_backColor;
    QColor m_borderColor;
    bool m_deleteButtonHidden = true;
    bool m_deleteButtonTakesClicks = false;
    bool m_userInteractionEnabled = true;
    int m_tag = 0;
    double m_alpha = 1.0;
    QPointer<UIDeleteButton> m_deleteButton;
};

} // namespace dorvask
