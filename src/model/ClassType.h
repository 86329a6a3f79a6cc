#pragma once

#include "model/BaseGuideObject.h"

namespace dorvask {

// A class that transactions can be grouped by; one of them is the profile's default class.
class ClassType : public BaseGuideObject
{
public:
    ClassType();
    explicit ClassType(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
};

} // namespace dorvask
