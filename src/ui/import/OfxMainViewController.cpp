#include "ui/import/OfxMainViewController.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Formatters.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "import/OfxFileLogic.h"
#include "model/OfxFile.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/import/OfxFileTableViewCell.h"
#include "ui/import/OfxFileViewController.h"
#include "ui/kit/Messager.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSectionHeader.h"
#include "ui/kit/UIHelpButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dorvask {

namespace {

const QRectF kFileListCloseButtonFrame(14, 14, 80, 26);
const QRectF kFileListHeaderFrame(0, 0, 320, 25);
constexpr QSize kFileListHelpSize(320, 400);
constexpr double kFileListInfoButtonSide = 28;
// Room around the open button's text, and the gap to the help button beside it.
constexpr double kOpenFileButtonPadding = 36;
constexpr double kOpenFileButtonMinWidth = 100;
constexpr double kOpenFileButtonGap = 10;
constexpr QSize kOpenFileDialogSize(760, 520);
constexpr QSize kOpenFileDialogMargin(80, 80);
// The explanation an empty list shows, at most this wide and this far from the sheet's sides.
constexpr int kEmptyHelpWidth = 420;
constexpr int kEmptyHelpMargin = 40;
const QString kOfxFileCellIdentifier = QStringLiteral("OfxFileTableViewCell");

enum FileGroup
{
    FileGroupNotParsed = 0,
    FileGroupCurrentMonth = 1,
    FileGroupEarlier = 2,
};

UICustomSectionHeader* makeFileListHeader(const QString& text, QWidget* parent)
{
    auto* header = new UICustomSectionHeader(kFileListHeaderFrame, parent);
    header->setText(text);
    header->setAccessibleName(text);
    header->setShowSum(false);
    // The light sheet needs the header's own band under the white text to be read.
    header->setShowBackground(true);
    if (QAbstractButton* help = header->helpButton())
        help->hide();
    header->hide();
    return header;
}

} // namespace

OfxMainViewController::OfxMainViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setObjectName(QStringLiteral("OfxMainViewController"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("OfxTitle"));

    m_logic = openProfileLogic<OfxFileLogic, OfxFile>();
    if (m_logic)
        m_logic->addTarget(
            this, [this] { newFileUploaded(); }, {}, [this] { clearLogic(); });

    const QDate today = Clock::now().date();
    m_currentMonth = today.month();
    m_currentYear = today.year();

    m_noDateLabel = new UILabel(this);
    m_noDateLabel->setObjectName(QStringLiteral("noDateLabel"));
    m_noDateLabel->setBackgroundColor(Qt::transparent);
    m_noDateLabel->setTextColor(UIConfiguration::barTitleColor());
    m_noDateLabel->setAlignment(Qt::AlignCenter);
    m_noDateLabel->setFont(UIConfiguration::boldSystemFontOfSize(22));
    m_noDateLabel->setText(Strings::text("NoData"));
    auto* faded = new QGraphicsOpacityEffect(m_noDateLabel);
    faded->setOpacity(0.6);
    m_noDateLabel->setGraphicsEffect(faded);
    m_noDateLabel->hide();

    // An empty list says at once how files get into it: a help that opened by itself as a popup
    // took the user's next click, wherever it went, just to close.
    m_emptyHelpLabel = new UILabel(this);
    m_emptyHelpLabel->setObjectName(QStringLiteral("emptyHelpLabel"));
    m_emptyHelpLabel->setBackgroundColor(Qt::transparent);
    m_emptyHelpLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_emptyHelpLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyHelpLabel->setFont(UIConfiguration::systemFontOfSize(15));
    m_emptyHelpLabel->setWordWrap(true);
    m_emptyHelpLabel->setText(Strings::text("OfxImportHelpText"));
    m_emptyHelpLabel->hide();
}

OfxMainViewController::~OfxMainViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_logic)
        m_logic->removeTarget(this);
}

OfxMainViewController::OfxFileList OfxMainViewController::array() const
{
    return m_array;
}

OfxMainViewController::OfxFileList OfxMainViewController::notParsedArray() const
{
    return m_notParsedArray;
}

OfxMainViewController::OfxFileList OfxMainViewController::currentMonthArray() const
{
    return m_currentMonthArray;
}

OfxMainViewController::OfxFileList OfxMainViewController::nextMonthArray() const
{
    return m_nextMonthArray;
}

int OfxMainViewController::currentMonth() const
{
    return m_currentMonth;
}

int OfxMainViewController::currentYear() const
{
    return m_currentYear;
}

