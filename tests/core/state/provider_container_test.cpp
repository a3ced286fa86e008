/*
 * Pins down the rules of a single container: values are created on first read, cached, and
 * re-created only after an invalidation. Watching links a dependant to its source, so invalidation
 * travels along watches but not along plain reads. Listeners make re-creation immediate instead of
 * lazy, and receive either the changed value or the error. The auto-dispose tests add the reverse
 * direction, where an instance is released once no listener, watcher or keep-alive link holds it.
 * Providers are declared before the containers, and their lambdas write to local counters and logs
 * that the tests then compare.
 */
#include "core/state/provider_container.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::state {
namespace {

TEST(ProviderContainer, CreatesLazilyAndOnce) {
    int created = 0;
    // The comma operator counts the creation and still returns 42, so the count can be checked
    // apart from the value.
    const Provider<int> answer{[&](Ref&) { return ++created, 42; }, {"answer"}};
    const Provider<int> doubled{[&](Ref& ref) { return ref.watch(answer) * 2; }, {"doubled"}};

    ProviderContainer container;
    EXPECT_EQ(created, 0);
    EXPECT_EQ(container.read(doubled), 84);
    EXPECT_EQ(container.read(answer), 42);
    EXPECT_EQ(container.read(doubled), 84);
    // The value was needed by the first read of doubled and then read directly, yet it was created
    // a single time.
    EXPECT_EQ(created, 1);
}

// a <- b <- c (c watches b, b watches a), plus `peek` which only reads a.
struct Chain {
    // Only a looks at this, and only while it is being created. With 1, c is 1 * 10 + 1 = 11; with
    // 2 it is 21, but not before a is rebuilt.
    int source = 1;
    std::map<std::string, int> builds;
    std::vector<std::string> disposed;
    // In each of these functions the comma operator runs track first, so the build is counted and
    // its disposal registered before any dependency is requested.
    Provider<int> a{[this](Ref& ref) { return track(ref, "a"), source; }, {"a"}};
    Provider<int> b{[this](Ref& ref) { return track(ref, "b"), ref.watch(a) * 10; }, {"b"}};
    Provider<int> c{[this](Ref& ref) { return track(ref, "c"), ref.watch(b) + 1; }, {"c"}};
    Provider<int> peek{[this](Ref& ref) { return track(ref, "peek"), ref.read(a); }, {"peek"}};

