#pragma once

#include <QString>

namespace dorvask {

class UISearchTextField;

// What a completing search field asks its owner. Only the search is required; every question
// answers yes and every report does nothing unless the owner overrides it. A delegate that is
// also a QObject is held weakly: once it is destroyed the field stops asking it.
class UISearchTextFieldDelegate
{
public:
    virtual ~UISearchTextFieldDelegate() = default;

    // The best match for `text` (the field's text as it will be after the keystroke); a null or
    // empty string when there is none. A match that begins with the text completes it.
    virtual QString searchTextField(UISearchTextField* field, const QString& text) = 0;

    virtual bool searchTextFieldShouldBeginEditing(UISearchTextField*) { return true; }
    virtual void searchTextFieldDidBeginEditing(UISearchTextField*) {}
    // Asked after the completion became part of the text.
    virtual bool searchTextFieldShouldEndEditing(UISearchTextField*) { return true; }
    virtual void searchTextFieldDidEndEditing(UISearchTextField*) {}
    // Whether `length` characters at `location` may be replaced by `replacement`.
    virtual bool searchTextFieldShouldChangeCharacters(UISearchTextField*, int /*location*/,
                                                       int /*length*/,
                                                       const QString& /*replacement*/)
    {
        return true;
    }
    virtual bool searchTextFieldShouldClear(UISearchTextField*) { return true; }
    // The Done key.
    virtual bool searchTextFieldShouldReturn(UISearchTextField*) { return true; }

protected:
    UISearchTextFieldDelegate() = default;
    UISearchTextFieldDelegate(const UISearchTextFieldDelegate&) = default;
    UISearchTextFieldDelegate& operator=(const UISearchTextFieldDelegate&) = default;
};

} // namespace dorvask
