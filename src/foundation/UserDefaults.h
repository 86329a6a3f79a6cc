#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

class QSettings;

namespace dorvask {

// The installation's user defaults: app-wide values kept in an INI file through
// QSettings (organisation "quodlin", application "Dorvask").
//
// Registered defaults live in memory only: they answer for a key that was never
// written or was removed, and never reach the file.
//
// The file keeps numbers and booleans as text, so objectForKey() may answer a text
// for a written number; the typed readers read both forms the way the platform
// does. In particular boolForKey() reads the text "NO" as false.
//
// Every member may be called from any thread.
class UserDefaults
{
public:
    // The installation's own file in the user's configuration folder.
    UserDefaults();
    // An INI file at the given path.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The instance the whole program shares.
    static UserDefaults& standard();
    // Points the shared instance at another file and forgets its registered
    // defaults; an empty path points it back at the installation's own file.
    static void useFileForTesting(const QString& filePath);

    // Adds to the registered defaults; a key registered again takes the new value.
    void registerDefaults(const QVariantMap& defaults);

    // The written value, else the registered one, else an invalid QVariant.
    [[nodiscard]] QVariant objectForKey(const QString& key) const;
    // A text as is, a number or boolean as its text ("1" for a true boolean),
    // anything else a null text.
    [[nodiscard]] QString stringForKey(const QString& key) const;
    // A boolean is itself; a number is true when not zero; a text is true when,
    // after leading white space, an optional sign and leading zeros, it begins
    // with Y, y, T, t or a digit 1-9. Anything else is false.
    [[nodiscard]] bool boolForKey(const QString& key) const;
    // A number (doubles are cut towards zero); a text's leading integer, else 0.
    [[nodiscard]] qint64 integerForKey(const QString& key) const;
    // A number; a text's leading decimal number, else 0.
    [[nodiscard]] double doubleForKey(const QString& key) const;
    // A list, else an empty list. The INI file gives back a one-element list of
    // texts written by another process as a plain text, which reads as no list.
    [[nodiscard]] QVariantList arrayForKey(const QString& key) const;
    // A dictionary, else an empty one.
    [[nodiscard]] QVariantMap dictionaryForKey(const QString& key) const;

    // An invalid value removes the key.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void removeObject(const QString& key);

    // Writes pending changes to the file. False when the file could not be
    // written, now or by a change since the last call.
    [[nodiscard]] bool synchronize();

    // The leading-number readings of a text, as the typed readers use them.
    [[nodiscard]] static bool boolFromText(const QString& text);
    [[nodiscard]] static qint64 integerFromText(const QString& text);
    [[nodiscard]] static double doubleFromText(const QString& text);

private:
    // A QSettings of the calling thread's own for one operation: QSettings objects
    // must not be shared between threads, and the file is cached by Qt anyway.
    std::unique_ptr<QSettings> openLocked() const;
    QVariant valueLocked(const QString& key) const;
    void writeLocked(const QVariant& value, const QString& key);

    mutable std::mutex m_mutex;
    QString m_filePath; // empty: the installation's own file
    QVariantMap m_registered;
    bool m_writeFailed = false;
};

} // namespace dorvask
