/*
 * Shows a list of attachments one at a time, and lets the user mail the current one, save a
 * picture as PNG or open a PDF in an outside viewer. The shown state is m_items plus
 * m_currentIndex; setItems() and setCurrentPreviewItemIndex() change it and end in
 * showCurrentItem(), which sets the title and, once the view is loaded, has refreshGui() fetch the
 * picture and lay out the widgets. The actions look up currentItem() when they run, not when the
 * action sheet opens. That is why the sheet is closed before the list or the index changes: a late
 * choice would otherwise act on a different attachment.
 */
#include "ui/transactions/AttachmentPreviewController.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "model/Attachment.h"
#include "model/BaseModelObject.h"
#include "model/ImageAttachment.h"
#include "platform/MailComposer.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/AudioPictures.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kMargin = 20;
constexpr double kArrowSide = 44;
constexpr double kDocumentButtonHeight = 30;

AttachmentPreviewController::DocumentOpener& documentOpener()
{
    // One opener is shared by all viewers. It starts empty, which makes openDocument() fall back
    // to QDesktopServices; the reference returned lets setDocumentOpener() assign to it.
    static AttachmentPreviewController::DocumentOpener opener;
    return opener;
}

// The bar's "action" glyph: a tray with an arrow leaving it upwards.
QPixmap actionPicture()
{
    // The coordinates below are fixed to this 30 by 30 canvas. With a pen 2 wide, strokes reach
    // one unit beyond them, so the tray's bottom at 26 ends at 27.
    QPixmap pixmap(30, 30);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(UIConfiguration::barTitleColor());
    pen.setWidthF(2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath tray;
    tray.moveTo(10, 12);
    tray.lineTo(7, 12);
    tray.lineTo(7, 26);
    tray.lineTo(23, 26);
    tray.lineTo(23, 12);
    tray.lineTo(20, 12);
    painter.drawPath(tray);
    painter.drawLine(QPointF(15, 4), QPointF(15, 19));
    painter.drawLine(QPointF(15, 4), QPointF(11, 8));
    painter.drawLine(QPointF(15, 4), QPointF(19, 8));
    return pixmap;
}

QToolButton* arrowButton(const QString& pictureName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    const QPixmap picture = AudioPictures::imageNamed(pictureName);
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    // The buttons must not take the keyboard focus, or the arrow keys would go to them rather than
    // to keyPressEvent().
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The alert belongs to no viewer and deletes itself once answered, so it can be raised even when
// the viewer that caused it is gone.
void showResultAlert(const QString& title, const QString& message, const QString& button)
{
    auto* alert = new UICustomAlertView(title, message, QString(), {button});
    alert->setDeleteWhenAnswered(true);
    alert->showAlert();
}

// File names in the Pictures folder keep to letters, digits, blanks, dots, hyphens and
// underscores, so an attachment name never leads out of the folder.
QString pictureBaseName(const QString& baseName)
{
    // Separators and colons are dropped, not replaced: "../a:b" becomes "..ab" here and "ab" after
    // the leading dots are cut below. The "%" goes too, which writeToPicturesFolder() relies on
    // when it puts the name into a pattern.
    QString base;
    for (QChar c : baseName) {
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
            c == QLatin1Char('_') || c == QLatin1Char('.'))
            base += c;
    }
    base = base.simplified().left(80);
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    // A name made up of dropped characters or dots leaves nothing, and the file still needs a
    // name.
    return base.isEmpty() ? QStringLiteral("Picture") : base;
}

} // namespace

AttachmentPreviewController::AttachmentPreviewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFormSheet);
    // Lets the viewer itself hold the focus, which it needs to receive the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
}

AttachmentPreviewController::~AttachmentPreviewController()
{
    // Done while the members still exist; as a child widget the sheet would otherwise go only
    // later, with the QWidget base.
    closeActionSheet();
}

AttachmentPreviewController::ItemList AttachmentPreviewController::items() const
{
    return m_items;
}

