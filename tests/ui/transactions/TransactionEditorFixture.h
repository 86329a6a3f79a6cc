#pragma once

#include "../../logic/BudgetTestFixture.h"
#include "foundation/KeyedObject.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/transactions/TransactionViewModalController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace dorvask::test {

// A small profile for the transaction editor, built in code, and the editor on top of it.
//
// Currencies: the profile's default one (`homeCurrency`, rate 1) and `foreignCurrency` (rate
// 0.5). Accounts: `cash` (cash-flow, home currency), `card` (credit card, limit 1000), `asset`,
// `liability` (both home currency), `foreignCash` (cash-flow, foreign currency). Categories:
// `food` (expense), `salary` (income), `car` (expense, parent of `fuel`). A planned monthly
// expense series `plan` of 25 on `cash` in `food`, starting 15 January 2024.
//
// Every row of the editor carries its title key as object name, which is how rowNamed() finds
// it.
struct TransactionEditorFixture : BudgetFixture
{
    TransactionEditorFixture()
    {
        if (!BudgetFixture::isValid())
            return;
        homeCurrency = currencies->getDefaultCurrency();
        for (const auto& currency : currencies->getArray()) {
            if (currency && homeCurrency && currency->key() != homeCurrency->key() &&
                (foreignCurrency == nullptr || currency->key() == QLatin1String("EUR")))
                foreignCurrency = currency;
        }
        if (!homeCurrency || !foreignCurrency || !setRate(homeCurrency->key(), 1) ||
            !setRate(foreignCurrency->key(), 0.5))
            return;
        cash = addAccountIn(0, QStringLiteral("Cash"), homeCurrency);
        card = addAccountIn(1, QStringLiteral("Card"), homeCurrency);
        asset = addAccountIn(2, QStringLiteral("House"), homeCurrency);
        liability = addAccountIn(3, QStringLiteral("Loan"), homeCurrency);
        foreignCash = addAccountIn(0, QStringLiteral("Abroad"), foreignCurrency);
        food = addCategory(QStringLiteral("Food"), 2);
        salary = addCategory(QStringLiteral("Salary"), 1);
        car = addCategory(QStringLiteral("Car"), 2);
        fuel = car ? addCategory(QStringLiteral("Fuel"), 2, car) : nullptr;
        if (cash && food) {
            plan = make(Transaction::Planned, day(2024, 1, 15), Periodicity::TypeMonthly, 1, cash);
            plan->setCategory(food);
            plan->setSum(25);
            if (!logic->addObject(plan, true, SyncPtr(), false, false))
                plan.reset();
        }
        m_built = cash && card && asset && liability && foreignCash && food && salary && car &&
                  fuel && plan;
    }
    ~TransactionEditorFixture()
    {
        closeEditor();
        closeAlerts();
    }
    TransactionEditorFixture(const TransactionEditorFixture&) = delete;
    TransactionEditorFixture& operator=(const TransactionEditorFixture&) = delete;

    [[nodiscard]] bool isValid() const { return BudgetFixture::isValid() && m_built; }

