/*
 * Finds the calling code for the device's region and uses it to limit, check and complete the
 * phone number typed at sign-in. Two constant tables carry the data: one leads from region to
 * calling code, the other from the code's digits to the national lengths it allows.
 * PhoneRegionUpdates reads the region again at start, on resume and on a locale change, and
 * publishes the code found. The free functions keep no state between calls apart from lookup
 * tables built on first use, so callers pass the calling code in each time. An empty calling code
 * means that no region is known, and validateMobileLoginPhone() turns that into its own message.
 */
#include "features/auth/presentation/phone_region.h"

#include "core/platform/app_lifecycle.h"
#include "core/platform/channel_exceptions.h"

#include <QCollator>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <unicode/uloc.h>

#include <algorithm>
#include <map>
#include <vector>

namespace trivalo::auth {

namespace {

struct RegionRow {
    const char* region;
    const char* callingCode;
};

// Regions are written in upper case, because callingCodeForRegion() raises its argument before the
// lookup. Several regions may share one code, as US and CA share +1, so the table can only be read
// from region to code and not back.
const RegionRow regionTable[] = {
    {"AC", "+247"}, {"AD", "+376"}, {"AE", "+971"}, {"AF", "+93"}, {"AG", "+1"}, {"AI", "+1"},
    {"AL", "+355"}, {"AM", "+374"}, {"AO", "+244"}, {"AR", "+54"}, {"AS", "+1"}, {"AT", "+43"},
    {"AU", "+61"}, {"AW", "+297"}, {"AX", "+358"}, {"AZ", "+994"}, {"BA", "+387"}, {"BB", "+1"},
    {"BD", "+880"}, {"BE", "+32"}, {"BF", "+226"}, {"BG", "+359"}, {"BH", "+973"}, {"BI", "+257"},
    {"BJ", "+229"}, {"BL", "+590"}, {"BM", "+1"}, {"BN", "+673"}, {"BO", "+591"}, {"BQ", "+599"},
    {"BR", "+55"}, {"BS", "+1"}, {"BT", "+975"}, {"BW", "+267"}, {"BY", "+375"}, {"BZ", "+501"},
    {"CA", "+1"}, {"CC", "+61"}, {"CD", "+243"}, {"CF", "+236"}, {"CG", "+242"}, {"CH", "+41"},
    {"CI", "+225"}, {"CK", "+682"}, {"CL", "+56"}, {"CM", "+237"}, {"CN", "+86"}, {"CO", "+57"},
    {"CR", "+506"}, {"CU", "+53"}, {"CV", "+238"}, {"CW", "+599"}, {"CX", "+61"}, {"CY", "+357"},
    {"CZ", "+420"}, {"DE", "+49"}, {"DJ", "+253"}, {"DK", "+45"}, {"DM", "+1"}, {"DO", "+1"},
    {"DZ", "+213"}, {"EC", "+593"}, {"EE", "+372"}, {"EG", "+20"}, {"EH", "+212"}, {"ER", "+291"},
    {"ES", "+34"}, {"ET", "+251"}, {"FI", "+358"}, {"FJ", "+679"}, {"FK", "+500"}, {"FM", "+691"},
    {"FO", "+298"}, {"FR", "+33"}, {"GA", "+241"}, {"GB", "+44"}, {"GD", "+1"}, {"GE", "+995"},
    {"GF", "+594"}, {"GG", "+44"}, {"GH", "+233"}, {"GI", "+350"}, {"GL", "+299"}, {"GM", "+220"},
    {"GN", "+224"}, {"GP", "+590"}, {"GQ", "+240"}, {"GR", "+30"}, {"GT", "+502"}, {"GU", "+1"},
    {"GW", "+245"}, {"GY", "+592"}, {"HK", "+852"}, {"HN", "+504"}, {"HR", "+385"}, {"HT", "+509"},
    {"HU", "+36"}, {"ID", "+62"}, {"IE", "+353"}, {"IL", "+972"}, {"IM", "+44"}, {"IN", "+91"},
    {"IO", "+246"}, {"IQ", "+964"}, {"IR", "+98"}, {"IS", "+354"}, {"IT", "+39"}, {"JE", "+44"},
    {"JM", "+1"}, {"JO", "+962"}, {"JP", "+81"}, {"KE", "+254"}, {"KG", "+996"}, {"KH", "+855"},
    {"KI", "+686"}, {"KM", "+269"}, {"KN", "+1"}, {"KP", "+850"}, {"KR", "+82"}, {"KW", "+965"},
    {"KY", "+1"}, {"KZ", "+7"}, {"LA", "+856"}, {"LB", "+961"}, {"LC", "+1"}, {"LI", "+423"},
    {"LK", "+94"}, {"LR", "+231"}, {"LS", "+266"}, {"LT", "+370"}, {"LU", "+352"}, {"LV", "+371"},
    {"LY", "+218"}, {"MA", "+212"}, {"MC", "+377"}, {"MD", "+373"}, {"ME", "+382"}, {"MF", "+590"},
    {"MG", "+261"}, {"MH", "+692"}, {"MK", "+389"}, {"ML", "+223"}, {"MM", "+95"}, {"MN", "+976"},
    {"MO", "+853"}, {"MP", "+1"}, {"MQ", "+596"}, {"MR", "+222"}, {"MS", "+1"}, {"MT", "+356"},
    {"MU", "+230"}, {"MV", "+960"}, {"MW", "+265"}, {"MX", "+52"}, {"MY", "+60"}, {"MZ", "+258"},
    {"NA", "+264"}, {"NC", "+687"}, {"NE", "+227"}, {"NF", "+672"}, {"NG", "+234"}, {"NI", "+505"},
    {"NL", "+31"}, {"NO", "+47"}, {"NP", "+977"}, {"NR", "+674"}, {"NU", "+683"}, {"NZ", "+64"},
    {"OM", "+968"}, {"PA", "+507"}, {"PE", "+51"}, {"PF", "+689"}, {"PG", "+675"}, {"PH", "+63"},
    {"PK", "+92"}, {"PL", "+48"}, {"PM", "+508"}, {"PR", "+1"}, {"PS", "+970"}, {"PT", "+351"},
    {"PW", "+680"}, {"PY", "+595"}, {"QA", "+974"}, {"RE", "+262"}, {"RO", "+40"}, {"RS", "+381"},
    {"RU", "+7"}, {"RW", "+250"}, {"SA", "+966"}, {"SB", "+677"}, {"SC", "+248"}, {"SD", "+249"},
    {"SE", "+46"}, {"SG", "+65"}, {"SH", "+290"}, {"SI", "+386"}, {"SJ", "+47"}, {"SK", "+421"},
    {"SL", "+232"}, {"SM", "+378"}, {"SN", "+221"}, {"SO", "+252"}, {"SR", "+597"}, {"SS", "+211"},
    {"ST", "+239"}, {"SV", "+503"}, {"SX", "+1"}, {"SY", "+963"}, {"SZ", "+268"}, {"TA", "+290"},
    {"TC", "+1"}, {"TD", "+235"}, {"TG", "+228"}, {"TH", "+66"}, {"TJ", "+992"}, {"TK", "+690"},
    {"TL", "+670"}, {"TM", "+993"}, {"TN", "+216"}, {"TO", "+676"}, {"TR", "+90"}, {"TT", "+1"},
    {"TV", "+688"}, {"TW", "+886"}, {"TZ", "+255"}, {"UA", "+380"}, {"UG", "+256"}, {"US", "+1"},
    {"UY", "+598"}, {"UZ", "+998"}, {"VA", "+39"}, {"VC", "+1"}, {"VE", "+58"}, {"VG", "+1"},
    {"VI", "+1"}, {"VN", "+84"}, {"VU", "+678"}, {"WF", "+681"}, {"WS", "+685"}, {"XK", "+383"},
    {"YE", "+967"}, {"YT", "+262"}, {"ZA", "+27"}, {"ZM", "+260"}, {"ZW", "+263"},
};

// Possible national lengths under each calling code of the region table, from that country's
// numbering plan. A code outside the table (none of the region table's) accepts every length
// its digits leave room for (7 - d to 15 - d).
const std::map<QString, std::vector<int>>& lengthTable() {
    // Keys are the digits without the plus, as prefixDigits() returns them. Each list must be
    // non-empty and ascending, since maxNationalPhoneDigits() takes its last entry as the maximum.
    // Lists may have gaps: 47 allows 5 or 8 digits but not 6.
    static const std::map<QString, std::vector<int>> table{
        {QStringLiteral("1"), {10}}, {QStringLiteral("7"), {10}}, {QStringLiteral("20"), {8, 9, 10}},
        {QStringLiteral("27"), {9}}, {QStringLiteral("30"), {10}}, {QStringLiteral("31"), {9, 11}},
        {QStringLiteral("32"), {8, 9}}, {QStringLiteral("33"), {9}}, {QStringLiteral("34"), {9}},
        {QStringLiteral("36"), {8, 9}}, {QStringLiteral("39"), {6, 7, 8, 9, 10, 11, 12}},
        {QStringLiteral("40"), {9}}, {QStringLiteral("41"), {9}},
        {QStringLiteral("43"), {5, 6, 7, 8, 9, 10, 11, 12, 13}}, {QStringLiteral("44"), {9, 10}},
        {QStringLiteral("45"), {8}}, {QStringLiteral("46"), {6, 7, 8, 9}}, {QStringLiteral("47"), {5, 8}},
        {QStringLiteral("48"), {9}}, {QStringLiteral("49"), {5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {QStringLiteral("51"), {8, 9}}, {QStringLiteral("52"), {10}}, {QStringLiteral("53"), {6, 7, 8}},
        {QStringLiteral("54"), {10, 11}}, {QStringLiteral("55"), {10, 11}}, {QStringLiteral("56"), {9}},
        {QStringLiteral("57"), {8, 10}}, {QStringLiteral("58"), {10}}, {QStringLiteral("60"), {8, 9, 10}},
        {QStringLiteral("61"), {9}}, {QStringLiteral("62"), {7, 8, 9, 10, 11, 12}},
        {QStringLiteral("63"), {8, 9, 10}}, {QStringLiteral("64"), {8, 9, 10}}, {QStringLiteral("65"), {8}},
        {QStringLiteral("66"), {8, 9}}, {QStringLiteral("81"), {9, 10}}, {QStringLiteral("82"), {8, 9, 10}},
        {QStringLiteral("84"), {9, 10}}, {QStringLiteral("86"), {7, 8, 9, 10, 11}},
        {QStringLiteral("90"), {10}}, {QStringLiteral("91"), {10}}, {QStringLiteral("92"), {8, 9, 10, 11}},
        {QStringLiteral("93"), {9}}, {QStringLiteral("94"), {9}}, {QStringLiteral("95"), {6, 7, 8, 9, 10}},
        {QStringLiteral("98"), {10}}, {QStringLiteral("211"), {9}}, {QStringLiteral("212"), {9}},
        {QStringLiteral("213"), {8, 9}}, {QStringLiteral("216"), {8}}, {QStringLiteral("218"), {8, 9}},
        {QStringLiteral("220"), {7}}, {QStringLiteral("221"), {9}}, {QStringLiteral("222"), {8}},
        {QStringLiteral("223"), {8}}, {QStringLiteral("224"), {8, 9}}, {QStringLiteral("225"), {10}},
        {QStringLiteral("226"), {8}}, {QStringLiteral("227"), {8}}, {QStringLiteral("228"), {8}},
        {QStringLiteral("229"), {8, 10}}, {QStringLiteral("230"), {7, 8}}, {QStringLiteral("231"), {7, 8, 9}},
        {QStringLiteral("232"), {8}}, {QStringLiteral("233"), {9}}, {QStringLiteral("234"), {7, 8, 10}},
        {QStringLiteral("235"), {8}}, {QStringLiteral("236"), {8}}, {QStringLiteral("237"), {9}},
        {QStringLiteral("238"), {7}}, {QStringLiteral("239"), {7}}, {QStringLiteral("240"), {9}},
        {QStringLiteral("241"), {7, 8}}, {QStringLiteral("242"), {9}}, {QStringLiteral("243"), {7, 9}},
        {QStringLiteral("244"), {9}}, {QStringLiteral("245"), {7, 9}}, {QStringLiteral("246"), {7}},
        {QStringLiteral("247"), {5}}, {QStringLiteral("248"), {7}}, {QStringLiteral("249"), {9}},
        {QStringLiteral("250"), {9}}, {QStringLiteral("251"), {9}}, {QStringLiteral("252"), {6, 7, 8, 9}},
        {QStringLiteral("253"), {8}}, {QStringLiteral("254"), {8, 9, 10}}, {QStringLiteral("255"), {9}},
        {QStringLiteral("256"), {9}}, {QStringLiteral("257"), {8}}, {QStringLiteral("258"), {8, 9}},
        {QStringLiteral("260"), {9}}, {QStringLiteral("261"), {9}}, {QStringLiteral("262"), {9}},
        {QStringLiteral("263"), {5, 6, 7, 8, 9, 10}}, {QStringLiteral("264"), {8, 9, 10}},
        {QStringLiteral("265"), {7, 9}}, {QStringLiteral("266"), {8}}, {QStringLiteral("267"), {7, 8}},
        {QStringLiteral("268"), {8}}, {QStringLiteral("269"), {7}}, {QStringLiteral("290"), {4, 5}},
        {QStringLiteral("291"), {7}}, {QStringLiteral("297"), {7}}, {QStringLiteral("298"), {6}},
        {QStringLiteral("299"), {6}}, {QStringLiteral("350"), {8}}, {QStringLiteral("351"), {9}},
        {QStringLiteral("352"), {4, 5, 6, 7, 8, 9, 10, 11}}, {QStringLiteral("353"), {7, 8, 9, 10}},
        {QStringLiteral("354"), {7, 9}}, {QStringLiteral("355"), {6, 7, 8, 9}}, {QStringLiteral("356"), {8}},
        {QStringLiteral("357"), {8}}, {QStringLiteral("358"), {5, 6, 7, 8, 9, 10, 11, 12}},
        {QStringLiteral("359"), {6, 7, 8, 9}}, {QStringLiteral("370"), {8}}, {QStringLiteral("371"), {8}},
        {QStringLiteral("372"), {7, 8}}, {QStringLiteral("373"), {8}}, {QStringLiteral("374"), {8}},
        {QStringLiteral("375"), {9, 10}}, {QStringLiteral("376"), {6, 8, 9}}, {QStringLiteral("377"), {8, 9}},
        {QStringLiteral("378"), {6, 8, 9, 10}}, {QStringLiteral("380"), {9}},
        {QStringLiteral("381"), {6, 7, 8, 9, 10, 11, 12}}, {QStringLiteral("382"), {8}},
        {QStringLiteral("383"), {8, 9}}, {QStringLiteral("385"), {8, 9}}, {QStringLiteral("386"), {8}},
        {QStringLiteral("387"), {8, 9}}, {QStringLiteral("389"), {8}}, {QStringLiteral("420"), {9}},
        {QStringLiteral("421"), {9}}, {QStringLiteral("423"), {7, 9}}, {QStringLiteral("500"), {5}},
        {QStringLiteral("501"), {7}}, {QStringLiteral("502"), {8}}, {QStringLiteral("503"), {8}},
        {QStringLiteral("504"), {8}}, {QStringLiteral("505"), {8}}, {QStringLiteral("506"), {8}},
        {QStringLiteral("507"), {7, 8}}, {QStringLiteral("508"), {6}}, {QStringLiteral("509"), {8}},
        {QStringLiteral("590"), {9}}, {QStringLiteral("591"), {8}}, {QStringLiteral("592"), {7}},
        {QStringLiteral("593"), {8, 9}}, {QStringLiteral("594"), {9}}, {QStringLiteral("595"), {6, 7, 8, 9}},
        {QStringLiteral("596"), {9}}, {QStringLiteral("597"), {6, 7}}, {QStringLiteral("598"), {8}},
        {QStringLiteral("599"), {7, 8}}, {QStringLiteral("670"), {7, 8}}, {QStringLiteral("672"), {5, 6}},
        {QStringLiteral("673"), {7}}, {QStringLiteral("674"), {7}}, {QStringLiteral("675"), {7, 8}},
        {QStringLiteral("676"), {5, 7}}, {QStringLiteral("677"), {5, 7}}, {QStringLiteral("678"), {5, 7}},
        {QStringLiteral("679"), {7}}, {QStringLiteral("680"), {7}}, {QStringLiteral("681"), {6}},
        {QStringLiteral("682"), {5}}, {QStringLiteral("683"), {4, 7}}, {QStringLiteral("685"), {5, 6, 7}},
        {QStringLiteral("686"), {5, 8}}, {QStringLiteral("687"), {6}}, {QStringLiteral("688"), {5, 6, 7}},
        {QStringLiteral("689"), {6, 8}}, {QStringLiteral("690"), {4, 5, 6, 7}}, {QStringLiteral("691"), {7}},
        {QStringLiteral("692"), {7}}, {QStringLiteral("850"), {8, 10}}, {QStringLiteral("852"), {8}},
        {QStringLiteral("853"), {8}}, {QStringLiteral("855"), {8, 9}}, {QStringLiteral("856"), {8, 9, 10}},
        {QStringLiteral("880"), {6, 7, 8, 9, 10}}, {QStringLiteral("886"), {8, 9}},
        {QStringLiteral("960"), {7}}, {QStringLiteral("961"), {7, 8}}, {QStringLiteral("962"), {8, 9}},
        {QStringLiteral("963"), {8, 9}}, {QStringLiteral("964"), {8, 9, 10}}, {QStringLiteral("965"), {8}},
        {QStringLiteral("966"), {9}}, {QStringLiteral("967"), {7, 8, 9}}, {QStringLiteral("968"), {8}},
        {QStringLiteral("970"), {8, 9}}, {QStringLiteral("971"), {8, 9}},
        {QStringLiteral("972"), {8, 9, 11, 12}}, {QStringLiteral("973"), {8}}, {QStringLiteral("974"), {8}},
        {QStringLiteral("975"), {7, 8}}, {QStringLiteral("976"), {8}}, {QStringLiteral("977"), {8, 10}},
        {QStringLiteral("992"), {9}}, {QStringLiteral("993"), {8}}, {QStringLiteral("994"), {9}},
        {QStringLiteral("995"), {9}}, {QStringLiteral("996"), {9}}, {QStringLiteral("998"), {9}},
    };
    return table;
}

// One to three digits, not starting with zero, with or without a plus: "+55" and "55" both capture
// "55", while "055" does not match.
const QRegularExpression internationalPrefix(QStringLiteral("^\\+?([1-9]\\d{0,2})$"));
const QRegularExpression phoneSeparators(QStringLiteral("[\\s().-]"));
// Accepts a plus only as the first character and also accepts unfinished input, such as a lone
// "+", because it runs on every edit.
const QRegularExpression phoneCharacters(QStringLiteral("^\\+?[0-9\\s().-]*$"));
// Checks the finished number: a plus, then 7 to 15 digits in all, the first of them not zero.
// Separators must be gone before this is used.
const QRegularExpression internationalNumber(QStringLiteral("^\\+[1-9]\\d{6,14}$"));

// Brings a calling code to the key form of the length table, so " +351 " gives "351". Empty text,
// a leading zero or more than three digits give nullopt, and each caller chooses its own answer to
// that.
std::optional<QString> prefixDigits(const QString& callingCode) {
    const auto match = internationalPrefix.match(callingCode.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

// Keeps a leading plus, which the callers need to tell an international number from a national
// one. The text is taken by value because remove() edits it in place.
QString withoutSeparators(QString text) { return text.remove(phoneSeparators); }

}  // namespace

// Ignores case, so "br" and "BR" both give "+55". The result carries its plus, the form that
// filterPhoneEdit() and validateMobileLoginPhone() compare against. An empty or unlisted region
// gives nullopt.
std::optional<QString> callingCodeForRegion(const QString& region) {
    // Filled on the first call and only read afterwards. If a region stood twice in the table, its
    // later row would win, since insert() replaces the value.
    static const QHash<QString, QString> byRegion = [] {
        QHash<QString, QString> map;
        for (const auto& row : regionTable)
            map.insert(QString::fromLatin1(row.region), QString::fromLatin1(row.callingCode));
        return map;
    }();
    const auto it = byRegion.constFind(region.toUpper());
    if (it == byRegion.cend()) return std::nullopt;
    return *it;
}

int regionTableSize() { return int(std::size(regionTable)); }

namespace {

// The country's name from the system's locale data (Qt names territories only in English); the
// code itself if that data has none.
QString regionName(const char* region, bool english) {
    // ICU expects a locale rather than a bare region, so the region is joined to the undetermined
    // language "und": BR becomes "und_BR".
    const QByteArray locale = QByteArrayLiteral("und_") + region;
    char16_t name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.constData(), english ? "en" : "pt", name,
                                                  int32_t(std::size(name)), &status);
    // The not-terminated warning is tested by name because U_FAILURE() is false for warnings. It
    // arises when the name fills the buffer exactly; a longer name is a real failure. In both
    // cases the region code is shown instead.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0)
        return QString::fromLatin1(region);
    return QString::fromUtf16(name, length);
}

}  // namespace

// Builds the whole list anew on each call, with one entry per table row and a label such as
// "Brasil (+55)". Regions that share a calling code stay separate entries, told apart by their
// region and name.
std::vector<PhoneCountry> phoneCountries(bool english) {
    std::vector<PhoneCountry> countries;
    countries.reserve(std::size(regionTable));
    for (const auto& row : regionTable) {
        const QString name = regionName(row.region, english);
        countries.push_back({QString::fromLatin1(row.region),
                             QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(row.callingCode))});
    }
    // The collator follows the same language as the names. Comparing raw character values instead
    // would put names that begin with an accented letter after Z. Labels that compare equal keep
    // their table order through the stable sort.
    QCollator collator(QLocale(english ? QLocale::English : QLocale::Portuguese));
    std::stable_sort(countries.begin(), countries.end(), [&collator](const PhoneCountry& a, const PhoneCountry& b) {
        return collator.compare(a.label, b.label) < 0;
    });
    return countries;
}

// Counts distinct calling codes, so it is lower than regionTableSize(), where shared codes such as
// +1 are counted once per region.
int callingCodeLengthRows() { return int(lengthTable().size()); }

// Gives the upper limit used while typing: "+55" gives 11, the last entry of {10, 11}. A
// well-formed code without a row leaves what remains of 15 digits, so "+999" gives 12. A code that
// cannot be read gives the full 15, which keeps typing possible, whereas
// isPossibleNationalPhoneLength() refuses it.
int maxNationalPhoneDigits(const QString& callingCode) {
    const auto digits = prefixDigits(callingCode);
    if (!digits) return 15;
    const auto row = lengthTable().find(*digits);
    if (row != lengthTable().end()) return row->second.back();
    return 15 - int(digits->size());
}

bool isPossibleNationalPhoneLength(const QString& callingCode, int nationalLength) {
    const auto digits = prefixDigits(callingCode);
    if (!digits) return false;
    const int d = int(digits->size());
    // Keeps code and national part together between 7 and 15 digits, the same bounds as
    // `internationalNumber`. For "+55", d is 2 and the national part may have 5 to 13 digits. This
    // is the only limit for a code without a row.
    if (nationalLength < 7 - d || nationalLength > 15 - d) return false;
    const auto row = lengthTable().find(*digits);
    if (row == lengthTable().end()) return true;
    // The length must be in the list, not merely between its ends: with "+55", 10 and 11 pass and
    // 9 fails.
    return std::find(row->second.begin(), row->second.end(), nationalLength) != row->second.end();
}

// Joins the code and the typed text into one number without separators. With "+55", both "11
// 2345-6789" and "+55 11 2345-6789" give "+551123456789". An empty result means that there is no
// input, no code, or a typed plus followed by another code. Lengths are not checked here;
// validateMobileLoginPhone() does that.
QString mobileLoginNumber(const QString& callingCode, const QString& typed) {
    const QString digits = withoutSeparators(typed);
    if (digits.isEmpty() || callingCode.isEmpty()) return {};
    // The code is accepted with or without its plus, but the comparison below needs it, because
    // `digits` still has its own.
    const QString code = callingCode.startsWith(u'+') ? callingCode : u'+' + callingCode;
    if (!digits.startsWith(u'+')) return code + digits;
    return digits.startsWith(code) ? digits : QString();
}

// Reduces typed or pasted text to at most six digits: "12a 34-5678" gives "123456". Shorter input
// gives a shorter result, so a caller that needs a complete code must check the size.
QString sixDigitCode(const QString& typed) {
    QString digits;
    for (const QChar c : typed) {
        // Compares with 0 to 9 directly, because QChar::isDigit() would also let through the
        // digits of other scripts.
        if (c >= u'0' && c <= u'9' && digits.size() < 6) digits += c;
    }
    return digits;
}

// Decides on one edit of the phone field. nullopt refuses it; otherwise the returned text and
// cursor are the ones to use, and they can differ from what was typed when the calling code is
// taken off. `callingCode` must be empty or start with its plus, as it is compared with the text
// as it stands.
std::optional<PhoneEdit> filterPhoneEdit(const QString& oldText, const PhoneEdit& edited,
                                         const QString& callingCode) {
    const QString& text = edited.text;
    if (text.isEmpty()) return edited;
    if (text.size() > 38 || !phoneCharacters.match(text).hasMatch()) return std::nullopt;
    const QString digits = withoutSeparators(text);
    const bool plus = digits.startsWith(u'+');
    // Compared without separators, so "+5 5 11" also counts as carrying the code "+55".
    const bool prefixed = plus && !callingCode.isEmpty() && digits.startsWith(callingCode);
    // Counts the digits to hold against the limit. With "+55", the text "+55 11 9" leaves 6 - 3 =
    // 3. Without a plus every digit counts, and with a plus but not this code everything after the
    // plus does.
    const int national = prefixed ? int(digits.size() - callingCode.size())
                         : !plus  ? int(digits.size())
                                  : int(digits.size() - 1);
    // The country's own limit applies only once it is clear that the number belongs to it. A
    // half-typed "+5" on the way to "+55" is not there yet, so it is held to the general 15.
    const int maximum =
        !callingCode.isEmpty() && (!plus || prefixed) ? maxNationalPhoneDigits(callingCode) : 15;
    // Deleting is always allowed, so a number that is already too long can be shortened.
    if (national > maximum && text.size() >= oldText.size()) return std::nullopt;
    // Takes the code off only when it stands unbroken at the start of the text. With separators
    // inside it, as in "+5 5 11", the edit is returned as typed and mobileLoginNumber() deals with
    // the code later.
    if (prefixed && text.startsWith(callingCode)) {
        QString rest = text.mid(callingCode.size());
        const qsizetype before = rest.size();
        rest.remove(QRegularExpression(QStringLiteral("^\\s+")));
        const int removed = int(callingCode.size() + (before - rest.size()));
        // Moves the cursor back by what was cut. For "+55 11 2" with the cursor at 8, the code and
        // one space make 4, leaving "11 2" with the cursor at 4. A cursor inside the removed code
        // would become negative, so it is held at 0.
        return PhoneEdit{rest, std::clamp(edited.cursor - removed, 0, int(rest.size()))};
    }
    return edited;
}

// Returns nullopt for a number that can be used, else the phrase to show. The checks run from the
// missing region to the wrong code to the number itself, so the most specific message wins.
// `callingCode` must include its plus.
std::optional<localization::UiPhrase> validateMobileLoginPhone(const QString& value, const QString& callingCode) {
    if (callingCode.isEmpty())
        return localization::UiPhrase(
            QStringLiteral("Defina o país ou a região nas configurações do aparelho para continuar."));
    const QString digits = withoutSeparators(value);
    // Tested apart from the rest because mobileLoginNumber() returns an empty text for another
    // country's code, which would end in the general message below.
    if (digits.startsWith(u'+') && !digits.startsWith(callingCode))
        return localization::UiPhrase(QStringLiteral("Use um telefone com o DDI %1."), {callingCode});
    const QString number = mobileLoginNumber(callingCode, digits);
    // The pattern is matched first, so an empty number stops here and the subtraction only sees a
    // complete one. For "+55" and "1123456789" the number has 13 characters; less the 3 of the
    // code that leaves 10, which the table allows.
    if (internationalNumber.match(number).hasMatch() &&
        isPossibleNationalPhoneLength(callingCode, int(number.size() - callingCode.size())))
        return std::nullopt;
    return localization::UiPhrase(QStringLiteral("Confira o DDI e o número de telefone."));
}

PhoneRegionUpdates::PhoneRegionUpdates(DeviceRegionReader reader, platform::AppLifecycle* lifecycle,
                                       QObject* parent)
    : QObject(parent), _reader(std::move(reader)) {
    // Without a lifecycle the region is still read at the start and on locale changes, but not on
    // resume.
    if (lifecycle) {
        connect(lifecycle, &platform::AppLifecycle::stateChanged, this, [this](platform::AppLifecycleState state) {
            if (state == platform::AppLifecycleState::resumed) refresh();
        });
    }
    // A filter on the application object also sees events meant for other objects, which is why
    // eventFilter() checks `watched`.
    if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
    // The first read starts inside the constructor, so a listener that connects afterwards can
    // miss its signals and should also read the current values.
    refresh();
}

bool PhoneRegionUpdates::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) refresh();
    // The event is only observed; the base class returns false, so it goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

void PhoneRegionUpdates::refresh() {
    // Numbers the reads so that only the newest may publish. If a second refresh starts before the
    // first has its reply, the counter is 2 and the reply to request 1 is dropped whenever it
    // arrives.
    const uint64_t request = ++_requests;
    // Overlapping reads form one loading period: loadingChanged is sent when the first begins and
    // again when the newest completes.
    if (!_loading) {
        _loading = true;
        emit loadingChanged();
    }
    // The returned task is not kept. The coroutine goes on without it, possibly longer than this
    // object lives, so read() guards itself.
    read(request);
}

QCoro::Task<void> PhoneRegionUpdates::read(uint64_t request) {
    // Taken before the wait, because the object may be destroyed while the reply is pending and
    // `this` could not show that.
    QPointer<PhoneRegionUpdates> self(this);
    std::optional<QString> region;
    try {
        // Without a reader the region stays empty and the read still completes, so loading ends
        // with no calling code.
        if (_reader) {
            auto reply = _reader();
            region = co_await reply;
        }
    } catch (const platform::PlatformException&) {
        // A platform that reports an error or lacks the plugin counts as having no region: the
        // read goes on, loading ends and the calling code becomes empty.
        region.reset();
    } catch (const platform::MissingPluginException&) {
        region.reset();
    } catch (const std::exception&) {
        // Anything else leaves the field waiting for the next successful read.
        co_return;
    }
    // The pointer is tested before the counter, which lives in the object. From here on members
    // are reached through `self`.
    if (!self || self->_requests != request) co_return;
    // A region missing from the table ends like no region at all, with an empty code.
    const QString code = region ? callingCodeForRegion(*region).value_or(QString()) : QString();
    self->_loading = false;
    // Compared before the old code is overwritten. Both members are set before either signal goes
    // out, so a slot on loadingChanged already sees the new code, and callingCodeChanged is sent
    // only for a real change.
    const bool changed = code != self->_callingCode;
    self->_callingCode = code;
    emit self->loadingChanged();
    if (changed) emit self->callingCodeChanged();
}

}  // namespace trivalo::auth
