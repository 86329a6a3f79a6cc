#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QPointF>
#include <QString>

#include <array>

namespace dorvask {

// A button drawn from pictures: a background stretched over the whole button (keeping its caps),
// an optional foreground picture centred at its own size, and a title with a shadow, each per
// state. It keeps what it was given, so callers and tests read the picture names, caps and
// colours back without looking at pixels. A click is a release inside (`clicked`).
class UIThemeButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class State
    {
        Normal,
        Highlighted,
    };

    // A named picture, or a picture given as it is (then `name` is empty). Caps are in points:
    // the ends that keep their size while the rest stretches (see KitImages::drawStretched).
    struct Picture
    {
        QString name;
        QPixmap image;
        int leftCap = 0;
        int topCap = 0;

        [[nodiscard]] bool isNull() const { return name.isEmpty() && image.isNull(); }
        // The picture itself: the given one, else the named one.
        [[nodiscard]] QPixmap pixmap() const;
    };

    explicit UIThemeButton(QWidget* parent = nullptr);
    ~UIThemeButton() override;

    // A button that is only a picture, the same in both states, so the glow alone shows the
    // touch (the arrows of the period and picker bars).
    [[nodiscard]] static UIThemeButton* pictureButton(const QString& imageName, QWidget* parent);

    // The button's frame in its parent, in points.
    void setFrame(const QRectF& frame);

    void setBackgroundPicture(State state, const Picture& picture);
    [[nodiscard]] Picture backgroundPicture(State state) const;
    void setForegroundPicture(State state, const Picture& picture);
    [[nodiscard]] Picture foregroundPicture(State state) const;

    // An invalid colour falls back to the normal state's; an invalid normal title colour draws
    // with the palette's button text colour, an invalid shadow colour draws no shadow.
    void setTitleColor(State state, const QColor& color);
    [[nodiscard]] QColor titleColor(State state) const;
    void setTitleShadowColor(State state, const QColor& color);
    [[nodiscard]] QColor titleShadowColor(State state) const;
    void setTitleShadowOffset(const QPointF& offset);
    [[nodiscard]] QPointF titleShadowOffset() const;

    void setTitleEdgeInsets(const QMargins& insets);
    [[nodiscard]] QMargins titleEdgeInsets() const;
    // How a title that does not fit is cut; Qt::ElideNone clips it.
    void setTitleElideMode(Qt::TextElideMode mode);
    // Where the title (and the foreground picture) sit across the button.
    void setContentHorizontalAlignment(Qt::Alignment alignment);

    // A soft glow under the touch while the button is held down.
    void setShowsTouchWhenHighlighted(bool shows);
    [[nodiscard]] bool showsTouchWhenHighlighted() const;

    // The whole button's opacity, 0 to 1.
    void setAlpha(double alpha);
    [[nodiscard]] double alpha() const;

    // Highlighted while held down.
    [[nodiscard]] State currentState() const;
    // The title as it is drawn now: cut to the room between the insets.
    [[nodiscard]] QString displayedTitle() const;
    // The rectangle the title is drawn in, in the button's coordinates.
    [[nodiscard]] QRectF titleRect() const;
    // The font the title is drawn in at the current width: the button's own, smaller (down to
    // the desktop's small font) where the title would not fit.
    [[nodiscard]] QFont shownTitleFont() const;
    // Whether the title as drawn now is cut short; the whole title then shows as the button's
    // tooltip (unless the screen set a tooltip of its own).
    [[nodiscard]] bool isTitleCut() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static int indexOf(State state);

    std::array<Picture, 2> m_backgrounds;
    std::array<Picture, 2> m_foregrounds;
    std::array<QColor, 2> m_titleColors;
    std::array<QColor, 2> m_titleShadowColors;
    QPointF m_titleShadowOffset;
    QMargins m_titleEdgeInsets;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    Qt::Alignment m_contentAlignment = Qt::AlignHCenter;
    bool m_showsTouchWhenHighlighted = false;
    double m_alpha = 1.0;
};

} // namespace dorvask