    // A stored account of the kind in the currency; null when it was not stored.
    std::shared_ptr<Balance> addAccountIn(qint32 kind, const QString& name,
                                          const std::shared_ptr<Currency>& currency)
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        balance->setBalanceType(kind);
        balance->setCurrency(currency);
        if (kind == 1)
            balance->setLimit(1000);
        if (!balances->addObject(balance, true, SyncPtr(), false, false))
            return nullptr;
        settle();
        return balance;
    }

    // A transaction the way the openers prepare a new one: key and date, and the account when
    // given (the register does; the bill minder does not).
    static TransactionPtr prepared(const QDateTime& date,
                                   const std::shared_ptr<Balance>& account = nullptr)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionClassType(Transaction::Registered);
        t->setDate(date);
        t->setCashFlow(account);
        return t;
    }

    // Sets the type new transactions start with (the last one the user entered).
    void setLastType(qint32 identifier)
    {
        if (auto settings = profile->provider().settingsHandler())
            settings->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
    }

    // Opens the editor in its own navigation stack, shown as a window, the way the openers
    // present it. Any editor opened before is closed first.
    TransactionViewModalController* open(const TransactionPtr& t, bool isEditing)
    {
        closeEditor();
        m_editor = new TransactionViewModalController(t, isEditing);
        m_editor->setShowClassTypeSegmentControll(true);
        m_stack = std::make_unique<NavigationController>(m_editor.data());
        m_stack->resize(540, 620);
        m_stack->show();
        QCoreApplication::processEvents();
        return m_editor;
    }
    TransactionViewModalController* openNew(const QDateTime& date,
                                            const std::shared_ptr<Balance>& account = nullptr)
    {
        return open(prepared(date, account), false);
    }
    TransactionViewModalController* openEdit(const TransactionPtr& t) { return open(t, true); }

    [[nodiscard]] TransactionViewModalController* editor() const { return m_editor; }
    [[nodiscard]] UIBaseTableView* table() const
    {
        return m_editor ? m_editor->tableView() : nullptr;
    }

    void closeEditor()
    {
        m_stack.reset();
        m_editor.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Rebuilds the table from the editor's answers, as the editor does after a change.
    void reload() const
    {
        if (table() != nullptr)
            table()->reloadData();
    }

    // The title keys of the rows the section shows now, in order (empty names for rows without
    // a key: voice notes, attachments).
    [[nodiscard]] QStringList rowNames(int section) const
    {
        QStringList names;
        if (!m_editor)
            return names;
        const int rows = m_editor->numberOfRowsInSection(table(), section);
        for (int row = 0; row < rows; ++row) {
            UIBaseTableViewCell* cell = m_editor->cellForRowAtIndexPath(table(), {section, row});
            names.append(cell ? cell->objectName() : QString());
        }
        return names;
    }

    // Where the row of that title key stands now; nothing when the form does not show it.
    [[nodiscard]] std::optional<IndexPath> rowPath(const QString& key) const
    {
        if (!m_editor)
            return std::nullopt;
        const int sections = m_editor->numberOfSectionsInTableView(table());
        for (int section = 0; section < sections; ++section) {
            const int row = int(rowNames(section).indexOf(key));
            if (row >= 0)
                return IndexPath{section, row};
        }
        return std::nullopt;
    }

    // The row of that title key when the form shows it; null otherwise.
    [[nodiscard]] UIBaseTableViewCell* rowNamed(const QString& key) const
    {
        const auto path = rowPath(key);
        return path ? m_editor->cellForRowAtIndexPath(table(), *path) : nullptr;
    }

    // A tap on the row, as the table reports it; false when the form does not show the row.
    bool tapRow(const QString& key) const
    {
        const auto path = rowPath(key);
        if (!path)
            return false;
        static_cast<TableViewDelegate*>(m_editor.data())->didSelectRowAtIndexPath(table(), *path);
        return true;
    }

    // A live picker of that class (and tag, when one is given), wherever it is shown; null when
    // the editor has none open.
    template <class Picker>
    [[nodiscard]] static Picker* shownPicker(std::optional<int> tag = std::nullopt)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QList<Picker*> found = window->findChildren<Picker*>();
            if (auto* self = qobject_cast<Picker*>(window))
                found.prepend(self);
            for (Picker* picker : found) {
                if (picker->isVisible() && (!tag || picker->tag() == *tag))
                    return picker;
            }
        }
        return nullptr;
    }

    // The picker hands its choice back as a real one does.
    template <class Entity>
    static void handBack(UIBaseViewController* picker, const std::shared_ptr<Entity>& entity)
    {
        emit picker->itemSelected(picker, keyedobject::toVariant(entity));
    }
    static void handBack(UIBaseViewController* picker, const QVariant& value)
    {
        emit picker->itemSelected(picker, value);
    }

    // Hands the choice to the open editor from the given picker, the way a picker the editor
    // opened would; the picker needs not be shown.
    template <class Entity>
    void pick(UIBaseViewController& picker, const std::shared_ptr<Entity>& entity) const
    {
        if (m_editor)
            m_editor->baseViewControllerItemSelected(&picker, keyedobject::toVariant(entity));
        QCoreApplication::processEvents();
    }

    // A stored category of the flow whose default account is the given one.
    std::shared_ptr<Categories> addCategoryWithAccount(const QString& name, qint32 flowType,
                                                       const std::shared_ptr<Balance>& account)
    {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        category->setDefaultCashFlow(account);
        return categories->addObject(category) ? category : nullptr;
    }

    // The object a picker row of the open editor holds; null while empty.
    template <class Entity>
    [[nodiscard]] std::shared_ptr<Entity> rowObject(const QString& key) const
    {
        const auto path = rowPath(key);
        UIBaseTableViewCell* cell =
            path ? m_editor->cellForRowAtIndexPath(table(), *path) : nullptr;
        return cell ? std::dynamic_pointer_cast<Entity>(keyedobject::fromVariant(cell->item()))
                    : nullptr;
    }

    // The alerts on screen now.
    [[nodiscard]] static QList<UICustomAlertView*> alerts()
    {
        QList<UICustomAlertView*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* alert = qobject_cast<UICustomAlertView*>(window); alert && alert->isVisible())
                shown.append(alert);
        }
        return shown;
    }
    // What each shown alert says: "title|message|button,button".
    [[nodiscard]] static QStringList alertTexts()
    {
        QStringList texts;
        for (UICustomAlertView* alert : alerts()) {
            QStringList buttons;
            for (int i = 0; i < alert->numberOfButtons(); ++i)
                buttons.append(alert->buttonTitleAtIndex(i));
            texts.append(
                QStringLiteral("%1|%2|%3")
                    .arg(alert->title(), alert->message(), buttons.join(QLatin1Char(','))));
        }
        return texts;
    }
    // Presses the button of that title on the first shown alert that has one; false when none
    // has.
    static bool answerAlert(const QString& buttonTitle)
    {
        for (UICustomAlertView* alert : alerts()) {
            for (int i = 0; i < alert->numberOfButtons(); ++i) {
                if (alert->buttonTitleAtIndex(i) == buttonTitle) {
                    alert->buttonAtIndex(i)->click();
                    QCoreApplication::processEvents();
                    return true;
                }
            }
        }
        return false;
    }
    static void closeAlerts()
    {
        for (UICustomAlertView* alert : alerts())
            delete alert;
    }

    // -- values helpers

    // -- pickers helpers

    // -- save helpers
    // Makes an editor the test opened itself (presented through a modal presenter, so that
    // its closing can be watched) the one the helpers above work on. An editor the fixture
    // opened is closed first; the test's presenter owns the new one.
    TransactionViewModalController* adopt(TransactionViewModalController* editor)
    {
        closeEditor();
        m_editor = editor;
        return editor;
    }

    // -- attachments helpers

    std::shared_ptr<Currency> homeCurrency;
    std::shared_ptr<Currency> foreignCurrency;
    std::shared_ptr<Balance> cash;
    std::shared_ptr<Balance> card;
    std::shared_ptr<Balance> asset;
    std::shared_ptr<Balance> liability;
    std::shared_ptr<Balance> foreignCash;
    std::shared_ptr<Categories> food;
    std::shared_ptr<Categories> salary;
    std::shared_ptr<Categories> car;
    std::shared_ptr<Categories> fuel;
    TransactionPtr plan;

private:
    bool m_built = false;
    QPointer<TransactionViewModalController> m_editor;
    std::unique_ptr<NavigationController> m_stack;
};

} // namespace dorvask::test
