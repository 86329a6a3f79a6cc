#pragma once

#include "ui/accounts/GuideItemViewController.h"

#include <memory>

namespace dorvask {

class ClassType;

// Adds, renames, deletes or restores one transaction class: its name and icon.
//
// The name waits in its row until Save. Save refuses only an empty name
// ("ErrorEmptyGuideItem"): two classes may well carry the same name.
class ClassTypeViewController : public GuideItemViewController
{
    Q_OBJECT

public:
    // Null edits a new class.
    explicit ClassTypeViewController(std::shared_ptr<ClassType> item, QWidget* parent = nullptr);
    ~ClassTypeViewController() override;

    [[nodiscard]] std::shared_ptr<ClassType> item() const;

protected:
    [[nodiscard]] bool applyInput() override;
    [[nodiscard]] bool focusesNameOnShow(bool firstShow) const override;
};

} // namespace dorvask
