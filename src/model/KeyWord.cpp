/*
 * Pairs one word with a category it co-owns, so the category object lives at least as long as the
 * pair refers to it.
 */
#include "model/KeyWord.h"

#include "model/Categories.h"

namespace dorvask {

KeyWord::KeyWord(const QString& keyWord, const std::shared_ptr<Categories>& category)
    : m_keyWord(keyWord)
    , m_category(category)
{}

QString KeyWord::staticClassName()
{
    return QStringLiteral("KeyWord");
}

QString KeyWord::staticGetClassLogic()
{
    return QStringLiteral("KeyWordLogic");
}

QString KeyWord::keyWord() const
{
    return m_keyWord;
}

void KeyWord::setKeyWord(const QString& keyWord)
{
    m_keyWord = keyWord;
}

std::shared_ptr<Categories> KeyWord::category() const
{
    return m_category;
}

void KeyWord::setCategory(const std::shared_ptr<Categories>& category)
{
    // Gives up the share in the old category; null leaves the word without one.
    m_category = category;
}

} // namespace dorvask
