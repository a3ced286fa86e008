/*
 * Exercises what lets a notification click reach the program: an identity derived from path and
 * display name, a queue that hands activation texts to a window, registry values, and a shortcut
 * file. Derivation runs on the Qt primitives except where failures are injected; registry and
 * shortcut steps run against in-memory fakes that log calls, so order and early stops can be
 * compared exactly. One identity runs through the file: the pair pinned by the first test returns
 * as the id that Dispatch accepts, as the registry keys and as the suffix in the shortcut's name.
 * Dispatch needs prepare, then attachWindow, before it accepts a text, and one deliverNext per
 * wake-up after that.
 */
#include "notices/activation_dispatch.h"
#include "notices/activation_identity.h"
#include "notices/activation_registration.h"
#include "qt_identity_primitives.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace trivalo::host::notices {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- identity -----------------------------------------------------------------------------

constexpr std::u16string_view kPath = u"C:\\Program Files\\Trivalo\\trivalo.exe";

// Uses the Qt-backed primitives, so the pinned texts also check the real lower-casing and hashing.
// The result is empty when derivation fails, which is why callers assert it before reading a
// field.
std::optional<ActivationIdentity> derive(std::u16string_view path, std::u16string_view name) {
    QtIdentityPrimitives system;
    return deriveActivationIdentity(path, name, system);
}

// The expected pair was computed apart from this code, from the SHA-256 of the lower-cased text's
// UTF-16LE bytes: it pins the byte order of the text, of the hex digits and of the GUID fields.
TEST(ActivationIdentityTest, LetterCaseNeverChangesThePair) {
    // The 32 hex digits are 16 bytes in plain order, with no version or variant bits forced into
    // them.
    const char16_t* expectedAumid = u"Desktop.Messaging.f2b068b7f362192cf36a0933377b8704";
    // The same 16 bytes read as a GUID. The first three fields are little-endian: f2 b0 68 b7
    // becomes B768B0F2, f3 62 becomes 62F3, and 19 2c becomes 2C19, whose top digit is then
    // replaced by version 8, giving 8C19. In the next byte, f3, the top two bits become 10, giving
    // B3. The other seven bytes stay as they are.
    const char16_t* expectedClsid = u"{B768B0F2-62F3-8C19-B36A-0933377B8704}";
    // Path and name both change case, so folding only one of them would fail here.
    const std::pair<std::u16string_view, std::u16string_view> spellings[] = {
        {kPath, u"Trivalo"},
        {u"c:\\program files\\trivalo\\trivalo.exe", u"trivalo"},
        {u"C:\\PROGRAM FILES\\TRIVALO\\TRIVALO.EXE", u"TRIVALO"},
    };
    for (const auto& [path, name] : spellings) {
        const std::optional<ActivationIdentity> identity = derive(path, name);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->aumid, expectedAumid);
        // The suffix is the last six bytes of the sixteen. Neither the version nor the variant
        // bits touch them, so the same twelve digits end both the AUMID and the class id.
        EXPECT_EQ(identity->suffix, u"0933377b8704");
        EXPECT_EQ(classIdRegistryText(identity->clsid), expectedClsid);
    }
}

