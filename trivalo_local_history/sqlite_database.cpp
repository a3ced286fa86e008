/*
 * Wraps one SQLite connection and its compiled statements, and turns failing result codes into
 * SqliteError. prepare() takes an idle statement from the pool or compiles one, the caller binds
 * and steps it, and the destructor of SqliteStatement gives it back. The database and its pooled
 * statements share ownership of the pool, so a statement can still be released after close(). A
 * statement also keeps a plain pointer to its SqliteDatabase for reporting errors, so that object
 * must be alive while bind() or step() is used. The wipe functions at the end overwrite buffers
 * before they are emptied.
 */
#include "trivalo_local_history/sqlite_database.h"

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace trivalo::history {

// The flag goes from true to false once, in close(), and is not set back; from then on returned
// statements are finalised.
struct SqliteDatabase::StatementPool {
    bool open = true;
    // By statement text; a statement in use is not here, so two live uses of one text get two.
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;

    void finalizeAll() noexcept {
        for (auto& [sql, statements] : idle) {
            for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
        }
        idle.clear();
    }

    // A reset alone keeps the bound values, so they are cleared too; otherwise the next user of
    // the same text could run with values left from this one. The result of the reset is ignored
    // because it only repeats the error of the last step.
    void giveBack(sqlite3_stmt* statement) noexcept {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (!open) {
            sqlite3_finalize(statement);
            return;
        }
        // Growing the map or the list can throw, and this function is noexcept. A statement that
        // could not be stored is finalised so that it does not leak.
        try {
            idle[sqlite3_sql(statement)].push_back(statement);
        } catch (...) {
            sqlite3_finalize(statement);
        }
    }
};

SqliteDatabase::SqliteDatabase(const QString& path) : _pool(std::make_shared<StatementPool>()) {
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands out a connection even when opening fails, and the destructor does not
    // run after a throwing constructor, so it is closed here. The message is copied first because
    // its text belongs to the connection.
    if (rc != SQLITE_OK) {
        const QString message = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString();
        sqlite3_close_v2(_db);
        _db = nullptr;
        throw SqliteError(rc, message);
    }
    // Later errors carry the detailed code, for example 2067 for a violated unique constraint
    // instead of the general 19.
    sqlite3_extended_result_codes(_db, 1);
}

SqliteDatabase::~SqliteDatabase() { close(); }

// The pool is marked closed before it is emptied, so a statement returned later is not kept. A
// second call finds an empty pool and no connection and does nothing.
void SqliteDatabase::close() {
    // Statements still in use keep the connection alive until they are finalised (close_v2).
    _pool->open = false;
    _pool->finalizeAll();
    if (_db) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

// The message describes the connection's latest failed call, so call this before using the
// connection for anything else.
void SqliteDatabase::fail(int resultCode) const {
    throw SqliteError(resultCode, _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QStringLiteral("closed"));
}

void SqliteDatabase::execute(const char* sql) {
    const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

void SqliteDatabase::executeSecret(const std::string& sql) { execute(sql.c_str()); }

SqliteStatement SqliteDatabase::prepare(const char* sql) {
    if (_db && _pool->open) {
        const auto found = _pool->idle.find(sql);
        if (found != _pool->idle.end() && !found->second.empty()) {
            sqlite3_stmt* statement = found->second.back();
            found->second.pop_back();
            return SqliteStatement(*this, statement, _pool);
        }
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(rc);
    }
    // Kept under the text the library reports, the key a later call looks up; one it reports
    // otherwise (text after the first statement) is finalised after use as before.
    const char* compiled = statement ? sqlite3_sql(statement) : nullptr;
    // For "SELECT 1; SELECT 2" only the first statement is compiled and reported, so the texts
    // differ and it gets no pool. An empty text compiles to no statement at all and takes the same
    // path.
    if (compiled && std::strcmp(compiled, sql) == 0) return SqliteStatement(*this, statement, _pool);
    return SqliteStatement(*this, statement);
}

// No row and a NULL in the first column both give none, so a caller cannot tell them apart.
std::optional<QString> SqliteDatabase::queryText(const char* sql) {
    SqliteStatement statement = prepare(sql);
    if (!statement.step() || statement.isNull(0)) return std::nullopt;
    return statement.text(0);
}

std::optional<std::int64_t> SqliteDatabase::queryInteger(const char* sql) {
    SqliteStatement statement = prepare(sql);
    if (!statement.step() || statement.isNull(0)) return std::nullopt;
    return statement.integer(0);
}

int SqliteDatabase::changes() const { return sqlite3_changes(_db); }

// The source must give up its pointer, or both destructors would release the same statement.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : _database(other._database), _statement(other._statement), _pool(std::move(other._pool)) {
    other._statement = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (_pool && _statement) {
        _pool->giveBack(_statement);
    } else {
        sqlite3_finalize(_statement);
    }
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) { return bind(index, value.toStdString()); }

SqliteStatement& SqliteStatement::bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns. The QString overload
    // depends on this, since it passes a temporary string. The explicit length keeps any zero
    // bytes inside the value.
    const int rc = sqlite3_bind_text(_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) _database->fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(_statement, index, value);
    if (rc != SQLITE_OK) _database->fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    const int rc = sqlite3_bind_null(_statement, index);
    if (rc != SQLITE_OK) _database->fail(rc);
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // fail() does not return, so no value is needed after it.
    _database->fail(rc);
}

void SqliteStatement::run() {
    while (step()) {
    }
}

// Clears the bindings as well, so a loop has to bind every parameter again after each reset; an
// unbound one counts as NULL.
void SqliteStatement::reset() {
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }
bool SqliteStatement::isText(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_TEXT; }
bool SqliteStatement::isInteger(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_INTEGER;
}

// The text is fetched before its length, since fetching may convert the value to UTF-8 and the
// length must be that of the converted form. NULL gives an empty string; use isNull() or
// optionalText() where the difference matters.
std::string SqliteStatement::utf8(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    const int size = sqlite3_column_bytes(_statement, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

QString SqliteStatement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    const int size = sqlite3_column_bytes(_statement, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

// SQLite converts other types here, and NULL reads as 0.
std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(_statement, column); }

std::optional<QString> SqliteStatement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> SqliteStatement::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

void wipeMemory(void* data, std::size_t size) noexcept {
    // Writes through a volatile pointer count as observable, so they stay even though nothing
    // reads the buffer afterwards.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

// Goes through constData() because data() would detach a shared buffer, and then only the fresh
// copy would be overwritten. The size is in 16-bit units: 8 characters mean 16 bytes.
void wipeText(QString& text) noexcept {
    if (text.data_ptr().isMutable() && !text.isEmpty()) {
        wipeMemory(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text = QString();
}

void wipeBytes(std::string& bytes) noexcept {
    if (!bytes.empty()) wipeMemory(bytes.data(), bytes.size());
    bytes.clear();
}

}  // namespace trivalo::history
