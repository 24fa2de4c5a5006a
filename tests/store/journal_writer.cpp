// Another station's change: records and makes one change of registration IDREGIS's contents.
//
//   journal_writer DATA_DIR IDREGIS TEXT
#include "tests/store/JournalChanges.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4)
        return 2;
    journaltest::Change(a[1], a[2].toLongLong(), a[3], QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
    return 0;
}
