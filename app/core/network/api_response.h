#pragma once

#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

namespace trivalo::network {

using Json = nlohmann::ordered_json;

// The decoded outcome of one successful REST call. `data` is the body as decoded (null for an
// empty body, the raw text for a body that is not JSON) or what the caller's decode made of it.
template<class T>
struct ApiResponse {
    T data{};
    int statusCode = 0;                // always 200 to 299
    QMap<QString, QString> headers;    // names in lower case
};

}  // namespace trivalo::network
