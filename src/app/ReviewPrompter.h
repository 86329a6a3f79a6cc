#pragma once

namespace dorvask {

// Leads the user to the store's review page of this program.
class ReviewPrompter
{
public:
    ReviewPrompter() = delete;

    // The user default that records that the user went to rate this version; nothing reads it
    // back.
    static constexpr char kRatedCurrentVersionKey[] = "kReviewPrompterRatedCurrentVersion";

    // Records the visit, then opens the review page (when one is set and is a web address).
    static void clickRateApp();
};

} // namespace dorvask