// Each result is compared with those of all earlier rows, so two inputs that share a pair fail
// whichever rows they are. The accented row also takes text outside ASCII through lower-casing and
// the UTF-16 bytes.
TEST(ActivationIdentityTest, EveryOtherPathOrNameIsAnotherVersion8Guid) {
    const std::pair<std::u16string_view, std::u16string_view> inputs[] = {
        {kPath, u"Trivalo"},
        {kPath, u"Trivalo Beta"},
        {u"D:\\Trivalo\\trivalo.exe", u"Trivalo"},
        {kPath, u"Trivalo\n"},
        {u"C:\\Program Files\\Trivalo\\trivalo.ex", u"eTrivalo"},  // the line feed keeps the parts apart
        {u"C:\\Ação\\trivalo.exe", u"Ligações"},
    };
    std::vector<std::u16string> aumids;
    std::vector<ClassId> clsids;
    for (const auto& [path, name] : inputs) {
        const std::optional<ActivationIdentity> identity = derive(path, name);
        ASSERT_TRUE(identity);
        // The prefix "Desktop.Messaging." has 18 units and the digits 32, so the length is 50
        // however long the path or name is.
        EXPECT_EQ(identity->aumid.size(), 50u);
        // The top four bits of data3 hold the GUID version; the twelve below them come from the
        // hash.
        EXPECT_EQ(identity->clsid.data3 & 0xF000, 0x8000) << "version 8";
        // Only the top two bits are fixed, to 10, so this byte may be anything from 80 to BF.
        EXPECT_EQ(identity->clsid.data4[0] & 0xC0, 0x80) << "RFC 4122 variant";
        for (const std::u16string& earlier : aumids) EXPECT_NE(identity->aumid, earlier);
        for (const ClassId& earlier : clsids) EXPECT_FALSE(identity->clsid == earlier);
        aumids.push_back(identity->aumid);
        clsids.push_back(identity->clsid);
    }
}

// With no flag set, the text comes back unchanged and the digest is a fixed one, which is enough
// for a derivation to succeed. A refusal in the test below therefore comes from the one flag that
// is set, or from the path.
class FailingPrimitives final : public IdentityPrimitives {
public:
    bool lowerFails = false;
    // Unlike lowerFails, the call succeeds but returns an empty text. Derivation has to refuse
    // that as well, or unrelated inputs would be hashed from the same nothing.
    bool lowerGivesNothing = false;
    bool hashFails = false;
    std::optional<std::u16string> lowerCase(std::u16string_view text) override {
        if (lowerFails) return std::nullopt;
        return lowerGivesNothing ? std::u16string() : std::u16string(text);
    }
    std::optional<std::array<uint8_t, 32>> sha256(std::span<const uint8_t>) override {
        if (hashFails) return std::nullopt;
        return std::array<uint8_t, 32>{};
    }
};

// Flags are switched back before the next one is set, so every refusal has a single cause.
TEST(ActivationIdentityTest, NoIdentityWithoutAUsablePathOrWhenTheSystemFails) {
    FailingPrimitives system;
    EXPECT_FALSE(deriveActivationIdentity(u"", u"Trivalo", system));
    // The limit is inclusive: 32,767 units pass and 32,768 do not. The accepted case also proves
    // that the fake lets a derivation through when nothing is set to fail.
    EXPECT_FALSE(deriveActivationIdentity(std::u16string(32768, u'a'), u"Trivalo", system));
    EXPECT_TRUE(deriveActivationIdentity(std::u16string(32767, u'a'), u"Trivalo", system));
    system.lowerFails = true;
    EXPECT_FALSE(deriveActivationIdentity(kPath, u"Trivalo", system));
    system.lowerFails = false;
    system.lowerGivesNothing = true;
    EXPECT_FALSE(deriveActivationIdentity(kPath, u"Trivalo", system));
    system.lowerGivesNothing = false;
    system.hashFails = true;
    EXPECT_FALSE(deriveActivationIdentity(kPath, u"Trivalo", system));
}

// A name needs 1 to 256 units and no NUL. The explicit length 8 in the last row keeps the embedded
// NUL and what follows it; without it the constructor would stop after "Tri", which is an
// acceptable name.
TEST(ActivationIdentityTest, DisplayNameRule) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"Trivalo", true},
        {std::u16string(256, u'x'), true},
        {std::u16string(257, u'x'), false},
        {u"", false},
        {std::u16string(u"Tri\0valo", 8), false},
    };
    for (const auto& [name, accepted] : cases) {
        // Traces the length instead of the text, because one name is empty and another contains a
        // NUL.
        SCOPED_TRACE(name.size());
        EXPECT_EQ(isActivatorDisplayName(name), accepted);
    }
}

// ---- Activate -----------------------------------------------------------------------------

