#pragma once

#include <QColor>
#include <QLabel>
#include <QPointF>
#include <QRectF>

namespace dorvask {

// One line of text as the theme draws it: a text colour and a highlighted one, an optional
// shadow, a clear or coloured background, and a font that may shrink (down to a floor) so the
// text fits the width. What it draws is readable through effectiveFont() and textColor().
// Text is plain: markup in it shows as the characters it is made of, unless the screen sets
// Qt::RichText (and escapes every outside value it puts in the markup).
class UILabel : public QLabel
{
    Q_OBJECT

public:
    explicit UILabel(QWidget* parent = nullptr);
    explicit UILabel(const QString& text, QWidget* parent = nullptr);
    ~UILabel() override;

    // The frame in the parent, in points.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    void setTextColor(const QColor& color);
    [[nodiscard]] QColor textColor() const;
    // Used while highlighted; an invalid colour keeps the text colour.
    void setHighlightedTextColor(const QColor& color);
    [[nodiscard]] QColor highlightedTextColor() const;
    void setHighlighted(bool highlighted);
    [[nodiscard]] bool isHighlighted() const;

    // An invalid colour draws no shadow.
    void setShadowColor(const QColor& color);
    [[nodiscard]] QColor shadowColor() const;
    void setShadowOffset(const QPointF& offset);

    // Invalid or transparent: nothing behind the text.
    void setBackgroundColor(const QColor& color);
    [[nodiscard]] QColor backgroundColor() const;

    // The font shrinks, a pixel at a time, until the text fits the width or the floor is
    // reached (0: the desktop's small font); what still does not fit is cut as the elide mode
    // says. Wrapped text keeps its font.
    void setMinimumFontSize(int pixelSize);
    [[nodiscard]] int minimumFontSize() const;
    void setElideMode(Qt::TextElideMode mode);
    [[nodiscard]] Qt::TextElideMode elideMode() const;

    // The font the text is drawn in at the current width.
    [[nodiscard]] QFont effectiveFont() const;
    // The text's width in the label's own font.
    [[nodiscard]] double textWidth() const;
    // Whether the text as drawn now is cut short; the whole text then shows as the label's
    // tooltip (unless the screen set a tooltip of its own).
    [[nodiscard]] bool isTextCut() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_textColor;
    QColor m_highlightedTextColor;
    bool m_highlighted = false;
    QColor m_shadowColor;
    QPointF m_shadowOffset;
    QColor m_backgroundColor;
    int m_minimumFontSize = 0;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};

} // namespace dorvask
