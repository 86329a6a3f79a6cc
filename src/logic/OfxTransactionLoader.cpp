#include "logic/OfxTransactionLoader.h"

#include "model/OfxFile.h"

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

// Answers while no statement import is installed: nothing comes in and nothing fails, so an
// account with direct connect keeps its good status.
class EmptyTransactionLoader final : public OfxTransactionLoader
{
public:
    bool loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& /*balance*/,
                                             std::optional<BankError>& error) override
    {
        error.reset();
        return true;
    }
    qint32 countImportedTransaction() const override { return 0; }
};

std::mutex& makerMutex()
{
    static std::mutex mutex;
    return mutex;
}

OfxTransactionLoader::Maker& installedMaker()
{
    static OfxTransactionLoader::Maker maker;
    return maker;
}

std::mutex& fileReadingCallsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList& fileReadingCalls()
{
    static QStringList calls;
    return calls;
}

void noteFileReadingCall(const char* operation, const OfxFile& file)
{
    std::lock_guard lock(fileReadingCallsMutex());
    fileReadingCalls().append(QLatin1String(operation) + QLatin1Char(' ') + file.fileName());
}

} // namespace

std::unique_ptr<OfxTransactionLoader> OfxTransactionLoader::make()
{
    Maker maker;
    {
        std::lock_guard lock(makerMutex());
        maker = installedMaker();
    }
    // The maker runs outside the lock: it may build a whole import pipeline.
    if (maker) {
        if (std::unique_ptr<OfxTransactionLoader> loader = maker())
            return loader;
    }
    return std::make_unique<EmptyTransactionLoader>();
}

void OfxTransactionLoader::setMaker(Maker maker)
{
    std::lock_guard lock(makerMutex());
    installedMaker() = std::move(maker);
}

void OfxTransactionLoader::fillPayee(OfxTransaction& /*line*/) {}

void OfxTransactionLoader::getShortDopInfoAboutOFXFile(OfxFile& file)
{
    noteFileReadingCall("getShortDopInfoAboutOFXFile:", file);
}

bool OfxTransactionLoader::isImportedTransactionsInFile(
    OfxFile& file, const QList<std::shared_ptr<Balance>>& /*balanceArray*/)
{
    noteFileReadingCall("isImportedTransactionsInFile:", file);
    return false;
}

QStringList OfxTransactionLoader::takeFileReadingCalls()
{
    std::lock_guard lock(fileReadingCallsMutex());
    return std::exchange(fileReadingCalls(), {});
}

} // namespace dorvask