int OfxMainViewController::countOfOFXFiles() const
{
    return m_countOfOFXFiles;
}

OfxFileLogic* OfxMainViewController::logic() const
{
    return m_logic.get();
}

UILabel* OfxMainViewController::noDateLabel() const
{
    return m_noDateLabel;
}

UILabel* OfxMainViewController::emptyHelpLabel() const
{
    return m_emptyHelpLabel;
}

QAbstractButton* OfxMainViewController::infoButton() const
{
    return m_infoButton;
}

UIThemeButton* OfxMainViewController::closeButton() const
{
    return m_closeButton;
}

UIThemeButton* OfxMainViewController::openFileButton() const
{
    return m_openFileButton;
}

PopoverController* OfxMainViewController::currentPopoverController() const
{
    return m_currentPopoverController;
}

// ---- view -----------------------------------------------------------------------------------

void OfxMainViewController::loadView()
{
    UIBaseTableViewController::loadView();

    m_closeButton = UIConfiguration::buttonWithFrame(kFileListCloseButtonFrame,
                                                     Strings::text("CloseButtonTitle"));
    m_closeButton->setParent(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_closeButton, &UIThemeButton::clicked, this, &OfxMainViewController::closeButtonClick);
    m_closeButton->show();

    m_openFileButton = UIConfiguration::buttonWithFrame(kFileListCloseButtonFrame,
                                                        Strings::text("OfxOpenFileButtonTitle"));
    m_openFileButton->setParent(this);
    m_openFileButton->setObjectName(QStringLiteral("openFileButton"));
    connect(m_openFileButton, &UIThemeButton::clicked, this,
            &OfxMainViewController::openFileButtonClick);
    m_openFileButton->show();

    auto* info =
        new UIHelpButton(QRectF(0, 0, kFileListInfoButtonSide, kFileListInfoButtonSide), this);
    info->setObjectName(QStringLiteral("infoButton"));
    info->setAccessibleName(Strings::text("HelpButtonTitle"));
    info->setToolTip(Strings::text("HelpButtonTitle"));
    info->setColor(UIConfiguration::systemBlackColor());
    connect(info, &QAbstractButton::clicked, this, &OfxMainViewController::infoButtonClick);
    info->show();
    m_infoButton = info;

    m_sectionHeader = makeFileListHeader(Strings::text("NewOfxTitle"), this);
    const QStringList months = Formatters::monthsArray();
    m_sectionHeader2 = makeFileListHeader(m_currentMonth >= 1 && m_currentMonth <= months.size()
                                              ? months.at(m_currentMonth - 1)
                                              : QString(),
                                          this);
    m_sectionHeader3 = makeFileListHeader(Strings::text("OfxImported"), this);

    // Files copied in while the program was in the background show when it comes back.
    (void)NotificationCenter::defaultCenter().addObserver(
        QString(notifications::kITunesUpdateDataNotification), this,
        [this](const Notification&) { loadData(); });
    // Coming back from a file's import screen shows every file's new state.
    if (NavigationController* stack = navigationController()) {
        connect(stack, &NavigationController::didShowViewController, this,
                [this](UIBaseViewController* top) {
                    if (top == this)
                        viewWillAppear();
                });
    }
    m_noDateLabel->raise();
    m_emptyHelpLabel->raise();
    placeViews();
}

void OfxMainViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    placeViews();
}

void OfxMainViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseTableViewController::resizeEvent(event);
    placeViews();
}

