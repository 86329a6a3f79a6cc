/*
 * Turns a list of attachments into a grid of thumbnail buttons and passes taps on to the delegate
 * by index. setItems rebuilds the whole grid and tags each button with its position in m_items;
 * that number is what travels through every later step. A tap on a thumbnail goes straight to the
 * delegate, while a tap on a badge opens a menu whose answer comes back through
 * actionSheetClickedButtonAtIndex. Since the height follows from the number of items, each new
 * list also renews the size hint.
 */
#include "ui/transactions/AttachmentsCell.h"

#include "foundation/Strings.h"
#include "model/Attachment.h"
#include "ui/kit/UIDeleteButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/transactions/AttachmentsCellDelegate.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

#include <cmath>
#include <memory>
#include <utility>

namespace dorvask {

AttachmentsCell::AttachmentsCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    // The row is a container of thumbnails; a tap on it selects nothing.
    setSelectionStyle(SelectionStyle::None);
}

AttachmentsCell::~AttachmentsCell() = default;

AttachmentsCellDelegate* AttachmentsCell::delegate() const
{
    return m_delegate.get();
}

void AttachmentsCell::setDelegate(AttachmentsCellDelegate* delegate)
{
    m_delegate.set(delegate);
}

const BaseModelObject::AttachmentList& AttachmentsCell::items() const
{
    return m_items;
}

const QList<UIImageButton*>& AttachmentsCell::buttons() const
{
    return m_buttons;
}

void AttachmentsCell::setItems(const BaseModelObject::AttachmentList& items)
{
    // Must come before the list changes: the open sheet's actions carry an index into the old one.
    closeDeleteSheet();
    m_items = items;

    // The old thumbnails may be the very sender of the click that led here, so they go once
    // control is back in the event loop; hidden now, they are out of the row at once.
    for (UIImageButton* button : std::as_const(m_buttons)) {
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();

    QWidget* host = contentView();
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        const int column = int(index % kThumbnailsPerRow);
        const int row = int(index / kThumbnailsPerRow);
        // Index 7, for example, falls in column 2 of row 1, so its tile starts at x = 8 + 73 * 2 =
        // 154 and y = 8 + 73 = 81.
        const QRectF frame(kMargin + kThumbnailPitch * column, kMargin + kThumbnailPitch * row,
                           kThumbnailSize, kThumbnailSize);
        auto* button = new UIImageButton(frame, host);
        if (const auto attachment = std::dynamic_pointer_cast<Attachment>(m_items.at(index)))
            button->setImage(QPixmap::fromImage(attachment->picture()));
        button->setTag(int(index));
        button->setResizeImage(true);
        button->setShowBackground(true);
        button->setDeleteButtonHidden(false);
        connect(button, &UIImageButton::clicked, this, [this, button] { itemClick(button); });
        // The badge is wired after the tag is set: it keeps the tag it is given here.
        UIDeleteButton* badge = button->deleteButton();
        button->connectDeleteButton(this, [this, badge] { deleteItemClick(badge); });
        button->show();
        m_buttons.append(button);
    }
    // sizeHint depends on the number of rows, so the layout has to be told to ask for it again.
    updateGeometry();
}

double AttachmentsCell::cellHeight() const
{
    // Integer division rounded up: 6 items give (6 + 4) / 5 = 2 rows and a height of 8 + 2 * 73 =
    // 154. An empty list gives 0 rows, which leaves just the margin.
    const qsizetype rows = (m_items.size() + kThumbnailsPerRow - 1) / kThumbnailsPerRow;
    return kMargin + kThumbnailPitch * double(rows);
}

QMenu* AttachmentsCell::deleteSheet() const
{
    // A closed sheet is deleted later, from the event loop, so the pointer can outlive the visible
    // menu; the visibility test covers that gap.
    return m_deleteSheet && m_deleteSheet->isVisible() ? m_deleteSheet.data() : nullptr;
}

QSize AttachmentsCell::sizeHint() const
{
    return QSize(UIBaseTableViewCell::sizeHint().width(), int(std::ceil(cellHeight())));
}

void AttachmentsCell::itemClick(UIImageButton* button)
{
    if (button == nullptr)
        return;
    if (AttachmentsCellDelegate* target = delegate())
        target->attachmentsCellItemClicked(this, button->tag());
}

void AttachmentsCell::deleteItemClick(UIDeleteButton* badge)
{
    if (badge == nullptr || delegate() == nullptr)
        return;
    // At most one question is open; a tap on another badge replaces the earlier one.
    closeDeleteSheet();

    // Copied now and captured by value, so the answer does not depend on the badge still existing.
    const int sheetTag = badge->tag();
    auto* sheet = new QMenu(this);
    // popup() returns at once and nothing here waits for the menu, so the menu disposes of itself
    // when it closes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList titles = {Strings::text("DeleteShortButtonTitle"),
                                Strings::text("CancelButtonTitle")};
    for (int index = 0; index < titles.size(); ++index) {
        if (index == kCancelButtonIndex)
            sheet->addSeparator();
        QAction* action = sheet->addAction(titles.at(index));
        connect(action, &QAction::triggered, this,
                [this, sheetTag, index] { actionSheetClickedButtonAtIndex(sheetTag, index); });
    }
    m_deleteSheet = sheet;
    // Closing the sheet without a choice is a cancel, which needs no answer.
    sheet->popup(badge->mapToGlobal(badge->rect().bottomLeft()));
}

void AttachmentsCell::actionSheetClickedButtonAtIndex(int sheetTag, int buttonIndex)
{
    // The tag is checked against the current list, so a call with an outdated index is dropped
    // instead of reaching the delegate.
    if (buttonIndex != kDeleteButtonIndex || sheetTag < 0 || sheetTag >= m_items.size())
        return;
    if (AttachmentsCellDelegate* target = delegate())
        target->attachmentsCellDeleteItemClicked(this, sheetTag);
}

void AttachmentsCell::closeDeleteSheet()
{
    if (m_deleteSheet)
        m_deleteSheet->close();
    // close() only schedules the deletion, so the pointer is cleared by hand rather than left on a
    // menu that is going away.
    m_deleteSheet.clear();
}

} // namespace dorvask
