/*
 * Finds the texts a program passes to its translator by scanning C++ and QML source with a small
 * lexer and patterns, without compiling it. Lexing gives a copy of the code with comments and
 * literal insides blanked, next to a list of decoded literals. One pass over these copies collects
 * the named string constants of the C++ files; a second finds the translator calls and reads the
 * literals or constants in their text argument. The copy keeps the offsets of the source, so a
 * position found in one is valid in the other.
 */
#include "interface_text_scanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace trivalo::localization::testing {
namespace {

bool identifierChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

struct Literal {
    qsizetype begin = 0;  // the opening quote (or the R of a raw literal)
    qsizetype end = 0;    // after the closing quote
    QString value;
};

// A source whose comments and literal insides are blanked (same length, same line breaks), so
// patterns and bracket counting run over code only; its literals keep their decoded values.
struct LexedSource {
    QString path;
    bool qml = false;
    QString code;
    std::vector<Literal> literals;
    std::vector<qsizetype> lineStarts;

    int lineOf(qsizetype at) const {
        return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin());
    }
};

void appendUtf8(QByteArray& out, char32_t point) { out += QString::fromUcs4(&point, 1).toUtf8(); }

// Decodes the escapes of a C++ or JavaScript literal. C++ \x and octal escapes are bytes of the
// UTF-8 text, so the value is built as bytes; in JavaScript \x is a code point.
QString decode(QStringView body, bool script) {
    // Bytes are gathered first and decoded once at the end, because \xc3\xa9 is two escapes that
    // make an é together.
    QByteArray out;
    qsizetype plain = 0;  // where the text since the last escape starts
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) continue;
        out += body.mid(plain, i - plain).toUtf8();
        const QChar e = body[++i];
        // Reads at most `count` digits and leaves i on the last of them, so the loop's own ++i
        // steps past the escape. The count is cut at the end of the body; digits that do not parse
        // give 0.
        const auto hex = [&](qsizetype count) {
            const qsizetype digits = std::min<qsizetype>(count, body.size() - i - 1);
            bool ok = false;
            const uint value = body.mid(i + 1, digits).toUInt(&ok, 16);
            i += digits;
            return ok ? value : 0u;
        };
        switch (e.unicode()) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            // i already stands on the first digit, hence the start at 1 and the step of digits - 1
            // below. \101 takes three digits and gives 65, the letter A.
            qsizetype digits = 1;
            while (digits < 3 && i + digits < body.size() && body[i + digits] >= u'0' && body[i + digits] <= u'7')
                ++digits;
            out += static_cast<char>(body.mid(i, digits).toUInt(nullptr, 8));
            i += digits - 1;
            break;
        }
        case 'x': {
            qsizetype digits = 0;
            while (i + 1 + digits < body.size() &&
                   QStringLiteral("0123456789abcdefABCDEF").contains(body[i + 1 + digits])) {
                ++digits;
            }
            const uint value = body.mid(i + 1, digits).toUInt(nullptr, 16);
            if (script) {
                // \xe9 in a script is the character é and becomes two bytes here; in C++ it is one
                // raw byte.
                appendUtf8(out, value);
            } else {
                out += static_cast<char>(value);
            }
            i += digits;
            break;
        }
        case 'u': appendUtf8(out, hex(4)); break;
        case 'U': appendUtf8(out, hex(8)); break;
        default: out += QString(e).toUtf8(); break;
        }
        plain = i + 1;
    }
    out += body.mid(plain).toUtf8();
    return QString::fromUtf8(out);
}

// The ' of 60'000 separates digits; anywhere else in C++ it opens a character literal.
bool digitSeparator(const QString& text, qsizetype at) {
    // Walks back over letters, digits and earlier separators to the start of the token. In 60'000
    // that is the 6, so it is a number; in u'a' it is the u, so the quote opens a character.
    qsizetype start = at;
    while (start > 0 && (text[start - 1].isLetterOrNumber() || text[start - 1] == u'\'')) --start;
    return start < at && text[start].isDigit();
}

