// The registration editor TAddReg: the modal window in which one registration is entered or
// corrected; it previews and takes the number of a new registration and checks it against the
// register before its caller stores it.
#pragma once

#include "register/Numbering.h"

#include <QDate>
#include <QDialog>
#include <QVariantMap>

#include <memory>

class Desktop;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RegisterBrowser;
class SettingsFiles;
class TNumericF;
struct AdminSettings;
struct Folders;

// The browser's lookup lists that the editor copies at each opening and that learn the issuer,
// recipient and resolution of a saved registration.
struct EditorLists {
    QComboBox* felInr = nullptr;     // " * indiferent *" first
    QComboBox* partener = nullptr;   // no "any" entry
    QComboBox* destinatar = nullptr; // " * indiferent *" first
    QComboBox* lucrare = nullptr;    // no "any" entry
};

class TAddReg : public QDialog {
    Q_OBJECT
public:
    // The day the program started is today's date of the desktop now: the latest selectable
    // registration date is that day plus 5.
    TAddReg(Desktop& desktop, const Folders& folders, const SettingsFiles& files, const AdminSettings& settings,
            const EditorLists& lists, QWidget* parent = nullptr);
    ~TAddReg() override;

    // Resets the lists and fields for a new opening; the date and the mode stay as last left.
    // Throws sc::Error when the types file cannot be read.
    void PrepareEditor();
    // registrationId -1: a new registration, the outgoing answer to sourceId unless that is -1;
    // otherwise the modification of registrationId, whose values ShowRegistration has put in.
    // True when "Memoreaza" accepted the entry.
    bool EditRegistration(qint64 registrationId, qint64 sourceId);
    // "NRACTOUT" for an outgoing registration in separate registers, otherwise "NRACT".
    QString CounterKey() const;

    // A stored registration (columns by name) into the controls, after PrepareEditor: its mode
    // first, with the relabelling, then its values. Its number stays shown whatever mode is
    // picked afterwards, since a modification never changes it.
    void ShowRegistration(const QVariantMap& values);
    // What the caller stores after an accepted entry.
    numbering::Registration Values() const;
    // After an accepted new registration: the table's write section held since the checks, to be
    // completed by Commit. Null after a modification or a refusal.
    std::unique_ptr<numbering::PendingInsert> TakePendingInsert();
    // After an accepted modification: the table's write section held since its check, to be
    // completed by Commit. Null after a new registration or a refusal.
    std::unique_ptr<numbering::PendingUpdate> TakePendingUpdate();

    // The settings in force as numbering rules.
    numbering::Rules Rules() const;
    // The entry was accepted by F9: the caller prints the slip once it has stored it.
    bool SlipRequested() const { return m_slipRequested; }

    // Handlers.
    void FormCreate();
    void ModInrChange();
    void CuScadClick();
    void CuRaspClick();
    void SolutClick();
    void AddButClick();
    void MemoSlipClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls, named like their objectName (tests find them by that name).
    QLabel* TitluL;
    QLabel* NrInr;
    QDateEdit* DinData;
    QComboBox* ModInr;
    QComboBox* FelInr;
    QComboBox* Tipul;
    QCheckBox* CuScad;
    QDateEdit* DataScad;
    QCheckBox* CuRasp;
    QDateEdit* DataRasp;
    QComboBox* Partener;
    QComboBox* Destinatar;
    QLabel* CompartL;
    QComboBox* CompartC;
    QPlainTextEdit* Continut;
    QLabel* Label9; // caption of Lin1: "Repartizat" (incoming) or "Predat" (outgoing)
    QComboBox* Lin1;
    QLabel* Label10; // caption of Lin2: the issuer's or the recipient's registration number
    QLineEdit* Lin2;
    TNumericF* NrPag;
    QComboBox* Lucrare;
    QCheckBox* Solut;
    QDateEdit* DataSolut;
    QPushButton* AddBut;
    QPushButton* Button1; // "Renunt": closes the editor without saving

    void BuildTitle();
    QLabel* AddLabel(const QString& text, int left, int top, int width = 150);
    void BuildRegistrationFields();
    void BuildPartyAndWorkFields();
    void BuildButtons();
    void ConnectHandlers();
    void SetKeyboardOrder();
    QString TablePath() const;
    // The answer deadline `days` after the registration date, on the next working day when it
    // falls on a weekend or a holiday (keys Ctrl+1 and Ctrl+3).
    void AnswerIn(int days);
    void LimitContinut();
    void SetCaption();

    Desktop& m_desktop;
    const Folders& m_folders;
    const SettingsFiles& m_files;
    const AdminSettings& m_settings;
    EditorLists m_lists;
    QDate m_startDay;
    qint64 m_registrationId = -1;
    qint64 m_sourceId = -1;
    bool m_accepted = false;
    bool m_slipRequested = false;
    bool m_fixedNumber = false; // modification or answer: the number is not the counter's
    std::unique_ptr<numbering::PendingInsert> m_pending;
    std::unique_ptr<numbering::PendingUpdate> m_pendingUpdate;
};

namespace registrations {

// The browser's editor: created once as the browser's child over its lookup lists, at the first
// call (call it right after creating the browser so that its start day is the program's).
TAddReg& RegistrationEditor(RegisterBrowser& browser);

} // namespace registrations
