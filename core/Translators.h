#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The language of the texts a person sees. The program's source texts are Romanian; a
// translation is a "scriptorelia_<language>.qm" that the build embeds under :/translations.
namespace translations {

// Names the language of the run over the system's, e.g. "hu" or "ro".
inline constexpr char kLanguageVariable[] = "SCRIPTORELIA_LANG";
inline constexpr char kShippedFolder[] = ":/translations";

// The languages asked for, most wanted first: the one SCRIPTORELIA_LANG names when it holds a
// language name, else the system's UI languages.
QStringList RequestedLanguages();

// Installs the translators of the run, in place of those an earlier call installed: the
// program's translation from `folder` for the first of `languages` that is Romanian or has one
// there, and Qt's own texts of that language where Qt has them, else Qt's texts in Romanian.
// Returns the language of the translation loaded; empty for Romanian, whose texts are the
// sources and need none.
QString Install(QCoreApplication& app, const QStringList& languages,
                const QString& folder = QString::fromLatin1(kShippedFolder));

// Install() for the languages asked for, unless a call has already installed the run's
// translators.
void Ensure(QCoreApplication& app);

} // namespace translations
