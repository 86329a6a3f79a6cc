#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

namespace dorvask {

class ImageAttachment;
class UIBarButtonItem;
class UICustomAlertView;
struct MailResult;

// Shows the picture and document attachments of an object one at a time, full size. A picture
// is shown itself; a document by its small preview picture (the ".ppng" beside it), with a
// button that opens the file in the desktop's own viewer. The arrows (and the arrow keys) step
// through the items; Done closes the viewer.
//
// The action button of the bar offers, for the item shown, to send it by mail and, for a
// picture, to save it into the user's Pictures folder. The answers come as alerts; a mail the
// desktop cannot hand to a mail program is saved as an .eml file by the mail composer, which
// needs no alert.
//
// The viewer is presented modally inside its own navigation stack. Main thread only.
class AttachmentPreviewController : public UIBaseViewController
{
    Q_OBJECT

public:
    using ItemList = QList<std::shared_ptr<ImageAttachment>>;
    // Opens a document outside the program; false when nothing could open it.
    using DocumentOpener = std::function<bool(const QUrl& url)>;

    explicit AttachmentPreviewController(QWidget* parent = nullptr);
    ~AttachmentPreviewController() override;

    [[nodiscard]] ItemList items() const;
    // Empty entries are left out; the current item stays within the list.
    void setItems(const ItemList& items);
    [[nodiscard]] int numberOfPreviewItems() const;
    // The file of the item at `index`; empty outside the items.
    [[nodiscard]] QString previewItemAtIndex(int index) const;
    // Kept within the items.
    void setCurrentPreviewItemIndex(int index);
    [[nodiscard]] std::shared_ptr<ImageAttachment> currentItem() const;
    // What the viewer shows for the current item: the picture itself, a document's preview
    // picture, or a null image when there is neither.
    [[nodiscard]] QImage currentPicture() const;

    // Null until the view is loaded.
    [[nodiscard]] QLabel* imageView() const;
    [[nodiscard]] QAbstractButton* openDocumentButton() const;
    [[nodiscard]] UIBarButtonItem* actionItem() const;

    void showPreviousItem();
    void showNextItem();
    // Done: takes the viewer (and its stack) down.
    void doneItemClick();

    // The action button: a sheet of what can be done with the current item: "SendByEmail",
    // "SaveImageTitle" unless it is a document, and "CancelButtonTitle", which (like closing
    // the sheet) does nothing.
    void saveImageClick();
    // The sheet while it is shown; null otherwise.
    [[nodiscard]] QMenu* actionSheet() const;
    // The sheet's buttons in their order.
    [[nodiscard]] QStringList actionSheetButtonTitles() const;

    // Hands the current item's file to the mail composer; when it can send nothing, says so
    // ("EmailNotConfiguredMessage", no title, the button "OK").
    void sendByEmail();
    // What became of the mail: only a mail that went nowhere at all is told to the user.
    static void mailComposeControllerDidFinish(const MailResult& result);
    // Writes the current picture into the Pictures folder and tells how that went.
    void saveImageToAlbum();
    // "ResultNoErrorTitle" or "ResultErrorTitle", with the button "OkButtonTitle".
    static void imageSaveDone(bool succeeded);
    // Opens the current document outside the program; false when it is no document or
    // nothing could open it.
    bool openDocument();

    // Writes the picture as a PNG under a name made of `baseName` that no file in the Pictures
    // folder has yet ("<base>.png", "<base> 2.png", …), creating the folder when needed. The
    // written file's path; nothing when the picture is null or nothing could be written.
    [[nodiscard]] static std::optional<QString> writeToPicturesFolder(const QImage& picture,
                                                                      const QString& baseName);

    // Null puts the default back: QDesktopServices::openUrl.
    static void setDocumentOpener(DocumentOpener opener);

    // Places the picture, the document button and the arrows in the view.
    void refreshGui() override;

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCurrentItem();
    void closeActionSheet();

    ItemList m_items;
    int m_currentIndex = 0;
    QPointer<QLabel> m_imageView;
    QPointer<QAbstractButton> m_openDocumentButton;
    QPointer<QToolButton> m_previousButton;
    QPointer<QToolButton> m_nextButton;
    QPointer<UIBarButtonItem> m_actionItem;
    QPointer<UIBarButtonItem> m_doneItem;
    QPointer<QMenu> m_actionSheet;
};

} // namespace dorvask
