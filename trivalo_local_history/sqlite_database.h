#pragma once

#include "base/exception.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace trivalo::history {

// A failure reported by the database library, with its result code. The store's guard turns it
// into "storage_failure" (or "open_failed" while opening).
class SqliteError : public trivalo::Exception {
public:
    SqliteError(int resultCode, const QString& message)
        : trivalo::Exception(QStringLiteral("SQLite error %1: %2").arg(resultCode).arg(message)),
          _resultCode(resultCode) {}
    int resultCode() const noexcept { return _resultCode; }

private:
    int _resultCode;
};

class SqliteStatement;

// One connection, closed when destroyed. Every outside value reaches SQL through bind(), never by
// being pasted into a statement text.
class SqliteDatabase {
public:
    explicit SqliteDatabase(const QString& path);  // opens, creating the file when absent
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs statements that take no parameters and whose rows are not needed.
    void execute(const char* sql);
    // Like execute() but with a statement text held in a buffer the caller wipes afterwards.
    void executeSecret(const std::string& sql);
    // A compiled statement goes back to the connection when the returned object goes (reset, its
    // parameters cleared) and serves the next prepare() of the same text: the per-row write paths
    // run the same few small statements thousands of times, and compiling them cost more than
    // running them.
    SqliteStatement prepare(const char* sql);
    // The first column of the first row as text (none without a row).
    std::optional<QString> queryText(const char* sql);
    std::optional<std::int64_t> queryInteger(const char* sql);
    int changes() const;
    void close();

    sqlite3* handle() const noexcept { return _db; }
    [[noreturn]] void fail(int resultCode) const;

    // The idle compiled statements of one connection. Statements in use share it, so one that
    // outlives close() (or this object) is finalised instead of being kept.
    struct StatementPool;

private:
    sqlite3* _db = nullptr;
    std::shared_ptr<StatementPool> _pool;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& database, sqlite3_stmt* statement) : _database(&database), _statement(statement) {}
    SqliteStatement(SqliteDatabase& database, sqlite3_stmt* statement,
                    std::shared_ptr<SqliteDatabase::StatementPool> pool)
        : _database(&database), _statement(statement), _pool(std::move(pool)) {}
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1.
    SqliteStatement& bind(int index, const QString& value);
    SqliteStatement& bind(int index, const std::string& value);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bindNull(int index);
    template <typename T>
    SqliteStatement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // True while a row is available.
    bool step();
    // Runs to the end, for statements without rows.
    void run();
    void reset();

    bool isNull(int column) const;
    bool isText(int column) const;
    bool isInteger(int column) const;
    QString text(int column) const;
    std::string utf8(int column) const;
    std::int64_t integer(int column) const;
    std::optional<QString> optionalText(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;

private:
    SqliteDatabase* _database;
    sqlite3_stmt* _statement;
    std::shared_ptr<SqliteDatabase::StatementPool> _pool;  // where the statement goes back, if anywhere
};

// Overwrites a buffer that held key material, in a way the optimiser may not drop.
void wipeMemory(void* data, std::size_t size) noexcept;
// Overwrites a secret text in place, in every QString that shares its buffer, and empties this one.
// A text built into the program (a literal) has no buffer of its own and is only emptied.
void wipeText(QString& text) noexcept;
void wipeBytes(std::string& bytes) noexcept;

// Wipes a secret text when the scope that holds it ends, however it ends.
class TextWiper {
public:
    explicit TextWiper(QString& text) : _text(text) {}
    ~TextWiper() { wipeText(_text); }
    TextWiper(const TextWiper&) = delete;
    TextWiper& operator=(const TextWiper&) = delete;

private:
    QString& _text;
};

}  // namespace trivalo::history
