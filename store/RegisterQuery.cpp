/*
 * Turns the register filter's criteria into one typed query and runs it over the registrations
 * table. A search that also looks in attached documents takes two steps: MatchDocuments first
 * stores the matching identifiers in the criteria, then BuildRegisterQuery puts them into the
 * query. RunRegisterQuery does not do the first step itself, so the caller must. FoundInDocument
 * reads the same stored list afterwards.
 */
#include "store/RegisterQuery.h"

#include "store/Deadlines.h"
#include "store/DocumentTexts.h"
#include "store/Registrations.h"

#include <algorithm>

namespace {

bool Blank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

namespace regis {

dbase::Query BuildRegisterQuery(const RegisterCriteria& c) {
    dbase::Query q;
    q.Range(regis::DINDATA, c.from, c.to);
    if (c.answerBy) {
        q.Equals(regis::CURASP, QStringLiteral("D"));
        q.Range(regis::DATARASP, QVariant(), c.answerDate);
    }
    if (c.overdue) {
        // Only the conditions are taken over; the sorting still comes from c.order below.
        const dbase::Query overdue = deadlines::DeadlineQuery(c.overdueUpTo);
        for (const dbase::Query::Condition& condition : overdue.Conditions())
            q.Where(condition);
    }
    // Position 0 is the "any" item of the list, so neither it nor a negative position sets a
    // condition.
    if (c.mode > 0)
        q.Equals(regis::MODINR, c.mode);
    if (c.kind > 0)
        q.Equals(regis::FELINR, c.kind);
    if (c.type > 0)
        q.Equals(regis::TIPUL, c.type);
    if (c.number >= 1)
        q.Equals(regis::NR, c.number);
    // A text that is not blank is used as typed, blanks included.
    if (!Blank(c.issuer))
        q.BeginsWithFolded(regis::PARTENER, c.issuer);
    if (!Blank(c.issuerNumber))
        q.BeginsWithFolded(regis::LIN2, c.issuerNumber);
    if (!Blank(c.content) && c.contentInDocuments) {
        // Either match is enough: a row whose CONTINUT lacks the text is still listed when its
        // IDREGIS is among documentMatches.
        dbase::Query inContent, inDocument;
        inContent.ContainsFolded(regis::CONTINUT, c.content);
        inDocument.AnyNumber(regis::IDREGIS, c.documentMatches);
        q.AnyOf({inContent, inDocument});
    } else if (!Blank(c.content)) {
        q.ContainsFolded(regis::CONTINUT, c.content);
    }
    if (!c.recipient.isEmpty())
        q.Equals(regis::DESTINATAR, c.recipient);
    // SOLUT holds one character, so only the first letter is compared: "Da" would search for "D".
    if (!c.solved.isEmpty())
        q.Equals(regis::SOLUT, c.solved.left(1));
    if (!Blank(c.resolution))
        q.EqualsFolded(regis::LUCRARE, c.resolution);
    for (const dbase::Query::Order& o : c.order)
        q.OrderBy(o.column, o.descending);
    return q;
}

void MatchDocuments(RegisterCriteria& criteria, const DocumentTexts& texts) {
    // Cleared first, so that matches of an earlier search cannot survive into one that does not
    // look in documents.
    criteria.documentMatches.reset();
    if (criteria.contentInDocuments && !Blank(criteria.content))
        criteria.documentMatches = std::make_shared<const std::vector<qint64>>(texts.Search(criteria.content));
}

bool FoundInDocument(const RegisterCriteria& criteria, qint64 idregis) {
    const std::vector<qint64>* found = criteria.documentMatches.get();
    // The binary search relies on the identifiers being in ascending order. Without a document
    // search the list is null and the answer is false.
    return found && std::binary_search(found->begin(), found->end(), idregis);
}

dbase::ResultSet RunRegisterQuery(const std::shared_ptr<dbase::Table>& table, const RegisterCriteria& criteria) {
    return dbase::ResultSet(table, BuildRegisterQuery(criteria));
}

} // namespace regis
