/*
 * Declares a guide object with two text fields that is built either with empty strings or blank,
 * and that takes part in archiving through its overrides of the base's archive methods.
 */
#pragma once

#include "model/BaseGuideObject.h"

namespace dorvask {

// Who is paid or pays.
class Payee : public BaseGuideObject
{
public:
    Payee();
    explicit Payee(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    QString email() const;
    void setEmail(const QString& email);
    // The user's note on the payee.
    QString description() const;
    void setDescription(const QString& description);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // A new field needs a line here and in initWithCoder().
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_email;
    QString m_description;
};

} // namespace dorvask
