#pragma once

#include "logic/BaseLogic.h"

#include <QString>

#include <memory>

namespace dorvask {

class KeyWord;

// The memo words the statement import learned (table `keyWords`): one category per word. Not
// journalled; a write that fails stores nothing and tells no observer.
class KeyWordLogic : public BaseLogic
{
public:
    explicit KeyWordLogic(BaseProvider& provider);

    static void registerLogic();

    using BaseLogic::addObject;
    using BaseLogic::deleteObject;
    // The stored word with its category (null when that category is gone); null when the word
    // is not stored or cannot be read.
    [[nodiscard]] std::shared_ptr<KeyWord> getKeyWord(const QString& word);
    // Stores the word for its category; false when it was not stored (a word that is already
    // stored keeps its category).
    [[nodiscard]] bool addObject(const std::shared_ptr<KeyWord>& keyWord);
    [[nodiscard]] bool deleteObject(const std::shared_ptr<KeyWord>& keyWord);
    [[nodiscard]] bool isKeyWord(const QString& word);
};

} // namespace dorvask
