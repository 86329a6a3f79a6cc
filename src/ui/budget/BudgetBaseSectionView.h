#pragma once

#include <QRectF>
#include <QWidget>

namespace dorvask {

// The base of the budget list's section headers: a control that reports a release inside it as
// a click and keeps no selected state of its own; each header shows selection its own way.
class BudgetBaseSectionView : public QWidget
{
    Q_OBJECT

public:
    explicit BudgetBaseSectionView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetBaseSectionView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;
    // The frame's height; setting it keeps origin and width.
    [[nodiscard]] double height() const;
    void setHeight(double height);
    // The section index the list gives the header.
    [[nodiscard]] int tag() const;
    void setTag(int tag);

    virtual void setSelected(bool selected);

signals:
    void clicked();

protected:
    // Lays the subviews out for the current frame.
    virtual void layoutForFrame();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF m_frame;
    int m_tag = 0;
    bool m_pressed = false;
};

} // namespace dorvask
