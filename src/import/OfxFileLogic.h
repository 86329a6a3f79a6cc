#pragma once

#include "logic/BaseLogic.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dorvask {

class Categories;
class KeyWord;
class KeyWordLogic;
class OfxFileParser;
class OfxTransaction;
class TransactionLogic;

// The statement logic's category guessing: a new statement line gets the category that earlier
// imports with the same merchant code, memo words or payee ended up in. Nothing comes from a
// fixed table; the guesses read the register and the learned words afresh each time, on the
// caller's thread.
class OfxFileLogic : public BaseLogic
{
public:
    using CategoryPtr = std::shared_ptr<Categories>;
    using CategoryList = QList<CategoryPtr>;

    explicit OfxFileLogic(BaseProvider& provider);

    static void registerLogic();

    // Proposes a category for every line that is not imported and has none yet.
    void fillParser(OfxFileParser& parser);
    // By merchant code, else by memo words, else by payee; null when nothing fits.
    [[nodiscard]] CategoryPtr findCategory(const OfxTransaction& line);
    [[nodiscard]] CategoryPtr findCategoryBySIC(const OfxTransaction& line);
    [[nodiscard]] CategoryPtr findCategoryByKeyWords(const OfxTransaction& line,
                                                     const CategoryList& categoryArray);
    [[nodiscard]] CategoryPtr findCategoryByPAYEE(const OfxTransaction& line,
                                                  const CategoryList& categoryArray);
    // The categories of the memo's learned words, in memo order, on the line's side and among
    // the given ones (any when none are given); a category found twice is listed twice.
    [[nodiscard]] CategoryList
    KeyWordsCategoryArrayByCategoryArray(const CategoryList& categoryArray,
                                         const OfxTransaction& line);
    // Tie-breaks between two candidates: more imported rows wins; on equal counts the newest
    // import with the code (or payee) decides.
    [[nodiscard]] CategoryPtr SICLastImportCategory(const CategoryPtr& category1,
                                                    const CategoryPtr& category2,
                                                    const QString& SIC);
    [[nodiscard]] CategoryPtr ofxNameLastImportCategory(const CategoryPtr& category1,
                                                        const CategoryPtr& category2,
                                                        const QString& ofxName);
    // The category of the newest import in either.
    [[nodiscard]] CategoryPtr KeyWordsLastImportCategory(const CategoryPtr& category1,
                                                         const CategoryPtr& category2);

    // Learns from the line's memo, for the category its transaction has now: a word that an
    // earlier memo of the category also holds becomes a keyword of it; a keyword of another
    // category met this way is forgotten.
    void addKeyWord(const OfxTransaction& line);
    // The memos of the imported rows of the category, empty ones left out.
    [[nodiscard]] QStringList getOfxMEMOArrayByCategory(const QString& categoryKey);
    // Line breaks, control characters and punctuation become spaces, one for one.
    [[nodiscard]] static QString clearMEMO(const QString& text);

private:
    [[nodiscard]] TransactionLogic* transactionLogic() const;
    [[nodiscard]] KeyWordLogic* keyWordLogic() const;
    [[nodiscard]] qint64 importedCount(const CategoryPtr& category);
    [[nodiscard]] CategoryList sicCandidates(const OfxTransaction& line);
    [[nodiscard]] CategoryList payeeCandidates(const OfxTransaction& line,
                                               const CategoryList& categoryArray);
    [[nodiscard]] std::shared_ptr<KeyWord> keyWordOf(const QString& word);

public:
    // While one statement is guessed the register does not change, so its answers are kept for
    // the statement's other lines: most lines share their merchants and memo words. Kept only
    // for the thread that guesses the statement.
    struct GuessAnswers
    {
        QHash<QString, CategoryList> bySic;
        QHash<QString, CategoryList> byPayee;
        QHash<QString, std::shared_ptr<KeyWord>> keyWords;
        QHash<QString, qint64> counts;
    };

private:
    [[nodiscard]] GuessAnswers* answers() const;
};

// Registers the logics of the statement import beside the profile's own.
void registerImportLogics();

} // namespace dorvask