void OfxMainViewController::placeViews()
{
    // Across the sheet and centred: a width measured in another font than the one drawn cut
    // the text short.
    if (m_noDateLabel)
        m_noDateLabel->setFrame(QRectF(0, std::round(height() / 3.0 + 40), width(), 100));
    if (m_emptyHelpLabel) {
        const int helpWidth =
            std::max(0, std::min(width() - 2 * kEmptyHelpMargin, kEmptyHelpWidth));
        m_emptyHelpLabel->setGeometry(std::max(0, (width() - helpWidth) / 2),
                                      int(std::round(height() / 3.0 + 130)), helpWidth,
                                      m_emptyHelpLabel->heightForWidth(helpWidth));
    }
    if (m_infoButton) {
        // In the sheet's top bar, across from the close button, where a help button is looked for.
        m_infoButton->setGeometry(
            QRectF(std::max(0.0, width() - kFileListInfoButtonSide - 14),
                   kFileListCloseButtonFrame.center().y() - kFileListInfoButtonSide / 2,
                   kFileListInfoButtonSide, kFileListInfoButtonSide)
                .toRect());
        m_infoButton->raise();
    }
    if (m_closeButton) {
        // A longer translation widens the button rather than cutting its word.
        const double closeWidth = std::max(
            kFileListCloseButtonFrame.width(),
            std::ceil(
                QFontMetricsF(m_closeButton->font()).horizontalAdvance(m_closeButton->text()) +
                24));
        m_closeButton->setGeometry(QRectF(kFileListCloseButtonFrame.topLeft(),
                                          QSizeF(closeWidth, kFileListCloseButtonFrame.height()))
                                       .toRect());
    }
    if (m_openFileButton) {
        // Left of the help button, as wide as its text needs.
        const double textWidth =
            QFontMetricsF(m_openFileButton->font()).horizontalAdvance(m_openFileButton->text());
        const double buttonWidth =
            std::max(kOpenFileButtonMinWidth, std::ceil(textWidth + kOpenFileButtonPadding));
        const double right =
            m_infoButton ? m_infoButton->geometry().left() - kOpenFileButtonGap : width() - 14.0;
        const double closeRight = m_closeButton ? m_closeButton->geometry().right() + 1.0
                                                : kFileListCloseButtonFrame.right();
        m_openFileButton->setGeometry(QRectF(std::max(closeRight + 10, right - buttonWidth),
                                             kFileListCloseButtonFrame.top(), buttonWidth,
                                             kFileListCloseButtonFrame.height())
                                          .toRect());
        m_openFileButton->raise();
    }
}

void OfxMainViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    loadData();
}

void OfxMainViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    if (m_currentPopoverController && m_currentPopoverController->isPopoverVisible())
        m_currentPopoverController->dismiss(false);
}

void OfxMainViewController::infoButtonClick()
{
    if (!m_currentPopoverController)
        m_currentPopoverController = PopoverController::textPopover(
            QStringLiteral("ofxHelp"), kFileListHelpSize, Strings::text("OfxImportHelpText"), this);
    const QRect anchor = m_infoButton ? m_infoButton->geometry() : QRect();
    m_currentPopoverController->presentPopoverFromRect(anchor, this);
}

void OfxMainViewController::openFileButtonClick()
{
    hideAllPopover();
    QString folder =
        UserDefaults::standard().stringForKey(QLatin1String(OfxMainViewController::kLastFolderKey));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    auto* dialog = new QFileDialog(this, Strings::text("OfxOpenFileDialogTitle"), folder);
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Banks write the extension in either case.
    dialog->setNameFilters(
        {Strings::text("OfxOpenFileStatementFilter") + QStringLiteral(" (*.ofx *.qfx *.OFX *.QFX)"),
         Strings::text("OfxOpenFileAllFilter") + QStringLiteral(" (*)")});
    dialog->setWindowModality(Qt::ApplicationModal);
    // Over the program's window and no larger than it, whatever size the window has.
    if (const QWidget* main = window())
        dialog->resize(kOpenFileDialogSize.boundedTo(main->size() - kOpenFileDialogMargin));
    // One choice files one copy, however often the dialog says it.
    connect(
        dialog, &QFileDialog::fileSelected, this,
        [this](const QString& path) { openChosenFile(path); }, Qt::SingleShotConnection);
    dialog->open();
}

void OfxMainViewController::openChosenFile(const QString& path)
{
    if (path.isEmpty())
        return;
    UserDefaults::standard().setObject(QFileInfo(path).absolutePath(),
                                       QLatin1String(OfxMainViewController::kLastFolderKey));
    const std::optional<QString> name = OfxFileLogic::handleDocumentOpenURL(path);
    if (!name) {
        Messager::showErrorAlertWihMessage(
            Strings::text("OfxOpenFileRefusedMessage").arg(QFileInfo(path).fileName()));
        return;
    }
    loadData();
    showThisFile(*name);
}

void OfxMainViewController::closeButtonClick()
{
    hideAllPopover();
    QWidget* sheet = navigationController();
    (void)ModalPresenter::current()->dismissModal(sheet ? sheet : this, true);
}

// ---- loading --------------------------------------------------------------------------------

void OfxMainViewController::newFileUploaded()
{
    loadData();
}

void OfxMainViewController::clearLogic()
{
    // Called while the logic drops its observers; the logic goes once this returns.
    QTimer::singleShot(0, this, [this] { m_logic.reset(); });
}

