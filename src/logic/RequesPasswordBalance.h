#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

class Balance;
class BalanceLogic;

// Asks the user for the bank passwords the keychain does not hold, one account after the other
// (the last of the list first), each in its own alert with a masked line, and starts each
// account's download once its password is in the keychain. An empty answer asks for the same
// account again; Cancel skips the account for this round.
//
// Main thread only. The queue must be held by a std::shared_ptr while it asks: its alerts reach
// it through a weak hold, so an alert answered after the queue has gone changes nothing. The one
// who holds it hears through the done handler when the list has run empty.
class RequesPasswordBalance : public std::enable_shared_from_this<RequesPasswordBalance>
{
public:
    using Maker = std::function<std::unique_ptr<RequesPasswordBalance>(BalanceLogic&)>;
    using BalanceList = QList<std::shared_ptr<Balance>>;

    // Asks through the shell's alerts and downloads through the logic.
    explicit RequesPasswordBalance(BalanceLogic& logic);
    virtual ~RequesPasswordBalance();

    // The accounts still waiting to be asked.
    virtual void setItemArray(const BalanceList& accounts);
    [[nodiscard]] BalanceList itemArray() const { return m_itemArray; }
    // The account whose alert is showing; null before the first and after the last.
    [[nodiscard]] std::shared_ptr<Balance> currentItem() const { return m_currentItem; }

    // Asks for the last waiting account, taking it (and any other entry of it) off the list;
    // finishes through doneRequest() when none waits.
    virtual void request();
    // Shows the password alert for the current account.
    virtual void requestPassword();
    // The alert's answer: the button (0 Cancel, 1 OK) and the text typed into its masked line.
    virtual void alertView(int buttonIndex, const QString& password);
    // Ends the queue and tells its holder, once; the holder may let go of it then, so the
    // caller touches nothing of the queue afterwards.
    void doneRequest();
    [[nodiscard]] bool isDone() const { return m_done; }

    // Called by doneRequest(), once.
    void setDoneHandler(std::function<void()> handler);

    // A queue of the installed maker; without one (or when it made none), the queue above.
    // Never null.
    [[nodiscard]] static std::unique_ptr<RequesPasswordBalance> make(BalanceLogic& logic);
    // An empty maker puts the default back. Safe from any thread.
    static void setMaker(Maker maker);

protected:
    // For stand-ins that neither ask nor download.
    RequesPasswordBalance() = default;
    RequesPasswordBalance(const RequesPasswordBalance&) = default;
    RequesPasswordBalance& operator=(const RequesPasswordBalance&) = default;

private:
    // After a password the keychain refused: the account is left out, and the next one is
    // asked once the user has closed the message.
    void refusedPassword();

    BalanceLogic* m_logic = nullptr;
    BalanceList m_itemArray;
    std::shared_ptr<Balance> m_currentItem;
    std::function<void()> m_doneHandler;
    bool m_done = false;
};

} // namespace dorvask