LexedSource lex(const SourceFile& source) {
    LexedSource lexed;
    lexed.path = source.path;
    // The flag stands for script syntax in general: ' and ` also open strings, and there are no
    // raw literals.
    lexed.qml = source.path.endsWith(QLatin1String(".qml")) || source.path.endsWith(QLatin1String(".js"));
    const QString& text = source.text;
    QString code = text;
    // Line breaks stay and nothing is removed, which keeps offsets and line numbers equal in both
    // texts.
    const auto blank = [&code](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < code.size(); ++k) {
            if (code[k] != u'\n') code[k] = u' ';
        }
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            const qsizetype stop = text.indexOf(u'\n', i);
            const qsizetype end = stop < 0 ? n : stop;
            blank(i, end);
            i = end;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype stop = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = stop < 0 ? n : stop + 2;
            blank(i, end);
            i = end;
        } else if (!lexed.qml && c == u'R' && i + 1 < n && text[i + 1] == u'"' &&
                   (i == 0 || !identifierChar(text[i - 1]))) {
            const qsizetype open = text.indexOf(u'(', i + 2);
            if (open < 0) break;
            // For R"js( the end is )js", so a plain )" inside the literal does not close it.
            const QString closing = u')' + text.mid(i + 2, open - i - 2) + u'"';
            const qsizetype close = text.indexOf(closing, open + 1);
            const qsizetype end = close < 0 ? n : close + closing.size();
            lexed.literals.push_back({i, end, text.mid(open + 1, (close < 0 ? n : close) - open - 1)});
            blank(i + 2, end - 1);
            i = end;
        } else if (c == u'"' || (c == u'\'' && (lexed.qml || !digitSeparator(text, i))) || (lexed.qml && c == u'`')) {
            // A backslash takes the next character with it, so \" does not end the string. A bare
            // line break does end it, except in a template string, so a stray quote cannot swallow
            // the rest of the file.
            qsizetype j = i + 1;
            while (j < n && text[j] != c && (text[j] != u'\n' || c == u'`')) j += text[j] == u'\\' ? 2 : 1;
            const qsizetype end = std::min(j + 1, n);
            // Character literals of C++ and template strings hold no texts for the translator.
            if (c == u'"' || lexed.qml) {
                if (c != u'`')
                    lexed.literals.push_back({i, end, decode(QStringView(text).mid(i + 1, j - i - 1), lexed.qml)});
            }
            // The quotes stay in the code, because the constant pattern ends on one.
            blank(i + 1, end - 1);
            i = end;
        } else {
            ++i;
        }
    }
    // Adjacent C++ literals are one literal ("a" "b").
    if (!lexed.qml && !lexed.literals.empty()) {
        std::vector<Literal> merged{lexed.literals.front()};
        for (std::size_t k = 1; k < lexed.literals.size(); ++k) {
            Literal& last = merged.back();
            const Literal& next = lexed.literals[k];
            if (code.mid(last.end, next.begin - last.end).trimmed().isEmpty()) {
                last.end = next.end;
                last.value += next.value;
            } else {
                merged.push_back(next);
            }
        }
        lexed.literals = std::move(merged);
    }
    lexed.code = std::move(code);
    lexed.lineStarts.push_back(0);
    for (qsizetype k = 0; k < n; ++k) {
        if (text[k] == u'\n') lexed.lineStarts.push_back(k + 1);
    }
    return lexed;
}

// The end of the bracket group that opens at `open`, or -1.
qsizetype closingBracket(const QString& code, qsizetype open) {
    // One counter serves the three kinds of bracket. `open` must be the offset of an opening
    // bracket, as the group ends where the count returns to 0.
    int depth = 0;
    for (qsizetype k = open; k < code.size(); ++k) {
        const QChar c = code[k];
        if (c == u'(' || c == u'[' || c == u'{') ++depth;
        if (c == u')' || c == u']' || c == u'}') {
            if (--depth == 0) return k;
        }
    }
    return -1;
}