void OfxMainViewController::loadData()
{
    loadViewIfNeeded();
    UIBaseTableView* table = tableView();
    if (!m_logic || !table) {
        m_array.clear();
        m_arrayMade = true;
        getSortedArray();
        reloadTable();
        return;
    }
    if (!m_logic->changedListOfOFXFiles()) {
        ++m_loadGeneration;
        m_array = m_logic->getArray();
        m_arrayMade = true;
        getSortedArray();
        reloadTable();
        return;
    }
    // Some files are new to the program: they are read on the table's queue and shown as
    // they are filled. The list itself is only ever set here, on the main thread. One reading
    // at a time: a reload asked for meanwhile runs once the list has arrived.
    if (m_backgroundLoadRunning) {
        m_reloadAfterBackgroundLoad = true;
        return;
    }
    m_backgroundLoadRunning = true;
    m_needReloadFilesArray = false;
    const int generation = ++m_loadGeneration;
    const QPointer<OfxMainViewController> self(this);
    const std::shared_ptr<OfxFileLogic> logic = m_logic;
    table->q_loadTransactionData().async([self, logic, generation] {
        OfxFileLogic::FileCompletion filled = [self](const OfxFilePtr& file) {
            if (!self)
                return;
            if (file)
                ++self->m_countOfOFXFiles;
            self->getSortedArray();
            self->reloadTable();
        };
        const OfxFileList files = logic->getArray(std::move(filled));
        onMain([self, files, generation] {
            if (!self)
                return;
            self->m_backgroundLoadRunning = false;
            if (generation == self->m_loadGeneration) {
                self->m_array = files;
                self->m_arrayMade = true;
                self->getSortedArray();
                self->reloadTable();
            }
            if (std::exchange(self->m_reloadAfterBackgroundLoad, false))
                self->loadData();
        });
    });
}

void OfxMainViewController::getSortedArray()
{
    const QList<OfxFileList> groups = OfxFileLogic::sortedCurrentMonthArray(m_array);
    m_notParsedArray = groups.value(FileGroupNotParsed);
    m_currentMonthArray = groups.value(FileGroupCurrentMonth);
    m_nextMonthArray = groups.value(FileGroupEarlier);
}

void OfxMainViewController::reloadTable()
{
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    const bool empty = m_arrayMade && m_array.isEmpty();
    if (m_noDateLabel)
        m_noDateLabel->setVisible(empty);
    if (m_emptyHelpLabel)
        m_emptyHelpLabel->setVisible(empty);
}

// ---- opening --------------------------------------------------------------------------------

void OfxMainViewController::showThisFile(const QString& fileName)
{
    if (!m_arrayMade)
        loadData();
    auto named = [&fileName](const OfxFileList& files) -> OfxFilePtr {
        const auto found = std::find_if(files.cbegin(), files.cend(), [&](const OfxFilePtr& f) {
            return f && f->fileName() == fileName;
        });
        return found == files.cend() ? nullptr : *found;
    };
    OfxFilePtr file = named(m_array);
    // While the list is still being read in the background it may not hold the file yet; the
    // logic's own list does.
    if (!file && m_logic)
        file = named(m_logic->getArray());
    if (!file) {
        logMessage(QStringLiteral("Statement file to show is not listed: %1").arg(fileName));
        return;
    }
    (void)openFile(file);
}

OfxFileViewController* OfxMainViewController::openFile(const OfxFilePtr& file)
{
    NavigationController* stack = navigationController();
    if (!file || !stack)
        return nullptr;
    auto* screen = new OfxFileViewController(file);
    screen->setControllerType(kControllerTypeFormSheet);
    screen->setShowNavigationItem(true);
    stack->pushViewController(screen, true);
    return screen;
}

// ---- deleting -------------------------------------------------------------------------------

void OfxMainViewController::deleteRowAtIndexPath(const IndexPath& indexPath)
{
    const OfxFilePtr file = fileAt(indexPath);
    if (!file)
        return;
    m_indexPathOfSelectedItem = indexPath;
    m_fileToDelete = file;
    auto* alert = new UICustomAlertView(QString(), Strings::text("DeleteItemButtonTitle"),
                                        Strings::text("CancelButtonTitle"),
                                        {Strings::text("OkButtonTitle")}, this);
    alert->setObjectName(QStringLiteral("deleteAlert"));
    alert->setTag(kDeleteAlertTag);
    alert->setDeleteWhenAnswered(true);
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
            [this](int index) { alertViewClickedButtonAtIndex(kDeleteAlertTag, index); });
    alert->showAlert();
}

