#pragma once

#include "core/state/provider.h"

#include <QString>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

namespace trivalo::state {

// One provider per key, e.g. one controller per conversation id. Each key's provider is created,
// invalidated and released on its own. Keys are compared by value and must be ordered (`<`).
// A key's provider, once asked for, is kept for the life of the family (a few bytes; the values
// it creates are still released with their scope).
//
//     inline const ProviderFamily<Draft, QString> draftFamily{
//         [](Ref& ref, const QString& conversationId) { return Draft{conversationId}; },
//         {.name = "draft", .scope = ScopeKind::Conversation}};
//     container.read(draftFamily(id));
template <class P, class Key>
class Family {
public:
    using Result = std::invoke_result_t<typename P::CreateFn, Ref&>;
    using CreateFn = std::function<Result(Ref&, const Key&)>;

    Family(CreateFn create, ProviderOptions options = {}) : _create(std::move(create)), _options(std::move(options)) {}
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    const P& operator()(const Key& key) const {
        auto found = _members.find(key);
        if (found == _members.end()) {
            ProviderOptions options = _options;
            options.name = QStringLiteral("%1(%2)").arg(_options.name, keyText(key));
            auto member = std::make_unique<P>([create = _create, key](Ref& ref) { return create(ref, key); },
                                              std::move(options));
            found = _members.emplace(key, std::move(member)).first;
        }
        return *found->second;
    }

private:
    static QString keyText(const Key& key) {
        if constexpr (std::convertible_to<const Key&, QString>) {
            return QString(key);
        } else if constexpr (std::is_arithmetic_v<Key>) {
            return QString::number(key);
        } else {
            return QStringLiteral("…");
        }
    }

    CreateFn _create;
    ProviderOptions _options;
    mutable std::map<Key, std::unique_ptr<P>> _members;
};

template <class T, class Key>
using ProviderFamily = Family<Provider<T>, Key>;

template <class C, class Key>
using ControllerFamily = Family<ControllerProvider<C>, Key>;

}  // namespace trivalo::state
