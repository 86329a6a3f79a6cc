#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace dorvask {

// A bank statement given to the program on its command line, handed to the statement logic
// (OfxFileLogic::handleDocumentOpenURL), which files it as a copy in the documents folder.
//
// A second `dorvask FILE` does not start a second program: it hands the path over a local
// socket that only this user can open, and the running program takes it from there. A second
// `dorvask` without a file asks the running program to come forward instead: two programs on
// one folder would each keep their own picture of the same profile and overwrite each other.
class StatementFileHandover : public QObject
{
    Q_OBJECT
public:
    // Longest path accepted over the socket, in bytes.
    static constexpr int kMaxPathBytes = 16384;

    // Listens for the documents folder's program once listen() is called.
    explicit StatementFileHandover(const QString& documentsFolder, QObject* parent = nullptr);
    ~StatementFileHandover() override;

    // The first argument that is not an option (nor the value of --documents), made absolute;
    // empty when there is none. Qt's own options are expected to be gone already.
    [[nodiscard]] static QString statementFileArgument(const QStringList& arguments);

    // One server per user and documents folder, so two test folders never meet; a path in the
    // user's private runtime folder.
    [[nodiscard]] static QString serverName(const QString& documentsFolder);
    // Hands the path to the program running on the folder; false when none took it.
    [[nodiscard]] static bool
    sendToRunningProgram(const QString& path, const QString& documentsFolder, int timeoutMs = 3000);
    // Asks the program running on the folder to show its window; false when none answered.
    [[nodiscard]] static bool bringRunningProgramForward(const QString& documentsFolder,
                                                         int timeoutMs = 3000);

    // Starts listening; a socket left behind by a program that died is removed first, one
    // that answers is left alone. False when the server could not start.
    [[nodiscard]] bool listen();
    [[nodiscard]] bool isListening() const;

signals:
    // A path another `dorvask FILE` handed over; not yet checked.
    void fileHandedOver(const QString& path);
    // Another `dorvask` without a file was started on the folder.
    void activationRequested();

private:
    [[nodiscard]] static bool sendLine(const QByteArray& line, const QString& documentsFolder,
                                       int timeoutMs);
    void acceptConnection();
    void readPath(QLocalSocket* socket);

    QString m_documentsFolder;
    QPointer<QLocalServer> m_server;
};

} // namespace dorvask
