/*
 * Keeps one process-wide maker function, which setMaker replaces and makePage calls to build each
 * page.
 */
#include "ui/reports/ReviewPageFactory.h"

#include <utility>

namespace dorvask {

namespace {

ReviewPageFactory::Maker& installedReviewPageMaker()
{
    // Constructed on first use, so it exists however early setMaker is called.
    static ReviewPageFactory::Maker maker;
    return maker;
}

} // namespace

void ReviewPageFactory::setMaker(Maker maker)
{
    installedReviewPageMaker() = std::move(maker);
}

UIBaseViewController* ReviewPageFactory::makePage()
{
    const Maker& maker = installedReviewPageMaker();
    return maker ? maker() : nullptr;
}

} // namespace dorvask
