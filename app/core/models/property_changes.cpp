/*
 * Keeps a snapshot of the owner's notifying properties and emits the signals of those that differ
 * from it. start() fills two lists in step, the properties and their values, and connects to the
 * language change; publish() reads the same properties again, stores what changed and then invokes
 * the signals.
 */
#include "core/models/property_changes.h"

#include "core/localization/ui_language.h"

#include <QMetaMethod>

#include <set>

namespace trivalo::models {

PropertyChanges::PropertyChanges(QObject& owner) : _owner(owner) {}

// The connection's context is the owner but its lambda captures this object, so it must end here
// and not only with the owner.
PropertyChanges::~PropertyChanges() { QObject::disconnect(_language); }

void PropertyChanges::start() {
    if (_started) return;
    _started = true;
    const QMetaObject* meta = _owner.metaObject();
    // QObject's own objectName is not the view-model's business.
    for (int index = QObject::staticMetaObject.propertyCount(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        if (!property.hasNotifySignal()) continue;
        _properties.push_back(property);
        _values.push_back(record(property.read(&_owner)));
    }
    _language = QObject::connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, &_owner,
                                 [this] { publish(); });
}

PropertyChanges::Published PropertyChanges::record(QVariant value) {
    // The pointer is read before the value is moved away. The QPointer made from it turns null
    // when the object is destroyed, which the pointer inside the QVariant cannot show.
    QObject* object = value.metaType().flags().testFlag(QMetaType::PointerToQObject) ? value.value<QObject*>() : nullptr;
    return {std::move(value), object};
}

bool PropertyChanges::same(const Published& published, const QVariant& value) {
    if (published.value != value) return false;
    // A property that held null had no object to lose, so its null QPointer does not count as a
    // change.
    const bool heldObject = published.value.metaType().flags().testFlag(QMetaType::PointerToQObject) &&
                            published.value.value<QObject*>() != nullptr;
    return !heldObject || !published.object.isNull();
}

void PropertyChanges::publish() {
    if (!_started) return;
    std::vector<QMetaMethod> signalsToEmit;
    std::set<int> seen;
    for (std::size_t at = 0; at < _properties.size(); ++at) {
        QVariant value = _properties[at].read(&_owner);
        if (same(_values[at], value)) continue;
        _values[at] = record(std::move(value));
        const QMetaMethod signal = _properties[at].notifySignal();
        // Properties sharing one NOTIFY signal have the same method index, so two changed ones
        // emit it once.
        if (seen.insert(signal.methodIndex()).second) signalsToEmit.push_back(signal);
    }
    // Every value is recorded before the first signal, so a handler that publishes again sees
    // nothing left to announce.
    for (const QMetaMethod& signal : signalsToEmit) signal.invoke(&_owner, Qt::DirectConnection);
}

}  // namespace trivalo::models
