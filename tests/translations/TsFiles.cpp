/*
 * Converts between .ts XML and a list of texts, and drives an external tool to compile the result.
 * Read walks the XML once, gathering one message at a time, and Write produces the same structure
 * from a list; ReadText and WriteText are the matching pair that carries control characters
 * through XML. MakePseudoTranslation chains the rest: Write with Pseudo as translator, then Run on
 * the finished file. Errors travel through the error string, which is set on failure and left
 * untouched on success, so callers should pass it in empty.
 */
#include "tests/translations/TsFiles.h"

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tsfiles {

namespace {

// The text of the current element. Characters that XML cannot hold (below 0x20, other than tab
// and line feed) stand as <byte value="xd"/> elements, as lupdate writes them.
QString ReadText(QXmlStreamReader& xml) {
    QString text;
    // The reader must stand on the element's start tag, and it is left on the matching end tag,
    // from which Read's loop carries on. Malformed input makes atEnd() true, which ends the loop
    // instead of repeating forever.
    while (xml.readNext() != QXmlStreamReader::EndElement && !xml.atEnd()) {
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
            const QString value = xml.attributes().value(QLatin1String("value")).toString();
            bool ok = false;
            // The value is hexadecimal after an "x" and decimal otherwise: "x1b" and "27" both
            // give character 27. A value that does not parse adds nothing to the text.
            const uint code = value.startsWith(QLatin1Char('x')) ? value.mid(1).toUInt(&ok, 16) : value.toUInt(&ok);
            if (ok)
                text += QChar(char16_t(code));
            // This consumes the child's end tag. Left unread, it would be taken for the end of the
            // outer element and cut the text short.
            xml.skipCurrentElement();
        } else if (xml.isStartElement()) {
            xml.skipCurrentElement();
        }
    }
    return text;
}

void WriteText(QXmlStreamWriter& xml, const QString& element, const QString& text) {
    xml.writeStartElement(element);
    // Ordinary characters collect in run and are written out before each control character, which
    // keeps the order. "a", 0x1b, "b" becomes a, an empty byte element with value x1b, then b.
    QString run;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
            xml.writeCharacters(run);
            run.clear();
            xml.writeEmptyElement(QStringLiteral("byte"));
            xml.writeAttribute(QStringLiteral("value"), QStringLiteral("x") + QString::number(c.unicode(), 16));
        } else {
            run += c;
        }
    }
    xml.writeCharacters(run);
    xml.writeEndElement();
}

} // namespace

QString Text::Describe() const {
    QString text = context + QStringLiteral(": \"") + source + QLatin1Char('"');
    if (!comment.isEmpty())
        text += QStringLiteral(" [") + comment + QLatin1Char(']');
    return text;
}

File Read(const QString& path, QString* error) {
    File file;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return file;
    }
    QXmlStreamReader xml(&f);
    QString context;
    Text text;
    bool gone = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The name is a view into the reader's own data, so the branch is chosen before
            // ReadText moves the reader on.
            const auto name = xml.name();
            if (name == QLatin1String("TS")) {
                file.language = xml.attributes().value(QLatin1String("language")).toString();
                file.sourceLanguage = xml.attributes().value(QLatin1String("sourcelanguage")).toString();
            } else if (name == QLatin1String("context")) {
                // Clearing here keeps a context without a name from inheriting the previous one's.
                context.clear();
            } else if (name == QLatin1String("name")) {
                context = ReadText(xml);
            } else if (name == QLatin1String("message")) {
                text = Text{context, {}, {}};
                text.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
                gone = false;
            } else if (name == QLatin1String("source")) {
                text.source = ReadText(xml);
            } else if (name == QLatin1String("comment")) {
                text.comment = ReadText(xml);
            } else if (name == QLatin1String("translation")) {
                const auto type = xml.attributes().value(QLatin1String("type"));
                // Only the type matters; the translation's text is passed over by the loop. Since
                // the type comes after the source, a message can be accepted or dropped only at
                // its end tag.
                gone = type == QLatin1String("obsolete") || type == QLatin1String("vanished");
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message") && !gone) {
            file.texts << text;
        }
    }
    // Texts read before the error are still returned, so the caller has to check error and not
    // judge by an empty list.
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return file;
}

bool Write(const QString& path, const QString& language, const QList<Text>& texts,
           QString (*translate)(const QString& source), QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    QXmlStreamWriter xml(&f);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE TS>"));
    xml.writeStartElement(QStringLiteral("TS"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.1"));
    xml.writeAttribute(QStringLiteral("language"), language);
    xml.writeAttribute(QStringLiteral("sourcelanguage"), QStringLiteral("ro"));
    QString context;
    bool open = false;
    for (const Text& text : texts) {
        // A new context element starts whenever the name changes from one text to the next, so the
        // list should be grouped: A, A, B, A writes A twice. The open flag is needed because a
        // first context with an empty name would equal the initial value.
        if (!open || text.context != context) {
            if (open)
                xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("context"));
            WriteText(xml, QStringLiteral("name"), text.context);
            context = text.context;
            open = true;
        }
        xml.writeStartElement(QStringLiteral("message"));
        if (text.numerus)
            xml.writeAttribute(QStringLiteral("numerus"), QStringLiteral("yes"));
        WriteText(xml, QStringLiteral("source"), text.source);
        if (!text.comment.isEmpty())
            WriteText(xml, QStringLiteral("comment"), text.comment);
        const QString translation = translate ? translate(text.source) : text.source;
        if (text.numerus) {
            // Romanian has three plural forms; a language with fewer takes the first ones.
            xml.writeStartElement(QStringLiteral("translation"));
            for (int form = 0; form < 3; ++form)
                WriteText(xml, QStringLiteral("numerusform"), translation);
            xml.writeEndElement();
        } else {
            WriteText(xml, QStringLiteral("translation"), translation);
        }
        xml.writeEndElement();
    }
    // An empty list opened no context, and an extra end here would close TS too early.
    if (open)
        xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Written data may still sit in the file's buffer, so a full disk can first show up here.
    if (!f.flush()) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

bool Run(const QString& program, const QStringList& arguments, QString* error) {
    if (program.isEmpty()) {
        *error = QStringLiteral("the tool is not named in the environment (run the test through ctest)");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // There is no time limit, so a tool that hangs blocks the test. The exit status is checked
    // before the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") +
                 process.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

QString Pseudo(const QString& source) {
    return QStringLiteral("[[") + source + QStringLiteral("]]");
}

bool IsMarked(const QString& text) {
    const qsizetype open = text.indexOf(QLatin1String("[["));
    // The marks may stand anywhere, so a caption built around a translated part, such as "1.
    // [[Nume]]:", counts as marked, while "]] [[" does not.
    return open >= 0 && text.indexOf(QLatin1String("]]"), open + 2) >= 0;
}

QString MakePseudoTranslation(const QList<Text>& texts, const QString& folder, const QString& language,
                              QString* error) {
    const QString base = folder + QStringLiteral("/scriptorelia_") + language;
    // The folder must already exist, since opening the file does not create it. Write's file
    // object is closed on return, before lrelease reads the .ts.
    if (!Write(base + QStringLiteral(".ts"), language, texts, &Pseudo, error))
        return {};
    if (!Run(qEnvironmentVariable("SC_LRELEASE"),
             {QStringLiteral("-silent"), base + QStringLiteral(".ts"), QStringLiteral("-qm"),
              base + QStringLiteral(".qm")},
             error))
        return {};
    return base + QStringLiteral(".qm");
}

} // namespace tsfiles
