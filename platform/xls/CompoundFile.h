#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

namespace xls {

// A compound file (the OLE2 container of Excel 97-2003 workbooks): a tree of storages and
// streams inside one file of fixed-size sectors chained by a file allocation table. Read whole
// into memory; written anew with 512-byte sectors (version 3), every stream and storage kept.
class CompoundFile {
public:
    enum EntryType : quint8 { Storage = 1, Stream = 2, Root = 5 };

    struct Entry {
        QString name;
        EntryType type = Stream;
        QByteArray clsid = QByteArray(16, '\0');
        quint32 stateBits = 0;
        quint64 created = 0;
        quint64 modified = 0;
        QByteArray data;           // streams only
        std::vector<int> children; // storages: indices into Entries()
    };

    CompoundFile(); // an empty root storage

    // Throws sc::Error on a damaged container (truncated, cyclic chains, sizes beyond the file).
    static CompoundFile Parse(const QByteArray& file);

    const std::vector<Entry>& Entries() const { return m_entries; }
    // A stream directly under the root, found by name without regard to case; null when absent.
    const QByteArray* FindStream(const QString& name) const;
    // Replaces the data of that stream, or adds it under the root.
    void SetStream(const QString& name, QByteArray data);
    QByteArray TakeStream(const QString& name);
    void SetRootClsid(const QByteArray& clsid) { m_entries[0].clsid = clsid; }

    // Throws sc::Error when the device refuses the bytes.
    void Write(QIODevice& out) const;
    QByteArray ToBytes() const;

private:
    int FindChild(const QString& name) const;

    std::vector<Entry> m_entries; // [0] is the root
};

} // namespace xls