// The top-level arguments between two brackets, as [begin, end) ranges of the code.
std::vector<std::pair<qsizetype, qsizetype>> arguments(const QString& code, qsizetype open, qsizetype close) {
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype k = open + 1; k < close; ++k) {
        const QChar c = code[k];
        if (c == u'(' || c == u'[' || c == u'{') ++depth;
        if (c == u')' || c == u']' || c == u'}') --depth;
        if (c == u',' && depth == 0) {
            ranges.emplace_back(start, k);
            start = k + 1;
        }
    }
    // The last argument has no comma after it. Empty brackets therefore give one empty range, not
    // none, and (a, g(b, c)) gives two.
    ranges.emplace_back(start, close);
    return ranges;
}

// A string constant: its name, the innermost namespace, class or struct around it, its file.
struct Constant {
    QString scope;
    QString path;
    QString value;
};

struct Scope {
    qsizetype begin;
    qsizetype end;
    QString name;
};

// Makes form_model.h and form_model.cpp equal, so a constant in a header counts as local to the
// source beside it.
QString withoutExtension(const QString& path) { return path.left(path.lastIndexOf(u'.')); }

// A literal compared with == or != is a value the text depends on, not the text.
bool compared(const QString& code, const Literal& literal) {
    // The literal's offset is at its quote, so a prefix as in == u"+55" lies before it and has to
    // be allowed here.
    static const QRegularExpression before(QStringLiteral(R"([=!]=\s*(?:u8|u|U|L)?$)"));
    static const QRegularExpression after(QStringLiteral(R"(^\s*[=!]=)"));
    const qsizetype start = std::max<qsizetype>(0, literal.begin - 8);
    return before.match(code.mid(start, literal.begin - start)).hasMatch() ||
           after.match(code.mid(literal.end, 8)).hasMatch();
}

}  // namespace

