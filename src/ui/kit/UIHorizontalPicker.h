#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QPropertyAnimation;
class QScrollArea;

namespace dorvask {

class UIImageView;
class UILabel;
class UIThemeButton;

// A paging picker of texts: one page per text on a horizontally scrolling strip between two
// arrow buttons. The arrows step the selection, a swipe that comes to rest selects the page under
// the strip. Every change of the selection is sent as valueChanged.
class UIHorizontalPicker : public QWidget
{
    Q_OBJECT

public:
    UIHorizontalPicker(const QRectF& frame, const QStringList& items, QWidget* parent = nullptr);
    ~UIHorizontalPicker() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] QStringList items() const;
    // Replaces the pages; the selection is left as it is.
    void setItems(const QStringList& items);

    [[nodiscard]] int selectedIndex() const;
    // An index equal to the current one does nothing. Any other is clamped to the pages (-1 when
    // there are none), scrolled to, sent as valueChanged; the arrows are enabled only where a
    // step is possible. The comparison comes before the clamp, so -1 while the first page is
    // selected still sends valueChanged.
    void setSelectedIndex(int index);
    void setSelectedIndex(int index, bool animated);

    // Kept for owners that set it; the picker does not look at it.
    [[nodiscard]] bool autoScroll() const;
    void setAutoScroll(bool autoScroll);

    void leftButtonClick();
    void rightButtonClick();
    // A swipe came to rest: selects the page under the strip.
    void scrollViewDidEndDecelerating();
    // Scrolls the selected page into view.
    void layoutItems(bool animated);

    [[nodiscard]] UIImageView* background() const;
    [[nodiscard]] UIThemeButton* leftButton() const;
    [[nodiscard]] UIThemeButton* rightButton() const;
    [[nodiscard]] QScrollArea* scrollView() const;
    // The page labels, in item order.
    [[nodiscard]] QList<UILabel*> labels() const;

signals:
    void valueChanged(int selectedIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutControls();
    void scrollToPage(int index, bool animated);
    void scrollTo(int x, bool animated);
    [[nodiscard]] QSizeF pageSize() const;

    UIImageView* m_background = nullptr;
    UIThemeButton* m_leftButton = nullptr;
    UIThemeButton* m_rightButton = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_strip = nullptr;
    QStringList m_items;
    QList<UILabel*> m_labels;
    int m_selectedIndex = -1;
    bool m_autoScroll = false;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    bool m_swiping = false;
    double m_swipeStartX = 0;
    int m_swipeStartValue = 0;
    // A swipe ended and its page is coming into view; it is selected on arrival.
    bool m_settlingSwipe = false;
    QRectF m_frame;
};

} // namespace dorvask
