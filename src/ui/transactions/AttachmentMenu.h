#pragma once

#include "foundation/WeakDelegate.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace dorvask {

class AttachmentMenuDelegate;
class UIImageView;
class UIThemeButton;

// The strip under the transaction editor's form that starts adding an attachment: a picture, a
// voice recording or a text note, side by side on a plate. Only the sources this machine has
// get a button (AttachmentSources, asked once when the menu is made); the buttons share the
// width evenly. A tap is reported to the delegate with the button's tag; the editor does the
// rest.
class AttachmentMenu : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPictureTag = 0;
    static constexpr int kAudioTag = 1;
    static constexpr int kTextTag = 2;

    explicit AttachmentMenu(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~AttachmentMenu() override;

    // Null while none is set (or after a QObject delegate was destroyed).
    [[nodiscard]] AttachmentMenuDelegate* delegate() const;
    void setDelegate(AttachmentMenuDelegate* delegate);

    // The buttons in creation order (by tag), and their tags in the same order.
    [[nodiscard]] const QList<UIThemeButton*>& items() const;
    [[nodiscard]] const QList<int>& itemTags() const;
    // The plate behind the buttons.
    [[nodiscard]] UIImageView* backgroundView() const;

    void setFrame(const QRectF& frame);

public slots:
    // Reports the button's tag; a button that is not one of the menu's reports nothing.
    void itemClick(dorvask::UIThemeButton* button);

protected:
    // Button k of n gets the k-th n-th of the width and the full height.
    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent* event) override;

private:
    void addItem(int tag, const QString& imageName);

    UIImageView* m_backgroundView = nullptr;
    QList<UIThemeButton*> m_items;
    QList<int> m_itemTags;
    WeakDelegate<AttachmentMenuDelegate> m_delegate;
};

} // namespace dorvask