std::vector<InterfaceText> interfaceTexts(const std::vector<SourceFile>& sources) {
    std::vector<LexedSource> lexed;
    lexed.reserve(sources.size());
    for (const SourceFile& source : sources) lexed.push_back(lex(source));

    // Every named string constant of the C++ sources, and every namespace alias of each file.
    static const QRegularExpression scopePattern(
        QStringLiteral(R"(\b(?:namespace|class|struct)\s+([\w:]+)[^;{()]*\{)"));
    static const QRegularExpression aliasPattern(QStringLiteral(R"(\bnamespace\s+(\w+)\s*=\s*([\w:]+)\s*;)"));
    static const QRegularExpression constantPattern(QStringLiteral(
        R"(\b(\w+)\s*(?:\[\s*\])?\s*(?:=|\{)\s*(?:(?:QStringLiteral|QLatin1String|QString::fromUtf8|QT_TR_NOOP)\s*\(\s*)?(?:u8|u|U|L)?")"));
    std::multimap<QString, Constant> constants;
    QHash<QString, QHash<QString, QString>> aliases;
    for (const LexedSource& file : lexed) {
        if (file.qml) continue;
        std::vector<Scope> scopes;
        // An unnamed namespace does not match the pattern, so constants in it belong to the named
        // scope around it. Forward declarations and aliases drop out because the pattern cannot
        // cross a semicolon.
        for (auto it = scopePattern.globalMatch(file.code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype close = closingBracket(file.code, m.capturedEnd() - 1);
            scopes.push_back({m.capturedStart(), close < 0 ? file.code.size() : close,
                              m.captured(1).split(QStringLiteral("::")).last()});
        }
        for (auto it = aliasPattern.globalMatch(file.code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            aliases[file.path].insert(m.captured(1), m.captured(2).split(QStringLiteral("::")).last());
        }
        for (auto it = constantPattern.globalMatch(file.code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype quote = m.capturedEnd() - 1;
            const auto literal = std::find_if(file.literals.begin(), file.literals.end(),
                                              [quote](const Literal& l) { return l.begin <= quote && quote < l.end; });
            if (literal == file.literals.end()) continue;
            // Scopes nest, so the shortest one around the name is the innermost. It stays null at
            // file level, and the constant gets an empty scope.
            const Scope* inner = nullptr;
            for (const Scope& scope : scopes) {
                if (scope.begin < m.capturedStart() && m.capturedStart() < scope.end &&
                    (!inner || scope.end - scope.begin < inner->end - inner->begin)) {
                    inner = &scope;
                }
            }
            constants.emplace(m.captured(1), Constant{inner ? inner->name : QString(), file.path, literal->value});
        }
    }

    // The lookbehind leaves out member calls such as x.tr( and x->tr(, and the ends of longer
    // names such as str(.
    static const QRegularExpression callPattern(QStringLiteral(
        R"((?<![\w.>])((?:\w+\s*::\s*)*)(qsTranslate|QT_TRANSLATE_NOOP|QT_TR_NOOP|qsTr|tr|translate|uiLabel|UiPhrase)\s*\()"));
    // Names after a dot, an arrow or a colon are not taken up, so _texts.tryAgain looks up _texts
    // and not the constant tryAgain.
    static const QRegularExpression namePattern(QStringLiteral(R"((?<![\w.>:])((?:\w+::)*)(\w+))"));
    std::vector<InterfaceText> found;
    for (const LexedSource& file : lexed) {
        for (auto it = callPattern.globalMatch(file.code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString function = m.captured(2);
            const qsizetype open = m.capturedEnd() - 1;
            const qsizetype close = closingBracket(file.code, open);
            if (close < 0) continue;
            // The forms with a context (or a language) take the text second.
            const bool withContext =
                function == QLatin1String("qsTranslate") || function == QLatin1String("uiLabel") ||
                function == QLatin1String("QT_TRANSLATE_NOOP") ||
                (function == QLatin1String("translate") && m.captured(1).contains(QLatin1String("QCoreApplication")));
            const auto ranges = arguments(file.code, open, close);
            const std::size_t index = withContext ? 1 : 0;
            if (ranges.size() <= index) continue;
            const auto [from, to] = ranges[index];
            // The range starts right after the bracket or comma, so this is the line of that sign
            // even when the text itself stands lower.
            const QString where = file.path + u':' + QString::number(file.lineOf(from));
            for (const Literal& l : file.literals) {
                if (l.begin >= from && l.end <= to && !l.value.isEmpty() && !compared(file.code, l)) {
                    found.push_back({l.value, where});
                }
            }
            if (file.qml) continue;
            // Literal insides are blank in this code, so the words of a text are not mistaken for
            // constants. A name with no constant behind it adds nothing.
            for (auto names = namePattern.globalMatch(file.code.mid(from, to - from)); names.hasNext();) {
                const QRegularExpressionMatch name = names.next();
                const QStringList qualifier = name.captured(1).split(QStringLiteral("::"), Qt::SkipEmptyParts);
                // Just the last qualifier counts. An alias of this file is replaced by the
                // namespace it stands for; other qualifiers are used as written.
                const QString scope = qualifier.isEmpty()
                                          ? QString()
                                          : aliases.value(file.path).value(qualifier.last(), qualifier.last());
                const auto [first, last] = constants.equal_range(name.captured(2));
                for (auto c = first; c != last; ++c) {
                    // A qualified name has to match the scope, in whatever file; an unqualified
                    // one has to come from this file or the one beside it with another extension.
                    const bool matches = qualifier.isEmpty()
                                             ? withoutExtension(c->second.path) == withoutExtension(file.path)
                                             : c->second.scope == scope;
                    if (matches && !c->second.value.isEmpty()) found.push_back({c->second.value, where});
                }
            }
        }
    }
    return found;
}

std::vector<SourceFile> readSources(const QString& root) {
    std::vector<SourceFile> sources;
    const QDir base = QFileInfo(root).dir();
    QDirIterator it(root,
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml"), QStringLiteral("*.js")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out without a message.
        if (!file.open(QIODevice::ReadOnly)) continue;
        sources.push_back({base.relativeFilePath(path), QString::fromUtf8(file.readAll())});
    }
    // The iterator promises no order; sorting keeps the order of the found texts the same from run
    // to run.
    std::sort(sources.begin(), sources.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return sources;
}

}  // namespace trivalo::localization::testing