    void track(Ref& ref, std::string name) {
        ++builds[name];
        // The callback belongs to this one build. The name is captured by value because the
        // parameter is gone by the time the callback runs.
        ref.onDispose([this, name] { disposed.push_back(name); });
    }
};

TEST(ProviderContainer, InvalidationRecreatesWhatWatchesAndNothingElse) {
    struct Case {
        const char* invalidated;
        std::vector<std::string> disposed;  // newest first
        std::map<std::string, int> rebuilds;
    };
    const std::vector<Case> cases = {
        {"a", {"c", "b", "a"}, {{"a", 1}, {"b", 1}, {"c", 1}, {"peek", 0}}},
        {"b", {"c", "b"}, {{"a", 0}, {"b", 1}, {"c", 1}, {"peek", 0}}},
        {"c", {"c"}, {{"a", 0}, {"b", 0}, {"c", 1}, {"peek", 0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.invalidated);
        Chain chain;
        ProviderContainer container;
        ASSERT_EQ(container.read(chain.c), 11);
        // Builds peek once so that the later counts can show it was kept. It read a without
        // watching it, so invalidating a must not touch it.
        container.read(chain.peek);
        // Changed before the invalidation, so a rebuilt a is visible in the result and a cached
        // one is too.
        chain.source = 2;
        const std::map<std::string, const Provider<int>*> byName = {{"a", &chain.a}, {"b", &chain.b}, {"c", &chain.c}};
        container.invalidate(*byName.at(test.invalidated));

        EXPECT_EQ(chain.disposed, test.disposed);
        // Nothing is re-created until someone asks.
        for (const auto& [name, count] : test.rebuilds) {
            EXPECT_EQ(chain.builds[name], 1) << name;
        }
        // Only the case that invalidates a sees the new source: 2 * 10 + 1 = 21. In the other two
        // cases a keeps its cached 1, so a rebuilt b or c still leads to 11.
        EXPECT_EQ(container.read(chain.c), test.rebuilds.at("a") ? 21 : 11);
        container.read(chain.peek);
        for (const auto& [name, count] : test.rebuilds) {
            // One build from the setup plus the rebuilds of the case. For b that means a stays at
            // 1 while b and c reach 2.
            EXPECT_EQ(chain.builds[name], 1 + count) << name;
        }
    }
}

TEST(ProviderContainer, RefreshReturnsTheNewValue) {
    int source = 1;
    const Provider<int> value{[&](Ref&) { return source; }, {"value"}};
    ProviderContainer container;
    EXPECT_EQ(container.read(value), 1);
    source = 2;
    // The container does not know that the captured variable changed, so a plain read keeps
    // returning the cached value.
    EXPECT_EQ(container.read(value), 1);
    EXPECT_EQ(container.refresh(value), 2);
}

TEST(ProviderContainer, FamilyKeysAreCreatedAndInvalidatedIndependently) {
    std::map<QString, int> builds;
    const ProviderFamily<QString, QString> greeting{[&](Ref&, const QString& who) {
                                                        ++builds[who];
                                                        return QStringLiteral("hello ") + who;
                                                    },
                                                    {"greeting"}};

    // Equal keys must give the very same provider object, not just an equivalent one, which is why
    // addresses are compared.
    EXPECT_EQ(&greeting(QStringLiteral("ana")), &greeting(QStringLiteral("ana")));
    EXPECT_NE(&greeting(QStringLiteral("ana")), &greeting(QStringLiteral("rui")));
    EXPECT_EQ(greeting(QStringLiteral("ana")).name(), QStringLiteral("greeting(ana)"));

    ProviderContainer container;
    EXPECT_EQ(container.read(greeting(QStringLiteral("ana"))), QStringLiteral("hello ana"));
    EXPECT_EQ(container.read(greeting(QStringLiteral("rui"))), QStringLiteral("hello rui"));
    container.invalidate(greeting(QStringLiteral("ana")));
    container.read(greeting(QStringLiteral("ana")));
    container.read(greeting(QStringLiteral("rui")));
    // Both keys are read twice, but only ana was invalidated in between, so it is built twice and
    // rui once.
    EXPECT_EQ(builds, (std::map<QString, int>{{QStringLiteral("ana"), 2}, {QStringLiteral("rui"), 1}}));
}

TEST(ProviderContainer, OverridesReplaceCreationInThatContainerOnly) {
    const Provider<int> base{[](Ref&) { return 1; }, {"base"}};
    const Provider<int> plain{[](Ref&) { return 2; }, {"plain"}};
    const Provider<int> derived{[&](Ref& ref) { return ref.watch(base) + ref.watch(plain); }, {"derived"}};

    ProviderContainer real;
    ProviderContainer byValue({overrideWithValue(plain, 20)});
    // An override factory gets a Ref like any creation function and can watch other providers.
    // Here base becomes 2 * 100 = 200.
    ProviderContainer byFactory({overrideWith(base, [&](Ref& ref) { return ref.watch(plain) * 100; })});

    // The same three providers give 1 + 2 = 3 without overrides, 1 + 20 = 21 with plain replaced,
    // and 200 + 2 = 202 with base replaced. The derived provider is never overridden, so it must
    // resolve its sources through the container that reads it.
    EXPECT_EQ(real.read(derived), 3);
    EXPECT_EQ(byValue.read(derived), 21);
    EXPECT_EQ(byFactory.read(derived), 202);
}

TEST(ProviderContainer, ListenersGetPreviousAndNextUntilClosed) {
    int source = 1;
    const Provider<int> value{[&](Ref&) { return source; }, {"value"}};
    const Provider<int> tenfold{[&](Ref& ref) { return ref.watch(value) * 10; }, {"tenfold"}};
    ProviderContainer container;
    std::vector<std::pair<std::optional<int>, int>> seen;

    // The final true asks for a call at once with the current value, which produces the first
    // entry, with no previous value and 10 as the next.
    Subscription subscription = container.listen(
        tenfold, [&](const std::optional<int>& previous, int next) { seen.emplace_back(previous, next); }, true);
    source = 2;
    container.invalidate(value);  // the listened dependant is re-created at once
    source = 3;
    container.invalidate(value);
    container.invalidate(value);  // same value again: nothing to tell
    subscription.close();
    EXPECT_FALSE(subscription.isActive());
    source = 4;
    // The source would now give 40, but the subscription is closed, so nothing may be added to the
    // list.
    container.invalidate(value);

    const std::vector<std::pair<std::optional<int>, int>> expected = {{std::nullopt, 10}, {10, 20}, {20, 30}};
    EXPECT_EQ(seen, expected);
}

TEST(ProviderContainer, FailingRecreationGoesToTheListenersErrorHandler) {
    bool fail = false;
    const Provider<int> value{[&](Ref&) {
                                  if (fail) {
                                      throw std::runtime_error("offline");
                                  }
                                  return 1;
                              },
                              {"value"}};
    ProviderContainer container;
    int errors = 0;
    std::vector<int> seen;
    // The false suppresses the initial call, so the list stays empty unless the value really
    // changes. The last argument receives exceptions thrown when a listened provider is
    // re-created.
    Subscription subscription = container.listen(
        value, [&](const std::optional<int>&, int next) { seen.push_back(next); }, false,
        [&](std::exception_ptr) { ++errors; });

    fail = true;
    // The listener makes the container rebuild at once, so the exception is thrown inside this
    // call. It must end up in the error handler and not leave invalidate.
    container.invalidate(value);
    EXPECT_EQ(errors, 1);
    // The failure is not cached as a value: with the flag still set the read fails again, and once
    // it is cleared the next read succeeds.
    EXPECT_THROW(container.read(value), std::runtime_error);
    fail = false;
    EXPECT_EQ(container.read(value), 1);
    EXPECT_TRUE(seen.empty());  // 1 -> 1 is no change
}

TEST(ProviderContainer, CreateExceptionsPropagateAndTheNextReadRetries) {
    int attempts = 0;
    int disposed = 0;
    const Provider<int> flaky{[&](Ref& ref) {
                                  // Registered before the throw, so the failing first attempt
                                  // already has something that must be undone.
                                  ref.onDispose([&] { ++disposed; });
                                  if (++attempts == 1) {
                                      throw std::runtime_error("not yet");
                                  }
                                  return attempts;
                              },
                              {"flaky"}};
    const Provider<int> dependant{[&](Ref& ref) { return ref.watch(flaky) + 100; }, {"dependant"}};

    ProviderContainer container;
    EXPECT_THROW(container.read(dependant), std::runtime_error);
    EXPECT_EQ(disposed, 1);  // what the failed attempt set up is undone
    // The first attempt threw through the watch of the dependant, so neither provider has a value.
    // This read runs both again: attempts is now 2, and 2 + 100 = 102.
    EXPECT_EQ(container.read(dependant), 102);
}

TEST(ProviderContainer, CyclesFailWithTheChainNamed) {
    struct Cycle {
        Provider<int> a{[this](Ref& ref) { return ref.watch(b); }, {"a"}};
        Provider<int> b{[this](Ref& ref) { return ref.watch(c); }, {"b"}};
        // This link uses read where the others watch, so a cycle must be found through plain reads
        // as well.
        Provider<int> c{[this](Ref& ref) { return ref.read(a); }, {"c"}};
        Provider<int> self{[this](Ref& ref) { return ref.watch(self); }, {"self"}};
    } cycle;
    struct Case {
        const Provider<int>* start;
        QString chain;
    };
    const std::vector<Case> cases = {
        {&cycle.a, QStringLiteral("a -> b -> c -> a")},
        {&cycle.b, QStringLiteral("b -> c -> a -> b")},
        {&cycle.self, QStringLiteral("self -> self")},
    };
    ProviderContainer container;
    for (const Case& test : cases) {
        // All cases share one container and each runs twice. A failed attempt that left its
        // providers marked as being created would change the chain reported by the next one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                container.read(*test.start);
                ADD_FAILURE() << "no exception";
            } catch (const CircularDependencyError& error) {
                // Only the end of the message is compared, so the wording before the chain may
                // change.
                EXPECT_TRUE(error.message().endsWith(test.chain)) << error.message().toStdString();
            }
        }
    }
}

TEST(ProviderContainer, WatchOutsideCreationIsRefused) {
    const Provider<int> value{[](Ref&) { return 1; }, {"value"}};
    Ref* kept = nullptr;
    // The Ref escapes from its creation function so that it can be tried after creation has ended.
    // There a watch throws, while a plain read still works.
    const Provider<int> keeper{[&](Ref& ref) { return kept = &ref, 0; }, {"keeper"}};
    ProviderContainer container;
    container.read(keeper);
    EXPECT_THROW(kept->watch(value), StateError);
    EXPECT_EQ(kept->read(value), 1);
}

struct AutoDisposeFixture {
    // Counts and disposals are keyed by provider name. The leaf is worth 1 and middle adds its own
    // 1 to it, so middle reads as 2.
    std::map<std::string, int> builds;
    std::vector<std::string> disposed;
    Provider<int> leaf{[this](Ref& ref) { return track(ref, "leaf"); }, {.name = "leaf", .autoDispose = true}};
    Provider<int> middle{[this](Ref& ref) { return track(ref, "middle") + ref.watch(leaf); },
                         {.name = "middle", .autoDispose = true}};

