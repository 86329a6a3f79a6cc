#pragma once

#include "model/BaseGuideObject.h"

namespace dorvask {

// A category of the profile's category tree; so far only what every list entry has.
class Categories : public BaseGuideObject
{
public:
    Categories();
    explicit Categories(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
};

} // namespace dorvask
