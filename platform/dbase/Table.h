#pragma once

#include "platform/base/NativeFile.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace dbase {

class Charset;
class ColumnStore;
class Engine;

// A column as a new table or an added column defines it: types C (text), N (decimal), D (date),
// F (float) and L (logical).
struct ColumnDef {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

// A column as the table's header describes it; offset is its place in the record (after the
// deleted mark at byte 0).
struct Field {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0;
};

// One dBase table file, shared by the processes and stations that have it open.
//
// Header (little-endian): byte 0 version (0x03, 0x83, 0x8B: levels III to 5; 0x04, 0x8C: level 7),
// 1..3 date of the last change (YY-1900, MM, DD), 4..7 record count, 8..9 header length, 10..11
// record length, 16..19 our change counter and 20..23 the record of the latest in-place change
// (bytes other readers leave alone), 28 production index flag, 29 language driver. Levels III-5
// have 32-byte field descriptors from byte 32; level 7 has the driver name at 32..63 and 48-byte
// descriptors from byte 68. A 0x0D byte ends the descriptors; records of record-length bytes
// follow at the header length, each starting with ' ' (live) or '*' (deleted).
//
// Locks, beyond any real content since Windows locks are mandatory: a shared "in use" lock while
// the table is open (exclusive for pack and add column) and a write lock, exclusive for each
// write step and shared while reading.
class Table {
public:
    static constexpr qint64 kInUseLock = 0x7FFFFFF0;
    static constexpr qint64 kWriteLock = 0x7FFFFFF1;
    static constexpr int kDefaultTimeoutMs = 15000;

    // Opens an existing table for reading and, where the file allows, writing, through the
    // default engine (see Engine::Open). Throws sc::Error naming the file.
    static std::shared_ptr<Table> Open(const QString& path, int timeoutMs = kDefaultTimeoutMs);
    // Creates an empty table (version 0x03, language driver 0xC8: code page 1250). Fails when
    // the file exists.
    static void Create(const QString& path, const QList<ColumnDef>& columns);
    // Removes the deleted records. Needs the table not to be open anywhere else.
    static void Pack(const QString& path, int timeoutMs = 2000);
    // Adds a column at the end, giving every existing record `value`. Needs exclusive use.
    static void AddColumn(const QString& path, const ColumnDef& column, const QVariant& value = {},
                          int timeoutMs = 2000);
    // The same through an engine's file steps (the two above take the default engine's).
    static void Pack(Engine& engine, const QString& path, int timeoutMs);
    static void AddColumn(Engine& engine, const QString& path, const ColumnDef& column, const QVariant& value,
                          int timeoutMs);
    // Name of the replacement file that Pack and AddColumn build beside the table.
    static QString ReplacementPath(const QString& path);

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QString& Path() const { return m_path; }
    Engine& Owner() const { return *m_engine; } // the engine it was opened through
    quint8 VersionByte() const { return m_version; }
    int Level() const; // 3 for levels III to 5, 7 for level 7
    int CodePage() const;
    quint8 LanguageDriver() const { return m_languageDriver; }
    int HeaderLength() const { return m_headerLength; }
    int RecordLength() const { return m_recordLength; }
    bool IsWritable() const { return m_writable; }
    const QList<Field>& Fields() const { return m_fields; }
    int FieldIndex(const QString& name) const; // -1 when missing; names ignore case
    int FieldIndexOrThrow(const QString& name) const;
    const Charset& Chars() const { return *m_charset; }

    // Re-reads the header; returns the number of complete records now in the file.
    quint32 Refresh();
    quint32 RecordCount() const { return m_recordCount; } // as of the last refresh

    // Values: QString (C, trailing blanks removed), qint64 (N and F without decimals, I, +),
    // double (N, F with decimals, O), QDate (D), bool (L), QDateTime (@); a null QVariant for
    // an empty field.
    QVariantList ReadRecord(quint32 record, bool* deleted = nullptr) const;
    QVariant ReadValue(quint32 record, int field) const;

    // Write steps, each one under the exclusive write lock (or inside a WriteSection). Values
    // name columns; columns not named stay blank (Append) or unchanged (Update).
    quint32 Append(const QVariantMap& values);
    quint32 AppendMany(const QList<QVariantMap>& rows); // returns the first new record number
    void Update(quint32 record, const QVariantMap& values);
    void MarkDeleted(quint32 record);

    // Holds the exclusive write lock for a scope, across queries and write steps of this table.
    class WriteSection {
    public:
        explicit WriteSection(std::shared_ptr<Table> table);
        ~WriteSection();
        WriteSection(const WriteSection&) = delete;
        WriteSection& operator=(const WriteSection&) = delete;

    private:
        std::shared_ptr<Table> m_table;
    };

    // Used by queries: the decoded columns, brought up to date with the file.
    ColumnStore& Columns() { return *m_columns; }
    // Runs f with the table's bytes steady (shared write lock unless inside a write section).
    template <class F> void WithReadLock(F&& f) {
        ReadGuard guard(*this);
        f();
    }
    bool ReadRecordBytes(quint32 first, quint32 count, char* buffer) const; // no locking

private:
    class ReadGuard {
    public:
        explicit ReadGuard(Table& t);
        ~ReadGuard();

    private:
        Table& m_table;
        bool m_locked;
    };
    class WriteGuard {
    public:
        explicit WriteGuard(Table& t);
        ~WriteGuard();

    private:
        Table& m_table;
        bool m_locked;
    };

    explicit Table(Engine& engine);
    void OpenFile(const QString& path, int timeoutMs);
    void ParseHeader();
    QByteArray EncodeRecord(const QVariantMap& values, QByteArray record) const;
    void EncodeField(const Field& field, const QVariant& value, char* out) const;
    QVariant DecodeField(const Field& field, const char* bytes) const;
    void WriteHeaderCount(quint32 count);
    void BumpChangeCounter(quint32 record);
    QByteArray ReadRecordChecked(quint32 record) const;
    [[noreturn]] void Fail(const QString& what) const;
    friend class ColumnStore;
    friend class Engine;
    friend struct ColumnFileAccess;

    Engine* m_engine;

    QString m_path;
    sc::NativeFile m_file;
    bool m_writable = false;
    quint8 m_version = 0;
    quint8 m_languageDriver = 0;
    QByteArray m_driverName;
    int m_headerLength = 0;
    int m_recordLength = 0;
    quint32 m_recordCount = 0;
    QList<Field> m_fields;
    const Charset* m_charset = nullptr;
    int m_writeDepth = 0;
    // Read guards held by this object. Locks of one open file do not stack, so only the outermost
    // guard takes and releases the lock; a write inside a read converts it and converts it back.
    int m_readDepth = 0;
    std::unique_ptr<ColumnStore> m_columns;
};

// Parses a header without opening anything; throws sc::Error naming `path` when the bytes are
// not a dBase table or lie about their lengths. fileSize bounds the header length.
struct HeaderInfo {
    quint8 version = 0;
    quint8 languageDriver = 0;
    QByteArray driverName;
    quint32 recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    QList<Field> fields;
    int terminatorOffset = 0; // offset of the 0x0D that ends the descriptors
};
HeaderInfo ParseHeaderBytes(const QByteArray& header, qint64 fileSize, const QString& path);

} // namespace dbase