    int track(Ref& ref, std::string name) {
        ++builds[name];
        ref.onDispose([this, name] { disposed.push_back(name); });
        return 1;
    }
};

TEST(AutoDispose, ReleasedWhenTheLastListenerGoes) {
    AutoDisposeFixture f;
    ProviderContainer container;
    Subscription first = container.listen(f.middle, [](const std::optional<int>&, int) {});
    Subscription second = container.listen(f.middle, [](const std::optional<int>&, int) {});
    first.close();
    // The second subscription still holds the instance, so closing one of two must not release it.
    EXPECT_TRUE(container.holds(f.middle));
    second.close();
    EXPECT_FALSE(container.holds(f.middle));
    EXPECT_FALSE(container.holds(f.leaf));  // its only watcher went with it
    // The order matters: middle goes first, and only its release takes away the watcher that kept
    // leaf.
    EXPECT_EQ(f.disposed, (std::vector<std::string>{"middle", "leaf"}));
}

TEST(AutoDispose, SurvivesTheRecreationOfItsWatcher) {
    AutoDisposeFixture f;
    ProviderContainer container;
    Subscription subscription = container.listen(f.middle, [](const std::optional<int>&, int) {});
    // While middle is rebuilt, leaf is briefly without a watcher. It has to survive until the new
    // build watches it again, otherwise its build count would be 2.
    container.invalidate(f.middle);
    EXPECT_EQ(f.builds["middle"], 2);
    EXPECT_EQ(f.builds["leaf"], 1);
    EXPECT_TRUE(container.holds(f.leaf));
}

TEST(AutoDispose, OnlyReadStaysUntilSweep) {
    AutoDisposeFixture f;
    ProviderContainer container;
    EXPECT_EQ(container.read(f.middle), 2);
    // A read leaves nothing behind that holds the instance, but it is not released right away
    // either. The sweep collects middle and with it leaf, which only middle watched.
    EXPECT_TRUE(container.holds(f.middle));
    container.sweep();
    EXPECT_FALSE(container.holds(f.middle));
    EXPECT_FALSE(container.holds(f.leaf));
}


// Work an instance started (a write that must finish) holds it after its last listener went.
TEST(AutoDispose, AKeepAliveLinkHoldsTheInstanceUntilItCloses) {
    AutoDisposeFixture f;
    // The value is the Ref of the provider itself, which lets the test take links after creation.
    // The reference is valid only as long as the build that produced it.
    Provider<Ref*> holder{[&f](Ref& ref) {
                              f.track(ref, "holder");
                              return &ref;
                          },
                          {.name = "holder", .autoDispose = true}};
    ProviderContainer container;
    Subscription subscription = container.listen(holder, [](const std::optional<Ref*>&, Ref*) {});
    // Both links are taken while the subscription still holds the instance. After that closes, the
    // links alone keep it, and every one of them has to end before it goes.
    KeepAliveLink first = container.read(holder)->keepAlive();
    KeepAliveLink second = container.read(holder)->keepAlive();
    subscription.close();
    first.close();
    EXPECT_TRUE(container.holds(holder));
    EXPECT_TRUE(f.disposed.empty());
    second.close();
    EXPECT_FALSE(container.holds(holder));
    EXPECT_EQ(f.disposed, (std::vector<std::string>{"holder"}));
    second.close();  // twice does nothing
}

// A link belongs to one build: a rebuilt or closed instance is not held by an older link.
TEST(AutoDispose, AKeepAliveLinkEndsWithTheBuildItHeld) {
    AutoDisposeFixture f;
    Provider<Ref*> holder{[&f](Ref& ref) {
                              f.track(ref, "holder");
                              return &ref;
                          },
                          {.name = "holder", .autoDispose = true}};
    {
        ProviderContainer container;
        Subscription subscription = container.listen(holder, [](const std::optional<Ref*>&, Ref*) {});
        KeepAliveLink link = container.read(holder)->keepAlive();
        // The listener causes an immediate rebuild, so the holder now has a second build that the
        // old link says nothing about.
        container.invalidate(holder);
        EXPECT_FALSE(link.isActive());
        EXPECT_EQ(f.builds["holder"], 2);
        subscription.close();
        EXPECT_FALSE(container.holds(holder)) << "only the rebuilt instance's listener counted";
    }
    // Declared outside the block so that it outlives the container whose instance it held.
    KeepAliveLink outlived;
    {
        ProviderContainer container;
        outlived = container.read(holder)->keepAlive();
        EXPECT_TRUE(outlived.isActive());
    }
    EXPECT_FALSE(outlived.isActive());
    // Closing a link whose container is gone must be harmless, just like closing one twice.
    outlived.close();
}

}  // namespace
}  // namespace trivalo::state
