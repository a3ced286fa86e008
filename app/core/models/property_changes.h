#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <vector>

namespace trivalo::models {

// Gives a view-model one NOTIFY signal per property without making every change know which of
// the derived properties it touched: publish() reads every notifying property of the owner and
// emits the signal of each one whose value differs from what was last published, each signal
// once, in declaration order. Texts that go through the translator change with the interface
// language, so a change of language publishes too.
//
// Getters are read on every publish: they must be cheap and have no side effects. An object
// property counts as changed when the object it held was destroyed, even if a new object now
// sits at the same address.
class PropertyChanges {
public:
    explicit PropertyChanges(QObject& owner);
    ~PropertyChanges();
    PropertyChanges(const PropertyChanges&) = delete;
    PropertyChanges& operator=(const PropertyChanges&) = delete;

    // Takes the current values as published. Call once the owner is fully built (at the end of
    // its constructor); publish() before that does nothing.
    void start();
    // Announces what changed since the last publish.
    void publish();

private:
    QObject& _owner;
    bool _started = false;
    struct Published {
        QVariant value;
        QPointer<QObject> object;  // the object `value` points to, if it is one
    };
    static Published record(QVariant value);
    static bool same(const Published& published, const QVariant& value);

    std::vector<QMetaProperty> _properties;
    std::vector<Published> _values;
    QMetaObject::Connection _language;
};

}  // namespace trivalo::models
