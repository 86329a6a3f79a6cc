#pragma once

#include "model/OfxAccount.h"
#include "model/OfxBankInfo.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>

#include <optional>

namespace dorvask {

class UIThemeButton;

// The accounts a bank keeps for the user, to choose the one an account downloads from. The
// opener hands it the bank with the sign-on typed on its form; on its first appearance it asks
// the bank, once, with the wait window up, and lists what the bank reports in the bank's order.
//
// A tap hands the row's account over through itemSelected as QVariant::fromValue(OfxAccount);
// a refused or failed request is shown to the user and answers a null QVariant. The request
// runs off the main thread: a picker that goes away (or is hidden) before the bank answers takes
// the wait window down and drops the answer.
class AccountListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kWaitWindowTypeLoadData = 1;
    // The wait window is drawn before the request leaves.
    static constexpr int kRequestDelayMs = 10;

    explicit AccountListViewController(QWidget* parent = nullptr);
    ~AccountListViewController() override;

    [[nodiscard]] OfxBankInfo bankInfo() const;
    void setBankInfo(const OfxBankInfo& bankInfo);

    // What the bank reported; none until a request went through.
    [[nodiscard]] std::optional<QList<OfxAccount>> dataSource() const;
    // The rows shown.
    [[nodiscard]] QList<OfxAccount> tableData() const;
    // Between sending the request and its answer.
    [[nodiscard]] bool isLoading() const;
    // How many requests this picker sent.
    [[nodiscard]] int requestCount() const;
    // Null until the view loads.
    [[nodiscard]] UIThemeButton* backButton() const;

    // Asks the bank for the user's accounts.
    void loadAccountList();

    void viewWillAppear() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void hideEvent(QHideEvent* event) override;

private:
    // Forgets a request under way and takes its wait window down.
    void dropRequest();

    OfxBankInfo m_bankInfo;
    std::optional<QList<OfxAccount>> m_dataSource;
    QList<OfxAccount> m_tableData;
    bool m_loading = false;
    bool m_requestPending = false;
    // Tells an answer from a request that was dropped since.
    quint64 m_requestSerial = 0;
    int m_requestCount = 0;
    QPointer<UIThemeButton> m_backButton;
};

} // namespace dorvask
