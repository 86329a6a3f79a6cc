#pragma once

#include <QDateTime>
#include <QString>

namespace dorvask {

// Writes a large, realistic profile, the way twenty years of use would leave it, through the
// program's own logics: 25 accounts of the four kinds in three currencies, the default category
// tree with 100 more subcategories, 300 payees, four classes, 60 repeating templates (20 of them
// automatic, all starting after the moment the profile is written), a monthly budget line for
// every leaf category and the registered transactions, about one in ten a transfer, some
// cleared and some imported from a statement.
//
// The same seed and size write the same bytes: the clock stands still, every key comes from the
// seed, and nothing reads the wall clock or a random source.
//
// Works on the documents folder and user defaults set by the caller, with the logics
// registered; main thread.
class ProfileMaker
{
public:
    static constexpr int kDefaultTransactionCount = 100000;
    static constexpr int kSmallTransactionCount = 2000;
    static constexpr quint64 kDefaultSeed = 20;

    struct Result
    {
        bool ok = false;
        QString error;
        QString databasePath;
    };

    // The profile written: the one a new profile list makes first, so the program opens it.
    [[nodiscard]] static QString profileKey();
    // "now" while the profile is written. The registered transactions end before it; the
    // templates start after it.
    [[nodiscard]] static QDateTime moment();
    // A word found in about one memo in a hundred.
    [[nodiscard]] static QString memoSearchWord();

    // Writes the profile list and the profile into the documents folder, which must hold
    // neither yet.
    [[nodiscard]] static Result make(int transactionCount, quint64 seed);
};

} // namespace dorvask