void OfxMainViewController::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    if (tag != kDeleteAlertTag)
        return;
    const OfxFilePtr file = std::exchange(m_fileToDelete, nullptr);
    m_indexPathOfSelectedItem.reset();
    if (buttonIndex == 0 || !file) {
        reloadTable();
        return;
    }
    for (OfxFileList* group : {&m_notParsedArray, &m_currentMonthArray, &m_nextMonthArray})
        group->removeAll(file);
    m_array.removeAll(file);
    if (m_logic && !m_logic->deleteObject(file))
        logMessage(QStringLiteral("Statement file %1 was not deleted").arg(file->fileName()));
    reloadTable();
}

void OfxMainViewController::keyPressEvent(QKeyEvent* event)
{
    UIBaseTableView* table = tableView();
    const std::optional<IndexPath> selected =
        table ? table->indexPathForSelectedRow() : std::nullopt;
    if (selected && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        deleteRowAtIndexPath(*selected);
        event->accept();
        return;
    }
    UIBaseTableViewController::keyPressEvent(event);
}

// ---- table ----------------------------------------------------------------------------------

QList<int> OfxMainViewController::shownGroups() const
{
    QList<int> groups;
    if (!m_notParsedArray.isEmpty())
        groups << FileGroupNotParsed;
    if (!m_currentMonthArray.isEmpty())
        groups << FileGroupCurrentMonth;
    if (!m_nextMonthArray.isEmpty())
        groups << FileGroupEarlier;
    return groups;
}

OfxMainViewController::OfxFileList* OfxMainViewController::groupOfSection(int section)
{
    const QList<int> groups = shownGroups();
    if (section < 0 || section >= groups.size())
        return nullptr;
    switch (groups.at(section)) {
    case FileGroupNotParsed:
        return &m_notParsedArray;
    case FileGroupCurrentMonth:
        return &m_currentMonthArray;
    default:
        return &m_nextMonthArray;
    }
}

OfxMainViewController::OfxFilePtr OfxMainViewController::fileAt(const IndexPath& indexPath)
{
    const OfxFileList* group = groupOfSection(indexPath.section);
    return group && indexPath.row >= 0 && indexPath.row < group->size() ? group->at(indexPath.row)
                                                                        : nullptr;
}

UICustomSectionHeader* OfxMainViewController::headerForSection(int section) const
{
    const QList<int> groups = shownGroups();
    if (section < 0 || section >= groups.size())
        return nullptr;
    switch (groups.at(section)) {
    case FileGroupNotParsed:
        return m_sectionHeader;
    case FileGroupCurrentMonth:
        return m_sectionHeader2;
    default:
        return m_sectionHeader3;
    }
}

int OfxMainViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return int(shownGroups().size());
}

int OfxMainViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    const QList<int> groups = shownGroups();
    m_numberOfNotParsedSection = int(groups.indexOf(FileGroupNotParsed));
    m_numberOfcurrentMonthSection = int(groups.indexOf(FileGroupCurrentMonth));
    m_numberOfnextMonthSection = int(groups.indexOf(FileGroupEarlier));
    const OfxFileList* group = groupOfSection(section);
    return group ? int(group->size()) : 0;
}

UIBaseTableViewCell* OfxMainViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                  const IndexPath& indexPath)
{
    auto* cell = static_cast<OfxFileTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kOfxFileCellIdentifier));
    if (!cell) {
        cell = new OfxFileTableViewCell(kOfxFileCellIdentifier);
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        cell->setEditingAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell](const QPoint& at) {
            UIBaseTableView* table = this->tableView();
            const std::optional<IndexPath> path =
                table ? table->indexPathForCell(cell) : std::nullopt;
            if (!path)
                return;
            auto* menu = new QMenu(this);
            menu->setObjectName(QStringLiteral("deleteMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction* remove = menu->addAction(Strings::text("DeleteItemButtonTitle"));
            remove->setObjectName(QStringLiteral("deleteAction"));
            const IndexPath place = *path;
            connect(remove, &QAction::triggered, this,
                    [this, place] { deleteRowAtIndexPath(place); });
            menu->popup(cell->mapToGlobal(at));
        });
    }
    cell->setFile(fileAt(indexPath));
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double OfxMainViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

QWidget* OfxMainViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return headerForSection(section);
}

double OfxMainViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return headerForSection(section) ? kHeaderHeight : 0;
}

void OfxMainViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                    const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    (void)openFile(fileAt(indexPath));
}

} // namespace dorvask
