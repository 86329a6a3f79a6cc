#pragma once

#include "model/BaseModelObject.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class Payee;
class Periodicity;
class TransactionType;

// What the transaction editor shows when the user taps save, handed to the save in one piece.
// Plain values and shared references to the profile's live entities; the save keeps its own copy
// of the struct, so the editor may let go of its variables as soon as the save has started.
struct TransactionEditorValues
{
    std::shared_ptr<TransactionType> transactionType;
    std::shared_ptr<Categories> category;
    // The first account and the target of a transfer.
    std::shared_ptr<Balance> cashFlow;
    std::shared_ptr<Balance> secondCashFlow;
    std::shared_ptr<Balance> assets;
    std::shared_ptr<Balance> liabilities;
    // A Transaction::ClassKind.
    qint32 transactionClassType = 0;
    // Amounts as typed; the save rounds them.
    double sum = 0;
    double secondSum = 0;
    double interest = 0;
    double principal = 0;
    double extraPayment = 0;
    QDateTime date;
    // The repetition rule shown; the save copies its fields and never stores this object.
    std::shared_ptr<Periodicity> periodicity;
    std::shared_ptr<Payee> payee;
    // The memo.
    QString description;
    std::shared_ptr<ClassType> classType;
    // An asset purchase or a borrowing also changes the asset's or liability's value.
    bool isBalanceChange = false;
    bool isCleared = false;
    QString checkNumber;
    // Stored attachments to remove, and the attachments to keep (stored ones or new ones in the
    // editor's temporary folder).
    BaseModelObject::AttachmentList deleteArray;
    BaseModelObject::AttachmentList imageArray;
    BaseModelObject::AttachmentList soundArray;
    // The editor's AttachmentLogic token: names the temporary folder of its new attachments.
    // Empty when the editor collected none.
    QString attachmentToken;
    // The editor was opened on a stored transaction (or an occurrence of a series).
    bool isEditing = false;
};

} // namespace dorvask
