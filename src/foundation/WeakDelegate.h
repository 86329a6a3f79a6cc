#pragma once

#include <QObject>
#include <QPointer>

namespace dorvask {

// A delegate that is also a QObject may be destroyed before the object that calls it (a screen
// closed while its keyboard or player still runs), so it is held through a QPointer and reads as
// null once gone. A plain delegate is held as given; its owner clears it before destroying it.
//
// The member may name a delegate type that is only forward-declared; set() needs it complete.
template <typename Delegate>
class WeakDelegate
{
public:
    [[nodiscard]] Delegate* get() const
    {
        if (m_isObject && m_object.isNull())
            return nullptr;
        return m_delegate;
    }

    void set(Delegate* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        m_isObject = !m_object.isNull();
    }

    explicit operator bool() const { return get() != nullptr; }

private:
    Delegate* m_delegate = nullptr;
    QPointer<QObject> m_object;
    // Kept apart from m_object, which turns null both for a plain delegate and a destroyed one.
    bool m_isObject = false;
};

} // namespace dorvask
