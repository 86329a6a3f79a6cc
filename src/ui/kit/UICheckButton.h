#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace dorvask {

// A square check box, drawn rounded, with an optional caption on its left. A release inside
// flips `checked` first and then sends `clicked`, so a slot connected to `clicked` already reads
// the new state. `setChecked` is for showing a stored state and sends nothing.
//
// The caption font is the widget's font (bold, 17 by default). The other setters only store:
// the owner sets them before the button is first shown or repaints it itself.
class UICheckButton : public QWidget
{
    Q_OBJECT

public:
    explicit UICheckButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UICheckButton() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] bool isChecked() const;
    // Stores and repaints; no signal.
    void setChecked(bool checked);
    // What a click does: the opposite state, without a signal of its own.
    void click();

    // A null text means a check box alone; an empty one still keeps the caption's room.
    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QColor textColor() const;
    void setTextColor(const QColor& color);
    [[nodiscard]] Qt::Alignment textAlignment() const;
    void setTextAlignment(Qt::Alignment alignment);

    [[nodiscard]] QColor backColor() const;
    void setBackColor(const QColor& color);
    [[nodiscard]] QColor foreColor() const;
    void setForeColor(const QColor& color);
    [[nodiscard]] QColor borderColor() const;
    void setBorderColor(const QColor& color);

    // Whatever the owner attaches, usually the row's entity; the button never looks at it.
    [[nodiscard]] QVariant item() const;
    void setItem(const QVariant& item);

    [[nodiscard]] double checkLineWidth() const;
    void setCheckLineWidth(double width);
    [[nodiscard]] double buttonIndentX() const;
    void setButtonIndentX(double indent);
    [[nodiscard]] double buttonIndentY() const;
    void setButtonIndentY(double indent);

    [[nodiscard]] int tag() const;
    void setTag(int tag);

    // The drawing's rectangles, in the button's coordinates. The caption rectangle is empty
    // without a caption; the tick rectangle is where the tick goes when checked.
    [[nodiscard]] QRectF boxRect() const;
    [[nodiscard]] QRectF captionRect() const;
    [[nodiscard]] QRectF tickRect() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QRectF drawingRect() const;

    QString m_text;
    QColor m_textColor;
    Qt::Alignment m_textAlignment = Qt::AlignLeft;
    bool m_checked = false;
    QColor m_backColor;
    QColor m_foreColor;
    QColor m_borderColor;
    QVariant m_item;
    double m_checkLineWidth = 3;
    double m_buttonIndentY = 0;
    double m_buttonIndentX = 0;
    int m_tag = 0;
    bool m_pressed = false;
};

} // namespace dorvask
