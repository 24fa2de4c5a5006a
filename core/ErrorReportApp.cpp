#include "core/ErrorReportApp.h"

#include "platform/base/Error.h"

#include <QCalendarWidget>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QToolTip>
#include <QTranslator>
#include <QWidget>

#include <exception>

namespace {

void ShowErrorBox(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Eroare"), text);
}

// Every widget gets the run's tooltip duration before it is first shown, unless it set its own.
class ToolTipDuration : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->toolTipDuration() < 0)
                widget->setToolTipDuration(kToolTipDurationMs);
        }
        return false;
    }
};

// The type column of Qt's file dialogs. Qt takes it from the MIME database in the language of
// the default locale, which stays C for the numbers' sake; the program names types itself.
class RomanianFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot())
            return QStringLiteral("Unitate");
        if (info.isDir())
            return QStringLiteral("Director");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Fisier") : QStringLiteral("Fisier ") + suffix.toUpper();
    }
};

// Qt's widgets whose texts come from the locale rather than from a translation: the calendar
// of every date picker names its months and days in Romanian and starts the week on Monday,
// while the default locale stays C so that numbers keep "." as decimal separator.
class RomanianWidgets : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        if (auto* calendar = qobject_cast<QCalendarWidget*>(watched)) {
            calendar->setLocale(QLocale(QLocale::Romanian, QLocale::Romania));
            calendar->setFirstDayOfWeek(Qt::Monday);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            static RomanianFileTypes types;
            if (dialog->iconProvider() != &types)
                dialog->setIconProvider(&types);
        }
        return false;
    }
};

} // namespace

ScriptoreliaApplication::ScriptoreliaApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_reporter(ShowErrorBox) {}

void ScriptoreliaApplication::SetReporter(Reporter reporter) {
    m_reporter = reporter ? std::move(reporter) : Reporter(ShowErrorBox);
}

void ScriptoreliaApplication::Report(const QString& text) {
    // A failure raised while a report is on screen waits for it to close, so reports never stack;
    // the same text waiting twice is shown once.
    if (m_reporting) {
        if (!m_pending.contains(text))
            m_pending.append(text);
        return;
    }
    m_reporting = true;
    QString next = text;
    for (;;) {
        try {
            m_reporter(next);
        } catch (...) {
        }
        if (m_pending.isEmpty())
            break;
        next = m_pending.takeFirst();
    }
    m_reporting = false;
}

namespace {

// The text of the failure being handled; called inside a catch block.
QString CurrentFailureText() {
    try {
        throw;
    } catch (const sc::Error& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Eroare necunoscuta.");
    }
}

void ReportCurrentFailure() {
    const QString text = CurrentFailureText();
    if (auto* app = qobject_cast<ScriptoreliaApplication*>(QCoreApplication::instance()))
        app->Report(text);
    else
        qWarning("%s", qPrintable(text));
}

// Romanian texts of Qt's own file dialogs, folder browser, their notices and the context menus
// of text boxes, for a station
// whose Qt comes without a Romanian translation of its own. Keyed by Qt's context and source text.
class RomanianQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        static const QHash<QByteArray, QString> texts = Table();
        return texts.value(QByteArray(context) + '|' + sourceText);
    }