const std::u16string kAumid = u"Desktop.Messaging.f2b068b7f362192cf36a0933377b8704";

// A dispatch window that only counts its wake-ups, as if the UI thread were blocked.
struct DispatchFixture {
    // The callbacks given to this object capture the fixture's address, so a fixture must stay
    // where it was built and not be copied or moved.
    Dispatch dispatch;
    // Wake-ups posted but not yet handled. Activation raises it and pump lowers it, like messages
    // waiting in a window's queue.
    int wakes = 0;
    bool postWorks = true;
    std::vector<std::u16string> delivered;

    // The handler and the id come first, the window second: a dispatch that is prepared but has no
    // window answers Aborted.
    DispatchFixture() {
        dispatch.prepare(kAumid, [this](const std::u16string& argument) { delivered.push_back(argument); });
        // The return value says whether the wake-up could be posted. A failed post is not counted,
        // so pump makes no delivery for it.
        dispatch.attachWindow([this] {
            if (!postWorks) return false;
            ++wakes;
            return true;
        });
    }
    ActivateResult activate(const std::u16string& argument) {
        return dispatch.activate(kAumid.c_str(), argument.c_str(), 0);
    }
    // The window's message loop catching up.
    void pump() {
        // One delivery per counted wake-up, never a drain of the whole queue. A missing wake-up
        // thus shows up as a text that does not arrive.
        for (; wakes > 0; --wakes) dispatch.deliverNext();
    }
};

