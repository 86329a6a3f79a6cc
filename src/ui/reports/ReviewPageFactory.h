#pragma once

#include <functional>

namespace dorvask {

class UIBaseViewController;

// Where the report pages get the page that asks the user to rate the program. That page belongs
// to the shell, which installs its maker at start-up; the report screens never reach into the
// shell themselves. Without a maker no page is made and no prompt is shown. Main thread only.
class ReviewPageFactory
{
public:
    using Maker = std::function<UIBaseViewController*()>;

    ReviewPageFactory() = delete;

    // An empty maker removes the installed one.
    static void setMaker(Maker maker);
    // A new page owned by the caller, or null without a maker.
    [[nodiscard]] static UIBaseViewController* makePage();
};

} // namespace dorvask
