/*
 * Reads, inserts and deletes rows of table `keyWords` with plain SQL run through the base logic's
 * forEachRow and execute. A look-up turns the stored category key into a category object by way of
 * the category logic, so the answer pairs the word with a whole category instead of a key. Both
 * writes check their input first, and on success queue perform() with the provider's afterCommit.
 * No list of words is held here, so each look-up queries the table again.
 */
#include "logic/KeyWordLogic.h"

#include "foundation/Log.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "model/KeyWord.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

namespace dorvask {

KeyWordLogic::KeyWordLogic(BaseProvider& provider)
    : BaseLogic(provider)
{}

void KeyWordLogic::registerLogic()
{
    if (LogicFactory::isRegistered(KeyWord::staticGetClassLogic()))
        return;
    LogicFactory::registerLogic(KeyWord::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<KeyWordLogic>(provider));
    });
}

std::shared_ptr<KeyWord> KeyWordLogic::getKeyWord(const QString& word)
{
    BaseProvider* store = provider();
    if (store == nullptr || word.isEmpty())
        return nullptr;
    return guarded("getObject:", std::shared_ptr<KeyWord>(), [&]() -> std::shared_ptr<KeyWord> {
        QString categoryKey;
        bool found = false;
        // The result of the read and `found` are tested apart: a read that fails and a read that
        // meets no row both end in null.
        if (!forEachRow("SELECT `categoryId`, `keyWord` FROM `keyWords` WHERE `keyWord` = ?",
                        {word},
                        [&](Statement& row) {
                            categoryKey = sqliteColumnString(row.get(), 0, store->database());
                            found = true;
                        }) ||
            !found)
            return nullptr;
        auto* categories = store->logicFor<CategoryLogic, Categories>();
        // A word whose category key is empty or finds no category is still answered, with a null
        // category, so isKeyWord() is true for it as well.
        auto category =
            categories != nullptr && !categoryKey.isEmpty()
                ? std::dynamic_pointer_cast<Categories>(categories->getObject(categoryKey))
                : nullptr;
        return std::make_shared<KeyWord>(word, category);
    });
}

bool KeyWordLogic::addObject(const std::shared_ptr<KeyWord>& keyWord)
{
    // The category is required because its primary key is bound into the row below.
    if (!keyWord || keyWord->keyWord().isEmpty() || !keyWord->category())
        return false;
    const bool stored = guarded("addObject:", false, [&] {
        return execute("INSERT INTO `keyWords` (`keyWord`, `categoryId`) VALUES (?, ?)",
                       {keyWord->keyWord(), keyWord->category()->primaryKey()},
                       BaseProvider::WriteKind::Insert);
    });
    // Inside an import the word is stored only with it: observers hear of it after the commit.
    if (BaseProvider* store = provider(); stored && store != nullptr)
        store->afterCommit([this] { perform(); });
    return stored;
}

bool KeyWordLogic::deleteObject(const std::shared_ptr<KeyWord>& keyWord)
{
    if (!keyWord || keyWord->keyWord().isEmpty())
        return false;
    const bool deleted = guarded("deleteObject:", false, [&] {
        // The row is matched by the word alone; the category of the passed object plays no part.
        return execute("DELETE FROM `keyWords` WHERE `keyWord` = ?", {keyWord->keyWord()},
                       BaseProvider::WriteKind::Delete);
    });
    if (BaseProvider* store = provider(); deleted && store != nullptr)
        store->afterCommit([this] { perform(); });
    return deleted;
}

bool KeyWordLogic::isKeyWord(const QString& word)
{
    return getKeyWord(word) != nullptr;
}

} // namespace dorvask
