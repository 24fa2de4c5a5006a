#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class Progress;
class SettingsFiles;
struct Folders;

namespace transport {
class MessageClient;
}

namespace remote {

class RequestFileWriter;

// One exchange with the remote backup service at a time: find the server, connect and log in,
// send the request file as one announced stream in packets the server asks for, receive the
// response file the same way, and let the server close. Waits process events, so the client's
// events run nested inside the command that waits. Progress goes to `progress` (the window's
// progress panel: Show/Hide put it on and off the window).
class Exchange : public QObject {
    Q_OBJECT
public:
    // Connection state.
    enum State : quint8 { Connecting = 0, Sending = 1, Receiving = 2, Accepted = 3, Disconnected = 4 };

    Exchange(const Folders& folders, const SettingsFiles& files, Progress& progress, QObject* parent = nullptr);
    ~Exchange() override;

    // The login values: the e-mail and password of the login panel, the organisation name.
    void SetLogin(const QString& email, const QString& password, const QString& organisation);
    // The wait timer (60 s); tests make it short.
    void SetWaitMs(int milliseconds) { m_wait.setInterval(milliseconds); }

    void ClearStop() { m_stop = false; }
    // The window closes: the connection goes and every wait ends.
    void Stop();
    bool Stopped() const { return m_stop; }

    void BeginRequest();
    void AddCommand(const QString& line) { m_commands.append(line); }
    void AddAttachment(const QString& path) { m_attachments.append(path); }
    void WriteRequestFile();
    // True when a response file was received; otherwise ErrorText() says why. The request file is
    // gone afterwards whatever the outcome (it may hold a new password).
    bool RunExchange();
    bool ConnectToServer();

    // The whole exchange for one command: BeginRequest, the lines and attachments,
    // WriteRequestFile, RunExchange.
    bool Run(const QStringList& commandLines, const QStringList& attachments = {});

    QString ErrorText() const { return m_errorText; }
    QString ResponseFile() const { return m_responseFile; }
    QString RequestFile() const { return m_requestFile; }
    // What the client was last told (tests): user name and room.
    QString UserName() const;
    QString Room() const;

private:
    void SendNextPacket();
    void ServerReceivedStream();
    void NewStreamComing(qint64 size, bool* accept);
    void PacketCome(const QByteArray& data);
    void StreamReceived();
    void Disconnection();
    void WaitTimerExpired();
    void SetProgressMaximum(qint64 maximum);
    void SetProgressPosition(qint64 position);
    void WaitWhile(const std::function<bool()>& condition);

    const Folders& m_folders;
    const SettingsFiles& m_files;
    Progress& m_progress;
    transport::MessageClient* m_client;
    QTimer m_wait;
    QString m_email;
    QString m_password;
    QString m_organisation;

    QString m_requestFile;
    QString m_responseFile;
    QStringList m_commands;
    QStringList m_attachments;
    QFile m_transfer;
    std::unique_ptr<RequestFileWriter> m_writer; // the request file being written
    qint64 m_requestSize = 0;
    bool m_writerFailed = false;
    qint64 m_expected = 0;
    qint64 m_received = 0;
    int m_progressShift = 0;
    State m_state = Disconnected;
    bool m_stop = false;
    bool m_delivered = false; // the server confirmed the whole request
    QString m_errorText;
};

} // namespace remote
