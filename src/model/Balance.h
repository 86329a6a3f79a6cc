#pragma once

#include "model/BaseGuideObject.h"

namespace dorvask {

// An account of the profile; so far only what every list entry has.
class Balance : public BaseGuideObject
{
public:
    Balance();
    explicit Balance(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
};

} // namespace dorvask
