#pragma once

#include "platform/dbase/Query.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace dbase {
class Table;
}
class DocumentTexts;

// The register filter's criteria, as its controls hold them; each is used only when it holds a
// criterion (positions past 0, a number of 1 or more, a text that is not blank).
struct RegisterCriteria {
    QDate from;            // registration date on or after (always used)
    QDate to;              // and on or before
    bool answerBy = false; // only registrations with an answer deadline (CURASP "D") ...
    QDate answerDate;      // ... not later than this
    bool overdue = false;  // only registrations not solved with a ticked deadline ...
    QDate overdueUpTo;     // ... on or before this day (DeadlineLimits::passed)
    int mode = 0;          // MODINR, 0 for any
    int kind = 0;          // FELINR
    int type = 0;          // TIPUL
    qint64 number = 0;     // NR
    // The four typed texts compare folded: case and the Romanian diacritics ignored.
    QString issuer;       // PARTENER begins with
    QString issuerNumber; // LIN2 begins with
    QString content;      // CONTINUT contains ...
    // ... or, with contentInDocuments, the attached document's text does: the registrations
    // whose document holds `content`, IDREGIS ascending (see MatchDocuments).
    bool contentInDocuments = false;
    std::shared_ptr<const std::vector<qint64>> documentMatches;
    QString recipient;  // DESTINATAR equals; empty for any
    QString solved;     // SOLUT equals "D" or "N"; empty for any
    QString resolution; // LUCRARE equals
    QList<dbase::Query::Order> order{{QStringLiteral("DINDATA"), false}, {QStringLiteral("NR"), false}};
};

namespace regis {

// The typed query of the criteria, in the filter's order of conditions.
dbase::Query BuildRegisterQuery(const RegisterCriteria& criteria);
// Fills criteria.documentMatches from the texts (as they were at their last Refresh) when the
// criteria look for their content in the documents too; clears it otherwise.
void MatchDocuments(RegisterCriteria& criteria, const DocumentTexts& texts);
// Whether the registration was found by its document's text.
bool FoundInDocument(const RegisterCriteria& criteria, qint64 idregis);
// Opens the result set of the criteria over the registrations table.
dbase::ResultSet RunRegisterQuery(const std::shared_ptr<dbase::Table>& table, const RegisterCriteria& criteria);

} // namespace regis
