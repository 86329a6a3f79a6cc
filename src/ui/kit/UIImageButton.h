#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QRectF>

namespace dorvask {

class UICustomButton;

// An icon as a button: the picture at its own size (shrunk only to fit) on an optional framed
// background, an optional caption, and a delete badge in the top-left corner that is hidden at
// first and takes no clicks of its own.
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
    // The caption is the button's text().
    [[nodiscard]] bool showText() const;
    void setShowText(bool show);

    [[nodiscard]] bool isDeleteButtonHidden() const;
    void setDeleteButtonHidden(bool hidden);
    [[nodiscard]] UICustomButton* deleteButton() const;

    // Without interaction the button ignores the mouse.
    void setUserInteractionEnabled(bool enabled);
    [[nodiscard]] bool isUserInteractionEnabled() const;

    // Lets a receiver tell several buttons apart.
    [[nodiscard]] int tag() const;
    void setTag(int tag);

    // The opacity the picture and caption are drawn with, 0 to 1.
    [[nodiscard]] double alpha() const;
    void setAlpha(double alpha);

    // Where the picture is drawn, in the button's coordinates; empty without one.
    [[nodiscard]] QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
    bool m_showBackground = true;
    bool m_showText = false;
    bool m_userInteractionEnabled = true;
    int m_tag = 0;
    double m_alpha = 1.0;
    UICustomButton* m_deleteButton = nullptr;
};

} // namespace dorvask
