#pragma once

#include "model/BaseGuideObject.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace dorvask {

class Balance;
class BudgetInfo;
class Currency;
class PlanItem;
class ProfileServices;

// An income or expense category of the profile's two-level category tree.
//
// The parent, the subcategories and the currency the plan is shown in are read lazily from the
// open profile's category logic and kept; the plan and fact objects of the budget screens and
// the reports are kept per period. Screens and the background sums read the same category, so
// these caches sit behind one lock of the category's own, which is never held while the logic
// is asked.
//
// Ownership runs down the tree: a category holds its subcategories, while a parent found through
// the logic is held weakly (the profile keeps it) and found again by key when it has gone. A
// parent set by hand is held until the parent takes the category into its own list.
class Categories : public BaseGuideObject, public std::enable_shared_from_this<Categories>
{
public:
    using CategoryList = QList<std::shared_ptr<Categories>>;
    using BudgetInfoList = QList<std::shared_ptr<BudgetInfo>>;

    static constexpr qint32 kIncome = 1;
    static constexpr qint32 kExpense = 2;

    // A top-level expense category in the profile's default currency.
    Categories();
    explicit Categories(Blank);
    ~Categories() override;

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // 1 income, 2 expense.
    qint32 flowType() const;
    void setFlowType(qint32 flowType);
    bool isIncome() const;

    // The account proposed for new transactions of this category.
    std::shared_ptr<Balance> defaultCashFlow() const;
    void setDefaultCashFlow(std::shared_ptr<Balance> defaultCashFlow);

    // The parent; null for a top-level category, or while its key names no category the logic
    // knows (the next read asks again).
    std::shared_ptr<Categories> parentCategory() const;
    // Also sets the parent's key (null with no parent).
    void setParentCategory(std::shared_ptr<Categories> parentCategory);
    // Null or empty: no parent.
    QString parentCategoryPrimaryKey() const;
    // Sets the key and lets the parent resolve from it on the next read.
    void setParentCategoryPrimaryKey(const QString& parentCategoryPrimaryKey);

    // The subcategories that are not hidden, sorted by name; loaded from the logic on first read
    // (empty while no profile is open).
    CategoryList categoryArray() const;
    // nullopt: not loaded, so the next read asks the logic again.
    void setCategoryArray(std::optional<CategoryList> categories);
    bool isCategoryArrayLoaded() const;
    // The list with the category added, sorted by name.
    void addCategory(const std::shared_ptr<Categories>& category);
    // The list without every entry of the category's key, sorted by name.
    void removeCategory(const std::shared_ptr<Categories>& category);
    // At least one subcategory is not deleted.
    bool hasSubcategories() const;
    // The subcategories not deleted, in list order.
    CategoryList categoryArrayWithOutDeleteCategory() const;
    // Drops the loaded subcategory lists of this category, its ancestors and their direct
    // children, after changes from another store. Ends on a parent loop.
    void clearCategory();

    // The hidden subcategory that stands for this category where a transaction needs a child;
    // kept in memory only.
    std::shared_ptr<Categories> hiddenItem() const;
    void setHiddenItem(std::shared_ptr<Categories> hiddenItem);

    // The user's note.
    QString description() const;
    void setDescription(const QString& description);
    // Hidden categories are not offered in lists; a hidden subcategory is named as its parent.
    bool hidden() const;
    void setHidden(bool hidden);

    // The stored currency, else the open profile's default one (null while none is open).
    std::shared_ptr<Currency> currency() const;
    // Null when the category uses the default currency.
    std::shared_ptr<Currency> storedCurrency() const;
    // Keeps the cached actual currency only when the code stays the same.
    void setCurrency(std::shared_ptr<Currency> currency);
    // The currency the plan and fact are shown in: the first budget line's, else currency().
    std::shared_ptr<Currency> actualCurrency() const;
    void clearActualCurrency();

    // The budget line of the category's flow with the earliest begin; null when none.
    std::shared_ptr<PlanItem> firstPlanItem() const;
    // The first budget line's repetition kind; -1 without a line.
    qint32 periodicityType() const;

    // Whether transactions use the category, as the logic found when it sent the category away.
    bool existTransaction() const;
    void setExistTransaction(bool existTransaction);
    QDateTime dateLastChange() const;
    void setDateLastChange(const QDateTime& dateLastChange);
    // The key of the category this one was split from.
    QString checkForGeneralCategory() const;
    void setCheckForGeneralCategory(const QString& checkForGeneralCategory);

    // "Car: Fuel (Diesel)"; a hidden subcategory reads as its parent.
    QString fullName() const;
    // "Car: Fuel"; a hidden subcategory reads as its parent.
    QString fullNameWithoutDescription() const;
    // "Fuel (Diesel)", or "Fuel" without a note.
    QString nameWithDescription() const;

    // The plan and fact entry of exactly that period, made when missing.
    std::shared_ptr<BudgetInfo> budgetInfoFrom(const QDateTime& beginDate,
                                               const QDateTime& endDate);
    // The same for the reports, kept apart.
    std::shared_ptr<BudgetInfo> reportBudgetInfoFrom(const QDateTime& beginDate,
                                                     const QDateTime& endDate);
    BudgetInfoList budgetInfoArray() const;
    BudgetInfoList reportBudgetInfoArray() const;
    // Empties both lists here and in every subcategory.
    void clearBudget();

    // The profile the category was read from or stored in. Its parent, subcategories, default
    // currency and plan are looked up there, whichever profile is the open one at the time; a
    // category that has none (made in memory, read from an archive) follows the open profile.
    // Once that profile has closed, nothing more is looked up.
    void setProfileServices(const std::weak_ptr<ProfileServices>& services);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // The parent and the subcategories go as whole objects. Where one of them is already being
    // written further up the same archive it is left out, so that every archive we write reads
    // back.
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    std::shared_ptr<BudgetInfo> budgetInfoFrom(BudgetInfoList& list, const QDateTime& beginDate,
                                               const QDateTime& endDate);
    // A child this category holds must not hold it back.
    void adoptChild(const std::shared_ptr<Categories>& child) const;
    void adoptChildren(const CategoryList& children) const;
    // Holds the parent weakly from now on when it is parent.
    void loosenParentLink(const Categories* parent);
    void clearBudget(QList<const Categories*>& visited);
    std::shared_ptr<Categories> self() const;
    // The profile to ask: the own one when set, else the open one.
    std::shared_ptr<ProfileServices> services() const;

    qint32 m_flowType = 0;
    std::shared_ptr<Balance> m_defaultCashFlow;
    QString m_description;
    bool m_hidden = false;
    bool m_existTransaction = false;
    QDateTime m_dateLastChange;
    QString m_checkForGeneralCategory;
    std::shared_ptr<Categories> m_hiddenItem;

    // Guards everything below.
    mutable std::mutex m_cacheMutex;
    std::weak_ptr<ProfileServices> m_services;
    bool m_hasServices = false;
    std::shared_ptr<Currency> m_currency;
    QString m_parentCategoryPrimaryKey;
    mutable std::shared_ptr<Categories> m_parentStrong;
    mutable std::weak_ptr<Categories> m_parentWeak;
    mutable std::optional<CategoryList> m_categoryArray;
    mutable std::shared_ptr<Currency> m_actualCurrency;
    BudgetInfoList m_budgetInfoArray;
    BudgetInfoList m_reportBudgetInfoArray;
};

} // namespace dorvask
