#pragma once

#include <QString>

#include <memory>

namespace dorvask {

class Categories;

// A memo word the statement import learned to point at one category (table `keyWords`).
class KeyWord
{
public:
    KeyWord() = default;
    KeyWord(const QString& keyWord, const std::shared_ptr<Categories>& category);

    static QString staticClassName();
    static QString staticGetClassLogic();

    QString keyWord() const;
    void setKeyWord(const QString& keyWord);
    // Null when the category is gone.
    std::shared_ptr<Categories> category() const;
    void setCategory(const std::shared_ptr<Categories>& category);

private:
    QString m_keyWord = QStringLiteral("");
    std::shared_ptr<Categories> m_category;
};

} // namespace dorvask
