#pragma once

#include <QString>

#include <optional>

namespace trivalo::auth {

// The current session's credentials as the REST transport reads them when it builds each
// request. Written only by the session code (sign-in, refresh, sign-out); one per process.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    virtual std::optional<QString> accessToken() const = 0;
    virtual std::optional<QString> refreshToken() const = 0;
    virtual void setAccessToken(std::optional<QString> token) = 0;
    virtual void setRefreshToken(std::optional<QString> token) = 0;
};

class InMemoryTokenStore final : public TokenStore {
public:
    InMemoryTokenStore() = default;
    InMemoryTokenStore(std::optional<QString> accessToken, std::optional<QString> refreshToken)
        : _accessToken(std::move(accessToken)), _refreshToken(std::move(refreshToken)) {}

    std::optional<QString> accessToken() const override { return _accessToken; }
    std::optional<QString> refreshToken() const override { return _refreshToken; }
    void setAccessToken(std::optional<QString> token) override { _accessToken = std::move(token); }
    void setRefreshToken(std::optional<QString> token) override { _refreshToken = std::move(token); }

private:
    std::optional<QString> _accessToken;
    std::optional<QString> _refreshToken;
};

}  // namespace trivalo::auth