// Replaces the list but keeps the position where it can: at index 4, a new list of three shows
// index 2. Null entries are left out, so indexes count the remaining items and the other methods
// may use an entry without testing it.
void AttachmentPreviewController::setItems(const ItemList& items)
{
    closeActionSheet();
    m_items.clear();
    for (const std::shared_ptr<ImageAttachment>& item : items) {
        if (item)
            m_items.append(item);
    }
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp is undefined when the
    // upper bound lies below the lower one.
    m_currentIndex = std::clamp(m_currentIndex, 0, std::max(0, int(m_items.size()) - 1));
    showCurrentItem();
}

int AttachmentPreviewController::numberOfPreviewItems() const
{
    return int(m_items.size());
}

QString AttachmentPreviewController::previewItemAtIndex(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    return m_items.at(index)->path();
}

// An index out of range goes to the nearest end. Setting the same index again leaves an open sheet
// alone but still fetches the picture anew.
void AttachmentPreviewController::setCurrentPreviewItemIndex(int index)
{
    const int clamped = std::clamp(index, 0, std::max(0, int(m_items.size()) - 1));
    if (clamped != m_currentIndex)
        closeActionSheet();
    m_currentIndex = clamped;
    showCurrentItem();
}

// Null for an empty list, where the index rests at 0. Callers depend on this as their test for
// having something to act on.
std::shared_ptr<ImageAttachment> AttachmentPreviewController::currentItem() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_items.size())
        return nullptr;
    return m_items.at(m_currentIndex);
}

// A PDF is not rendered here: its picture is the preview file whose path is derived from the
// document's. A relative path or an unreadable preview gives a null image, which refreshGui()
// shows as an empty label.
QImage AttachmentPreviewController::currentPicture() const
{
    const std::shared_ptr<ImageAttachment> item = currentItem();
    if (!item)
        return {};
    if (!item->isPdf())
        return item->image();
    const QString path = item->path();
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return {};
    // The preview has an extension of our own, so the reader is told its format.
    QImageReader reader(BaseModelObject::attachmentPreviewPath(path), "png");
    return reader.read();
}

QLabel* AttachmentPreviewController::imageView() const
{
    return m_imageView;
}

QAbstractButton* AttachmentPreviewController::openDocumentButton() const
{
    return m_openDocumentButton;
}

UIBarButtonItem* AttachmentPreviewController::actionItem() const
{
    return m_actionItem;
}

void AttachmentPreviewController::showPreviousItem()
{
    if (m_items.size() < 2)
        return;
    // Stepping wraps around: with three items, going back from index 0 leads to index 2, and
    // showNextItem() leads from 2 to 0.
    setCurrentPreviewItemIndex(m_currentIndex == 0 ? int(m_items.size()) - 1 : m_currentIndex - 1);
}

void AttachmentPreviewController::showNextItem()
{
    if (m_items.size() < 2)
        return;
    setCurrentPreviewItemIndex(m_currentIndex + 1 >= m_items.size() ? 0 : m_currentIndex + 1);
}

void AttachmentPreviewController::doneItemClick()
{
    closeActionSheet();
    // When the presenter reports that it dismissed nothing, the viewer leaves by the way of the
    // back button instead.
    if (!ModalPresenter::current()->dismissModal(this, true))
        backButtonClick();
}

// Builds a fresh sheet for the current item each time, after closing an earlier one, so
// m_actionSheet tracks a single menu. A PDF gets no save entry, since saveImageToAlbum() handles
// pictures only.
void AttachmentPreviewController::saveImageClick()
{
    closeActionSheet();
    const std::shared_ptr<ImageAttachment> item = currentItem();
    if (!item)
        return;
    auto* sheet = new QMenu(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet->addAction(Strings::text("SendByEmail")), &QAction::triggered, this,
            &AttachmentPreviewController::sendByEmail);
    if (!item->isPdf()) {
        connect(sheet->addAction(Strings::text("SaveImageTitle")), &QAction::triggered, this,
                &AttachmentPreviewController::saveImageToAlbum);
    }
    // Cancel is there to be chosen; like closing the sheet it changes nothing.
    sheet->addSeparator();
    sheet->addAction(Strings::text("CancelButtonTitle"));
    // A choice closes the sheet however it was made, so it is never answered twice.
    connect(sheet, &QMenu::triggered, sheet, &QMenu::close);
    m_actionSheet = sheet;

    QWidget* anchor = m_actionItem ? m_actionItem->customView() : nullptr;
    const QPoint at = anchor && anchor->isVisible()
                          ? anchor->mapToGlobal(anchor->rect().bottomLeft())
                          : mapToGlobal(rect().center());
    // popup() returns at once, unlike exec(), so the choice arrives later through the connected
    // signals.
    sheet->popup(at);
}

