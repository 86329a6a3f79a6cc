#pragma once

#include "model/BaseObject.h"

namespace dorvask {

// An entity with a display name whose changes go to the change journal.
class BaseSyncObject : public BaseObject
{
public:
    BaseSyncObject();
    explicit BaseSyncObject(Blank);

    static QString staticClassName();

    // What the user sees; a class may answer something other than the stored name.
    virtual QString name() const;
    void setName(const QString& name);
    // The name as set, stored and archived, whatever name() answers.
    QString storedName() const;

    std::optional<QString> sortName() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_name;
};

} // namespace dorvask
