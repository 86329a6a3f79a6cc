#pragma once

#include "foundation/Strings.h"
#include "model/BaseGuideObject.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/ItemTableViewCell.h"

#include <QImage>
#include <QList>
#include <QPixmap>

#include <memory>
#include <optional>

namespace dorvask::filterlistrow {

// What the report filter and the export filter show in a row of one of their lists: every item,
// one item by its name and picture, or several, with the clear button only where there is
// something to clear.

// The number of stored rows of an entity, deleted and hidden ones included; 0 without a profile.
template <class Logic, class Entity>
int reportsCount()
{
    const std::shared_ptr<Logic> logic = openProfileLogic<Logic, Entity>();
    return logic ? logic->reportsCount() : 0;
}

inline QPixmap iconOf(const std::shared_ptr<BaseGuideObject>& item)
{
    const QImage image = item ? item->image() : QImage();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

inline void showAll(ItemTableViewCell* cell)
{
    if (!cell)
        return;
    cell->setText(Strings::text("FiltrTypeAllTitle"), QPixmap());
    cell->setClearButtonHidden(true);
}

// No list leaves the row as it is. A list as long as every stored row (allCount, deleted and
// hidden ones included, so a full tick of the listed items can still read "several") reads as
// all; allCount 0 never does.
template <class Entity>
void showList(ItemTableViewCell* cell, const std::optional<QList<std::shared_ptr<Entity>>>& list,
              int allCount)
{
    if (!cell || !list)
        return;
    if (list->isEmpty() || (list->size() > 1 && allCount > 0 && list->size() == allCount)) {
        showAll(cell);
        return;
    }
    if (list->size() == 1) {
        const std::shared_ptr<Entity>& item = list->first();
        cell->setText(item ? item->name() : QString(), iconOf(item));
    } else {
        cell->setText(Strings::text("SeveralTitle"), QPixmap());
    }
    cell->setClearButtonHidden(false);
}

} // namespace dorvask::filterlistrow
