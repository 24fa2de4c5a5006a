#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reading and writing Qt's .ts translation files, and running Qt's own tools on them, for the
// tests of the translation machinery. The tools come from the environment ctest gives the tests
// (SC_LUPDATE, SC_LRELEASE).
namespace tsfiles {

// One text to translate: its context, its source and the comment that tells it apart from the
// same source in the same context (disambiguation), if any.
struct Text {
    QString context;
    QString source;
    QString comment;
    bool numerus = false; // counted (%n): one translation per plural form
    bool operator==(const Text& o) const { return context == o.context && source == o.source && comment == o.comment; }
    // "context: "source"" (with the comment in brackets, when it has one).
    QString Describe() const;
};

struct File {
    QString language;
    QString sourceLanguage;
    QList<Text> texts; // those no source holds any more (obsolete, vanished) left out
};

// Parses `path`; an unreadable or malformed file sets `error`.
File Read(const QString& path, QString* error);
// Writes a .ts file holding `texts` translated by `translate` (the source when it is null).
bool Write(const QString& path, const QString& language, const QList<Text>& texts,
           QString (*translate)(const QString& source), QString* error);

// Runs `program` with `arguments`; its exit code must be 0, else `error` has its output.
bool Run(const QString& program, const QStringList& arguments, QString* error);

// The pseudo-translation of the texts: every text's translation is its source between "[[" and
// "]]", placeholders and accelerators kept.
QString Pseudo(const QString& source);
// Whether `text` went through the pseudo-translation.
bool IsMarked(const QString& text);

// Writes the pseudo-translation of `texts` as folder/scriptorelia_<language>.ts and compiles it
// with lrelease into folder/scriptorelia_<language>.qm; returns the .qm's path, or empty with
// `error` set.
QString MakePseudoTranslation(const QList<Text>& texts, const QString& folder, const QString& language, QString* error);

} // namespace tsfiles
