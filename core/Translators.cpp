#include "core/Translators.h"

#include "core/RomanianQtTexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace translations {

namespace {

// The translators of the run are the application's children of this name, so that a later
// call finds and replaces them.
const char kTranslatorName[] = "scriptorelia-translator";

// The names a translation of `language` may have, most precise first ("hu-HU": "hu_HU", "hu").
// None when `language` is not a language name: it becomes part of a file name.
QStringList FileLanguages(const QString& language) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})*$"));
    if (!name.match(language).hasMatch())
        return {};
    QStringList parts = language.split(QRegularExpression(QStringLiteral("[_-]")));
    parts[0] = parts[0].toLower();
    QStringList names;
    for (; !parts.isEmpty(); parts.removeLast())
        names << parts.join(QLatin1Char('_'));
    return names;
}

// The file `prefix`<name>.qm in `folder` for the most precise name of `language` that has one.
QString FindFile(const QString& folder, const QString& prefix, const QString& language, QString* found = nullptr) {
    for (const QString& name : FileLanguages(language)) {
        const QString path = folder + QLatin1Char('/') + prefix + name + QStringLiteral(".qm");
        if (QFileInfo::exists(path)) {
            if (found)
                *found = name;
            return path;
        }
    }
    return {};
}

void Add(QCoreApplication& app, QTranslator* translator) {
    translator->setParent(&app);
    translator->setObjectName(QLatin1String(kTranslatorName));
    QCoreApplication::installTranslator(translator);
}

bool Load(QCoreApplication& app, const QString& path) {
    auto* translator = new QTranslator;
    if (path.isEmpty() || !translator->load(path)) {
        delete translator;
        return false;
    }
    Add(app, translator);
    return true;
}

} // namespace

QStringList RequestedLanguages() {
    // A value that is no language name is not taken: the system's languages hold.
    const QString asked = qEnvironmentVariable(kLanguageVariable).trimmed();
    if (!FileLanguages(asked).isEmpty())
        return {asked};
    return QLocale::system().uiLanguages();
}

QString Install(QCoreApplication& app, const QStringList& languages, const QString& folder) {
    for (QTranslator* old :
         app.findChildren<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    QString chosen;
    for (const QString& language : languages) {
        const QStringList names = FileLanguages(language);
        if (names.isEmpty())
            continue;
        if (names.last() == QLatin1String("ro"))
            break;
        QString name;
        if (Load(app, FindFile(folder, QStringLiteral("scriptorelia_"), language, &name))) {
            chosen = name;
            break;
        }
    }
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!chosen.isEmpty() && Load(app, FindFile(qtFolder, QStringLiteral("qtbase_"), chosen)))
        return chosen;
    // Qt's texts in Romanian: its own file where the system has one, asked first (the translator
    // installed last is), and the built-in texts for what it lacks or when it is missing.
    Add(app, new RomanianQtTexts);
    Load(app, FindFile(qtFolder, QStringLiteral("qtbase_"), QStringLiteral("ro_RO")));
    return chosen;
}

void Ensure(QCoreApplication& app) {
    if (app.findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly))
        return;
    Install(app, RequestedLanguages());
}

} // namespace translations
