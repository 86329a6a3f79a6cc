#include "ui/transactions/TransactionViewModalControllerPrivate.h"

namespace dorvask {

// -- form: bodies (STUBS written by the lead so the tree links; the form helper replaces them)

TransactionViewModalController::TransactionViewModalController(const TransactionPtr& item,
                                                               bool isEditing, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    d->oldItem = item;
    d->isEditing = isEditing;
}

TransactionViewModalController::~TransactionViewModalController() = default;

TransactionViewModalController::TransactionPtr TransactionViewModalController::item() const
{
    return d->item;
}

void TransactionViewModalController::setItem(const TransactionPtr& item)
{
    d->item = item;
}

TransactionViewModalController::TransactionPtr TransactionViewModalController::oldItem() const
{
    return d->oldItem;
}

void TransactionViewModalController::setOldItem(const TransactionPtr& oldItem)
{
    d->oldItem = oldItem;
}

TransactionViewModalController::ImageList TransactionViewModalController::imageArray() const
{
    return d->imageArray;
}

void TransactionViewModalController::setImageArray(const ImageList& images)
{
    d->imageArray = images;
}

TransactionViewModalController::SoundList TransactionViewModalController::soundArray() const
{
    return d->soundArray;
}

void TransactionViewModalController::setSoundArray(const SoundList& sounds)
{
    d->soundArray = sounds;
}

TransactionViewModalController::AttachmentList TransactionViewModalController::deleteArray() const
{
    return d->deleteArray;
}

void TransactionViewModalController::setDeleteArray(const AttachmentList& deleted)
{
    d->deleteArray = deleted;
}

bool TransactionViewModalController::showClassTypeSegmentControll() const
{
    return d->showClassTypeSegmentControll;
}

void TransactionViewModalController::setShowClassTypeSegmentControll(bool show)
{
    d->showClassTypeSegmentControll = show;
}

bool TransactionViewModalController::isEditing() const
{
    return d->isEditing;
}

qint32 TransactionViewModalController::transactionClassType() const
{
    return d->transactionClassType;
}

bool TransactionViewModalController::selectBalance() const
{
    return d->selectBalance;
}

bool TransactionViewModalController::selectCategory() const
{
    return d->selectCategory;
}

bool TransactionViewModalController::isBalanceChange() const
{
    return d->isBalanceChange;
}

void TransactionViewModalController::backButtonClick()
{
    UIBaseTableViewController::backButtonClick();
}

void TransactionViewModalController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
}

void TransactionViewModalController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
}

int TransactionViewModalController::numberOfSectionsInTableView(UIBaseTableView*)
{
    return 3;
}

int TransactionViewModalController::numberOfRowsInSection(UIBaseTableView*, int)
{
    return 0;
}

UIBaseTableViewCell* TransactionViewModalController::cellForRowAtIndexPath(UIBaseTableView*,
                                                                           const IndexPath&)
{
    return nullptr;
}

void TransactionViewModalController::loadView()
{
    UIBaseTableViewController::loadView();
}

} // namespace dorvask
