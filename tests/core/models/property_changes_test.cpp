/*
 * Checks PropertyChanges through a small QObject whose getters it reads. The page changes a field
 * and calls publish(), PropertyChanges raises the notify signals of properties whose values
 * differ, and Signals logs them in order of arrival. A language change is the exception: it is
 * announced with no publish() from the page.
 */
#include "core/models/property_changes.h"

#include "support/qml_test_support.h"

#include "core/localization/ui_language.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::models {
namespace {

class Page : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QObject* detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QString constantName READ constantName CONSTANT)

public:
    // Starts in the constructor body, when the fields the getters read already exist; otherwise
    // the first publish() would have nothing to compare with.
    Page() { changes.start(); }

    int count() const { return _count; }
    bool empty() const { return _count == 0; }
    QString title() const { return localization::translate(QStringLiteral("Conversas")); }
    QObject* detail() const { return _detail.get(); }
    QString constantName() const { return QStringLiteral("page"); }

    void setCount(int count) {
        _count = count;
        changes.publish();
    }
    // Frees the old object before making the new one, so both may share an address and comparing
    // pointers would miss the change.
    void replaceDetail() {
        _detail.reset();
        _detail = std::make_unique<QObject>();
        changes.publish();
    }

signals:
    void countChanged();
    void emptyChanged();
    void titleChanged();
    void detailChanged();

public:
    int _count = 0;
    std::unique_ptr<QObject> _detail = std::make_unique<QObject>();
    // Declared last, so it is built after the fields the getters read and destroyed before them.
    PropertyChanges changes{*this};
};

struct Signals {
    // The lambdas hold `this` and have no context object, so a Signals must stay in place while
    // its page can emit.
    explicit Signals(Page& page) {
        QObject::connect(&page, &Page::countChanged, [this] { log << "count"; });
        QObject::connect(&page, &Page::emptyChanged, [this] { log << "empty"; });
        QObject::connect(&page, &Page::titleChanged, [this] { log << "title"; });
        QObject::connect(&page, &Page::detailChanged, [this] { log << "detail"; });
    }
    QStringList log;
};

TEST(PropertyChangesTest, EachPropertyIsAnnouncedOnlyWhenItsValueChanged) {
    Page page;
    Signals seen(page);
    page.setCount(2);
    EXPECT_EQ(seen.log, (QStringList{"count", "empty"}));
    seen.log.clear();
    // Going from 2 to 3 changes count, but empty() is false both times.
    page.setCount(3);
    EXPECT_EQ(seen.log, QStringList{"count"}) << "still not empty";
    seen.log.clear();
    page.setCount(3);
    page.changes.publish();
    EXPECT_TRUE(seen.log.isEmpty());
}

TEST(PropertyChangesTest, AReplacedObjectIsAnnouncedEvenAtTheAddressOfTheOldOne) {
    Page page;
    Signals seen(page);
    page.replaceDetail();  // the new object usually takes the freed memory of the old one
    EXPECT_EQ(seen.log, QStringList{"detail"});
}

TEST(PropertyChangesTest, ALanguageChangeAnnouncesTheTextsThatFollowIt) {
    Page page;
    Signals seen(page);
    {
        // Switches the interface language for this block only; leaving it switches back, which
        // gives the second "title".
        testing::InterfaceLanguage english;
        EXPECT_EQ(page.title(), "Chats");
        EXPECT_EQ(seen.log, QStringList{"title"});
    }
    EXPECT_EQ(seen.log, (QStringList{"title", "title"}));
}

}  // namespace
}  // namespace trivalo::models

#include "property_changes_test.moc"
