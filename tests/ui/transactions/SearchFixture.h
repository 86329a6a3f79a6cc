#pragma once

#include "TransactionEditorFixture.h"
#include "foundation/SerialQueue.h"
#include "logic/ClassTypeLogic.h"
#include "model/ClassType.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/transactions/BillMainderCheckButton.h"
#include "ui/transactions/BillTableViewCell.h"
#include "ui/transactions/SearchTransactionViewController.h"

#include <QLineEdit>
#include <QSemaphore>
#include <QTest>

#include <memory>

namespace dorvask::test {

// The search screen over the editor's small profile: shown in its own navigation stack, with a
// recording presenter that keeps what it presents (the editor) and what it takes down.
struct SearchFixture : TransactionEditorFixture
{
    SearchFixture() { ModalPresenter::setCurrent(presenter); }
    ~SearchFixture()
    {
        releaseSearchQueue();
        closeScreen();
        ModalPresenter::setCurrent(nullptr);
        presenter.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SearchFixture(const SearchFixture&) = delete;
    SearchFixture& operator=(const SearchFixture&) = delete;

    // A registered expense on the cash account in the category, with the memo and amounts,
    // stored straight through the logic (nothing dropped, nobody told).
    TransactionPtr addExpense(const QString& memo, double sum, const QDateTime& date,
                              const std::shared_ptr<Categories>& category = nullptr)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Expense));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(cash);
        t->setCategory(category);
        t->setDescription(memo);
        t->setSum(sum);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        if (auto* classes = profile->provider().logicFor<ClassTypeLogic, ClassType>())
            t->setClassType(classes->getDefaultClassType());
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    SearchTransactionViewController* openScreen()
    {
        closeScreen();
        screen = SearchTransactionViewController::present();
        stack = screen ? screen->navigationController() : nullptr;
        if (stack)
            stack->show();
        QCoreApplication::processEvents();
        return screen;
    }
    void closeScreen()
    {
        delete stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Types the text and presses the search key.
    void typeAndSearch(const QString& text) const
    {
        screen->searchBar()->setText(text);
        QTest::keyClick(screen->searchBar(), Qt::Key_Return);
    }
    // Searches and waits until the answer is in.
    bool search(const QString& text)
    {
        typeAndSearch(text);
        return waitForSearch();
    }
    bool waitForSearch()
    {
        logic->searchTransactionQueue().waitUntilIdle();
        return QTest::qWaitFor([this] { return screen && !screen->isInputSuspended(); }, 60000);
    }
    // Whether the screen took down its stack through the presenter.
    [[nodiscard]] bool dismissed() const
    {
        return presenter->calls().contains(QStringLiteral("dismiss transactionSearch"));
    }

    // Holds the search queue until releaseSearchQueue(), so a search started meanwhile is
    // still running when the test acts.
    void holdSearchQueue()
    {
        held = std::make_shared<QSemaphore>();
        logic->searchTransactionQueue().async([gate = held] { gate->acquire(); });
    }
    void releaseSearchQueue()
    {
        if (held) {
            held->release();
            held.reset();
            logic->searchTransactionQueue().waitUntilIdle();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The memos of the results, in the order shown.
    [[nodiscard]] QStringList resultMemos() const
    {
        QStringList memos;
        for (const auto& t : screen->searchResultArray())
            memos.append(t->description());
        return memos;
    }

    [[nodiscard]] BillTableViewCell* row(int index) const
    {
        return qobject_cast<BillTableViewCell*>(
            screen->searchResultsTableView()->cellForRowAtIndexPath(IndexPath{0, index}));
    }

    // The screens the presenter holds now of that class (the editor sits in its stack).
    template <class Screen>
    [[nodiscard]] QList<Screen*> presented() const
    {
        QList<Screen*> found;
        for (QWidget* shown : presenter->presentedScreens()) {
            if (auto* self = qobject_cast<Screen*>(shown))
                found.append(self);
            else if (shown)
                found.append(shown->findChildren<Screen*>());
        }
        return found;
    }

    std::shared_ptr<RecordingModalPresenter> presenter =
        std::make_shared<RecordingModalPresenter>();
    QPointer<SearchTransactionViewController> screen;
    QPointer<NavigationController> stack;
    std::shared_ptr<QSemaphore> held;
};

} // namespace dorvask::test
