#include "core/network/api_client.h"

#include <QUrl>

namespace trivalo::network {

QString pathSegment(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

bool isPathSegmentId(const QString& id) {
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

QCoro::Task<ApiResponse<Json>> postForCurrentSession(ApiClient& client,
                                                     QString path,
                                                     IsCurrent isCurrent,
                                                     Json body) {
    if (isCurrent && !isCurrent()) {
        throw ApiException(ApiErrorKind::network, QString::fromLatin1(api_texts::sessionNotCurrent),
                           std::nullopt, QString::fromLatin1(api_codes::mutationSuperseded));
    }
    auto operation = client.postWithDrain(std::move(path), std::move(isCurrent), std::move(body));
    co_return co_await operation.response;
}

}  // namespace trivalo::network