QMenu* AttachmentPreviewController::actionSheet() const
{
    // A closed menu may live on until the event loop deletes it, so visibility is tested as well
    // as existence.
    return m_actionSheet && m_actionSheet->isVisible() ? m_actionSheet.data() : nullptr;
}

QStringList AttachmentPreviewController::actionSheetButtonTitles() const
{
    QStringList titles;
    if (QMenu* sheet = actionSheet()) {
        for (const QAction* action : sheet->actions()) {
            if (!action->isSeparator())
                titles << action->text();
        }
    }
    return titles;
}

void AttachmentPreviewController::sendByEmail()
{
    const std::shared_ptr<ImageAttachment> item = currentItem();
    if (!item)
        return;
    const std::shared_ptr<MailComposer> composer = MailComposer::current();
    if (!composer->canSendMail()) {
        // The literal "OK": this alert reads the same in every language the mail setup has.
        showResultAlert(QString(), Strings::text("EmailNotConfiguredMessage"),
                        QStringLiteral("OK"));
        return;
    }

    const QString path = item->path();
    // The order of the tests matters: a relative path is never opened, as it would resolve against
    // the working directory, and the size is tested before readAll() so that an oversized file is
    // not loaded into memory. The log tells the cases apart by whether the file got opened.
    QFile file(path);
    if (!QFileInfo(path).isAbsolute() || !file.open(QIODevice::ReadOnly) ||
        file.size() > Attachment::kMaxFileBytes) {
        logMessage(
            QStringLiteral("Attachment mail: %1 not readable: %2")
                .arg(path, file.isOpen() ? QStringLiteral("too large") : file.errorString()));
        showResultAlert(Strings::text("ResultErrorTitle"), QString(),
                        Strings::text("OkButtonTitle"));
        return;
    }
    MailMessage message;
    message.attachments.append(
        MailAttachment{QFileInfo(path).fileName(), item->mimeType(), file.readAll()});
    file.close();
    // The composer may answer after this viewer is gone; the answer needs nothing of it.
    composer->send(message, this, &AttachmentPreviewController::mailComposeControllerDidFinish);
}

// Must keep to the result alone and touch no member, because it can run after the viewer is
// destroyed.
void AttachmentPreviewController::mailComposeControllerDidFinish(const MailResult& result)
{
    switch (result.status) {
    case MailResult::Status::Sent:
        return;
    case MailResult::Status::Saved:
        // The mail went nowhere yet: the user has to know where to find it.
        showResultAlert(QString(), Strings::text("MailSavedMessage").arg(result.savedFilePath),
                        Strings::text("OkButtonTitle"));
        return;
    case MailResult::Status::Failed:
        showResultAlert(Strings::text("ResultErrorTitle"), result.errorDescription,
                        Strings::text("OkButtonTitle"));
        return;
    }
}

void AttachmentPreviewController::saveImageToAlbum()
{
    const std::shared_ptr<ImageAttachment> item = currentItem();
    // The sheet already leaves this action out for a PDF, but the method can also be called
    // directly.
    if (!item || item->isPdf())
        return;
    // Only the last extension is dropped, and the result is PNG whatever the source was:
    // "trip.2.jpg" is saved as "trip.2.png".
    const std::optional<QString> written =
        writeToPicturesFolder(item->image(), QFileInfo(item->path()).completeBaseName());
    imageSaveDone(written.has_value());
}