private:
    static QHash<QByteArray, QString> Table() {
        static const char* const pairs[][3] = {
            {"QFileDialog", "Look in:", "Cauta in:"},
            {"QFileDialog", "File &name:", "&Nume fisier:"},
            {"QFileDialog", "Files of type:", "Fisiere de tipul:"},
            {"QFileDialog", "&Open", "&Deschide"},
            {"QFileDialog", "&Save", "&Salveaza"},
            {"QFileDialog", "&Choose", "&Alege"},
            {"QFileDialog", "Open", "Deschide"},
            {"QFileDialog", "Save As", "Salveaza ca"},
            {"QFileDialog", "Find Directory", "Alegeti directorul"},
            {"QFileDialog", "Directory:", "Director:"},
            {"QFileDialog", "Directories", "Directoare"},
            {"QFileDialog", "All Files (*)", "Toate fisierele (*)"},
            {"QFileDialog", "Back", "Inapoi"},
            {"QFileDialog", "Forward", "Inainte"},
            {"QFileDialog", "Parent Directory", "Directorul parinte"},
            {"QFileDialog", "Create New Folder", "Director nou"},
            {"QFileDialog", "List View", "Lista"},
            {"QFileDialog", "Detail View", "Detalii"},
            {"QFileDialog", "Go back", "Inapoi"},
            {"QFileDialog", "Go forward", "Inainte"},
            {"QFileDialog", "Go to the parent directory", "Mergeti la directorul parinte"},
            {"QFileDialog", "Create a New Folder", "Creati un director nou"},
            {"QFileDialog", "Change to list view mode", "Afisare ca lista"},
            {"QFileDialog", "Change to detail view mode", "Afisare cu detalii"},
            {"QFileDialog", "New Folder", "Director nou"},
            {"QFileDialog", "&New Folder", "Director &nou"},
            {"QFileDialog", "&Rename", "&Redenumeste"},
            {"QFileDialog", "&Delete", "&Sterge"},
            {"QFileDialog", "Delete", "Stergere"},
            {"QFileDialog", "Show &hidden files", "Arata fisierele &ascunse"},
            {"QFileDialog", "Sidebar", "Locuri"},
            {"QFileDialog", "Recent Places", "Locuri recente"},
            {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
             "%1\nDirectorul nu a fost gasit.\nVerificati numele directorului."},
            {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
             "%1\nFisierul nu a fost gasit.\nVerificati numele fisierului."},
            {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
             "%1 exista deja.\nDoriti sa il inlocuiti?"},
            {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
             "'%1' este protejat la scriere.\nDoriti sa il stergeti totusi?"},
            {"QFileDialog", "Are you sure you want to delete '%1'?", "Sigur doriti sa stergeti '%1'?"},
            {"QFileDialog", "Could not delete directory.", "Directorul nu a putut fi sters."},
            {"QFileSystemModel", "Name", "Nume"},
            {"QFileSystemModel", "Size", "Marime"},
            {"QFileSystemModel", "Type", "Tip"},
            {"QFileSystemModel", "Kind", "Tip"},
            {"QFileSystemModel", "Date Modified", "Data modificarii"},
            {"QFileSystemModel", "My Computer", "Calculatorul meu"},
            {"QFileSystemModel", "Computer", "Calculator"},
            {"QAbstractFileIconProvider", "Drive", "Unitate"},
            {"QAbstractFileIconProvider", "Folder", "Director"},
            {"QAbstractFileIconProvider", "File Folder", "Director"},
            {"QAbstractFileIconProvider", "%1 File", "Fisier %1"},
            {"QAbstractFileIconProvider", "File", "Fisier"},
            {"QAbstractFileIconProvider", "Alias", "Alias"},
            {"QAbstractFileIconProvider", "Shortcut", "Scurtatura"},
            {"QPlatformTheme", "OK", "OK"},
            {"QPlatformTheme", "Save", "Salveaza"},
            {"QPlatformTheme", "Open", "Deschide"},
            {"QPlatformTheme", "Cancel", "Renunt"},
            {"QPlatformTheme", "&Cancel", "&Renunt"},
            {"QPlatformTheme", "Close", "Inchide"},
            {"QPlatformTheme", "&Yes", "&Da"},
            {"QPlatformTheme", "&No", "&Nu"},
            {"QPlatformTheme", "Yes to &All", "Da la &toate"},
            {"QPlatformTheme", "N&o to All", "N&u la toate"},
            {"QPlatformTheme", "Apply", "Aplica"},
            {"QPlatformTheme", "Help", "Ajutor"},
            {"QPlatformTheme", "Discard", "Renunta la modificari"},
            // The context menu of every text box.
            {"QLineEdit", "&Undo", "&Anuleaza"},
            {"QLineEdit", "&Redo", "&Refa"},
            {"QLineEdit", "Cu&t", "&Taie"},
            {"QLineEdit", "&Copy", "&Copiaza"},
            {"QLineEdit", "&Paste", "&Lipeste"},
            {"QLineEdit", "Delete", "Sterge"},
            {"QLineEdit", "Select All", "Selecteaza tot"},
            {"QWidgetTextControl", "&Undo", "&Anuleaza"},
            {"QWidgetTextControl", "&Redo", "&Refa"},
            {"QWidgetTextControl", "Cu&t", "&Taie"},
            {"QWidgetTextControl", "&Copy", "&Copiaza"},
            {"QWidgetTextControl", "Copy &Link Location", "Copiaza &adresa legaturii"},
            {"QWidgetTextControl", "&Paste", "&Lipeste"},
            {"QWidgetTextControl", "Delete", "Sterge"},
            {"QWidgetTextControl", "Select All", "Selecteaza tot"},
            {"QAbstractSpinBox", "&Select All", "&Selecteaza tot"},
            {"QAbstractSpinBox", "&Step up", "&Creste"},
            {"QAbstractSpinBox", "Step &down", "&Scade"},
        };
        QHash<QByteArray, QString> table;
        for (const auto& pair : pairs)
            table.insert(QByteArray(pair[0]) + '|' + pair[1], QString::fromLatin1(pair[2]));
        return table;
    }
};

} // namespace

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ReportCurrentFailure();
    }
}

bool ScriptoreliaApplication::notify(QObject* receiver, QEvent* event) {
    // The last resort for a handler that is not guarded at its edge: the failure has already
    // unwound through Qt's code, but the program goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentFailure();
    }
    return false;
}

void ApplyDisplaySettings(QApplication& app) {
    // Numbers in text use "." whatever the station's regional settings; dates are written
    // dd.MM.yyyy by the date helpers of the base layer.
    QLocale::setDefault(QLocale::c());

    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, Qt::white);
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);
    app.installEventFilter(new ToolTipDuration(&app));
    app.installEventFilter(new RomanianWidgets(&app));

    // Qt's own dialogs (file dialogs, the folder browser, their notices) speak the program's
    // language.
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt's own file wins where the system has one; the built-in texts fill what it lacks (the
    // translator installed last is asked first).
    QCoreApplication::installTranslator(new RomanianQtTexts(&app));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Romanian, QLocale::Romania), QStringLiteral("qtbase"), QStringLiteral("_"),
                         translations))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
