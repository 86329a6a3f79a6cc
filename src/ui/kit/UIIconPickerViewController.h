#pragma once

#include "ui/kit/ImagePickerController.h"
#include "ui/kit/UIBaseViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

class QMenu;

namespace dorvask {

class SelectorView;
class UIBarButtonItem;

// The icon maker: the user picks a picture (from the Pictures folder, the folder used last or
// the camera), sees it filling the screen, lays the square frame over the part wanted and takes
// that square as the icon. It is pushed onto a navigation stack (the icon gallery's) and hands
// its result back through iconSelected, then pops itself.
class UIIconPickerViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr int kSourceMenuTag = 1;
    // Where the picture and the frame lie in the screen.
    static constexpr QRect kImageFrame{0, 44, 320, 416};
    // The source menu waits a moment after the screen appears, so it opens over the settled
    // screen instead of during the push.
    static constexpr int kSourceMenuDelayMs = 500;

    explicit UIIconPickerViewController(QWidget* parent = nullptr);
    ~UIIconPickerViewController() override;

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

    // Offers the sources the machine has, in the order photo library, saved photos, camera,
    // then Cancel.
    void showImageMenu();
    // The source menu while it is open, else null.
    [[nodiscard]] QMenu* sourceMenu() const;
    // The names of the sources the open (or last) menu lists, in its order.
    [[nodiscard]] QStringList pickerSources() const;
    // The menu closed with that entry (the index past the sources is Cancel): shows the
    // toolbar, and for a source hands over to the picture chooser.
    void actionSheetDidDismissWithButtonIndex(int buttonIndex);

    // The chooser's answers. A picked picture is scaled to fill the picture area and the frame is
    // put over it; a cancelled pick tells the receiver "no icon" and leaves the maker open.
    void imagePickerControllerDidFinishPickingImage(const QImage& image);
    void imagePickerControllerDidCancel();

    void cancelItemClick();
    void retakeItemClick();
    void selectItemClick();

    // The picture the frame lies over, as the screen shows it; null before one was picked.
    [[nodiscard]] QImage image() const { return m_image; }
    // The part of the picture under the frame, one pixel per point of the frame's side.
    [[nodiscard]] QImage cutIcon() const;

    // Fills `size` with the picture at its proportions, cutting the overflow evenly from both
    // sides. A landscape picture keeps a landscape result when the size is portrait.
    [[nodiscard]] static QImage scale(const QImage& image, const QSize& size);

    [[nodiscard]] SelectorView* selectorView() const { return m_selectorView; }
    [[nodiscard]] UIBarButtonItem* cancelItem() const { return m_cancelItem; }
    [[nodiscard]] UIBarButtonItem* retakeItem() const { return m_retakeItem; }
    [[nodiscard]] UIBarButtonItem* selectItem() const { return m_selectItem; }
    [[nodiscard]] bool firstLoad() const { return m_firstLoad; }

signals:
    // The finished icon, or a null image when the user gave up.
    void iconSelected(dorvask::UIIconPickerViewController* picker, const QImage& icon);

protected:
    void loadView() override;

private:
    void pop();

    QPointer<UIBarButtonItem> m_cancelItem;
    QPointer<UIBarButtonItem> m_retakeItem;
    QPointer<UIBarButtonItem> m_selectItem;
    QWidget* m_imageView = nullptr;
    SelectorView* m_selectorView = nullptr;
    QList<ImagePickerController::SourceType> m_pickerSources;
    ImagePickerController& m_imagePickerController;
    bool m_firstLoad = true;
    QPointer<QMenu> m_sourceMenu;
    QImage m_image;
};

} // namespace dorvask