void AttachmentPreviewController::imageSaveDone(bool succeeded)
{
    showResultAlert(Strings::text(succeeded ? "ResultNoErrorTitle" : "ResultErrorTitle"), QString(),
                    Strings::text("OkButtonTitle"));
}

// Returns false for anything but an existing PDF with an absolute path, and when the viewer could
// not be started. An opener that has been set takes the place of the desktop's own.
bool AttachmentPreviewController::openDocument()
{
    const std::shared_ptr<ImageAttachment> item = currentItem();
    if (!item || !item->isPdf() || !QFileInfo(item->path()).isAbsolute() ||
        !QFileInfo::exists(item->path()))
        return false;
    const QUrl url = QUrl::fromLocalFile(item->path());
    const DocumentOpener& opener = documentOpener();
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        logMessage(QStringLiteral("Attachment: no viewer opened %1").arg(item->path()));
    return opened;
}

std::optional<QString> AttachmentPreviewController::writeToPicturesFolder(const QImage& picture,
                                                                          const QString& baseName)
{
    if (picture.isNull())
        return std::nullopt;
    // The picture is encoded in memory first, so a failed encoding leaves no file behind and the
    // number of bytes to expect on disk is known.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return std::nullopt;
    buffer.close();

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        logMessage(QStringLiteral("Save picture: no Pictures folder %1").arg(folder));
        return std::nullopt;
    }
    const QString base = pictureBaseName(baseName);
    constexpr int kMaxNames = 1000;
    // Tries "Trip.png", then "Trip 2.png" and so on up to "Trip 1000.png"; an existing file is
    // never overwritten.
    for (int n = 1; n <= kMaxNames; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".png") : QStringLiteral("%1 %2.png").arg(base).arg(n);
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            continue;
        QFile file(path);
        // NewOnly makes the open fail if the file appeared after the exists() test, which closes
        // the gap between the two calls.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Taken by someone else in the meantime: the next name.
            if (QFileInfo::exists(path))
                continue;
            logMessage(QStringLiteral("Save picture: %1: %2").arg(path, file.errorString()));
            return std::nullopt;
        }
        // QFile buffers its writes, so a full disk may show only at flush(). A partial file is
        // removed, or it would pass for a saved picture and occupy the name.
        if (file.write(png) != png.size() || !file.flush()) {
            logMessage(QStringLiteral("Save picture: %1: %2").arg(path, file.errorString()));
            file.close();
            file.remove();
            return std::nullopt;
        }
        file.close();
        return path;
    }
    logMessage(QStringLiteral("Save picture: every name for %1 is taken").arg(base));
    return std::nullopt;
}

void AttachmentPreviewController::setDocumentOpener(DocumentOpener opener)
{
    // Applies to all viewers from now on; an empty function brings back the desktop's own opener.
    documentOpener() = std::move(opener);
}

void AttachmentPreviewController::loadView()
{
    UIBaseViewController::loadView();
    // The image label doubles as the sign that the widgets exist, so a second call does not build
    // them again.
    if (m_imageView)
        return;

    m_doneItem = UIConfiguration::barButtonItemWithText(Strings::text("DoneButtonTitle"), false);
    connect(m_doneItem, &UIBarButtonItem::clicked, this,
            &AttachmentPreviewController::doneItemClick);
    navigationItem()->setLeftBarButtonItem(m_doneItem);
    m_actionItem = UIConfiguration::barButtonItemWithImage(actionPicture(), false);
    connect(m_actionItem, &UIBarButtonItem::clicked, this,
            &AttachmentPreviewController::saveImageClick);
    navigationItem()->setRightBarButtonItem(m_actionItem);

    m_imageView = new QLabel(this);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setObjectName(QStringLiteral("attachmentPreviewImage"));

    UIThemeButton* open =
        UIConfiguration::buttonItemWithText(Strings::text("OpenDocumentButtonTitle"));
    // Gives the button its owner and place in this window. setParent() also hides a widget;
    // refreshGui() decides when it shows.
    open->setParent(this);
    connect(open, &QAbstractButton::clicked, this, [this] { (void)openDocument(); });
    m_openDocumentButton = open;

    m_previousButton = arrowButton(QStringLiteral("rewind"), this);
    m_nextButton = arrowButton(QStringLiteral("fastForward"), this);
    connect(m_previousButton, &QToolButton::clicked, this,
            &AttachmentPreviewController::showPreviousItem);
    connect(m_nextButton, &QToolButton::clicked, this, &AttachmentPreviewController::showNextItem);

    // Items set before the view was loaded have reached only the title so far, so they are shown
    // again now that the widgets exist.
    showCurrentItem();
}

void AttachmentPreviewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    // The widgets used below are made in loadView(); before that there is nothing to lay out.
    if (!m_imageView)
        return;
    // Leaves a band for an arrow on both sides. In a viewer of 800 by 600 the area runs from 64 to
    // 736 across and from 20 to 580 down; for a document the picture ends at 530, above the
    // button.
    const QRectF area =
        QRectF(rect()).adjusted(kMargin + kArrowSide, kMargin, -(kMargin + kArrowSide), -kMargin);
    const bool isDocument = currentItem() && currentItem()->isPdf();
    QRectF pictureArea = area;
    if (isDocument)
        pictureArea.setBottom(area.bottom() - kDocumentButtonHeight - kMargin);
    m_imageView->setGeometry(pictureArea.toRect());

    const QImage picture = currentPicture();
    if (picture.isNull()) {
        m_imageView->clear();
    } else {
        // Never blown up beyond its own size: a document's preview is small on purpose.
        QSize shown = picture.size();
        // In an area of 672 by 560, a picture of 2000 by 1000 shrinks to 672 by 336, while one of
        // 300 by 200 keeps its size.
        if (shown.width() > pictureArea.width() || shown.height() > pictureArea.height())
            shown.scale(pictureArea.size().toSize(), Qt::KeepAspectRatio);
        // A very thin picture can shrink to a height or width of 0, and scaling to an empty size
        // gives a null image; hence at least one pixel each way.
        m_imageView->setPixmap(QPixmap::fromImage(picture.scaled(
            shown.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    if (m_openDocumentButton) {
        const QSize size = m_openDocumentButton->sizeHint().expandedTo(QSize(160, 0));
        m_openDocumentButton->setGeometry(int(area.center().x() - size.width() / 2.0),
                                          int(area.bottom() - kDocumentButtonHeight), size.width(),
                                          int(kDocumentButtonHeight));
        m_openDocumentButton->setVisible(isDocument);
    }
    const bool stepping = m_items.size() > 1;
    const int arrowTop = int(rect().center().y() - kArrowSide / 2);
    // Each arrow sits centred in its band: at a width of 800 the left one spans 10 to 54 and the
    // right one 746 to 790, 10 clear of the picture area.
    m_previousButton->setGeometry(int(kMargin / 2), arrowTop, int(kArrowSide), int(kArrowSide));
    m_nextButton->setGeometry(int(width() - kMargin / 2 - kArrowSide), arrowTop, int(kArrowSide),
                              int(kArrowSide));
    m_previousButton->setVisible(stepping);
    m_nextButton->setVisible(stepping);
}

void AttachmentPreviewController::keyPressEvent(QKeyEvent* event)
{
    // The arrow keys end here even with a single item, when stepping does nothing; other keys go
    // to the base class.
    if (event->key() == Qt::Key_Left) {
        showPreviousItem();
        return;
    }
    if (event->key() == Qt::Key_Right) {
        showNextItem();
        return;
    }
    UIBaseViewController::keyPressEvent(event);
}

void AttachmentPreviewController::showCurrentItem()
{
    const std::shared_ptr<ImageAttachment> item = currentItem();
    setTitleText(item ? item->name() : QString());
    if (isViewLoaded())
        refreshGui();
}

void AttachmentPreviewController::closeActionSheet()
{
    if (m_actionSheet)
        m_actionSheet->close();
    // Deletion of the closed menu is deferred, so the pointer is dropped now rather than when the
    // menu finally goes.
    m_actionSheet.clear();
}

} // namespace dorvask
