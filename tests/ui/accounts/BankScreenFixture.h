#pragma once

#include "../../logic/LogicTestProfile.h"
#include "foundation/ShellHooks.h"
#include "logic/OfxBankInfoLogic.h"
#include "model/OfxBankInfo.h"
#include "platform/Analytics.h"
#include "ui/accounts/BankInfoViewController.h"
#include "ui/accounts/BankSearchViewController.h"
#include "ui/accounts/DirectConnectLinks.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <memory>

namespace dorvask::test {

// An open profile whose bank list holds two banks of the user's ("Credit Union of Oak", "Oak
// Savings") and two presets ("UNION TRUST", "Prairie Bank") beside the demo bank; alerts, the
// wait window, analytics and opened web pages are recorded. The bank search sits as the first
// screen of a stack of the bank popover's size.
struct BankScreenFixture
{
    BankScreenFixture()
        : shell(std::make_shared<RecordingShellHooks>())
        , analytics(std::make_shared<RecordingAnalyticsSink>())
    {
        ShellHooks::setCurrent(shell);
        Analytics::instance().setSink(analytics);
        DirectConnectLinks::setOpener([this](const QUrl& url) {
            openedPages.append(url);
            return true;
        });
        profile = std::make_unique<LogicTestProfile>([] { OfxBankInfoLogic::registerLogic(); });
        if (!profile->isValid())
            return;
        banks = profile->provider().logicFor<OfxBankInfoLogic, OfxBankInfo>();
        // Whatever presets the program ships are left out: the list is the fixture's own.
        if (!profile->exec(QStringLiteral("DELETE FROM `ofxBankInfo`")))
            banks = nullptr;
        creditUnion = stored(QStringLiteral("Credit Union of Oak"), -1);
        oakSavings = stored(QStringLiteral("Oak Savings"), -1);
        unionTrust = stored(QStringLiteral("UNION TRUST"), 7);
        prairie = stored(QStringLiteral("Prairie Bank"), 3);
    }
    ~BankScreenFixture()
    {
        delete stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        profile.reset();
        DirectConnectLinks::setOpener(nullptr);
        Analytics::instance().setSink(nullptr);
        ShellHooks::setCurrent(nullptr);
    }
    BankScreenFixture(const BankScreenFixture&) = delete;
    BankScreenFixture& operator=(const BankScreenFixture&) = delete;

    [[nodiscard]] bool isValid() const
    {
        return banks != nullptr && !creditUnion.primaryKey.isEmpty();
    }

    // A bank stored through the logic: the user's for -1, else a preset of that number.
    OfxBankInfo stored(const QString& name, qint32 institutionId)
    {
        OfxBankInfo bank = OfxBankInfo::make();
        bank.bankName = name;
        bank.fiId = QStringLiteral("FI-") + name.left(4);
        bank.fiOrg = QStringLiteral("ORG");
        bank.fiUrl = QStringLiteral("https://ofx.example.org/") + name.left(4);
        bank.fiBrokerId = QStringLiteral("BRK");
        bank.institutionId = institutionId;
        if (!banks || !banks->addObject(bank))
            return {};
        return bank;
    }

    // The bank as the table holds it now; none when its row is gone.
    std::optional<OfxBankInfo> reread(const OfxBankInfo& bank) const
    {
        for (const OfxBankInfo& row : banks->getDisplayArray()) {
            if (row.primaryKey == bank.primaryKey)
                return row;
        }
        return std::nullopt;
    }

    // Shows the search in its stack and waits until its list is read.
    BankSearchViewController* showSearch()
    {
        auto* search = new BankSearchViewController;
        stack = new NavigationController(search);
        stack->resize(320, 410);
        stack->show();
        for (int i = 0; i < 200 && !search->dataLoaded(); ++i)
            QTest::qWait(5);
        return search;
    }

    // The names the list shows, top to bottom.
    static QStringList shownNames(BankSearchViewController* search)
    {
        QStringList names;
        UIBaseTableView* table = search->tableView();
        for (int row = 0; table && row < table->numberOfRowsInSection(0); ++row) {
            table->scrollToRowAtIndexPath({0, row});
            const UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({0, row});
            names.append(cell ? cell->textLabel()->text() : QStringLiteral("<no cell>"));
        }
        return names;
    }

    std::shared_ptr<RecordingShellHooks> shell;
    std::shared_ptr<RecordingAnalyticsSink> analytics;
    std::unique_ptr<LogicTestProfile> profile;
    OfxBankInfoLogic* banks = nullptr;
    QPointer<NavigationController> stack;
    QList<QUrl> openedPages;
    OfxBankInfo creditUnion;
    OfxBankInfo oakSavings;
    OfxBankInfo unionTrust;
    OfxBankInfo prairie;
};

} // namespace dorvask::test
