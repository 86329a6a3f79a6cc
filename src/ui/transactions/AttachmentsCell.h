#pragma once

#include "foundation/WeakDelegate.h"
#include "model/BaseModelObject.h"
#include "ui/kit/UIBaseTableViewCell.h"

#include <QList>
#include <QPointer>

class QMenu;

namespace dorvask {

class AttachmentsCellDelegate;
class UIDeleteButton;
class UIImageButton;

// The row of the transaction editor that shows the picture and document attachments as a grid
// of thumbnails, five to a row, each with a delete badge. A tap on a thumbnail is reported at
// once; a tap on a badge first asks for confirmation in a small sheet (Delete, Cancel), and only
// a confirmed delete is reported. The row never changes its items itself: the editor removes
// the attachment and sets the list again.
class AttachmentsCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    // The grid: thumbnails of kThumbnailSize on a kThumbnailPitch raster, kMargin from the
    // top-left corner, kThumbnailsPerRow to a row.
    static constexpr int kThumbnailsPerRow = 5;
    static constexpr double kMargin = 8;
    static constexpr double kThumbnailPitch = 73;
    static constexpr double kThumbnailSize = 65;

    // The sheet's buttons, in the order the sheet answers with.
    static constexpr int kDeleteButtonIndex = 0;
    static constexpr int kCancelButtonIndex = 1;

    explicit AttachmentsCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~AttachmentsCell() override;

    // Null while none is set (or after a QObject delegate was destroyed).
    [[nodiscard]] AttachmentsCellDelegate* delegate() const;
    void setDelegate(AttachmentsCellDelegate* delegate);

    // The attachments shown, in order; each entry's preview (Attachment::picture) becomes its
    // thumbnail, and an entry that is no attachment gets an empty tile so indexes still match.
    [[nodiscard]] const BaseModelObject::AttachmentList& items() const;
    // Replaces every thumbnail, even for the same list, and closes a confirmation sheet that
    // is still open, so no answer can name an index of the previous list.
    void setItems(const BaseModelObject::AttachmentList& items);
    // One thumbnail per item, in item order; each thumbnail's tag is its index.
    [[nodiscard]] const QList<UIImageButton*>& buttons() const;

    // The height the grid needs: kMargin plus kThumbnailPitch for every row of thumbnails.
    [[nodiscard]] double cellHeight() const;

    // The confirmation sheet while it is shown; null otherwise.
    [[nodiscard]] QMenu* deleteSheet() const;

    QSize sizeHint() const override;

public slots:
    // A tap on a thumbnail: reports its tag.
    void itemClick(dorvask::UIImageButton* button);
    // A tap on a thumbnail's badge: asks whether to delete, next to the badge. Without a
    // delegate nobody would act on the answer, so nothing is asked.
    void deleteItemClick(dorvask::UIDeleteButton* badge);
    // The sheet's answer: kDeleteButtonIndex reports the thumbnail the sheet was asked for;
    // anything else, or an index that names no current item, does nothing.
    void actionSheetClickedButtonAtIndex(int sheetTag, int buttonIndex);

private:
    void closeDeleteSheet();

    BaseModelObject::AttachmentList m_items;
    QList<UIImageButton*> m_buttons;
    WeakDelegate<AttachmentsCellDelegate> m_delegate;
    QPointer<QMenu> m_deleteSheet;
};

} // namespace dorvask
