/*
 * Works through a list of accounts as a chain of alerts. request() takes the next account and
 * requestPassword() shows its alert; the answer comes back to alertView(), which asks again, moves
 * on, or stores the password, starts the download and moves on. The state between alerts is
 * m_currentItem and the remaining list. Once the list is empty doneRequest() sets m_done, after
 * which late calls return at once. Apart from that, a lock-guarded maker lets make() hand out a
 * different kind of queue.
 */
#include "logic/RequesPasswordBalance.h"

#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

std::mutex& passwordRequestMakerMutex()
{
    static std::mutex mutex;
    return mutex;
}

RequesPasswordBalance::Maker& installedPasswordRequestMaker()
{
    static RequesPasswordBalance::Maker maker;
    return maker;
}

} // namespace

RequesPasswordBalance::RequesPasswordBalance(BalanceLogic& logic)
    : m_logic(&logic)
{}

RequesPasswordBalance::~RequesPasswordBalance() = default;

void RequesPasswordBalance::setItemArray(const BalanceList& accounts)
{
    m_itemArray = accounts;
}

void RequesPasswordBalance::setDoneHandler(std::function<void()> handler)
{
    m_doneHandler = std::move(handler);
}

void RequesPasswordBalance::request()
{
    if (m_done)
        return;
    m_currentItem.reset();
    // Null entries are passed over, so the loop ends with an account or with an empty list.
    while (!m_itemArray.isEmpty() && !m_currentItem)
        m_currentItem = m_itemArray.takeLast();
    if (!m_currentItem) {
        doneRequest();
        return;
    }
    const QString key = m_currentItem->primaryKey();
    // Drops duplicates, so a cancelled account is not asked for again. From [A, B, A] the last A
    // is taken and the first removed, leaving [B].
    m_itemArray.removeIf([&key](const std::shared_ptr<Balance>& account) {
        return !account || account->primaryKey() == key;
    });
    requestPassword();
}

void RequesPasswordBalance::requestPassword()
{
    if (m_done || !m_currentItem)
        return;
    AlertOffer offer;
    offer.title =
        QStringLiteral("%1: %2").arg(Strings::text("CashFlowCellName"), m_currentItem->name());
    offer.message = Strings::text("DirectConnectPasswordRequest");
    offer.cancelButtonTitle = Strings::text("CancelButtonTitle");
    offer.otherButtonTitles = QStringList{Strings::text("OkButtonTitle")};
    offer.hasSecureTextField = true;
    offer.secureTextPlaceholder = Strings::text("PasswordCellTitle");
    // The alert may outlive the queue (a closed profile); its answer then goes nowhere. It
    // answers for the account it asked about only.
    offer.answerWithText = [queue = weak_from_this(), asked = std::weak_ptr(m_currentItem)](
                               int /*tag*/, int buttonIndex, const QString& password) {
        const std::shared_ptr<RequesPasswordBalance> self = queue.lock();
        const std::shared_ptr<Balance> account = asked.lock();
        if (self && account && self->m_currentItem == account)
            self->alertView(buttonIndex, password);
    };
    ShellHooks::current()->showAlertOffer(std::move(offer));
}

void RequesPasswordBalance::alertView(int buttonIndex, const QString& password)
{
    if (m_done || !m_currentItem)
        return;
    // Any index other than 1 counts as Cancel.
    if (buttonIndex != 1) {
        request();
        return;
    }
    if (password.isEmpty()) {
        requestPassword();
        return;
    }
    // A reference of its own, so the account stays alive here whatever happens to m_currentItem
    // during the calls below.
    const std::shared_ptr<Balance> account = m_currentItem;
    // The download reads the password from the keychain: it starts only once it is there.
    if (!account->setOfxPassword(password)) {
        logMessage(QStringLiteral("The bank password of account %1 could not be stored; the "
                                  "account is not downloaded.")
                       .arg(account->primaryKey()));
        refusedPassword();
        return;
    }
    // Null in a queue built by the protected default constructor.
    if (m_logic != nullptr)
        m_logic->downloadOfxTransactionsForItem(account);
    request();
}

void RequesPasswordBalance::refusedPassword()
{
    // The next alert waits for this message, so the two never stand on top of each other.
    ShellHooks::current()->showErrorAlertUntilDismissed(
        Strings::text("ErrorBankPasswordKeychainMessage"), [queue = weak_from_this()] {
            // Until then the refused account stays current; request() replaces it.
            if (const std::shared_ptr<RequesPasswordBalance> self = queue.lock())
                self->request();
        });
}

void RequesPasswordBalance::doneRequest()
{
    if (m_done)
        return;
    // Set before the handler runs, so a handler that calls request() or doneRequest() again gets
    // an immediate return.
    m_done = true;
    m_currentItem.reset();
    m_itemArray.clear();
    // Last: the holder may let go of this queue.
    if (std::function<void()> handler = std::exchange(m_doneHandler, nullptr))
        handler();
}

std::unique_ptr<RequesPasswordBalance> RequesPasswordBalance::make(BalanceLogic& logic)
{
    Maker maker;
    {
        // Only the copy is made under the lock. The maker runs after it is released, since
        // std::mutex is not recursive and a maker calling setMaker() would otherwise deadlock.
        std::lock_guard lock(passwordRequestMakerMutex());
        maker = installedPasswordRequestMaker();
    }
    if (maker) {
        if (std::unique_ptr<RequesPasswordBalance> request = maker(logic))
            return request;
    }
    return std::make_unique<RequesPasswordBalance>(logic);
}

void RequesPasswordBalance::setMaker(Maker maker)
{
    std::lock_guard lock(passwordRequestMakerMutex());
    installedPasswordRequestMaker() = std::move(maker);
}

} // namespace dorvask
