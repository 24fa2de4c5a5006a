#pragma once

#include <QHash>
#include <QTranslator>

// Romanian texts of Qt's own file dialogs, folder browser, their notices and the context menus
// of text boxes, for a station
// whose Qt comes without a Romanian translation of its own. Keyed by Qt's context and source text.
class RomanianQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override;

private:
    static QHash<QByteArray, QString> Table();
};