// The id must match unit for unit, unlike the registry texts further down, where letter case is
// ignored.
TEST(ActivateTest, RefusesAnythingButAPlainArgumentForThisIdentity) {
    std::u16string upper = kAumid;
    // Changes only a to z; digits and dots stay. The result differs from the real id in letter
    // case alone.
    for (char16_t& unit : upper) {
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
    }
    // One unit too many and one too few, so a comparison that only looks at the common prefix
    // fails in one direction or the other.
    const std::u16string longer = kAumid + u"0";
    const std::u16string shorter = kAumid.substr(0, kAumid.size() - 1);
    const std::u16string at1024(1024, u'a');
    const std::u16string at1025(1025, u'a');
    struct Case {
        const char* name;
        const char16_t* aumid;
        const char16_t* argument;
        uint32_t inputs;
        ActivateResult expected;
    };
    // The text may be empty or up to 1,024 units, and the user-input count must be 0. The two rows
    // with a null pointer must be refused before the pointer is read as text.
    const Case cases[] = {
        {"1,024 units", kAumid.c_str(), at1024.c_str(), 0, ActivateResult::Accepted},
        {"empty argument", kAumid.c_str(), u"", 0, ActivateResult::Accepted},
        {"1,025 units", kAumid.c_str(), at1025.c_str(), 0, ActivateResult::InvalidArgument},
        {"other letter case", upper.c_str(), u"open", 0, ActivateResult::InvalidArgument},
        {"longer id", longer.c_str(), u"open", 0, ActivateResult::InvalidArgument},
        {"shorter id", shorter.c_str(), u"open", 0, ActivateResult::InvalidArgument},
        {"another id", u"Desktop.Messaging.00", u"open", 0, ActivateResult::InvalidArgument},
        {"user input", kAumid.c_str(), u"open", 1, ActivateResult::InvalidArgument},
        {"no id", nullptr, u"open", 0, ActivateResult::InvalidArgument},
        {"no argument", kAumid.c_str(), nullptr, 0, ActivateResult::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so that a text left waiting by one row cannot be delivered
        // in the next.
        DispatchFixture window;
        EXPECT_EQ(window.dispatch.activate(c.aumid, c.argument, c.inputs), c.expected);
        // Pumps after a refusal too: a text that was refused but queued with a wake-up would show
        // up in delivered.
        window.pump();
        if (c.expected == ActivateResult::Accepted) {
            EXPECT_THAT(window.delivered, ElementsAre(std::u16string(c.argument)));
        } else {
            EXPECT_THAT(window.delivered, IsEmpty());
        }
    }
}

TEST(ActivateTest, The33rdWaitingTextIsAbortedAndTheFirst32ArriveInOrderOnePerMessage) {
    DispatchFixture window;
    std::vector<std::u16string> sent;
    for (int i = 0; i < 32; ++i) {
        // Appends one character per round, from 'A' (65) up to code 96, so all 32 texts differ and
        // a swapped order is visible.
        sent.push_back(u"notice=" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
        ASSERT_EQ(window.activate(sent.back()), ActivateResult::Accepted);
    }
    EXPECT_EQ(window.activate(u"33rd"), ActivateResult::Aborted);
    // The refused text posted no message. If it had, there would be 33 wake-ups for 32 texts.
    EXPECT_EQ(window.wakes, 32);

    // Delivers by hand instead of through pump to look at the state after one message. The counter
    // is then lowered by hand as well: 32 - 1 + 1 for the new text leaves 32 wake-ups for 32
    // waiting texts, and 33 texts have been delivered at the end.
    window.dispatch.deliverNext();
    EXPECT_EQ(window.delivered.size(), 1u) << "one message, one text";
    --window.wakes;
    EXPECT_EQ(window.activate(u"room again"), ActivateResult::Accepted);
    sent.push_back(u"room again");
    window.pump();
    EXPECT_EQ(window.delivered, sent);
    // A stray wake-up with nothing waiting delivers nothing.
    window.dispatch.deliverNext();
    EXPECT_EQ(window.delivered.size(), sent.size());
}

TEST(ActivateTest, NothingIsAcceptedBeforeTheWindowOrAfterStop) {
    Dispatch unopened;
    // Prepared but never given a window: with nobody to wake, a text is refused instead of being
    // kept for later.
    unopened.prepare(kAumid, [](const std::u16string&) {});
    EXPECT_EQ(unopened.activate(kAumid.c_str(), u"open", 0), ActivateResult::Aborted);

    DispatchFixture window;
    ASSERT_EQ(window.activate(u"waiting"), ActivateResult::Accepted);
    // Closes with one text waiting and its wake-up already posted. A posted message cannot be
    // called back, so the pump below still reaches deliverNext on a closed dispatch, which must
    // then call no handler.
    window.dispatch.close();
    EXPECT_EQ(window.activate(u"late"), ActivateResult::Aborted);
    window.pump();
    EXPECT_THAT(window.delivered, IsEmpty()) << "texts waiting at stop are dropped with the handler";
}

// If the text stayed queued after the failed post, the single wake-up for "next" would deliver
// "lost" and leave "next" waiting.
TEST(ActivateTest, AFailedPostTakesItsTextBack) {
    DispatchFixture window;
    window.postWorks = false;
    EXPECT_EQ(window.activate(u"lost"), ActivateResult::PostFailed);
    window.postWorks = true;
    ASSERT_EQ(window.activate(u"next"), ActivateResult::Accepted);
    window.pump();
    EXPECT_THAT(window.delivered, ElementsAre(u"next"));
}

// The handler may reach back into the server (a toast shown from a click, a stop); it would
// deadlock if it ran under the lock.
TEST(ActivateTest, HandlerRunsOutsideTheLock) {
    // Built without the fixture because the handler itself has to call back into the same
    // dispatch.
    Dispatch dispatch;
    int wakes = 0;
    std::vector<ActivateResult> fromHandler;
    dispatch.prepare(kAumid, [&](const std::u16string&) {
        // Activates before closing. The dispatch is still open here, so the answer is Accepted;
        // the order reversed would give Aborted. The accepted text is then dropped by close().
        fromHandler.push_back(dispatch.activate(kAumid.c_str(), u"again", 0));
        dispatch.close();
    });
    // The comma operator counts the wake-up and then reports the post as successful.
    dispatch.attachWindow([&] { return ++wakes, true; });
    ASSERT_EQ(dispatch.activate(kAumid.c_str(), u"first", 0), ActivateResult::Accepted);
    dispatch.deliverNext();
    // One entry only: "again" was never delivered, so the handler ran once.
    EXPECT_THAT(fromHandler, ElementsAre(ActivateResult::Accepted));
}

TEST(ActivateTest, ActivationsFromManyThreadsEachWakeTheWindowOnce) {
    Dispatch dispatch;
    // Atomic because the wake-up callback runs as part of activate, on whichever thread called it.
    std::atomic<int> wakes = 0;
    // A plain vector is enough: deliveries start only after all threads have been joined, on the
    // test's own thread.
    std::vector<std::u16string> delivered;
    dispatch.prepare(kAumid, [&](const std::u16string& argument) { delivered.push_back(argument); });
    dispatch.attachWindow([&] { return ++wakes, true; });
    std::atomic<int> accepted = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                // The unit is 'a' plus t * 12 + i, so the 48 texts differ: thread 0 uses offsets 0
                // to 11 and thread 3 uses 36 to 47.
                const std::u16string argument(1, static_cast<char16_t>(u'a' + t * 12 + i));
                if (dispatch.activate(kAumid.c_str(), argument.c_str(), 0) == ActivateResult::Accepted) ++accepted;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Four threads make 48 attempts and nothing is delivered meanwhile, so exactly 32 fit and 16
    // are refused. Which ones depends on scheduling, so the test checks counts and not texts.
    EXPECT_EQ(accepted.load(), 32);
    EXPECT_EQ(wakes.load(), 32);
    for (int i = 0; i < wakes; ++i) dispatch.deliverNext();
    EXPECT_EQ(delivered.size(), 32u);
}

// ---- registry -----------------------------------------------------------------------------

struct StoredValue {
    // Kept apart from the text so that a row can claim a size that does not fit it, such as 15
    // bytes for 7 units.
    uint32_t bytes = 0;
    std::u16string units;  // as stored, NUL included
};

// Builds a well-formed stored text: "Trivalo" is 7 units, 8 with its NUL, so 16 bytes.
StoredValue textValue(std::u16string_view text) {
    std::u16string units(text);
    units.push_back(u'\0');
    return {static_cast<uint32_t>(units.size() * 2), units};
}

// Declared early because the two classes need each other: a key refers to its registry, and the
// registry creates keys. The key's methods that look into the registry are defined after both.
class FakeRegistry;

// Holds no values of its own. Everything is stored in the registry under path, backslash and name,
// so it outlives the key, while the registry has to outlive its keys. A default value has an empty
// name, so its entry ends in the backslash.
class FakeKey final : public RegistryKey {
public:
    FakeKey(FakeRegistry& registry, std::u16string path) : _registry(registry), _path(std::move(path)) {}
    Stored query(std::u16string_view name) override;
    std::optional<std::u16string> read(std::u16string_view name, uint32_t bytes) override;
    bool write(std::u16string_view name, std::u16string_view text) override;

private:
    FakeRegistry& _registry;
    std::u16string _path;
};

class FakeRegistry final : public Registry {
public:
    std::map<std::u16string, StoredValue> values;  // "key\\name" → value
    bool queryFails = false;
    bool readFails = false;
    bool writeFails = false;
    // Logs each createKey in order, while written gets only the writes that succeeded. Together
    // they show how far a registration went before it stopped.
    std::vector<std::u16string> opened;
    std::vector<std::u16string> written;

    std::unique_ptr<RegistryKey> createKey(std::u16string_view path) override {
        opened.emplace_back(path);
        return std::make_unique<FakeKey>(*this, std::u16string(path));
    }
    // Enough of the system's rule for the tests' ASCII texts.
    bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) override {
        auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        // The form of std::equal with both ends returns false for different lengths, so a shorter
        // text is unequal and nothing is read past its end.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
    }
};

RegistryKey::Stored FakeKey::query(std::u16string_view name) {
    // Failure is reported before the lookup and stays distinct from Missing, because a missing
    // value gets written and one that could not be queried must not be.
    if (_registry.queryFails) return {Presence::Failed, 0};
    const auto found = _registry.values.find(_path + u"\\" + std::u16string(name));
    if (found == _registry.values.end()) return {Presence::Missing, 0};
    return {Presence::Present, found->second.bytes};
}

std::optional<std::u16string> FakeKey::read(std::u16string_view name, uint32_t) {
    if (_registry.readFails) return std::nullopt;
    // Ignores the byte count and returns the units as stored. Reading a value that does not exist
    // throws from at(), which gtest reports as a failure.
    return _registry.values.at(_path + u"\\" + std::u16string(name)).units;
}

bool FakeKey::write(std::u16string_view name, std::u16string_view text) {
    if (_registry.writeFails) return false;
    const std::u16string full = _path + u"\\" + std::u16string(name);
    // Stores the text with its NUL and matching size, so that a later query and read accept what
    // was written here.
    _registry.values[full] = textValue(text);
    _registry.written.push_back(full);
    return true;
}

TEST(RegistryValueTest, KeepsWhatMatchesInAnyCaseAndNeverChangesADifferentValue) {
    struct Case {
        const char* name;
        std::optional<StoredValue> stored;
        bool queryFails = false;
        bool readFails = false;
        bool writeFails = false;
        bool ok = false;
    };
    // The malformed rows: 14 bytes hold "Trivalo" without a NUL, 15 are not a whole number of
    // units, 0 lacks even the terminator, and 65,538 are 32,769 units. Each is refused like a
    // foreign value, not repaired. "Trivala" has the right length, so only comparing the content
    // can tell it apart.
    const Case cases[] = {
        {"missing is written", std::nullopt, false, false, false, true},
        {"missing but the write fails", std::nullopt, false, false, true, false},
        {"same text", textValue(u"Trivalo"), false, false, false, true},
        {"other letter case", textValue(u"TRIVALO"), false, false, false, true},
        {"another text of the same length", textValue(u"Trivala"), false, false, false, false},
        {"longer text", textValue(u"Trivalo Beta"), false, false, false, false},
        {"shorter text", textValue(u"Triv"), false, false, false, false},
        {"no terminator", StoredValue{14, u"Trivalo"}, false, false, false, false},
        {"odd size", StoredValue{15, u"Trivalo"}, false, false, false, false},
        {"empty value", StoredValue{0, u""}, false, false, false, false},
        {"too large", StoredValue{65538, std::u16string(32769, u'a')}, false, false, false, false},
        {"query fails", std::nullopt, true, false, false, false},
        {"read fails", textValue(u"Trivalo"), false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        registry.queryFails = c.queryFails;
        registry.readFails = c.readFails;
        registry.writeFails = c.writeFails;
        // The entry must be spelled the way FakeKey joins path and name, or the value would count
        // as missing.
        if (c.stored) registry.values[u"Key\\DisplayName"] = *c.stored;
        std::unique_ptr<RegistryKey> key = registry.createKey(u"Key");
        EXPECT_EQ(ensureRegistryValue(*key, u"DisplayName", u"Trivalo", registry), c.ok);
        if (c.stored) {
            EXPECT_THAT(registry.written, IsEmpty()) << "an existing value is never rewritten";
            EXPECT_EQ(registry.values[u"Key\\DisplayName"].units, c.stored->units);
        }
    }
}

constexpr std::u16string_view kClsidText = u"{B768B0F2-62F3-8C19-B36A-0933377B8704}";
// Built at start-up from the constant above. Likewise kIdentityKey uses kAumid, which works
// because objects in one source file are initialised in the order they are defined.
const std::u16string kServerKey = u"Software\\Classes\\CLSID\\" + std::u16string(kClsidText) + u"\\LocalServer32";
const std::u16string kIdentityKey = u"Software\\Classes\\AppUserModelId\\" + kAumid;

// Calls with the same arguments each time, so a second call on one registry behaves like a second
// start of the program.
bool registerTrivalo(FakeRegistry& registry) {
    return writeActivatorRegistration(registry, kPath, kAumid, kClsidText, u"Trivalo");
}

TEST(ActivatorRegistrationTest, WritesTheClassThenTheIdentity) {
    FakeRegistry registry;
    ASSERT_TRUE(registerTrivalo(registry));
    // The class is complete before the identity names it through CustomActivator, so stopping
    // halfway leaves no identity pointing to an unregistered class. The first entry is the key's
    // default value, hence the trailing backslash.
    EXPECT_THAT(registry.written, ElementsAre(kServerKey + u"\\", kServerKey + u"\\ServerExecutable",
                                              kIdentityKey + u"\\CustomActivator", kIdentityKey + u"\\DisplayName"));
    // The default value is a command line and is quoted because the path contains a space;
    // ServerExecutable holds the bare path. The NUL is appended as a character, since a literal
    // holding just a NUL would append nothing.
    EXPECT_EQ(registry.values[kServerKey + u"\\"].units, u"\"" + std::u16string(kPath) + u"\"" + u'\0');
    EXPECT_EQ(registry.values[kServerKey + u"\\ServerExecutable"].units, std::u16string(kPath) + u'\0');
    EXPECT_EQ(registry.values[kIdentityKey + u"\\CustomActivator"].units, std::u16string(kClsidText) + u'\0');

    // A second start finds everything in place and writes nothing.
    registry.written.clear();
    EXPECT_TRUE(registerTrivalo(registry));
    EXPECT_THAT(registry.written, IsEmpty());
}

TEST(ActivatorRegistrationTest, StopsAtTheFirstValueThatBelongsToSomeoneElse) {
    FakeRegistry otherServer;
    // The conflict sits in the second value of the first key. The default value before it is
    // missing and no obstacle, so the run stops at this one.
    otherServer.values[kServerKey + u"\\ServerExecutable"] = textValue(u"D:\\elsewhere.exe");
    EXPECT_FALSE(registerTrivalo(otherServer));
    EXPECT_THAT(otherServer.opened, ElementsAre(kServerKey)) << "the identity's key is never opened";
    EXPECT_EQ(otherServer.values[kServerKey + u"\\ServerExecutable"].units, u"D:\\elsewhere.exe" + std::u16string(1, 0));

    FakeRegistry otherActivator;
    // Here the conflict is in the second key, so the class step passes and the identity step is
    // the one that refuses.
    otherActivator.values[kIdentityKey + u"\\CustomActivator"] = textValue(u"{00000000-0000-8000-8000-000000000000}");
    EXPECT_FALSE(registerTrivalo(otherActivator));
    // Looks with count because operator[] would create the very entry whose absence is checked.
    EXPECT_EQ(otherActivator.values.count(kIdentityKey + u"\\DisplayName"), 0u);
}

// ---- shortcut -----------------------------------------------------------------------------

TEST(ShortcutNameTest, CutsTo52UnitsThenReplacesWhatAFileNameCannotHold) {
    // Cutting comes before replacing: 52 letters followed by ":tail" lose the colon and gain no
    // underscore, while 51 letters and two dots keep one dot, which becomes an underscore. Each
    // control character is replaced by its own underscore, and letters outside ASCII stay.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Trivalo", u"Trivalo"},
        {u"Trivalo Beta 2.0", u"Trivalo Beta 2_0"},
        {u"a\\b/c:d*e?f\"g<h>i|j", u"a_b_c_d_e_f_g_h_i_j"},
        {u"tab\there\x01\x1F end", u"tab_here__ end"},
        {u"...", u"___"},
        {std::u16string(52, u'a') + u":tail", std::u16string(52, u'a')},
        {std::u16string(51, u'a') + u"..", std::u16string(51, u'a') + u"_"},
        {u"Ligações ☎", u"Ligações ☎"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(shortcutName(name), expected);
    }
    // The identity suffix keeps apart installations that share a display name. With a name cut to
    // 52 units the whole file name has at most 52 + 2 + 12 + 5 = 71.
    EXPECT_EQ(shortcutFileName(u"Trivalo 1.0", u"0933377b8704"), u"Trivalo 1_0 (0933377b8704).lnk");
}

// Answers each step from a flag and logs its name. Results are fixed in advance, so a row
// describes the outside world and the log shows how ensureShortcut reacted to it.
class FakeShortcutFiles final : public ShortcutFiles {
public:
    Existing existing = Existing::Missing;
    // Answers matches in both situations where it is asked: for a file found at the start, and for
    // one that another process put there before the move.
    bool existingMatches = false;
    bool prepareWorks = true;
    bool temporaryWorks = true;
    bool saveWorks = true;
    bool moveWorks = true;
    std::vector<std::string> calls;

    // Not logged, so the expected lists begin with whatever follows the probe.
    Existing probe(const std::u16string&) override { return existing; }
    bool matches(const std::u16string&) override { return calls.push_back("verify"), existingMatches; }
    bool prepareLink() override { return calls.push_back("prepare"), prepareWorks; }
    std::optional<std::u16string> temporaryFile() override {
        calls.push_back("temporary");
        // The optional type is spelled out because a text and nullopt have no common type for the
        // conditional operator.
        return temporaryWorks ? std::optional<std::u16string>(u"ntf1.tmp") : std::nullopt;
    }
    bool saveLink(const std::u16string&) override { return calls.push_back("save"), saveWorks; }
    bool moveWithoutReplacing(const std::u16string&, const std::u16string&) override {
        return calls.push_back("move"), moveWorks;
    }
    void remove(const std::u16string&) override { calls.push_back("remove"); }
    void announce(const std::u16string&) override { calls.push_back("announce"); }
};

TEST(EnsureShortcutTest, AnExistingFileIsOnlyJudgedAndAMissingOneMovedInFromBeside) {
    using Existing = ShortcutFiles::Existing;
    struct Case {
        const char* name;
        Existing existing;
        bool matches;
        bool prepare, temporary, save, move;
        bool ok;
        std::vector<std::string> calls;
    };
    // A temporary file is removed if saving or moving fails, but not after a successful move, when
    // it no longer exists under that name. If no temporary name was obtained there is nothing to
    // remove. A failed move is not final: the file that got there first is judged, and the result
    // is true if it matches. Only a move that worked is announced.
    const Case cases[] = {
        {"ours already", Existing::File, true, true, true, true, true, true, {"verify"}},
        {"someone else's", Existing::File, false, true, true, true, true, false, {"verify"}},
        {"a folder", Existing::NotAFile, false, true, true, true, true, false, {}},
        {"unreadable", Existing::Failed, false, true, true, true, true, false, {}},
        {"missing", Existing::Missing, false, true, true, true, true, true,
         {"prepare", "temporary", "save", "move", "announce"}},
        {"link object fails", Existing::Missing, false, false, true, true, true, false, {"prepare"}},
        {"no temporary name", Existing::Missing, false, true, false, true, true, false, {"prepare", "temporary"}},
        {"save fails", Existing::Missing, false, true, true, false, true, false,
         {"prepare", "temporary", "save", "remove"}},
        {"another process was first with ours", Existing::Missing, true, true, true, true, false, true,
         {"prepare", "temporary", "save", "move", "remove", "verify"}},
        {"another process was first with its own", Existing::Missing, false, true, true, true, false, false,
         {"prepare", "temporary", "save", "move", "remove", "verify"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeShortcutFiles files;
        files.existing = c.existing;
        files.existingMatches = c.matches;
        files.prepareWorks = c.prepare;
        files.temporaryWorks = c.temporary;
        files.saveWorks = c.save;
        files.moveWorks = c.move;
        EXPECT_EQ(ensureShortcut(files, u"Programs\\Trivalo (0933377b8704).lnk"), c.ok);
        // Compares the whole log, so an extra step, a missing one or a changed order fails even
        // when the result is right.
        EXPECT_EQ(files.calls, c.calls);
    }
}

}  // namespace
}  // namespace trivalo::host::notices
