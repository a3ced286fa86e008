#pragma once

#include <QString>

#include <vector>

namespace trivalo::history {

inline constexpr int kCurrentSchemaVersion = 10;

// One table or index of the history file, with the schema version that introduced it. A definition
// never changes once written: files of every older version hold exactly the objects of their version.
struct SchemaObject {
    QString name;
    int since;
    QString definition;  // the CREATE statement
};

// The 27 objects of the current schema, in creation order.
const std::vector<SchemaObject>& historySchemaObjects();

// The objects a file of the given version holds, in creation order.
std::vector<SchemaObject> schemaObjectsOfVersion(int version);

// Definitions are compared with white space removed and letters folded to lower case, so a file
// written with other line breaks or keyword case still matches.
QString normalizedDefinition(const QString& definition);

}  // namespace trivalo::history
