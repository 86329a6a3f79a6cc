#pragma once

#include "model/BaseSyncObject.h"

#include <QImage>

namespace dorvask {

// An entry of a reference list (accounts, categories, payees, classes, transaction types): an
// icon, and a soft-delete flag so that a deleted entry stays referenced but is no longer offered.
class BaseGuideObject : public BaseSyncObject
{
public:
    BaseGuideObject();
    explicit BaseGuideObject(Blank);

    static QString staticClassName();

    QString imageName() const;
    void setImageName(const QString& imageName);
    // The icon, loaded from the open profile on first read and kept until the name changes.
    // Null for an empty name, a name not in the program's form, or while no profile is open.
    QImage image() const;

    bool isDeleted() const;
    void setIsDeleted(bool isDeleted);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_imageName;
    bool m_isDeleted = false;
    mutable QImage m_image;
    mutable bool m_imageLoaded = false;
};

} // namespace dorvask
